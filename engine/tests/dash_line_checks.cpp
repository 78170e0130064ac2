// Checks of the dashed line: the extended-line high and low (NaN candidates, and each
// condition that turns the rule off), the stroke-level end fractal after the end moved,
// the full copy, and the raw-bar range with its fallback paths.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "check.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "support/error.h"
#include "support/log.h"
#include "support/settings.h"

using namespace kovra;
using kline::K线;
using kline::K线指针;
using kline::KovraK指针;
using kline::KovraK线;
using structure::分型;
using structure::分型指针;
using structure::虚线;
using structure::虚线指针;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

K线指针 普(std::int64_t 序号, double 高 = 2, double 低 = 1) {
    return K线::创建("raw", 序号, 60, 60 * 序号, 高, 低, 低, 高, 1.0);
}

// A merged bar on raw bar `原始序号` with the given mark, numbered `序号`.
KovraK指针 合(std::int64_t 序号, double 高, double 低, 分型结构 标, K线指针 普k = nullptr) {
    if (!普k) 普k = 普(序号, 高, 低);
    auto k = std::make_shared<KovraK线>(60 * 序号, 高, 低, 相对方向::向上, 标, 序号, std::move(普k));
    k->置序号(序号);
    return k;
}

// A fractal around a lone middle bar (its shape comes from the bar's mark).
分型指针 分(std::int64_t 序号, double 高, double 低, 分型结构 标) {
    return std::make_shared<分型>(nullptr, 合(序号, 高, 低, 标), nullptr);
}

struct 扩展模式守卫 {
    bool 旧 = settings::扩展线段模式();
    ~扩展模式守卫() { settings::设置扩展线段模式(旧); }
};

using check::捕获标准错误;

// Logging in simple mode at warn while `f` runs; what it wrote to standard error.
template <typename F>
std::string 警告输出(F&& f) {
    const std::string mode(log::当前模式名()), level(log::当前级别名());
    log::设置模式("simple");
    log::设置级别("warn");
    std::string err = 捕获标准错误(std::forward<F>(f));
    log::设置级别(level);
    log::设置模式(mode);
    return err;
}

const std::string 回退警告 = "[警告]虚线.获取普K序列 <指针查找失败时回退到序号方式>\n";

// An upward line from a bottom (high 5, low 1) to a top (high 9, low 6) over three
// elements whose inner fractals reach beyond both ends: 文.中 of the middle element
// is at (12, 3), that of the last at (8, 0.5).
struct 扩展样例 {
    分型指针 a = 分(0, 5, 1, 分型结构::底);
    分型指针 b = 分(1, 12, 3, 分型结构::顶);
    分型指针 c = 分(2, 8, 0.5, 分型结构::底);
    分型指针 d = 分(3, 9, 6, 分型结构::顶);
    虚线指针 线 = std::make_shared<虚线>(0, "扩展线段", a, d, 2);

    扩展样例() {
        线->置模式("扩展");
        线->置基础序列({structure::创建笔(a, b), structure::创建笔(b, c), structure::创建笔(c, d)});
    }
};

}  // namespace

TEST_CASE("dash line: an extended line spans 文.中 of every element and 武.中 of the last") {
    扩展模式守卫 g;
    settings::设置扩展线段模式(true);
    扩展样例 s;
    CHECK_EQ(s.线->高(), 12.0);
    CHECK_EQ(s.线->低(), 0.5);
    // the last element's end counts too
    s.d->中->置高(20);
    s.d->中->置低(-1);
    CHECK_EQ(s.线->高(), 20.0);
    CHECK_EQ(s.线->低(), -1.0);
}

TEST_CASE("dash line: a NaN candidate never replaces the running high or low") {
    扩展模式守卫 g;
    settings::设置扩展线段模式(true);
    扩展样例 s;
    s.a->中->置高(NaN);  // the first candidate
    s.a->中->置低(NaN);
    s.b->中->置低(NaN);
    CHECK_EQ(s.线->高(), 12.0);
    CHECK_EQ(s.线->低(), 0.5);
    for (const auto& f : {s.a, s.b, s.c, s.d}) {
        f->中->置高(NaN);
        f->中->置低(NaN);
    }
    CHECK_EQ(s.线->高(), -Inf);  // nothing replaced the starting values
    CHECK_EQ(s.线->低(), Inf);
}

