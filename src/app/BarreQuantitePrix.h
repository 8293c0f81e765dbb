#pragma once
// The tool bar "Modification quantité / prix" of quick pricing.
#include "app/BarreRuban.h"

class BoutonRuban;
class DernierPrix;
class EditionMontant;

class BarreQuantitePrix : public BarreRuban {
    Q_OBJECT
public:
    explicit BarreQuantitePrix(QWidget* page);

    EditionMontant* AdvEdit4;        // "Nouveau prix"
    EditionMontant* AdvEdit6;        // "Nouvelle quantité"
    BoutonRuban* AdvGlowButton19;    // "Valider"
    BoutonRuban* AdvGlowButton20;    // "Annuler"
    DernierPrix* dernierPrix;        // the library's last price of the article; F4 takes it

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
