// Checks of extended segments, engine only: the depth limit of a call, restarts run as a
// loop, and a rebuilt last extended segment that writes nothing when nothing changed.
#include <string>
#include <vector>

#include "algorithm/extended.h"
#include "capture.h"
#include "check.h"
#include "lines.h"
#include "support/log.h"
#include "support/undo.h"

using namespace kovra;
using structure::虚线指针;

namespace {

// Logging in simple mode at warn while `f` runs; what it wrote to standard error.
template <typename F>
std::string 警告输出(F&& f) {
    const std::string mode(log::当前模式名()), level(log::当前级别名());
    log::设置模式("simple");
    log::设置级别("warn");
    std::string err = check::捕获标准错误(std::forward<F>(f));
    log::设置级别(level);
    log::设置模式(mode);
    return err;
}

// Equal swings: every two lines start a new extended segment.
std::vector<double> 等幅(int 点数) {
    std::vector<double> p;
    for (int i = 0; i < 点数; ++i) p.push_back(i % 2 ? 10.0 : 0.0);
    return p;
}

}  // namespace

TEST_CASE("extended: a call deeper than 256 logs the limit and changes nothing") {
    const auto L = check::折线(等幅(10));
    序列<虚线指针> SS;
    const std::string err = 警告输出([&] { algorithm::线段::扩展分析(L, SS, false, 257); });
    CHECK_EQ(err, std::string("线段.扩展分析 递归深度超出 256\n"));
    CHECK(SS.empty());
    algorithm::线段::扩展分析(L, SS, false, 256);
    CHECK_EQ(SS.size(), std::size_t{3});
}

TEST_CASE("extended: one call finds every extended segment, restarts being a loop") {
    const auto L = check::折线(等幅(1501));  // 1500 lines, 500 extended segments
    序列<虚线指针> SS;
    const std::string err = 警告输出([&] { algorithm::线段::扩展分析(L, SS, false, 0); });
    CHECK_EQ(err, std::string());
    CHECK_EQ(SS.size(), std::size_t{500});
    CHECK_EQ(SS.back()->序号(), 499);
}

TEST_CASE("extended: rebuilding the last extended segment over unchanged lines writes nothing") {
    // up 0→10, down 10→5, up 5→15, down 15→8, up 8→25, down 25→18: one extended segment
    // over the first five lines (the sixth lies above the fourth with a gap)
    const auto L = check::折线({0, 10, 5, 15, 8, 25, 18});
    for (bool 当下 : {false, true}) {
        序列<虚线指针> SS;
        algorithm::线段::扩展分析(L, SS, 当下, 0);
        CHECK_EQ(SS.size(), std::size_t{1});
        CHECK_EQ(SS.back()->基础数量(), std::size_t{5});
        const std::uint64_t 前 = undo::写计数();
        algorithm::线段::扩展分析(L, SS, 当下, 0);
        CHECK_EQ(undo::写计数(), 前);
        CHECK_EQ(SS.back()->基础数量(), std::size_t{5});
    }
}
