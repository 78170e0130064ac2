// Checks of the observer record and its bar pipeline, engine only.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "business/loading.h"
#include "business/observer.h"
#include "observer_view.h"
#include "check.h"
#include "kline/bar.h"
#include "support/error.h"

using namespace kovra;
using business::观察者;

namespace {

// An observer labelled "x" at period 60 with indicators off by default and an optional stop time
// text.
std::shared_ptr<观察者> 新观察者(bool 指标 = false, std::string 手动终止 = "") {
    config::Kovra配置 c;
    c.计算指标 = 指标;
    c.手动终止 = std::move(手动终止);
    return 观察者::创建("x", 60, std::make_shared<const config::Kovra配置>(std::move(c)));
}

// Feeds a raw bar given with 序号 0 (the observer renumbers it) and open and close at the middle of
// the range unless given.
void 喂(观察者& o, std::int64_t t, double h, double l, double open = NAN, double close = NAN) {
    const double mid = (h + l) / 2;
    o.处理K线(kline::K线::创建("x", 0, 60, t, h, l, std::isnan(open) ? mid : open,
                                          std::isnan(close) ? mid : close, 1));
}

using 合并项 = std::tuple<std::int64_t, std::int64_t, double, double, int, int, double, std::int64_t,
                          std::int64_t, std::int64_t>;

// Flattens each merged bar into a tuple: number, time, high, low, direction, fractal (-1 when
// none), fractal value, raw start and end, and the time of its underlying bar.
std::vector<合并项> 合并状态表(const 观察者& o) {
    std::vector<合并项> out;
    for (const auto& k : 态(o).KovraK线序列) {
        const auto mark = k->分型();
        out.emplace_back(k->序号(), k->时间戳(), k->高(), k->低(), k->方向().值(), mark ? mark->值() : -1,
                         k->分型特征值(), k->原始起始序号(), k->原始结束序号(), k->标的K线()->时间戳);
    }
    return out;
}

}  // namespace

TEST_CASE("a new observer has three empty levels per group and no stop time") {
    auto o = 新观察者();
    CHECK_EQ(态(*o).线段序列组.size(), 3u);
    CHECK_EQ(态(*o).混合扩展中枢序列组.size(), 3u);
    CHECK(!态(*o).终止时间.has_value());
    // The stop text parses to epoch seconds, 60 here; a text that does not parse leaves no stop
    // time.
    CHECK_EQ(态(*新观察者(false, "1970-01-01 00:01:00")).终止时间.value_or(-1), 60);
    CHECK(!态(*新观察者(false, "soon")).终止时间.has_value());
}

TEST_CASE("an update of the forming bar takes back the old version's merge") {
    auto o = 新观察者();
    喂(*o, 0, 10, 5);
    喂(*o, 60, 12, 7);
    喂(*o, 120, 11, 6);
    // The second feed at 120 replaces the forming bar rather than adding one. Merged bar 2 now has
    // high 11.5 and still starts at raw bar 2. Bar 1 stays a top, since 12 is above 11.5.
    喂(*o, 120, 11.5, 6.5);  // merged on top this would make a fourth merged bar
    CHECK_EQ(态(*o).普通K线序列.size(), 3u);
    CHECK_EQ(态(*o).KovraK线序列.size(), 3u);
    CHECK_EQ(态(*o).KovraK线序列[2]->高(), 11.5);
    CHECK_EQ(态(*o).KovraK线序列[2]->原始起始序号(), 2);
    CHECK(态(*o).KovraK线序列[1]->分型() == 分型结构::顶);
}

