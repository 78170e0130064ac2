// Checks of the raw bar record: series tags, copies, bar records and files, file names.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "check.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "support/error.h"

using namespace kovra;
using kline::K线;

// A default-built bar carries label "bar" and timeframe 60, and every default bar shares one tag
// node, so the comparison with a fresh temporary must hold.
TEST_CASE("series tags: bars of one series share one node, values always right") {
    const K线 plain;
    CHECK_EQ(plain.标识(), std::string("bar"));
    CHECK_EQ(plain.周期(), std::int64_t{60});
    CHECK(plain.标签.同节点(K线().标签));

    // The 创建 arguments are label, 序号, 周期, 时间戳, 高, 低, 开盘价, 收盘价, 成交量, in that order; only label and
    // timeframe decide the node.
    auto a1 = K线::创建("eurusd", 0, 60, 0, 1, 1, 1, 1, 0);
    auto a2 = K线::创建("eurusd", 1, 60, 60, 1, 1, 1, 1, 0);
    CHECK(a1->标签.同节点(a2->标签));
    // another label or another timeframe is another node; going back gives the right values
    struct Row {
        const char* 标识;
        std::int64_t 周期;
    };
    // The rows cover an empty label and a label too long for the short-string buffer, so both
    // inline and heap-held labels must come back unchanged.
    const Row rows[] = {{"eurusd", 300}, {"", 60}, {"eurusd", 60}, {"a label longer than the short-string buffer", 60}};
    for (const Row& r : rows) {
        auto k = K线::创建(r.标识, 0, r.周期, 0, 1, 1, 1, 1, 0);
        CHECK_EQ(k->标识(), std::string(r.标识));
        CHECK_EQ(k->周期(), r.周期);
        // A row with timeframe other than 60 must get a new node: {"eurusd",300} differs from a1.
        // The 60 rows pass unchecked here, since {"eurusd",60} is a1's node.
        CHECK(!k->标签.同节点(a1->标签) || r.周期 == 60);
        // A second bar with the same label and timeframe but another index and time must find the
        // row's existing node.
        CHECK(K线::创建(r.标识, 1, r.周期, 60, 1, 1, 1, 1, 0)->标签.同节点(k->标签));
    }
    // a tag outlives the bars and the thread that made it, and nodes are shared safely
    std::vector<kline::K线指针> kept(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&kept, t] {
            for (int i = 0; i < 2000; ++i) {
                // At i = 1999, 1999 % 3 is 1, so the last kept copy is labelled "x", which is what
                // the final loop checks after the threads end.
                auto k = K线::创建(i % 3 ? "x" : "y", i, 60, i, 1, 1, 1, 1, 0);
                auto copy = k->深拷贝();
                if (i == 1999) kept[static_cast<std::size_t>(t)] = std::move(copy);
            }
        });
    for (auto& th : threads) th.join();
    for (const auto& k : kept) CHECK_EQ(k->标识(), std::string("x"));
}

TEST_CASE("records stay compact: no indicator values held inline") {
    // the shared handle, the tag, three integers, five prices, the snapshot handle and
    // the lock; a merged bar likewise has no inline text or set
    CHECK(sizeof(K线) <= 112);
    CHECK(sizeof(kline::KovraK线) <= 112);
}

TEST_CASE("deep copy: same values and tag, a record of its own") {
    auto bar = K线::创建("t", 4, 300, 1200, 2, 1, 1.5, 1.25, 9);
    auto copy = bar->深拷贝();
    CHECK(copy != bar);
    CHECK_EQ(copy->标识(), std::string("t"));
    CHECK_EQ(copy->周期(), std::int64_t{300});
    CHECK(copy->标签.同节点(bar->标签));
    CHECK_EQ(copy->序号, std::int64_t{4});
    CHECK_EQ(copy->时间戳, std::int64_t{1200});
    CHECK_EQ(copy->高, 2.0);
    CHECK_EQ(copy->低, 1.0);
    CHECK_EQ(copy->开盘价, 1.5);
    CHECK_EQ(copy->收盘价, 1.25);
    CHECK_EQ(copy->成交量, 9.0);
    // no snapshot stays no snapshot
    CHECK(bar->指标() == nullptr && copy->指标() == nullptr);
}

TEST_CASE("bar files: whole records read back, trailing bytes ignored") {
    const auto path =
        (std::filesystem::temp_directory_path() / ("kovra-bar-check-" + std::to_string(::getpid()) + ".dat")).string();
    std::vector<kline::K线指针> bars;
    // Timestamps are 1000 to 1002 and closes 1 to 3; every bar is saved with index 5.
    for (int i = 0; i < 3; ++i) bars.push_back(K线::创建("x", 5, 60, 1000 + i, i + 2, i, i + 0.5, i + 1, 7));
    kline::保存到DAT文件(path, bars);
    {
        // Appending three bytes leaves less than one record at the end, which the reader must
        // drop.
        std::ofstream tail(path, std::ios::binary | std::ios::app);
        tail << "abc";
    }
    // Timeframe and label come from the call, not the file, and the index comes back 0 instead of
    // the saved 5.
    auto back = kline::读取K线文件(path, 300, "y");
    std::remove(path.c_str());
    CHECK_EQ(back.size(), std::size_t{3});
    for (std::size_t i = 0; i < back.size(); ++i) {
        CHECK_EQ(back[i]->时间戳, bars[i]->时间戳);
        CHECK_EQ(back[i]->收盘价, bars[i]->收盘价);
        CHECK_EQ(back[i]->周期(), std::int64_t{300});
        CHECK_EQ(back[i]->序号, std::int64_t{0});
        CHECK_EQ(back[i]->标识(), std::string("y"));
    }
    bool failed = false;
    // The file was removed above, so this read must throw a 故障 of kind 文件 carrying the same path;
    // any other kind leaves failed false.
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
    // Only the final path component is parsed, so dashes in a directory name do not count.
    CHECK(!kline::解析文件名("dir-1-2-3/name.nb").has_value());
}
