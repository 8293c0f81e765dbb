/*
 * Keeps each lot's column sums in memory, so that a changed article costs a subtraction and an
 * addition per column. poserSommes comes first, as it overwrites the sums; remplacer then moves
 * them and totaux reads them. Lots are keyed by a double, so the same exact value must be passed
 * each time.
 */
#include "quote/SommesLots.h"

#include <stdexcept>

void SommesLots::poserSommes(double lot, const Montants& sommes, const std::array<qint64, colonnes>& termes)
{
    Lot& l = m_lots[lot];
    // A NULL sum is held as zero with its count of terms; with 0 terms, lue gives NULL back.
    for (int c = 0; c < colonnes; ++c)
        l.sommes[c] = {sommes[c].value_or(Decimal()), termes[c]};
}

void SommesLots::ajouterTotal(double lot, qint64 ligne)
{
    m_lots[lot].totaux << ligne;
}

void SommesLots::oublierTotaux()
{
    for (auto& [lot, l] : m_lots)
        l.totaux.clear();
}

// A price set for the first time has avant NULL and apres 50: the sum gains 50 and termes goes up
// by one.
void SommesLots::remplacer(double lot, const Montants& avant, const Montants& apres)
{
    Lot& l = m_lots[lot];
    for (int c = 0; c < colonnes; ++c) {
        Somme& s = l.sommes[c];
        if (avant[c]) {
            s.valeur = s.valeur + -*avant[c];
            --s.termes;
        }
        if (apres[c]) {
            s.valeur = s.valeur + *apres[c];
            ++s.termes;
        }
        if (s.termes == 0)
            s.valeur = Decimal();
    }
}

std::array<std::optional<Decimal>, SommesLots::colonnes + 1> SommesLots::totaux(double lot) const
{
    std::array<std::optional<Decimal>, colonnes + 1> r;
    const auto it = m_lots.find(lot);
    if (it == m_lots.end())
        return r;
    for (int c = 0; c < colonnes; ++c)
        r[c + 1] = it->second.sommes[c].lue();
    // One missing amount leaves T1 NULL; 100, 50 and 25.50 give 175.50.
    if (r[1] && r[2] && r[3])
        r[0] = (*r[1] + *r[2] + *r[3]).arrondi(2);
    return r;
}

QList<qint64> SommesLots::lignesTotaux(double lot) const
{
    const auto it = m_lots.find(lot);
    return it == m_lots.end() ? QList<qint64>() : it->second.totaux;
}

std::optional<Decimal> SommesLots::montant(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    // Whole amounts can come back from SQLite as integers; they are converted without passing
    // through a double.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return Decimal::depuisEntier(v.toLongLong());
    const std::optional<Decimal> d = Decimal::depuisDouble(v.toDouble());
    if (!d)
        throw std::overflow_error("hors limites");
    return d;
}