TEST_CASE("versions of every bar end with the merged bars of the final versions") {
    // A seeded random walk of 5000 bars. The second observer gets three widened versions of each
    // bar before the final one, and its merged state must equal that of the observer fed only
    // final bars.
    std::mt19937_64 rng(7);
    std::normal_distribution<double> step(0.0, 1.0);
    auto once = 新观察者(true), versions = 新观察者(true);
    double p = 100;
    for (int i = 0; i < 5000; ++i) {
        const double o = p, c = p + step(rng);
        const double h = std::max(o, c) + std::fabs(step(rng)) * 0.5, l = std::min(o, c) - std::fabs(step(rng)) * 0.5;
        p = c;
        const std::int64_t t = 60 * i;
        喂(*once, t, h, l, o, c);
        for (int v = 0; v < 3; ++v) {
            const double widen = step(rng);
            喂(*versions, t, h + widen, l - std::fabs(widen), o, c);
        }
        喂(*versions, t, h, l, o, c);
    }
    CHECK(合并状态表(*once) == 合并状态表(*versions));
    // More than 1000 merged bars, so the equality covers many merges and fractals.
    CHECK(态(*once).KovraK线序列.size() > 1000u);
}

TEST_CASE("a refused bar leaves nothing behind and the observer goes on") {
    auto o = 新观察者();
    喂(*o, 0, 10, 5);
    // Three refused bars: a NaN high leaves the direction unknown, time -30 is before 0, and high
    // 9 is below low 9.5. After each one the raw list is unchanged.
    CHECK_EQ(check::failure_of([&] { 喂(*o, 60, NAN, 6); }), "[x] 算法异常: 无法识别的方向: 前(10,5), 后(NaN,6)");
    CHECK_EQ(态(*o).普通K线序列.size(), 1u);
    CHECK_EQ(check::failure_of([&] { 喂(*o, -30, 9, 6); }), "[x] 算法异常: 时序错误: 之前=0, 当前=-30");
    CHECK_EQ(check::failure_of([&] { 喂(*o, 60, 9, 9.5); }), "[x] 算法异常: KovraK高必须>=低: 高=9, 低=9.5");
    喂(*o, 60, 12, 7);  // taken as if the refused bars had never been given
    CHECK_EQ(态(*o).普通K线序列.size(), 2u);
    // The accepted bar is numbered 1, as if the refused ones had never come.
    CHECK_EQ(态(*o).普通K线序列.back()->序号, std::int64_t{1});
    CHECK_EQ(态(*o).KovraK线序列.size(), 2u);
}

TEST_CASE("a configuration replacement decided before the one in place is dropped") {
    auto o = 新观察者();
    auto 配置 = [](std::int64_t n) {
        config::Kovra配置 c;
        c.笔内元素数量 = n;
        return std::make_shared<const config::Kovra配置>(std::move(c));
    };
    // Tickets rise with each request. A replacement holding an older ticket than the one applied
    // is dropped.
    const std::uint64_t early = o->配置票();
    const std::uint64_t late = o->配置票();
    CHECK(late > early);
    CHECK(o->替换配置(配置(7), late));
    CHECK(!o->替换配置(配置(5), early));  // reached the lock last, decided first
    CHECK_EQ(态(*o).配置->笔内元素数量, std::int64_t{7});
    // Without a ticket the replacement is decided at lock time, so it outranks `late`, and `late`
    // is then refused.
    o->替换配置(配置(6));  // without a number: decided when it takes the lock
    CHECK(!o->替换配置(配置(8), late));
    CHECK_EQ(态(*o).配置->笔内元素数量, std::int64_t{6});
    CHECK(o->替换配置(配置(9), o->配置票()));
    CHECK_EQ(态(*o).配置->笔内元素数量, std::int64_t{9});
}

TEST_CASE("the stop time discards later bars") {
    auto o = 新观察者(false, "1970-01-01 00:01:00");
    喂(*o, 0, 10, 5);
    // With the stop at 60 the bar at 60 is kept and the bar at 120 is discarded.
    喂(*o, 60, 12, 7);
    喂(*o, 120, 14, 9);
    CHECK_EQ(态(*o).普通K线序列.size(), 2u);
}

TEST_CASE("reset keeps the configuration and applies the level counts") {
    auto o = 新观察者();
    喂(*o, 0, 10, 5);
    o->置分析层次(business::层次种类::线段, 5);
    o->置分析层次(business::层次种类::混合扩展线段, 0);
    o->重置();
    CHECK(态(*o).普通K线序列.empty() && 态(*o).KovraK线序列.empty());
    // The centre groups follow the segment count, 5. A count of 0 leaves no levels, so indexing
    // level 0 fails.
    CHECK_EQ(态(*o).中枢序列组.size(), 5u);
    CHECK_EQ(态(*o).混合扩展线段序列组.size(), 0u);
    CHECK_EQ(check::failure_of([&] { business::层(态(*o).混合扩展线段序列组, 0); }), "层次越界: 索引 0, 层数 0");
}

