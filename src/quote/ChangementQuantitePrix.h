#pragma once
// The quantity and price change of an article, as the tool bar "Modification quantité /
// prix" validates it and the devis tool's "prix" command applies a file: the same
// questions and the same two statements for both.
#include "quote/Bornes.h"
#include "util/Decimal.h"

#include <QVariant>
#include <optional>

class DevisCourant;
class Dialogs;
struct LigneSelectionnee;

// Whether the article `metreA` has phase rows: its quantity is then theirs, and a quantity
// typed for it is not written.
bool articleAvecPhases(DevisCourant& devis, const QVariant& metreA);

// The checks before writing, in their order: a price of 0, then a quantity of 0, each asks
// for a confirmation. False when one is answered No (nothing is to be written).
bool confirmerQuantitePrix(Dialogs& dialogs, const Decimal& prix, const Decimal& quantite);

// Writes the price (rounded to two decimals), and the quantity (to three) when one is given
// and the article has no phase rows, on every article and phase row with `metreA` in every lot
// ("003 "), then their line totals and category amounts ("004 "). `quantiteLue` is the
// article's quantity as the grid shows it: QModif is set when the quantity given differs
// from it at three decimals. A failed statement shows its error box and the other still
// runs; the result tells whether both succeeded. Nothing is recalculated.
bool ecrireQuantitePrix(DevisCourant& devis, const QVariant& metreA, const Decimal& prix,
                        const std::optional<Decimal>& quantite, const QVariant& quantiteLue);

// The tool bar's validation for `article`, the row it was opened on (the grid stays usable
// meanwhile): the checks, the bounds, then in one command the row checked unchanged, both
// statements and Recalcul, which brings the grid back to the article's row and moves it to
// the next article. True when the tool bar must close (the window then gives the grid the
// focus): written, or refused because the row changed. False when it stays open: a question
// answered No, a value past the bounds (`champRefuse`, when given, tells which field), or
// Recalcul failed.
bool validerQuantitePrix(DevisCourant& devis, const LigneSelectionnee& article, const Decimal& prix, const Decimal& quantite,
                         std::optional<Bornes::Champ>* champRefuse = nullptr);
