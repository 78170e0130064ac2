/*
 * Writes JSON values as compact text for messages and classifies them into kinds. `追加` switches on
 * the variant alternative and recurses into arrays and objects. Strings go through `追加字符串`, which
 * escapes quotes, backslashes and control characters, and floats go through `追加浮点`. `种类` maps the
 * variant index to a kind, folding integers and floats into one.
 */
#include "config/json_value.h"

#include <charconv>
#include <cstdio>
#include <cmath>

namespace kovra::config {

namespace {

void 追加字符串(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Shortest round-trip digits; integral values keep a ".0" as JSON writers of floats do.
void 追加浮点(std::string& out, double v) {
    // NaN and the infinities get the tokens NaN, Infinity and -Infinity, since to_chars would
    // otherwise write nan or inf.
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    out += text;
    // For 2.0, to_chars gives "2", so ".0" is appended to make "2.0"; 1e20 gives "1e+20", which
    // contains 'e' and is kept.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void 追加(std::string& out, const JSON值& v) {
    std::visit(
        [&out](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += x ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out += std::to_string(x);
            } else if constexpr (std::is_same_v<T, double>) {
                追加浮点(out, x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                追加字符串(out, x);
            } else if constexpr (std::is_same_v<T, JSON数组>) {
                out += '[';
                for (std::size_t i = 0; i < x.size(); ++i) {
                    // Elements are separated by ", " and members by ": ", so the text is not
                    // minimal.
                    if (i) out += ", ";
                    追加(out, x[i]);
                }
                out += ']';
            } else {
                out += '{';
                for (std::size_t i = 0; i < x.size(); ++i) {
                    if (i) out += ", ";
                    追加字符串(out, x[i].first);
                    out += ": ";
                    追加(out, x[i].second);
                }
                out += '}';
            }
        },
        v.值);
}

}  // namespace

值种类 JSON值::种类() const noexcept {
    // The cases follow the declaration order of the alternatives in JSON值::值: index 2 is int64 and
    // 3 is double, both 数值. Reordering the variant breaks this mapping.
    switch (值.index()) {
        case 0: return 值种类::null;
        case 1: return 值种类::布尔;
        case 2:
        case 3: return 值种类::数值;
        case 4: return 值种类::字符串;
        case 5: return 值种类::数组;
        default: return 值种类::字典;
    }
}

std::string JSON值::文本() const {
    std::string out;
    追加(out, *this);
    return out;
}

std::string_view 种类名(值种类 k) noexcept {
    switch (k) {
        case 值种类::null: return "null";
        case 值种类::布尔: return "布尔";
        case 值种类::数值: return "数值";
        case 值种类::字符串: return "字符串";
        case 值种类::数组: return "数组";
        case 值种类::字典: return "字典";
    }
    // Reached only for a value outside the named enumerators.
    return "null";
}

}  // namespace kovra::config
