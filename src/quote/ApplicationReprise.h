#pragma once
// "Reprendre les prix" applied: the matches the review kept (or `devis reprendre --appliquer`
// chose) written as typed prices, in one command.
#include "quote/DevisCourant.h"
#include "quote/ReprisePrix.h"

namespace Reprise {

// Writes the price of each match (its first proposition) through the typed price's path
// (ecrireQuantitePrix: every article and phase row of its MetreA, quantities kept), in one
// command "Reprendre les prix" that recalculates once: one undo step, and the prices recorded
// in the price library with it. A price equal to the one the article holds is not written
// again; the articles without a match keep theirs (unpriced stays unpriced). When an article
// no longer stands as the matches read it (its row, code, label, unit or price changed since),
// nothing is written and the box says so (RangeeChangee). The number of articles priced goes
// to `ecrits`.
DevisCourant::Issue appliquer(DevisCourant& devis, const QList<Correspondance>& choisies, int* ecrits = nullptr);

}  // namespace Reprise
