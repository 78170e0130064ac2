// Engine-side checks of the value types and text rules that Python cannot reach
// directly (comparison texts, the tolerance comparison of gaps).
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "check.h"
#include "support/error.h"
#include "support/hash.h"
#include "support/time.h"
#include "types/direction.h"
#include "types/gap.h"
#include "types/number_format.h"

using namespace kovra;

namespace {
using check::failure_of;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// Each row pairs a value with its two-significant-decimal scientific text and its ten-decimal
// fixed text; NaN and both infinities read the same in either form, and a null fixed text (as for
// 1e300) skips the fixed check at the loop.
TEST_CASE("comparison number forms") {
    struct Row {
        double x;
        const char* sci;
        const char* fixed;
    };
    // The exponent has no plus sign or padding: 10.5 gives "1.05e1" and -123456 gives "-1.23e5".
    const Row rows[] = {
        {1e-9, "1.00e-9", "0.0000000010"},  {0.4, "4.00e-1", "0.4000000000"},
        {0.05, "5.00e-2", "0.0500000000"},  {2, "2.00e0", "2.0000000000"},
        {10.5, "1.05e1", "10.5000000000"},  {-123456.0, "-1.23e5", "-123456.0000000000"},
        {0.0, "0.00e0", "0.0000000000"},    {kNaN, "NaN", "NaN"},
        {kInf, "inf", "inf"},               {-kInf, "-inf", "-inf"},
        {1e300, "1.00e300", nullptr},
    };
    for (const Row& r : rows) {
        CHECK_EQ(fmt::科学两位(r.x), std::string(r.sci));
        if (r.fixed) CHECK_EQ(fmt::定点十位(r.x), std::string(r.fixed));
    }
}

TEST_CASE("gap tolerance comparison") {
    const 缺口 a{10, 5}, b{10.5, 5};
    // The highs differ by 0.5, which is not greater than a tolerance of 0.5, so the gaps match.
    CHECK(缺口容差比较(a, b, 0.5) == std::pair<bool, std::string>(true, "缺口: 高低价格一致"));
    // At tolerance 0.4 the same gaps fail on the high, with the tolerance in scientific form and
    // both values in fixed form.
    CHECK_EQ(缺口容差比较(a, b, 0.4).second,
             std::string("缺口: [高] 浮点超限 容差=4.00e-1 A=10.0000000000,B=10.5000000000"));
    // Equal highs but lows of 5 and 4 differ by 1, so the failing side is reported as 低.
    CHECK_EQ(缺口容差比较(缺口{10, 5}, 缺口{10, 4}, 1e-9).second,
             std::string("缺口: [低] 浮点超限 容差=1.00e-9 A=5.0000000000,B=4.0000000000"));
    // A NaN difference is not greater than the tolerance; a negative tolerance fails even
    // equal values.
    CHECK(缺口容差比较(缺口{kNaN, 5}, 缺口{10, 5}, 1e-9).first);
    // A difference of 0 is greater than -1.
    CHECK(!缺口容差比较(a, a, -1.0).first);
}

TEST_CASE("failure kinds of gap construction") {
    // Equal high and low fail as a value fault, while a NaN high fails as an internal fault whose
    // message prints NaN.
    try {
        缺口::创建(5, 5);
        CHECK(false);
    } catch (const 故障& e) {
        CHECK(e.种类() == 故障种类::取值);
    }
    try {
        缺口::创建(kNaN, 5);
        CHECK(false);
    } catch (const 故障& e) {
        CHECK(e.种类() == 故障种类::内部);
        CHECK_EQ(e.消息(), std::string("缺口高必须大于低: 高=NaN, 低=5"));
    }
}

TEST_CASE("unrecognised direction message") {
    // Negative zero prints as "-0".
    CHECK_EQ(failure_of([] { 相对方向::分析(kNaN, 1.5, -0.0, 2); }),
             std::string("无法识别的方向: 前(NaN,1.5), 后(-0,2)"));
}

TEST_CASE("siphash13 streams whole words like the byte form") {
    const double values[2] = {10.0, 5.0};
    unsigned char bytes[16];
    // Each double's bits are laid out little-endian, so hashing the two doubles must equal
    // siphash13 over these 16 bytes.
    for (int i = 0; i < 2; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &values[i], 8);
        for (int b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    CHECK_EQ(hash::浮点序列哈希(values, 2), static_cast<std::int64_t>(hash::siphash13(bytes, 16)));
}

TEST_CASE("day numbers across eras") {
    // Days count from 1970-01-01, so the day before is -1; 1600 is a century leap year, which
    // makes 29 February valid.
    CHECK_EQ(time::日序(1970, 1, 1), 0);
    CHECK_EQ(time::日序(2000, 3, 1), 11017);
    CHECK_EQ(time::日序(1969, 12, 31), -1);
    CHECK_EQ(time::日序(1600, 2, 29), -135081);
}
