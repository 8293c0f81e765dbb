#pragma once
// "Modifier l'article" on a row that is not a phase: the checks of the modify window and
// its one UPDATE.
#include "quote/SaisieArticle.h"

class DevisCourant;
class Dialogs;
struct LigneSelectionnee;

// The window's fields at opening, from the selected row: label, unit, quantity, price,
// category (0 when the row's is none of 0, 1, 2), description.
SaisieArticle saisieDepuis(const LigneSelectionnee& rangee);

// The checks in their order (label, unit, price, then the confirmation). False when one
// fails or the confirmation is answered No: the window stays open.
bool confirmerModification(Dialogs& dialogs, const SaisieArticle& saisie);

// The modify window's validation for `rangee` as it was when the window opened: the checks,
// then "023 " on that row (label and unit only for an added article 'K'; QModif when the
// quantity differs from the row's at full precision; Desc NULL when emptied). True when the
// window must close (its close routine then recalculates), also after a failed UPDATE.
bool validerModification(DevisCourant& devis, const LigneSelectionnee& rangee, const SaisieArticle& saisie);
