// Segments: the feature element class 线段特征 and the algorithm class 线段 (class
// methods only).
//
// A Python 线段特征 holds a handle to its engine record, but unlike the other record
// classes every hand-out makes a new Python object (two reads of a segment's feature
// sequence give two objects for the same records), so elements compare by object
// identity. 线段.分析 reads the caller's lists into engine sequences, runs without the
// interpreter lock and refills the segment list only on success.
#include <nanobind/stl/array.h>
#include <nanobind/stl/tuple.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "algorithm/extended.h"
#include "algorithm/segment.h"
#include "bars.h"
#include "common.h"
#include "config_py.h"
#include "record_class.h"
#include "segment_py.h"
#include "structure/dash_line.h"
#include "structure/hub.h"
#include "structure/segment_feature.h"
#include "support/error.h"
#include "support/undo.h"

namespace kovra::py {

namespace {

using structure::中枢;
using structure::中枢指针;
using structure::线段特征;
using structure::线段特征指针;
using structure::虚线;
using structure::虚线指针;
namespace 段 = algorithm::线段;

using 虚线列表 = std::vector<虚线指针>;

// The nanobind type object of 线段特征, stored by register_feature and read by 特征交给Python to allocate
// instances; register_feature must run before any feature is handed out, or the allocation has no
// type to use.
nb::handle g_特征类型;

// Dereferences the record handle without a check; objects made by 特征交给Python never hold a null
// handle, because a null handle becomes None there instead.
const 线段特征& 元素(const 特征对象& o) { return *o.记录; }

void 检查线(const 虚线列表& 序列, const char* 参数) { 检查非空(序列, 参数, "虚线"); }

void register_feature(nb::module_& m) {
    // No constructor is bound, so Python code cannot create a 线段特征 itself; instances come only
    // from 特征交给Python.
    nb::class_<特征对象> cls(m, "线段特征", nb::is_final(), "线段特征：线段内与线段反向的线合并而成的特征序列元素");
    g_特征类型 = cls;
    cls.def("__str__", [](const 特征对象& o) { return structure::文本(元素(o)); });
    cls.def("__repr__", [](const 特征对象& o) { return structure::文本(元素(o)); });
    // The setters write through the shared record, so a new 序号 or 标识 is seen by every Python
    // object and engine sequence that holds the same record, not just by this object.
    cls.def_prop_rw(
        "序号", [](const 特征对象& o) { return 元素(o).序号(); },
        [](特征对象& o, std::int64_t value) { o.记录->置序号(value); }, nb::arg("value"), "编号；静态分析得到的元素为 0");
    cls.def_prop_rw(
        "标识", [](const 特征对象& o) { return 元素(o).标识(); },
        [](特征对象& o, std::string value) { o.记录->置标识(std::move(value)); }, nb::arg("value"),
        "标签；静态分析得到的元素为 特征<虚线>");
    cls.def_prop_ro("线段方向", [](const 特征对象& o) { return 元素(o).线段方向; }, "所属线段的方向");
    cls.def_prop_ro("方向", [](const 特征对象& o) { return 元素(o).方向(); }, "线段方向 的翻转");
    cls.def_prop_ro("基础序列", [](const 特征对象& o) { return 转列表(元素(o).基础序列); },
                    nb::sig("def 基础序列(self) -> list[虚线]"), "并入本元素的线，按加入顺序");
    // 文 and 武 can be null handles; 可空 turns those into None.
    cls.def_prop_ro("文", [](const 特征对象& o) { return 可空(元素(o).文()); },
                    nb::sig("def 文(self) -> 分型"), "各线起点分型中的极值（向上线段取最大，否则取最小；相等取时间不早者）");
    cls.def_prop_ro("武", [](const 特征对象& o) { return 可空(元素(o).武()); },
                    nb::sig("def 武(self) -> 分型"), "各线终点分型中的极值（规则同 文）");
    cls.def_prop_ro("高", [](const 特征对象& o) { return 元素(o).高(); }, "文、武 分型特征值中的较大者");
    cls.def_prop_ro("低", [](const 特征对象& o) { return 元素(o).低(); }, "文、武 分型特征值中的较小者");
    cls.def_prop_ro("图表标题", [](const 特征对象& o) { return 元素(o).标识(); }, "标识 的副本");
    cls.def_static(
        "静态分析",
        [](const 虚线列表& 虚线序列, 相对方向 线段方向, const std::string& 四象, bool 是否忽视) {
            // The argument check runs while the interpreter lock is still held, so a bad sequence
            // raises before any engine work starts.
            检查线(虚线序列, "虚线序列");
            std::vector<线段特征指针> E;
            {
                // The lock is released only around the engine call; building the result list needs
                // the lock, so it comes after this block.
                nb::gil_scoped_release release;
                E = structure::静态分析(虚线序列, 线段方向, 四象, 是否忽视);
            }
            nb::list out;
            // Each element becomes a fresh Python object, and a null element becomes None.
            for (auto& e : E) out.append(特征交给Python(std::move(e)));
            return out;
        },
        "虚线序列"_a, "线段方向"_a, "四象"_a, "是否忽视"_a = false,
        nb::sig("def 静态分析(虚线序列: collections.abc.Sequence[虚线], 线段方向: 相对方向, 四象: str, "
                "是否忽视: bool = False) -> list[线段特征]"),
        "由一串线得到特征序列元素：反向线按包含关系合并，被破坏的分型折叠为一条无效笔");
}

// ---- 线段 --------------------------------------------------------------------------

struct 线段类 {};

void 分析(const 虚线列表& 笔序列, nb::list 线段序列, 配置对象& 配置, std::int64_t 层级,
          std::optional<std::vector<相对方向>> 关系序列) {
    // The pattern is: check the input, read the caller's list into an engine sequence, then run
    // with the lock released. If 段::分析 throws, the 整体替换 at the end is skipped, so the caller's
    // list keeps its old contents.
    检查线(笔序列, "笔序列");
    // Reading the list happens with the lock held; from here on the engine works on SS, and the
    // Python list is not touched until the final replacement.
    序列<虚线指针> SS(读列表<虚线>(线段序列, "线段序列", "虚线"));
    // The config is turned into its engine form before the lock is released, so no Python object
    // is read during the run.
    const auto cfg = 引擎形式(配置);
    // Called with the lock still held and before the engine writes to any record.
    undo::外部写();
    {
        nb::gil_scoped_release release;
        // A given 关系序列 selects the overload that takes it; None (the default) selects the one
        // without it.
        if (关系序列)
            段::分析(笔序列, SS, *cfg, 层级, *关系序列);
        else
            段::分析(笔序列, SS, *cfg, 层级);
    }
    // The contents of the caller's list object are replaced, so every Python reference to that
    // list sees the new segments.
    整体替换(线段序列, 转列表(SS.取出()));
}

void 扩展分析(const 虚线列表& 虚线序列, nb::list 线段序列, 配置对象& 配置) {
    检查线(虚线序列, "虚线序列");
    序列<虚线指针> SS(读列表<虚线>(线段序列, "线段序列", "虚线"));
    // Only the 扩展线段_当下分析 flag is read from the config; it is copied into a local bool before the
    // lock is released.
    const bool 当下 = 引擎形式(配置)->扩展线段_当下分析;
    undo::外部写();
    {
        nb::gil_scoped_release release;
        // The last argument is always 0 here.
        段::扩展分析(虚线序列, SS, 当下, 0);
    }
    整体替换(线段序列, 转列表(SS.取出()));
}

nb::tuple 分割序列(const 虚线& s, nb::handle 所属中枢) {
    中枢指针 H;
    if (!所属中枢.is_none()) 中枢取自Python(所属中枢.ptr(), H);  // anything else counts as absent
    // An external write is recorded only when a hub was actually obtained; without a hub, the
    // split runs with no write record.
    if (H) undo::外部写();
    段::分割 p = 段::分割序列(s, H.get());
    // The tuple is (前, 后, 三, 伤); 伤 may be null and then comes back as None. The whole call runs
    // with the interpreter lock held.
    return nb::make_tuple(转列表(p.前), 转列表(p.后), 转列表(p.三), 可空(p.伤));
}

void register_segment_class(nb::module_& m) {
    nb::class_<线段类> cls(m, "线段", nb::is_final(), "线段：线序列到线段序列的分析（仅类方法）");
    cls.def_static("分析", &分析, "笔序列"_a, "线段序列"_a, "配置"_a, "层级"_a = 0, "关系序列"_a = nb::none(),
                   nb::sig("def 分析(笔序列: collections.abc.Sequence[虚线], 线段序列: list, 配置: Kovra配置, "
                           "层级: int = 0, 关系序列: collections.abc.Sequence[相对方向] | None = None) -> None"),
                   "以 笔序列 增量更新 线段序列（原地修改；失败时列表保持原样）");
    cls.def_static("扩展分析", &扩展分析, "虚线序列"_a, "线段序列"_a, "配置"_a,
                   nb::sig("def 扩展分析(虚线序列: collections.abc.Sequence[虚线], 线段序列: list, "
                           "配置: Kovra配置) -> None"),
                   "即同级别分析");
    cls.def_static(
        "四象", [](const 虚线& s) { return std::string(段::四象(s)); }, "段"_a,
        "老阳、老阴（有前一缺口）或 小阳、少阴（没有）");
    cls.def_static(
        "获取缺口", [](const 虚线& s) { return 段::获取缺口(s); }, "段"_a, "特征序列左、中元素之间的缺口，没有时为 None");
    cls.def_static(
        "特征序列状态",
        [](const 虚线& s) {
            // f has three slots (left, middle, right); they are copied into a tuple so Python
            // receives a 3-tuple of bools.
            const auto f = 段::特征序列状态(s);
            return std::make_tuple(f[0], f[1], f[2]);
        },
        "段"_a, "特征序列左、中、右三个位置是否有元素");
    cls.def_static(
        "特征分型终结",
        [](const 虚线& s) {
            // The lock stays released until the result is returned; the engine call therefore
            // reads no Python object.
            nb::gil_scoped_release release;
            return 段::特征分型终结(s);
        },
        "段"_a, "线段自身的线是否以终结的特征分型结束");
    cls.def_static(
        "查找贯穿伤", [](const 虚线& s) { return 可空(段::查找贯穿伤(s)); }, "段"_a,
        nb::sig("def 查找贯穿伤(段: 虚线) -> 虚线 | None"), "查找贯穿伤");
    cls.def_static("分割序列", &分割序列, "段"_a, "所属中枢"_a = nb::none(),
                   nb::sig("def 分割序列(段: 虚线, 所属中枢: typing.Any | None = None) -> "
                           "tuple[list[虚线], list[虚线], list[虚线], 虚线 | None]"),
                   "将线段基础序列分割为前/后/第三买卖/贯穿伤四部分");
    cls.def_static(
        "获取内部中枢序列",
        [](虚线& s, 配置对象& 配置) {
            (void)引擎形式(配置);  // accepted, not read
            // 段::获取内部中枢序列 changes s, so the external write is recorded first. The three hub lists
            // are read afterwards, so they reflect the update.
            undo::外部写();
            段::获取内部中枢序列(s);
            return nb::make_tuple(转列表(s.实_中枢序列()), 转列表(s.虚_中枢序列()), 转列表(s.合_中枢序列()));
        },
        "段"_a, "配置"_a,
        nb::sig("def 获取内部中枢序列(段: 虚线, 配置: Kovra配置) -> tuple[typing.Any, typing.Any, typing.Any]"),
        "获取内部中枢序列");
}

}  // namespace

// Builds the object by hand in three steps: allocate an instance of the stored type,
// placement-construct 特征对象 in it with the moved handle, and mark it ready so nanobind treats it as
// constructed and will destroy it. No lookup of an existing object is made, so two hand-outs of
// the same record give two distinct objects.
nb::object 特征交给Python(线段特征指针 e) {
    if (!e) return nb::none();
    nb::object o = nb::inst_alloc(g_特征类型);
    new (nb::inst_ptr<特征对象>(o)) 特征对象{std::move(e)};
    nb::inst_mark_ready(o);
    return o;
}

void register_segment_feature(nb::module_& m) { register_feature(m); }
void register_segment(nb::module_& m) { register_segment_class(m); }

}  // namespace kovra::py
