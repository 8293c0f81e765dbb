#pragma once
// "Supprimer l'article" and "Supprimer les prix".
class DevisCourant;
struct LigneSelectionnee;

// An added article with all its phase rows ("025 "), or one phase row made here ("024 "),
// after the confirmation; then the rows are numbered again and the totals recalculated.
// Rows of the received quote are never deleted. False when nothing was done (No, or a row
// that cannot be deleted).
bool supprimerArticle(DevisCourant& devis, const LigneSelectionnee& rangee);

// Every unit price, line total and category amount of the articles and phases cleared
// ("017 ") after the confirmation, then the totals recalculated. False on No.
bool supprimerPrix(DevisCourant& devis);
