#pragma once
// Which editing commands the selected row allows. Decided in this one place, on every
// change of the grid's current row; the commands themselves do not test the flags again.
#include <QVariant>

class DevisCourant;
class EdbQuery;

struct LigneSelectionnee {
    QVariant Ref, Ligne, Unite, Code, MetreA;
    QVariant Desc;   // shown under the grid
    // What the editing commands read from it besides.
    QVariant Lot, Libelle, Q, P1, TauxTVA, Phase;

    // The grid query's current row. Without one (a filter that leaves no row, an empty
    // table) every field is NULL: nothing of a row selected before stays, and the rules
    // judge an empty row.
    static LigneSelectionnee courante(const EdbQuery& grille);
};

struct ContexteDevis {
    bool ajout = false;           // additions allowed (header row)
    bool quantite = false;        // quantities editable (header row)
    bool listePhases = false;     // BNL.lst lies in the quote folder
    bool phasesPresentes = false; // the quote holds phase rows

    // The quote as it is now: the flags the settings read last, the phase list looked for
    // on the disk (a command may have written it), the phase-rows flag as the last
    // attachment or recalculation found it.
    static ContexteDevis actuel(const DevisCourant& devis);
};

struct Disponibilite {
    bool ajouterArticle = true;     // rule A
    bool modifierArticle = true;    // rule B
    bool supprimerArticle = true;   // rule C
    bool ajouterPhase = true;       // rule D
    bool ajouterVariante = true;    // rule E
    bool supprimerVariante = true;  // rule F

    // A NULL field reads as an empty text, as the grid's fields give it.
    static Disponibilite pour(const LigneSelectionnee& ligne, const ContexteDevis& contexte);
    bool operator==(const Disponibilite&) const = default;
};
