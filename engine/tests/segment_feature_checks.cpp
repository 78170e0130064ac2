// Checks of the feature fold over lines whose ends change between calls: the fold keeps
// what it read of each line for the next call over the same lines, and must read a line
// again once its end bar's range or its end fractal has changed. The reference is the
// same fold with 分型模式 off, which reads every line afresh.
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "structure/segment_feature.h"
#include "support/settings.h"

using namespace kovra;
using kline::KovraK指针;
using kline::KovraK线;
using structure::分型;
using structure::分型指针;
using structure::特征折叠;
using structure::虚线指针;

namespace {

// A fractal around a lone middle bar numbered `序号` with range (高, 低) and the mark
// `标` (its value is the bar's high, as a new merged bar's is).
分型指针 分(std::int64_t 序号, double 高, double 低, 分型结构 标) {
    auto raw = kline::K线::创建("x", 序号, 60, 60 * 序号, 高, 低, 低, 高, 1.0);
    auto k = std::make_shared<KovraK线>(60 * 序号, 高, 低, 相对方向::向上, 标, 序号, std::move(raw));
    k->置序号(序号);
    return std::make_shared<分型>(nullptr, std::move(k), nullptr);
}

struct 分型模式守卫 {
    bool 旧 = settings::分型模式();
    ~分型模式守卫() { settings::设置分型模式(旧); }
};

// The fold's elements (count, values, lines of the last three) as text.
std::string 折叠文本(const std::vector<虚线指针>& 线) {
    特征折叠 f;
    structure::静态分析(线, 相对方向::向上, "小阳", false, f);
    std::string out;
    for (const auto& e : f.元素)
        out += "[" + std::to_string(e.数) + " " + std::to_string(e.高) + " " + std::to_string(e.低) + "]";
    for (const auto& l : f.线) out += " " + std::to_string(l->序号());
    return out;
}

// The fold with its remembered values (分型模式 on), checked against a fresh one.
std::string 记忆折叠(const std::vector<虚线指针>& 线) {
    分型模式守卫 g;
    settings::设置分型模式(true);
    const std::string 记 = 折叠文本(线);
    settings::设置分型模式(false);
    CHECK_EQ(记, 折叠文本(线));
    return 记;
}

}  // namespace

TEST_CASE("feature fold: a line is read again after its end bar or its end fractal changed") {
    // An upward run: up, down (8..2), up, down (6..3, inside the first down line).
    const 分型指针 b0 = 分(0, 1, 0.5, 分型结构::底), t1 = 分(1, 8, 7, 分型结构::顶),
                   b2 = 分(2, 2.5, 2, 分型结构::底), t3 = 分(3, 6, 5, 分型结构::顶),
                   b4 = 分(4, 3.5, 3, 分型结构::底);
    std::vector<虚线指针> 线 = {structure::创建笔(b0, t1), structure::创建笔(t1, b2), structure::创建笔(b2, t3),
                                structure::创建笔(t3, b4)};
    for (std::size_t i = 0; i < 线.size(); ++i) 线[i]->置序号(static_cast<std::int64_t>(i));
    const std::string 起 = 记忆折叠(线);
    CHECK_EQ(记忆折叠(线), 起);  // read from what was kept

    // The last down line's start bar rises above the first: it no longer lies inside it.
    t3->中->置高(9);
    const std::string 升 = 记忆折叠(线);
    CHECK(升 != 起);

    // ... and back inside, through a new end fractal of the same line
    t3->中->置高(6);
    CHECK_EQ(记忆折叠(线), 起);
    线[3]->置武(分(5, 1.5, 1, 分型结构::底));
    CHECK(记忆折叠(线) != 起);

    // A line replaced by another record at the same position.
    线[3] = structure::创建笔(t3, b4);
    线[3]->置序号(3);
    CHECK_EQ(记忆折叠(线), 起);
}
