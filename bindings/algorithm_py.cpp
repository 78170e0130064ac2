// Algorithm classes: 笔 (class methods only; never instantiated); 线段 and 背驰分析 are
// bound in segment_py.cpp and divergence_py.cpp.
//
// 笔.分析 reads the caller's two lists into engine sequences, runs the stroke analysis
// with the interpreter lock released, and refills both lists only on success, so a
// failure leaves them as they were.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "algorithm/bi.h"
#include "bars.h"
#include "common.h"
#include "record_class.h"
#include "segment_py.h"
#include "config_py.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "support/error.h"
#include "support/undo.h"

namespace kovra::py {

namespace {

using structure::分型;
using structure::分型指针;
using structure::虚线;
using structure::虚线指针;

struct 笔类 {};

using 虚线列表 = std::vector<虚线指针>;

void 检查线(const 虚线列表& 序列) { 检查非空(序列, "笔序列", "虚线"); }

std::int64_t 分析(std::optional<分型指针> 当前分型, nb::list 分型序列, nb::list 笔序列,
                  const KovraK列表& KovraK序列, const K线列表& 普K序列, std::int64_t 递归层次, 配置对象& 配置) {
    检查K线(普K序列);  // accepted for symmetry with the other analyses; not read
    if (!当前分型 || !*当前分型) return 递归层次;
    if (分型序列.is(笔序列)) 取值错误("分型序列 与 笔序列 不能是同一个列表");
    检查KovraK(KovraK序列);
    序列<分型指针> S(读列表<分型>(分型序列, "分型序列", "分型"));
    序列<虚线指针> B(读列表<虚线>(笔序列, "笔序列", "虚线"));
    const auto cfg = 引擎形式(配置);
    undo::外部写();
    std::int64_t r;
    {
        nb::gil_scoped_release release;
        algorithm::区间极值索引 索引;
        r = algorithm::笔::分析(*当前分型, S, B, KovraK序列, 递归层次, *cfg, {&索引, algorithm::笔::相连(B)});
    }
    nb::list 新分型 = 转列表(S.值());
    nb::list 新笔 = 转列表(B.值());
    整体替换(分型序列, 新分型);
    整体替换(笔序列, 新笔);
    return r;
}

}  // namespace

void register_algorithms(nb::module_& m) {
    nb::class_<笔类> cls(m, "笔", nb::is_final(), "笔：分型序列到笔序列的分析（仅类方法）");

    cls.def_static("分析", &分析, "当前分型"_a.none(), "分型序列"_a, "笔序列"_a, "KovraK序列"_a,
                   "普K序列"_a, "递归层次"_a, "配置"_a,
                   nb::sig("def 分析(当前分型: 分型 | None, 分型序列: list, 笔序列: list, "
                           "KovraK序列: collections.abc.Sequence[KovraK线], "
                           "普K序列: collections.abc.Sequence[K线], 递归层次: int, 配置: Kovra配置) -> int"),
                   "以 当前分型 更新 分型序列 与 笔序列（原地修改）；返回所有嵌套修正之后的递归计数");
    cls.def_static(
        "以文会友",
        [](const 虚线列表& 笔序列, const 分型& 文) {
            检查线(笔序列);
            return 可空(algorithm::笔::以文会友(笔序列, &文));
        },
        "笔序列"_a, "文"_a, "从前往后第一条 文 为同一分型的笔，没有时为 None");
    cls.def_static(
        "以武会友",
        [](const 虚线列表& 笔序列, const 分型& 武) {
            检查线(笔序列);
            return 可空(algorithm::笔::以武会友(笔序列, &武));
        },
        "笔序列"_a, "武"_a, "从后往前第一条 武 为同一分型的笔，没有时为 None");
    cls.def_static(
        "根据KovraK找笔",
        [](const 虚线列表& 笔序列, const kline::KovraK线& KovraK, std::int64_t 偏移) {
            检查线(笔序列);
            return 可空(algorithm::笔::根据KovraK找笔(笔序列, KovraK, 偏移));
        },
        "笔序列"_a, "KovraK"_a, "偏移"_a = 1,
        "从后往前第一条满足 文.中.序号 − 偏移 ≤ KovraK.序号 ≤ 武.中.序号 且周期、标识相同的笔");
    register_segment(m);
    register_divergence(m);
}

}  // namespace kovra::py