TEST_CASE("dash line: each missing condition falls back to the direction rule") {
    扩展模式守卫 g;
    struct Case {
        const char* what;
        bool flag;
        std::string 模式, 标识;
        bool elements;
    };
    const Case cases[] = {
        {"flag off", false, "扩展", "扩展线段", true},
        {"模式 文武", true, "文武", "扩展线段", true},
        {"标识 without 扩展", true, "扩展", "线段", true},
        {"标识 笔", true, "扩展", "笔", true},
        {"no elements", true, "扩展", "扩展线段", false},
    };
    for (const Case& c : cases) {
        settings::设置扩展线段模式(c.flag);
        扩展样例 s;
        s.线->置模式(c.模式);
        s.线->置标识(c.标识);
        if (!c.elements) s.线->置基础序列({});
        // upward: 高 from 武.中, 低 from 文.中
        if (s.线->高() != 9.0 || s.线->低() != 1.0) std::cerr << "case: " << c.what << '\n';
        CHECK_EQ(s.线->高(), 9.0);
        CHECK_EQ(s.线->低(), 1.0);
    }
}

TEST_CASE("dash line: the direction rule reads the middle bars, not the feature values") {
    const auto top = 分(0, 9, 6, 分型结构::顶);
    const auto bottom = 分(1, 5, 1, 分型结构::底);
    top->中->置分型特征值(100);
    bottom->中->置分型特征值(-100);
    const auto down = structure::创建笔(top, bottom);
    CHECK(down->方向() == 相对方向::向下);
    CHECK_EQ(down->高(), 9.0);
    CHECK_EQ(down->低(), 1.0);
}

TEST_CASE("dash line: 获取_武 follows the last element down after the ends moved") {
    const auto a = 分(0, 9, 6, 分型结构::顶), b = 分(1, 5, 1, 分型结构::底), c = 分(2, 8, 4, 分型结构::顶),
               d = 分(3, 4, 2, 分型结构::底), e = 分(4, 7, 5, 分型结构::顶);
    const std::vector<虚线指针> strokes{structure::创建笔(a, b), structure::创建笔(b, c), structure::创建笔(c, d)};
    const auto seg = structure::创建线段(strokes);
    CHECK(structure::获取_武(*seg) == d);
    // the segment's own end is stale; its last stroke was extended
    strokes.back()->置武(e);
    CHECK(seg->武() == d);
    CHECK(structure::获取_武(*seg) == e);
    const std::vector<虚线指针> segs{seg, seg, seg};
    auto top = std::make_shared<虚线>(0, "线段<线段>", a, b, 3);
    top->置基础序列(segs);
    CHECK(structure::获取_武(*top) == e);
    top->置基础序列({std::make_shared<虚线>(0, "线段", a, b, 2)});
    CHECK(check::failure_of([&] { structure::获取_武(*top); }).rfind("获取_武: ", 0) == 0);
}

TEST_CASE("dash line: 复制 copies every field into a new record") {
    const auto a = 分(0, 9, 6, 分型结构::顶), b = 分(1, 5, 1, 分型结构::底), c = 分(2, 8, 4, 分型结构::顶);
    auto x = std::make_shared<虚线>(7, "扩展线段", a, b, 3, false);
    const auto el = structure::创建笔(a, b);
    const auto prev = structure::创建笔(b, c);
    const auto bar = 合(5, 3, 2, 分型结构::上);
    x->置特征序列显示(true);
    x->置短路修正(true);
    x->置基础序列({el, prev});
    x->置实_中枢序列({nullptr});  // the lists are copied element by element
    x->置虚_中枢序列({nullptr, nullptr});
    x->置合_中枢序列({nullptr, nullptr, nullptr});
    x->置确认K线(bar);
    x->置模式("扩展");
    x->置前一缺口(缺口::创建(4, 2));
    x->置前一结束位置(prev);

    const auto y = x->复制();
    CHECK(y != x);
    CHECK(y->文 == a);
    CHECK(y->武() == b);
    CHECK_EQ(y->序号(), 7);
    CHECK_EQ(y->级别, 3);
    CHECK_EQ(y->标识(), std::string("扩展线段"));
    CHECK_EQ(y->有效性(), false);
    CHECK_EQ(y->特征序列显示(), true);
    CHECK_EQ(y->短路修正(), true);
    CHECK(y->基础序列() == std::vector<虚线指针>({el, prev}));
    CHECK_EQ(y->实_中枢序列().size(), 1u);
    CHECK_EQ(y->虚_中枢序列().size(), 2u);
    CHECK_EQ(y->合_中枢序列().size(), 3u);
    CHECK(y->确认K线() == bar);
    CHECK_EQ(y->模式(), std::string("扩展"));
    CHECK(y->前一缺口() == std::optional<缺口>(缺口::创建(4, 2)));
    CHECK(y->前一结束位置() == prev);
    CHECK(y->特征序列() == x->特征序列());

    // later changes to the copy stay in the copy
    y->置武(c);
    y->置序号(8);
    y->置基础序列({});
    CHECK(x->武() == b);
    CHECK_EQ(x->序号(), 7);
    CHECK_EQ(x->基础数量(), 2u);
}

