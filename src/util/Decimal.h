#pragma once
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <compare>
#include <optional>

// Decimal rounding, half away from zero, of the number as written in its shortest
// round-trip decimal form (so 2.675 -> 2.68, 0.0165 -> 0.02, -2.675 -> -2.68, 1.005 -> 1.01),
// returning the double nearest to the rounded decimal.
// A result of zero is always +0.0. NaN and infinities are returned unchanged.
// decimales: 0 and up (a negative count is taken as 0).
double arrondiDecimal(double x, int decimales);

// Same, but an exact half goes to the even neighbour (2.5 -> 2, 3.5 -> 4, 0.0000125 at 6 -> 0.000012).
double arrondiDecimalAuPair(double x, int decimales);

// Fixed notation with exactly `decimales` fraction digits (after arrondiDecimal), '.' as mark,
// '-' for negatives, no thousands separator; "-0.00" never appears (gives "0.00").
// Never an exponent: 1e20 gives "100000000000000000000.00".
// NaN and infinities have no decimal form: they give zero ("0.00").
QString texteDecimal(double x, int decimales);

// An exact decimal number, mantisse x 10^-echelle: a price as the contractor typed it, an
// amount as the quote stores it. The quote's files hold doubles; the value a stored double
// stands for is its shortest decimal form (the value that was written), so that 9.35 is
// 9.35 and not 9.3499999999999996447. Products and sums of these values are exact, and
// only the final rounding to a column's decimals (half away from zero) loses digits.
//
// Exact for every value of up to 30 significant digits, far beyond what a DECIMAL(15, n)
// column holds; an operation whose result would not fit throws std::overflow_error.
class Decimal {
public:
    constexpr Decimal() = default;   // 0

    static Decimal depuisEntier(qint64 n);
    // The shortest decimal form of x; nullopt for NaN, infinities and magnitudes of 10^30
    // and beyond. A value below 10^-30 reads as 0.
    static std::optional<Decimal> depuisDouble(double x);
    // A number as typed: optional blanks around it, an optional '-' or '+', digits with
    // blanks of thousands (space, no-break spaces) between them, at most one decimal mark
    // (',' or '.') followed by digits. nullopt for anything else (an empty text included)
    // or for more than 30 significant digits.
    static std::optional<Decimal> lire(QStringView texte);

    // Half away from zero to `decimales` fraction digits (0 and up).
    Decimal arrondi(int decimales) const;
    // The double nearest to the value, +0.0 for zero: what a decimal column stores.
    double versDouble() const;
    // Fixed notation after arrondi(decimales): '.' as mark, '-' for negatives, never "-0".
    QString texte(int decimales) const;

    bool estNul() const { return m_mantisse == 0; }
    Decimal valeurAbsolue() const { return m_mantisse < 0 ? -*this : *this; }
    // This value times 10^-n (n >= 0): a percentage is a division by 10^2.
    Decimal divisePuissanceDeDix(int n) const;

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a) { return Decimal(-a.m_mantisse, a.m_echelle); }
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // By value: 1.50 equals 1.5.
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend bool operator!=(const Decimal& a, const Decimal& b) { return !(a == b); }
    // By value, at any scales.
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    constexpr Decimal(__int128 mantisse, int echelle) : m_mantisse(mantisse), m_echelle(echelle) {}

    __int128 m_mantisse = 0;
    int m_echelle = 0;   // 0 to 38
};

Q_DECLARE_METATYPE(Decimal)
