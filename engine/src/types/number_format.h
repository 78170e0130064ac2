// The number-to-text rules shared by text forms, dump lines and messages.
#pragma once

#include <string>

namespace kovra::fmt {

// Compact form: six significant digits, trailing zeros trimmed, scientific outside
// the decimal exponents -4..5 ("1.5", "123457", "1.23e-05", "10e+07", "nan", "-inf").
// The exponent is floor(log10|x|) taken before rounding, so a value just below a
// power of ten keeps the lower exponent.
void 追加紧凑(std::string& out, double x);
std::string 紧凑(double x);

// Shortest decimal text that reads back to the same double, never with an exponent
// ("1", "2.5", "0.0000001", "NaN", "inf", "-0").
void 追加最短(std::string& out, double x);
std::string 最短(double x);

// Scientific with exactly two mantissa decimals and a bare exponent ("1.00e-9",
// "4.00e-1", "2.00e0"): the tolerance in comparison texts.
std::string 科学两位(double x);

// Fixed notation with exactly ten decimals ("10.5000000000", "NaN", "-inf"): prices
// in comparison texts.
std::string 定点十位(double x);

}  // namespace kovra::fmt
