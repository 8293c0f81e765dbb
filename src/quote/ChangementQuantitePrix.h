#pragma once
// The quantity and price change of an article, as the tool bar "Modification quantité /
// prix" validates it and the devis tool's "prix" command applies a file: the same
// questions and the same two statements for both.
#include "util/Decimal.h"

#include <QVariant>
#include <optional>

class DevisCourant;
class Dialogs;
class EdbQuery;

// The article the tool bar was opened on, as the grid showed it then. The grid stays usable
// while the tool bar is open: the price typed belongs to this article, wherever the grid
// has been moved since.
struct ArticleSaisi {
    QVariant Ligne, MetreA, Q;

    // The grid query's current row; all NULL without one (the statements then address no row).
    static ArticleSaisi courant(const EdbQuery& grille);
};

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

// The tool bar's validation for `article`: the checks, both statements, then Recalcul, which
// brings the grid back to the article's row and moves it to the next article. True when the
// tool bar must close (the window then gives the grid the focus); false when a question was
// answered No (the tool bar stays open) or when Recalcul failed.
bool validerQuantitePrix(DevisCourant& devis, const ArticleSaisi& article, const Decimal& prix, const Decimal& quantite);