TEST_CASE("bar-file names give the symbol and the timeframe") {
    // The name splits on '-' into symbol, period, start and end.
    auto n = business::解析数据文件名("btcusd-300-1631772074-1632222374.nb");
    CHECK_EQ(n.符号, "btcusd");
    CHECK_EQ(n.周期, 300);
    CHECK_EQ(check::failure_of([] { business::解析数据文件名("a--5-1-2"); }),  // "-" splits: "" is the period
             "parse period: cannot parse integer from empty string");
    CHECK_EQ(check::failure_of([] { business::解析数据文件名("a-9223372036854775808-1-2"); }),
             "parse period: number too large to fit in target type");
    // The largest 64-bit period parses; one more fails as too large. A byte that is not valid text
    // fails the whole name.
    CHECK_EQ(business::解析数据文件名("a-9223372036854775807-1-2").周期, 9223372036854775807);
    CHECK_EQ(check::failure_of([] { business::解析数据文件名("a-\xff-1-2"); }), "invalid filename");
    CHECK_EQ(business::末段("/data/dir/a-1-2-3.nb"), "a-1-2-3.nb");
    // 末段 takes the last path component, skips a trailing "/.", and gives empty for ".." and for
    // the root.
    CHECK_EQ(business::末段("dir/a-1-2-3.nb/."), "a-1-2-3.nb");
    CHECK_EQ(business::末段("dir/.."), "");
    CHECK_EQ(business::末段("/"), "");
}

