#pragma once
// Which editing commands the selected row allows. Decided in this one place, on every
// change of the grid's current row; the commands themselves do not test the flags again.
#include <QVariant>

struct LigneSelectionnee {
    QVariant Ref, Ligne, Unite, Code, MetreA;
};

struct ContexteDevis {
    bool ajout = false;           // additions allowed (header row)
    bool quantite = false;        // quantities editable (header row)
    bool listePhases = false;     // BNL.lst lies in the quote folder
    bool phasesPresentes = false; // the quote held phase rows when it was attached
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
