#pragma once
#include <QString>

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
