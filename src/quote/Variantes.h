#pragma once
// "Ajouter une variante" and "Supprimer la variante".
class DevisCourant;
struct LigneSelectionnee;

// The input box, then the variant header ("035 ") and the variant total ("036 ") after the
// last row, together or not at all, with the highest lot of the quote + 0.01; the grid is
// refreshed, nothing recalculated. False when cancelled, when the highest lot cannot be
// read (after a message) or when a statement failed.
bool ajouterVariante(DevisCourant& devis);

// Every row of the selected variant header's lot ("038 "), after the confirmation, then the
// rows numbered again and the totals recalculated. False on No, after a failure, or when
// the row is not a variant header (nothing is asked).
bool supprimerVariante(DevisCourant& devis, const LigneSelectionnee& entete);
