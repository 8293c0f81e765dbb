#pragma once
// "Modifier l'article" on a row that is not a phase: the checks of the modify window and
// its one UPDATE.
#include "quote/SaisieArticle.h"

#include <optional>

class DevisCourant;
class Dialogs;
struct LigneSelectionnee;

// The window's fields at opening, from the selected row: label, unit, quantity, price,
// category (0 when the row's is none of 0, 1, 2), description.
SaisieArticle saisieDepuis(const LigneSelectionnee& rangee);

// The checks in their order (label, unit, price, then the confirmation). False when one
// fails or the confirmation is answered No: the window stays open.
bool confirmerModification(Dialogs& dialogs, const SaisieArticle& saisie);

// The modify window's validation for `rangee` as it was when the window opened: the checks
// and the bounds, then in one command the row checked unchanged, "023 " on that row (label
// and unit only for an added article 'K'; QModif when the quantity differs from the row's at
// full precision; Desc NULL when emptied) and Recalcul. True when the window must close,
// recalculated already (also after a failed UPDATE, or when the row changed and nothing was
// written); false when it stays open (`champRefuse`, when given, names the field past the
// bounds).
bool validerModification(DevisCourant& devis, const LigneSelectionnee& rangee, const SaisieArticle& saisie,
                         std::optional<Bornes::Champ>* champRefuse = nullptr);
