// Engine-side checks of the configuration record: the reader's own guard of the
// enumerated texts (which the Python path never reaches, having normalised first),
// strictness, and the write/read round trip.
#include <string>

#include "check.h"
#include "config/config.h"
#include "support/error.h"

using namespace kovra;
using namespace kovra::config;

namespace {
std::string failure_of(const JSON对象& 对象) {
    try {
        读取(对象);
    } catch (const 故障& e) {
        return e.消息();
    }
    return "<no failure>";
}
}  // namespace

TEST_CASE("config: the reader replaces unknown enumerated texts by the default") {
    Kovra配置 c = 读取({{"指标计算方式", "close"}, {"线段内部背驰_模式", "任意"}});
    CHECK(c.指标计算方式 == 计算方式::收);
    CHECK(c.线段内部背驰_模式 == 匹配模式::任意);
    // Not a text at all: that is a refusal, not a fallback.
    CHECK_EQ(failure_of({{"买卖点_指标模式", 1.5}}), std::string("配置转换失败: 买卖点_指标模式: 需要 字符串，收到 1.5"));
}

TEST_CASE("config: strict reading of integers, nulls and list elements") {
    CHECK_EQ(failure_of({{"笔内元素数量", 5.0}}), std::string("配置转换失败: 笔内元素数量: 需要 整数，收到 5.0"));
    CHECK_EQ(failure_of({{"标识", nullptr}}), std::string("配置转换失败: 标识: 需要 字符串，收到 null"));
    CHECK_EQ(failure_of({{"RSI_周期列表", JSON数组{JSON数组{"r", "6"}}}}),
             std::string("配置转换失败: RSI_周期列表[0][1]: 需要 整数，收到 \"6\""));
    CHECK_EQ(failure_of({{"均线_周期列表", JSON数组{3, -1}}}),
             std::string("配置转换失败: 均线_周期列表[1]: 需要 非负整数，收到 -1"));
    // Unknown names are ignored; an integer is a valid float.
    Kovra配置 c = 读取({{"未知", nullptr}, {"布林带_标准差倍数", 3}});
    CHECK_EQ(c.布林带_标准差倍数, 3.0);
}

TEST_CASE("config: writing and reading back gives the same record") {
    Kovra配置 c;
    c.标识 = "日线";
    c.指标计算方式 = 计算方式::开高低收均值;
    c.MACD_参数列表 = {{"A", 1, 2, 3}};
    c.BOLL_参数列表 = {{"b", 20, 2.5}};
    c.均线_周期列表 = {5, 10};
    CHECK(读取(写出(c)) == c);
    CHECK(读取({}) == Kovra配置{});
    CHECK_EQ(写出(Kovra配置{}).size(), 字段数);
    // The six list fields move behind 布林带_标准差倍数, which is 39th once three of
    // them no longer precede it.
    CHECK_EQ(显示顺序()[38], std::string_view("布林带_标准差倍数"));
    CHECK_EQ(显示顺序()[39], std::string_view("MACD_参数列表"));
    CHECK_EQ(显示顺序()[44], std::string_view("均线_周期列表"));
    CHECK_EQ(显示顺序()[45], std::string_view("图表展示"));
}

TEST_CASE("config: normalisation replaces kinds that differ from the default") {
    JSON对象 对象{{"笔内元素数量", "7"}, {"分析笔", nullptr}, {"未知", "x"}, {"指标计算方式", "x"}};
    规范化(对象);
    CHECK(对象[0].second == JSON值(5));
    CHECK(对象[1].second == JSON值(nullptr));  // left for the reader to refuse
    CHECK(对象[2].second == JSON值("x"));
    CHECK(对象[3].second == JSON值("收"));
}