TEST_CASE("dash line: 获取普K序列 by identity, then by number, else empty") {
    std::vector<K线指针> raw;
    for (int i = 0; i < 8; ++i) raw.push_back(普(i));
    // merged bar 1 spans raws 1-2 and stands on raw 2; merged bar 3 spans raws 4-5 on raw 4
    auto m1 = 合(1, 9, 6, 分型结构::顶, raw[2]);
    m1->置原始结束序号(2);
    auto m3 = std::make_shared<KovraK线>(240, 5, 1, 相对方向::向下, 分型结构::底, 4, raw[4]);
    m3->置原始结束序号(5);
    const auto top = std::make_shared<分型>(nullptr, m1, nullptr);
    const auto bottom = std::make_shared<分型>(nullptr, m3, nullptr);
    const auto line = structure::创建笔(top, bottom);
    const auto slice = [&](std::size_t i, std::size_t j) {
        return std::vector<K线指针>(raw.begin() + i, raw.begin() + j + 1);
    };

    std::vector<K线指针> got;
    CHECK_EQ(警告输出([&] { got = structure::获取普K序列(*line, raw); }), std::string());
    CHECK(got == slice(2, 4));

    // the list no longer holds the anchor bars: numbers 1..5
    std::vector<K线指针> copies;
    for (int i = 0; i < 8; ++i) copies.push_back(普(i));
    CHECK_EQ(警告输出([&] { got = structure::获取普K序列(*line, copies); }), 回退警告);
    CHECK(got == std::vector<K线指针>(copies.begin() + 1, copies.begin() + 6));

    // a list starting later: the identity jump misses and the scan finds them
    const std::vector<K线指针> tail(raw.begin() + 2, raw.end());
    CHECK_EQ(警告输出([&] { got = structure::获取普K序列(*line, tail); }), std::string());
    CHECK(got == slice(2, 4));

    // the numbers past the end of the list, an empty list
    const std::vector<K线指针> shorter(copies.begin(), copies.begin() + 5);
    CHECK_EQ(警告输出([&] { got = structure::获取普K序列(*line, shorter); }), 回退警告);
    CHECK(got.empty());
    CHECK_EQ(警告输出([&] { got = structure::获取普K序列(*line, std::vector<K线指针>{}); }), 回退警告);
    CHECK(got.empty());

    // reversed ends: found by identity in the wrong order, and reversed numbers
    const auto reversed = std::make_shared<虚线>(0, "笔", bottom, top, 1);
    CHECK_EQ(警告输出([&] { got = structure::获取普K序列(*reversed, raw); }), 回退警告);
    CHECK(got.empty());
}

TEST_CASE("dash line: 获取KovraK序列 by identity, empty when an end is missing") {
    std::vector<KovraK指针> K;
    for (int i = 0; i < 6; ++i) K.push_back(合(i, 2 + i, 1 + i, 分型结构::上));
    const auto f1 = std::make_shared<分型>(nullptr, K[1], nullptr);
    const auto f4 = std::make_shared<分型>(nullptr, K[4], nullptr);
    const auto line = std::make_shared<虚线>(0, "笔", f1, f4, 1);
    CHECK(structure::获取KovraK序列(*line, K) == std::vector<KovraK指针>(K.begin() + 1, K.begin() + 5));
    // numbers that no longer match the positions: found by the scan
    const std::vector<KovraK指针> tail(K.begin() + 1, K.end());
    CHECK(structure::获取KovraK序列(*line, tail) == std::vector<KovraK指针>(tail.begin(), tail.begin() + 4));
    const std::vector<KovraK指针> cut(K.begin(), K.begin() + 4);
    CHECK(structure::获取KovraK序列(*line, cut).empty());
    CHECK(structure::获取KovraK序列(*std::make_shared<虚线>(0, "笔", f4, f1, 1), K).empty());
}
