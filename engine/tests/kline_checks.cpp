// Checks of the raw bar record: copies, MACD area, bar records and files, file names.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "check.h"
#include "kline/bar.h"
#include "support/error.h"

using namespace kovra;
using kline::K线;

namespace {

std::vector<kline::K线指针> 带柱的序列(std::initializer_list<std::optional<double>> bars) {
    std::vector<kline::K线指针> out;
    std::int64_t i = 0;
    for (auto v : bars) {
        auto k = K线::创建("t", i, 60, 60 * i, 2, 1, 1.5, 1.5, 0);
        if (v) {
            indicators::平滑异同移动平均线 m;
            m.MACD柱 = *v;
            k->写指标([&](indicators::指标容器& c) { c.设置(indicators::名称::macd(), m); });
        }
        out.push_back(std::move(k));
        ++i;
    }
    return out;
}

}  // namespace

TEST_CASE("macd area sums positive and negative histogram values") {
    auto s = 带柱的序列({1.5, -0.5, 0.0, std::nullopt, -2.0});
    auto r = kline::获取MACD(s, *s[0], *s[4]);
    CHECK_EQ(r.阳, 1.5);
    CHECK_EQ(r.阴, -2.5);
    CHECK_EQ(r.合, -1.0);
    CHECK_EQ(r.总, 4.0);
    // 终 just before 始: empty; two before: refused
    r = kline::获取MACD(s, *s[3], *s[2]);
    CHECK_EQ(r.总, 0.0);
    bool refused = false;
    try {
        kline::获取MACD(s, *s[3], *s[1]);
    } catch (const 故障& e) {
        refused = e.种类() == 故障种类::内部;
    }
    CHECK(refused);
    // a NaN histogram value makes the negative sum NaN
    auto n = 带柱的序列({1.0, std::nan("")});
    r = kline::获取MACD(n, *n[0], *n[1]);
    CHECK(std::isnan(r.阴) && r.阳 == 1.0);
}

TEST_CASE("deep copy takes values and a separate container") {
    auto s = 带柱的序列({0.5});
    auto copy = s[0]->深拷贝();
    CHECK(copy != s[0]);
    CHECK_EQ(copy->标识, std::string("t"));
    CHECK_EQ(copy->高, 2.0);
    CHECK(copy->指标副本().查找(indicators::名称::macd()).macd() != nullptr);
    copy->写指标([](indicators::指标容器& c) { c = indicators::指标容器(); });
    CHECK(s[0]->指标副本().查找(indicators::名称::macd()).macd() != nullptr);
}

TEST_CASE("bar files: whole records read back, trailing bytes ignored") {
    const auto path = (std::filesystem::temp_directory_path() / "kovra-bar-check.dat").string();
    std::vector<kline::K线指针> bars;
    for (int i = 0; i < 3; ++i) bars.push_back(K线::创建("x", 5, 60, 1000 + i, i + 2, i, i + 0.5, i + 1, 7));
    kline::保存到DAT文件(path, bars);
    {
        std::ofstream tail(path, std::ios::binary | std::ios::app);
        tail << "abc";
    }
    auto back = kline::读取K线文件(path, 300, "y");
    std::remove(path.c_str());
    CHECK_EQ(back.size(), std::size_t{3});
    for (std::size_t i = 0; i < back.size(); ++i) {
        CHECK_EQ(back[i]->时间戳, bars[i]->时间戳);
        CHECK_EQ(back[i]->收盘价, bars[i]->收盘价);
        CHECK_EQ(back[i]->周期, std::int64_t{300});
        CHECK_EQ(back[i]->序号, std::int64_t{0});
        CHECK_EQ(back[i]->标识, std::string("y"));
    }
    bool failed = false;
    try {
        kline::读取K线文件(path, 60, "x");
    } catch (const 故障& e) {
        failed = e.种类() == 故障种类::文件 && e.路径() == path;
    }
    CHECK(failed);
}

TEST_CASE("bar file names give symbol and timeframe") {
    auto info = kline::解析文件名("/data/btcusd-300-1631772074-1632222374.nb");
    CHECK(info.has_value());
    CHECK_EQ(info->符号, std::string("btcusd"));
    CHECK_EQ(info->周期, std::int64_t{300});
    CHECK(kline::解析文件名("a-1-2-3-4.dat").has_value());
    CHECK(!kline::解析文件名("btcusd-300-1631772074.nb").has_value());
    CHECK(!kline::解析文件名("btcusd-5m-1-2.nb").has_value());
    CHECK(!kline::解析文件名("dir-1-2-3/name.nb").has_value());
}
