#pragma once

// Fixed-point and exponential number texts of live values, shared by the
// gauges and the component grid.

#include <QString>

namespace common {

// Fixed-point text with `decimals` (clamped to 0..20) decimals of the double's exact
// value; "NaN", "Infinity" and "-Infinity" for the special values. Exact ties round away
// from zero; a negative value that rounds to zero keeps its sign ("-0.00"), a negative
// zero prints as zero.
QString toFixed(double value, int decimals);

// Exponential text with `decimals` fraction digits and an exponent without
// leading zeros, as in 1.23e+4 or 5.00e-3.
QString toExponential(double value, int decimals);

} // namespace common
