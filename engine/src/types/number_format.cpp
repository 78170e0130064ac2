/*
 * Turns doubles into the text forms used in messages and comparison output. Each public function
 * first handles NaN and the infinities through append_special. It then formats finite values with
 * std::to_chars into a stack buffer and adjusts the result, either by trimming fractional zeros or
 * by rewriting the exponent through append_exponent.
 */
#include "types/number_format.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace kovra::fmt {

namespace {

// Large enough for any double in fixed notation (309 integral digits) plus decimals.
constexpr int kBuffer = 400;

std::string_view to_text(char* buf, double x, std::chars_format f, int precision) {
    auto res = std::to_chars(buf, buf + kBuffer, x, f, precision);
    return {buf, static_cast<std::size_t>(res.ptr - buf)};
}

std::string_view trim_fraction(std::string_view s) {
    // Without the '.' guard, integer text such as "100000" would lose its significant zeros and
    // become "1".
    if (s.find('.') == std::string_view::npos) return s;
    while (!s.empty() && s.back() == '0') s.remove_suffix(1);
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    return s;
}

// "inf"/"-inf" for the infinities, `nan_text` for NaN; false for finite values.
bool append_special(std::string& out, double x, std::string_view nan_text) {
    if (std::isnan(x)) {
        out += nan_text;
        return true;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "inf" : "-inf";
        return true;
    }
    return false;
}

// The sign is written before the zero padding, so e = -5 with min_digits 2 gives "-05".
void append_exponent(std::string& out, int e, bool force_sign, int min_digits) {
    if (e < 0) {
        out += '-';
        e = -e;
    } else if (force_sign) {
        out += '+';
    }
    char digits[8];
    auto res = std::to_chars(digits, digits + sizeof digits, e);
    for (int n = static_cast<int>(res.ptr - digits); n < min_digits; ++n) out += '0';
    out.append(digits, res.ptr);
}

}  // namespace

void 追加紧凑(std::string& out, double x) {
    if (append_special(out, x, "nan")) return;
    // Zero is handled here because log10(0) is minus infinity; -0.0 also compares equal and prints
    // as "0".
    if (x == 0.0) {
        out += '0';
        return;
    }
    char buf[kBuffer];
    // p is the decimal exponent and sets the precision. For example, 1.5 gives p 0 and five
    // decimals, "1.50000", trimmed to "1.5". 1.23e-5 gives p -5, mantissa text "1.23" and exponent
    // "-05".
    const int p = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    if (p < -4 || p > 5) {
        const double mantissa = x / std::pow(10.0, p);
        out += trim_fraction(to_text(buf, mantissa, std::chars_format::fixed, 5));
        out += 'e';
        append_exponent(out, p, true, 2);
    } else if (p == 5) {
        out += to_text(buf, x, std::chars_format::fixed, 0);
    } else {
        out += trim_fraction(to_text(buf, x, std::chars_format::fixed, 5 - p));
    }
}

std::string 紧凑(double x) {
    std::string s;
    追加紧凑(s, x);
    return s;
}

void 追加最短(std::string& out, double x) {
    if (append_special(out, x, "NaN")) return;
    char buf[kBuffer];
    auto res = std::to_chars(buf, buf + kBuffer, x, std::chars_format::fixed);
    out.append(buf, res.ptr);
}

std::string 最短(double x) {
    std::string s;
    追加最短(s, x);
    return s;
}

std::string 科学两位(double x) {
    std::string out;
    if (append_special(out, x, "NaN")) return out;
    char buf[kBuffer];
    std::string_view text = to_text(buf, x, std::chars_format::scientific, 2);
    const auto e_pos = text.find('e');
    out += text.substr(0, e_pos);
    out += 'e';
    int exponent = 0;
    std::string_view exp_text = text.substr(e_pos + 1);
    // from_chars does not accept a leading '+', so it is removed. The parsed value drops the zero
    // padding, turning "1.00e-09" into "1.00e-9".
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    append_exponent(out, exponent, false, 1);
    return out;
}

std::string 定点十位(double x) {
    std::string out;
    if (append_special(out, x, "NaN")) return out;
    char buf[kBuffer];
    out += to_text(buf, x, std::chars_format::fixed, 10);
    return out;
}

}  // namespace kovra::fmt
