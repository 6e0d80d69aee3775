// Number text as the application shows and stores it.
#pragma once

#include <string>

namespace tavrin {

// Fixed-decimal text with `fractionDigits` (0..20) digits. A tie of the exact binary value
// rounds away from zero (0.125 -> "0.13"); negative values, even those that round to zero,
// keep their sign ("-0.00"); NaN gives "NaN", infinities "Infinity"/"-Infinity"; a magnitude
// of 1e21 or more gives the shortest text of doubleToString ("1e+21").
std::string toStringAsFixed(double value, int fractionDigits);

// Shortest text that reads back as the same double. Integral values end in ".0" ("100.0");
// magnitudes below 1e-6 or from 1e21 up use the exponent form ("1e-7", "1.5e+21").
std::string doubleToString(double value);

} // namespace tavrin