TEST_CASE("reset refuses level counts no memory holds, and changes nothing then") {
    auto o = 新观察者();
    喂(*o, 0, 10, 5);
    喂(*o, 60, 12, 7);
    // 2^40 levels and the largest 64-bit count are both refused. The message lists all three
    // counts and starts with this prefix. 静态重新分析 fails the same way, and the bars and groups stay
    // as they were.
    for (const std::uint64_t n : {std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
        o->置分析层次(business::层次种类::扩展线段, n);
        const std::string msg = check::failure_of([&] { o->重置(); });
        CHECK_EQ(msg.rfind("分析层次过大: 线段分析层次=3, 扩展线段分析层次=" + std::to_string(n) +
                               ", 混合扩展线段分析层次=3; 物理内存最多容纳 ", 0),
                 std::size_t{0});
        CHECK_EQ(check::failure_of([&] { o->静态重新分析(); }), msg);
        CHECK_EQ(态(*o).普通K线序列.size(), 2u);
        CHECK_EQ(态(*o).扩展线段序列组.size(), 3u);
    }
    // three counts that each fit but not together
    o->置分析层次(business::层次种类::扩展线段, ~std::uint64_t{0} / 2);
    o->置分析层次(business::层次种类::混合扩展线段, ~std::uint64_t{0} / 2 + 2);
    CHECK_EQ(check::failure_of([&] { o->重置(); }).rfind("分析层次过大: ", 0), std::size_t{0});
    o->置分析层次(business::层次种类::扩展线段, 4);
    o->置分析层次(business::层次种类::混合扩展线段, 1);
    // With counts that fit, the reset succeeds and rebuilds 4 and 1 centre groups.
    o->重置();
    CHECK_EQ(态(*o).扩展中枢序列组.size(), 4u);
    CHECK_EQ(态(*o).混合扩展中枢序列组.size(), 1u);
}

TEST_CASE("bar files are read block by block, whole records only, regular files only") {
    using business::记录块读取;
    const std::string dir = std::filesystem::temp_directory_path() / ("kovra-blocks-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/x-60-0-1.nb";
    // One full block plus 3 records, followed by four bytes that make no whole record.
    const std::size_t n = 记录块读取::每块记录数 + 3;
    {
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < n; ++i) {
            const auto rec = kline::转字节(*kline::K线::创建("x", 0, 60, static_cast<std::int64_t>(i), 2, 1, 1, 2, 1));
            out.write(reinterpret_cast<const char*>(rec.data()), rec.size());
        }
        out << "tail";  // not a whole record
    }
    记录块读取 r(path);
    std::vector<std::size_t> sizes;
    std::int64_t expected = 0;
    bool in_order = true;
    // Reads until an empty block: the full block, then 3 records of 48 bytes. The tail bytes are
    // dropped, and the timestamps run in order from 0.
    for (auto block = r.下一块(); !block.empty(); block = r.下一块()) {
        sizes.push_back(block.size());
        for (std::size_t off = 0; off < block.size(); off += kline::记录字节数)
            in_order = in_order && kline::读取大端字节数组(block.subspan(off), 60, "x")->时间戳 == expected++;
    }
    CHECK(sizes == std::vector<std::size_t>{记录块读取::每块记录数 * 48, 3 * 48});
    CHECK(in_order);
    CHECK(r.下一块().empty());

    // nothing but a regular file is read, and nothing waits: a FIFO without a writer
    const std::string fifo = dir + "/fifo";
    CHECK_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero and a FIFO with no writer are both refused at once instead of being read or waited
    // on.
    for (const std::string& p : {std::string("/dev/zero"), fifo})
        CHECK_EQ(check::failure_of([&] { 记录块读取 x(p); }), "not a regular file");
    int err = 0;
    try {
        记录块读取 x(dir);
    } catch (const 故障& e) {
        err = e.错误码();
    }
    // A directory is reported with the EISDIR code, and a missing path with the system text for
    // ENOENT.
    CHECK_EQ(err, EISDIR);
    CHECK_EQ(check::failure_of([&] { 记录块读取 x(dir + "/missing"); }), std::string(std::strerror(ENOENT)));
    std::filesystem::remove_all(dir);
}

// Each bar is analyzed twice, with and without a tail snapshot, and the state and candidate
// results must agree at every step.
TEST_CASE("without a snapshot the tail rebuilt from the sequences matches the snapshot's") {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> step(0.0, 1.0);
    std::vector<kline::K线指针> 普A, 普B;
    std::vector<kline::KovraK指针> KA, KB;
    kline::尾部快照 snap;
    double p = 50;
    auto both = [&](std::int64_t t, double o, double h, double l, double c) {
        const auto a = kline::分析(kline::K线::创建("x", 0, 60, t, h, l, o, c, 1), 普A, KA, "x", nullptr, false, &snap);
        const auto b = kline::分析(kline::K线::创建("x", 0, 60, t, h, l, o, c, 1), 普B, KB, "x", nullptr, false, nullptr);
        CHECK(a.状态 == b.状态);
        CHECK_EQ(a.候选.has_value(), b.候选.has_value());
    };
    for (int i = 0; i < 4000; ++i) {
        const double o = p, c = p + step(rng);
        const double h = std::max(o, c) + std::fabs(step(rng)), l = std::min(o, c) - std::fabs(step(rng));
        p = c;
        for (int v = 0; v < 3; ++v) {
            const double a = step(rng), b = step(rng);
            // Taking high = max(h + a, l) and low = min(l − |b|, h + a) keeps high at or above
            // low, so every version is accepted.
            both(60 * i, o, std::max(h + a, l), std::min(l - std::fabs(b), h + a), c);
        }
        both(60 * i, o, h, l, c);
        auto state = [](const std::vector<kline::KovraK指针>& K) {
            std::vector<std::tuple<double, double, std::int64_t, int, double, std::int64_t>> out;
            for (const auto& k : K) {
                const auto m = k->分型();
                out.emplace_back(k->高(), k->低(), k->时间戳(), m ? m->值() : -1, k->分型特征值(), k->原始结束序号());
            }
            return out;
        };
        // Stops at the first divergence, so a mismatch is reported once instead of on every later
        // bar.
        if (state(KA) != state(KB)) {
            CHECK(state(KA) == state(KB));
            break;
        }
    }
    CHECK(KA.size() > 1000u);
}
