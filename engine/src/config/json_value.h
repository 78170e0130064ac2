// A parsed JSON value, as the configuration reader consumes it.
//
// The engine reads no JSON text itself: the Python layer writes and parses the text
// with Python's json module and hands the result over in this form. Numbers keep the
// difference JSON text makes between integers and numbers written with a fraction or
// an exponent, which the strict conversion of integer fields depends on. Objects keep
// their member order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kovra::config {

struct JSON值;
using JSON数组 = std::vector<JSON值>;
using JSON对象 = std::vector<std::pair<std::string, JSON值>>;

// The kinds that the normalisation compares; integers and other numbers are one kind.
enum class 值种类 : std::uint8_t { null, 布尔, 数值, 字符串, 数组, 字典 };

struct JSON值 {
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, JSON数组, JSON对象> 值;

    // Implicit, so that values and defaults can be written as literals.
    JSON值() : 值(nullptr) {}
    JSON值(std::nullptr_t) : 值(nullptr) {}
    JSON值(bool v) : 值(v) {}
    JSON值(int v) : 值(std::int64_t{v}) {}
    JSON值(std::int64_t v) : 值(v) {}
    JSON值(double v) : 值(v) {}
    JSON值(const char* v) : 值(std::string(v)) {}
    JSON值(std::string v) : 值(std::move(v)) {}
    JSON值(JSON数组 v) : 值(std::move(v)) {}
    JSON值(JSON对象 v) : 值(std::move(v)) {}

    值种类 种类() const noexcept;
    // The value written as compact JSON text with UTF-8 kept as it is (for messages).
    std::string 文本() const;

    bool operator==(const JSON值&) const = default;
};

// The name of a kind in warning texts: "null", "布尔", "数值", "字符串", "数组", "字典".
std::string_view 种类名(值种类 k) noexcept;

}  // namespace kovra::config
