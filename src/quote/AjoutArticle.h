#pragma once
// "Ajouter un article": the checks of the add window, the numbering of the contractor's own
// articles and the rows written, for the window and for tests without one.
#include "quote/Bornes.h"
#include "quote/SaisieArticle.h"

#include <optional>

class DevisCourant;
class Dialogs;
struct LigneSelectionnee;

// The six checks in their order (label, unit, phase when `avecPhase`, quantity, price, then
// the confirmation). False when one fails (after its error box) or the confirmation is
// answered No: the window then stays open with its entries.
bool confirmerAjout(Dialogs& dialogs, const SaisieArticle& saisie, bool avecPhase);

// "018 ": the number of the next added article, the highest RORUZO number of the quote plus
// one, 1 when there is none. nullopt after an error box when the query fails or when
// RORUZO999 is taken (three digits cannot number a thousandth article).
std::optional<int> numeroArticleSuivant(DevisCourant& devis);

// The add window's validation for the row `choisie`, selected in the grid when the window
// opened: the checks and the bounds; then in one command the row checked unchanged, the
// numbering, the article ("019 ") at that row's number, in its lot, and when `avecPhase` its
// first phase row ("020 ") just below, together with the shifts that make room for them or
// not at all, and Recalcul once written. True when the window must close (also after a
// failed statement, or when the row changed, and nothing was written); false when it stays
// open (`champRefuse`, when given, names the field past the bounds).
bool validerAjout(DevisCourant& devis, const LigneSelectionnee& choisie, const SaisieArticle& saisie, bool avecPhase,
                  std::optional<Bornes::Champ>* champRefuse = nullptr);
