#pragma once
// The sums of the total rows of each lot (the nine category columns over its article rows),
// each with the count of its terms that are not NULL: a change of a few articles moves the
// sums by its difference, and a sum left without any term is NULL, as SUM over no value
// is, not 0.
#include "util/Decimal.h"

#include <QList>
#include <QVariant>
#include <array>
#include <map>
#include <optional>

class SommesLots {
public:
    static constexpr int colonnes = 9;   // HTN1 ... TTCE1
    // An article row's nine amounts as stored (NULL: nullopt).
    using Montants = std::array<std::optional<Decimal>, colonnes>;

    struct Somme {
        Decimal valeur;
        qint64 termes = 0;   // the terms that are not NULL
        std::optional<Decimal> lue() const { return termes > 0 ? std::optional<Decimal>(valeur) : std::nullopt; }
    };
    struct Lot {
        std::array<Somme, colonnes> sommes;
        QList<qint64> totaux;   // Ligne of its total rows ("T", "o", "v")
    };

    // A lot's sums as read from the table: `sommes` the SUM of each column, `termes` its COUNT.
    void poserSommes(double lot, const Montants& sommes, const std::array<qint64, colonnes>& termes);
    void ajouterTotal(double lot, qint64 ligne);
    // The total rows forgotten (before they are listed again: rows inserted or deleted
    // above them move them).
    void oublierTotaux();
    // An article row of `lot` that had `avant` now holds `apres`.
    void remplacer(double lot, const Montants& avant, const Montants& apres);

    // What the total rows of `lot` hold: T1 then the nine sums (T1 is the sum of the three
    // amounts before tax, NULL when one of them is). A lot without articles has only NULLs.
    std::array<std::optional<Decimal>, colonnes + 1> totaux(double lot) const;
    // The total rows of `lot` (none for a lot without any).
    QList<qint64> lignesTotaux(double lot) const;

    // Every lot's sums, by lot.
    const std::map<double, Lot>& lots() const { return m_lots; }

    // Reads a stored amount: NULL, an integer or the double a decimal column holds.
    static std::optional<Decimal> montant(const QVariant& v);

private:
    std::map<double, Lot> m_lots;
};
