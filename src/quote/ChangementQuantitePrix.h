#pragma once
// The quantity and price change of an article, as the tool bar "Modification quantité /
// prix" validates it and the devis tool's "prix" command applies a file: the same
// questions and the same two statements for both.
#include "util/Decimal.h"

#include <QVariant>
#include <optional>

class DevisCourant;
class Dialogs;

// The checks before writing, in their order: a price of 0, then a quantity of 0, each asks
// for a confirmation. False when one is answered No (nothing is to be written).
bool confirmerQuantitePrix(Dialogs& dialogs, const Decimal& prix, const Decimal& quantite);

// Writes the price (rounded to two decimals), and the quantity (to three) when one is given
// and the quote has no phases, on every article and phase row with `metreA` in every lot
// ("003 "), then their line totals and category amounts ("004 "). `quantiteLue` is the
// article's quantity as the grid shows it: QModif is set when the quantity given differs
// from it at three decimals. A failed statement shows its error box and the other still
// runs; the result tells whether both succeeded. Nothing is recalculated.
bool ecrireQuantitePrix(DevisCourant& devis, const QVariant& metreA, const Decimal& prix,
                        const std::optional<Decimal>& quantite, const QVariant& quantiteLue);

// The tool bar's validation for the grid's current row: the checks, both statements, then
// Recalcul, which moves the grid to the next article. True when the tool bar must close
// (the window then gives the grid the focus); false when a question was answered No (the
// tool bar stays open) or when Recalcul failed.
bool validerQuantitePrix(DevisCourant& devis, const Decimal& prix, const Decimal& quantite);
