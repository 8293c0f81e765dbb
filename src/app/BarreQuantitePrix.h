#pragma once
// The tool bar "Modification quantité / prix" of quick pricing.
#include "app/BarreRuban.h"

class BoutonRuban;
class EditionMontant;

class BarreQuantitePrix : public BarreRuban {
    Q_OBJECT
public:
    explicit BarreQuantitePrix(QWidget* page);

    EditionMontant* AdvEdit4;        // "Nouveau prix"
    EditionMontant* AdvEdit6;        // "Nouvelle quantité"
    BoutonRuban* AdvGlowButton19;    // "Valider"
    BoutonRuban* AdvGlowButton20;    // "Annuler"
};
