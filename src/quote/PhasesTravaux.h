#pragma once
// The tool bar "Phase de travaux": adding a phase row to an article, changing a phase row's
// quantity and phase.
#include "util/Decimal.h"

#include <QString>
#include <QVariant>

class DevisCourant;
struct LigneSelectionnee;

struct SaisiePhase {
    Decimal quantite;    // as typed, at three decimals
    int phase = -1;      // index in the phase list; -1 when none is chosen
    QString phaseTexte;  // its text in the list
};

// Where a new phase row goes for the selected row, and the row it copies MetreA, Lot,
// TauxTVA, TVA and P1 from.
struct PlacementPhase {
    enum class Issue { Placee, Impossible, Rien };
    Issue issue = Issue::Rien;
    int ligne = -1;        // the number the new phase row takes
    QVariant ligneSource;  // Ligne of the row copied from
    QString code;          // "031 " on a phase row, "033 " on a total row, "034 " on an article or localisation
};
// Impossible: the error box "Impossible d'ajouter une phase de travaux a cet endroit" is due.
// Rien: a row kind that takes no phase; nothing is written.
PlacementPhase placementPhase(DevisCourant& devis, const LigneSelectionnee& choisie);

// Add mode: the checks (zero quantity question, phase chosen, confirmation), the placement,
// the shift and the INSERT together, "041 " on a package article, then Recalcul. True when
// the tool bar must close; false when it stays open (a check failed or a No).
bool validerAjoutPhase(DevisCourant& devis, const LigneSelectionnee& choisie, const SaisiePhase& saisie);

// Modify mode for the phase row `rangee` as it was when the tool bar opened: the checks,
// "022 ", "040 " when the quantity differs from its quantity at opening at full precision,
// then Recalcul. True when the tool bar must close.
bool validerModificationPhase(DevisCourant& devis, const LigneSelectionnee& rangee, const SaisiePhase& saisie);
