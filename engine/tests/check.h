// A minimal check harness for the engine's own C++ tests: no Python, no dependencies.
#pragma once

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/error.h"

namespace kovra::check {

struct Case {
    const char* name;
    std::function<void()> body;
};

// A function-local static, so every file's Register objects append to one list regardless of
// initialisation order across files.
inline std::vector<Case>& registry() {
    static std::vector<Case> cases;
    return cases;
}

// Count of failed checks; equal only increments it, so a failing check never stops the rest of a
// test.
inline int& failures() {
    static int n = 0;
    return n;
}

struct Register {
    Register(const char* name, std::function<void()> body) {
        registry().push_back({name, std::move(body)});
    }
};

template <typename A, typename B>
void equal(const A& actual, const B& expected, const char* expr, const char* file, int line) {
    // Both types need operator== and a stream operator, since failing values are printed.
    if (actual == expected) return;
    std::ostringstream out;
    out << file << ':' << line << ": " << expr << "\n    actual:   " << actual
        << "\n    expected: " << expected << '\n';
    std::cerr << out.str();
    ++failures();
}

}  // namespace kovra::check

namespace kovra::check {

// The message of the engine failure that `f` throws, or "<no failure>".
template <typename F>
std::string failure_of(F&& f) {
    // Only 故障 is caught; any other exception propagates.
    try {
        f();
    } catch (const 故障& e) {
        return e.消息();
    }
    return "<no failure>";
}

}  // namespace kovra::check

// Two levels so __LINE__ expands to its number before pasting.
#define KOVRA_CAT2(a, b) a##b
#define KOVRA_CAT(a, b) KOVRA_CAT2(a, b)
// Declares a function, registers it under the name, then opens its body; names come from the line
// number, so two cases on one line would clash.
#define TEST_CASE(name)                                                                   \
    static void KOVRA_CAT(test_fn_, __LINE__)();                                          \
    static ::kovra::check::Register KOVRA_CAT(test_reg_, __LINE__)(name,                  \
                                                                   KOVRA_CAT(test_fn_, __LINE__)); \
    static void KOVRA_CAT(test_fn_, __LINE__)()
#define CHECK_EQ(actual, expected) \
    ::kovra::check::equal((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)
// The expression is cast to bool, so a failure prints it followed by "== true".
#define CHECK(...) CHECK_EQ(static_cast<bool>(__VA_ARGS__), true)
