// Checks of the field-by-field comparisons, engine only: the nested texts of lines and
// hubs, presence, tolerance, and the bound on nesting.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "business/equality.h"
#include "check.h"
#include "lines.h"
#include "structure/dash_line.h"
#include "structure/hub.h"
#include "support/error.h"

using namespace kovra;
using business::中枢相等;
using business::虚线相等;
using structure::中枢;
using structure::中枢指针;
using structure::虚线指针;

namespace {

constexpr double 容差 = 1e-9;

// The same segment built twice from separate records: strokes through the same prices
// and a hub over its first three strokes.
struct 段与枢 {
    std::vector<虚线指针> 笔;
    虚线指针 段;
    中枢指针 枢;
};
段与枢 构造() {
    段与枢 x;
    x.笔 = check::折线({1, 5, 3, 7, 4, 9});
    x.段 = structure::创建线段({x.笔.begin(), x.笔.begin() + 5});
    x.枢 = std::make_shared<中枢>(0, "中枢<笔>", 1, std::vector<虚线指针>(x.笔.begin(), x.笔.begin() + 3));
    x.段->置实_中枢序列({x.枢});
    return x;
}

bool 始于(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

}  // namespace

TEST_CASE("equality: separately built equal lines and hubs compare equal") {
    const auto a = 构造(), b = 构造();
    CHECK_EQ(虚线相等(*a.段, *b.段, 容差).second, std::string("虚线: 全量字段嵌套校验一致"));
    CHECK_EQ(中枢相等(*a.枢, *b.枢, 容差).second, std::string("中枢: 全部字段一致"));
    CHECK(虚线相等(*a.段, *b.段, 容差).first);
}

TEST_CASE("equality: the first differing hub of a line's hub list is named with its nested text") {
    const auto a = 构造(), b = 构造();
    b.枢->置序号(4);
    const auto [同, 文本] = 虚线相等(*a.段, *b.段, 容差);
    CHECK(!同);
    CHECK_EQ(文本, std::string("虚线: 实_中枢序列[0]中枢异常 >> 中枢: [序号] 不等 A=0,B=4"));
}

TEST_CASE("equality: a hub's third line is checked for presence, then as a line") {
    const auto a = 构造(), b = 构造();
    a.枢->置第三买卖线(a.笔[3]);
    CHECK_EQ(中枢相等(*a.枢, *b.枢, 容差).second, std::string("中枢: [第三买卖线]空值不一致 A=true,B=false"));
    b.枢->置第三买卖线(b.笔[4]);
    const std::string 文本 = 中枢相等(*a.枢, *b.枢, 容差).second;
    CHECK(始于(文本, "中枢: [第三买卖线]子虚线异常 >> 虚线: "));
    b.枢->置第三买卖线(b.笔[3]);
    CHECK_EQ(中枢相等(*a.枢, *b.枢, 容差).second, std::string("中枢: 全部字段一致"));
}

TEST_CASE("equality: a differing stroke deep inside a segment carries every level's prefix") {
    const auto a = 构造(), b = 构造();
    // The low of the third stroke's end bar moves (a top at 7: its middle bar spans
    // [6.5, 7]).
    b.笔[2]->武()->中->置低(4.25);
    const std::string 文本 = 虚线相等(*a.段, *b.段, 容差).second;
    CHECK_EQ(文本, std::string("虚线: 基础序列[2]虚线异常 >> 虚线: [武]分型异常 >> 分型: [中]KovraK线异常 >> "
                               "KovraK线: [低] 浮点超限 容差=1.00e-9 A=6.5000000000,B=4.2500000000"));
    CHECK(虚线相等(*a.段, *b.段, 3.0).first);
}

TEST_CASE("equality: a record against itself fails only under a negative tolerance") {
    const auto a = 构造();
    CHECK(虚线相等(*a.段, *a.段, 0.0).first);
    CHECK_EQ(虚线相等(*a.段, *a.段, -1.0).second,
             std::string("虚线: [文]分型异常 >> 分型: [中]KovraK线异常 >> KovraK线: [高] 浮点超限 容差=-1.00e0 "
                         "A=1.5000000000,B=1.5000000000"));
}

TEST_CASE("equality: lines that refer to themselves end with a failure, not a stack overflow") {
    const auto a = 构造(), b = 构造();
    a.段->置前一结束位置(a.段);
    b.段->置前一结束位置(b.段);
    CHECK_EQ(check::failure_of([&] { 虚线相等(*a.段, *b.段, 容差); }), std::string("结构比较嵌套过深"));
    // The comparison of the same line with itself needs no nesting.
    CHECK(虚线相等(*a.段, *a.段, 容差).first);
    a.段->置前一结束位置(nullptr);
    b.段->置前一结束位置(nullptr);
}
