#pragma once
// The tool bars "Ajout d'un article" and "Modification article": "Valider" presses the
// entry window's hidden "Valider", "Fermer" closes it.
#include "app/BarreRuban.h"

class BoutonRuban;

class BarreSaisieArticle : public BarreRuban {
    Q_OBJECT
public:
    BarreSaisieArticle(const QString& nom, const QString& legende, QWidget* page);

    BoutonRuban* BtValider;
    BoutonRuban* BtFermer;
};
