#include "platform/FonctionsDecimales.h"

#include "util/Decimal.h"

#include <QtGlobal>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <sqlite3.h>

// arrondiDecimal without its conversion to text, for the values a quote holds and computes.
// Let S be x's shortest decimal form, which arrondiDecimal rounds, and y = x * 10^digits:
// - when x is the double nearest to r / 10^digits for the integer r nearest to y (a value
//   that already has at most `digits` decimals) and |r| < 2^50, the spacing of doubles there
//   is under a quarter of the last decimal, so S rounds to r itself;
// - when |y| < 2^31, y differs from S * 10^digits by less than 2^-21, so both round to the
//   same integer unless y lies within 2^-20 of a half.
// Anything else (a near half, a huge amount) takes the exact way through the text.
double arrondiColonne(double x, int digits)
{
    static constexpr double puissances[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (digits >= 0 && digits <= 15) {
        const double p = puissances[digits];
        const double y = x * p;
        const double r = std::nearbyint(y);
        if (std::fabs(r) < 0x1p50 && r / p == x)
            return r == 0 ? 0.0 : x;   // never -0
        const double a = std::fabs(y);
        if (a < 0x1p31) {
            const double bas = std::floor(a);
            const double reste = a - bas;   // exact
            if (std::fabs(reste - 0.5) > 0x1p-20) {
                const double n = reste > 0.5 ? bas + 1 : bas;
                return n == 0 ? 0.0 : std::copysign(n / p, x);
            }
        }
    }
    return arrondiDecimal(x, digits);
}

namespace {

// ROUND(x, n) of the engine: half away from zero on the decimal value, as a person rounds.
void decimalRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    int digits = 0;
    if (argc == 2) {
        if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        digits = qBound(0, sqlite3_value_int(argv[1]), 15);
    }
    sqlite3_result_double(ctx, arrondiColonne(sqlite3_value_double(argv[0]), digits));
}

// The exact arithmetic of amounts. Each operand is the decimal value it stands for (the
// shortest form of a stored double, an integer as it is) and only the result is rounded,
// half away from zero, to the column's decimals: in binary floating point 3.5 x 2.67 is
// 9.3449999... and would be stored as 9.34 instead of 9.35.
//   PRODUIT(a, b, n)      a x b
//   POURCENTAGE(a, t, n)  a x t / 100 (a VAT amount from its rate in percent)
//   ADDITION(a, b, n)     a + b
//   SOMME(x, n)           the sum of a column, NULLs skipped, NULL over no value (as SUM)
// A NULL operand gives NULL, as SQL arithmetic does.

// nullopt for NULL; a text or blob counts as the number SQLite's arithmetic reads in it.
std::optional<Decimal> operandeDecimal(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return Decimal::depuisEntier(sqlite3_value_int64(v));
    default: {
        const std::optional<Decimal> d = Decimal::depuisDouble(sqlite3_value_double(v));
        if (!d)
            throw std::overflow_error("hors limites");
        return d;
    }
    }
}

int decimalesDemandees(sqlite3_value* v)
{
    return qBound(0, sqlite3_value_int(v), 15);
}

const char* const montantHorsLimites = "Montant trop grand pour être calculé au centime près.";

// f(a, b, n): the operation on the first two arguments, rounded to n decimals; NULL when an
// operand is NULL.
template <typename Operation>
void operationDecimale(sqlite3_context* ctx, sqlite3_value** argv, const Operation& operation)
{
    try {
        const std::optional<Decimal> a = operandeDecimal(argv[0]), b = operandeDecimal(argv[1]);
        if (a && b)
            sqlite3_result_double(ctx, operation(*a, *b).arrondi(decimalesDemandees(argv[2])).versDouble());
        else
            sqlite3_result_null(ctx);
    } catch (const std::overflow_error&) {
        sqlite3_result_error(ctx, montantHorsLimites, -1);
    }
}

void produitDecimal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    operationDecimale(ctx, argv, [](const Decimal& a, const Decimal& b) { return a * b; });
}

void pourcentageDecimal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    operationDecimale(ctx, argv, [](const Decimal& a, const Decimal& taux) { return (a * taux).divisePuissanceDeDix(2); });
}

void additionDecimale(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    operationDecimale(ctx, argv, [](const Decimal& a, const Decimal& b) { return a + b; });
}

// The aggregate's memory comes zeroed from SQLite, aligned for 8 bytes only: the running
// total is copied in and out rather than placed there.
struct SommeDecimale {
    bool enErreur;
    bool vue;   // at least one value that is not NULL
    int decimales;
    unsigned char total[sizeof(Decimal)];

    Decimal somme() const
    {
        Decimal d;
        std::memcpy(static_cast<void*>(&d), total, sizeof d);
        return d;
    }
    void setSomme(const Decimal& d) { std::memcpy(total, static_cast<const void*>(&d), sizeof d); }
};
static_assert(std::is_trivially_copyable_v<Decimal>);

void sommeEtape(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* e = static_cast<SommeDecimale*>(sqlite3_aggregate_context(ctx, sizeof(SommeDecimale)));
    if (!e) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (e->enErreur)
        return;
    try {
        if (const std::optional<Decimal> x = operandeDecimal(argv[0])) {
            e->setSomme(e->vue ? e->somme() + *x : *x);
            e->vue = true;
            e->decimales = decimalesDemandees(argv[1]);
        }
    } catch (const std::overflow_error&) {
        e->enErreur = true;
    }
}

void sommeFin(sqlite3_context* ctx)
{
    auto* e = static_cast<SommeDecimale*>(sqlite3_aggregate_context(ctx, 0));
    if (e && e->enErreur)
        sqlite3_result_error(ctx, montantHorsLimites, -1);
    else if (!e || !e->vue)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_double(ctx, e->somme().arrondi(e->decimales).versDouble());
}

}  // namespace

void enregistrerFonctionsDecimales(sqlite3* db)
{
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "ROUND", 1, pure, nullptr, decimalRound, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ROUND", 2, pure, nullptr, decimalRound, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "PRODUIT", 3, pure, nullptr, produitDecimal, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "POURCENTAGE", 3, pure, nullptr, pourcentageDecimal, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ADDITION", 3, pure, nullptr, additionDecimale, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "SOMME", 2, pure, nullptr, nullptr, sommeEtape, sommeFin, nullptr);
}
