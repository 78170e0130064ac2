// The nine structural equality functions.
//
// Two routes. When both arguments are records of the class a function is named after,
// the engine compares them in place (business/equality.h) with the interpreter lock
// released. Otherwise the fields are compared through Python attribute access by name,
// so plain Python objects can stand in for records on either side: presence (an
// AttributeError means absent, any other exception propagates), then the number step
// for the classes that have one (both values through Python's float protocol, compared
// with the tolerance), then the field's rule, then Python `==`. A nested record goes to
// its own element function, which makes its own route choice. Every exception a Python
// object raises during the comparison propagates, except the three failures the rules
// absorb (an unusable time counts as 0, a failing str() of 标识 gives an empty label
// part, a text that cannot be encoded as UTF-8 shows as empty).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <nanobind/stl/pair.h>

#include "business/equality.h"
#include "common.h"
#include "kline/bar.h"
#include "kline/kovra_kline.h"
#include "multi_frame_py.h"
#include "observer_py.h"
#include "segment_py.h"
#include "structure/dash_line.h"
#include "structure/fractal_obj.h"
#include "structure/hub.h"
#include "support/error.h"
#include "types/gap.h"
#include "types/number_format.h"

namespace kovra::py {

namespace {

using business::比较结果;

enum class 类 : std::uint8_t { K线, KovraK线, 分型, 缺口, 线段特征, 中枢, 虚线 };

// ---- small Python helpers (interpreter lock held) -----------------------------------

nb::object 取得(PyObject* o) {
    if (!o) throw nb::python_error();
    return nb::steal(o);
}

// UTF-8 of a str; empty when it cannot be encoded.
std::string 文字(nb::handle s) {
    Py_ssize_t n = 0;
    const char* p = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
    if (!p) {
        PyErr_Clear();
        return {};
    }
    return std::string(p, static_cast<std::size_t>(n));
}
std::string 表示(nb::handle v) { return 文字(取得(PyObject_Repr(v.ptr()))); }
std::string 串(nb::handle v) { return 文字(取得(PyObject_Str(v.ptr()))); }

// The attribute, or an empty object when the lookup raised AttributeError.
nb::object 属性(nb::handle o, const char* 名) {
    PyObject* v = PyObject_GetAttrString(o.ptr(), 名);
    if (v) return nb::steal(v);
    if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        return {};
    }
    throw nb::python_error();
}

std::optional<double> 浮点(nb::handle v) {
    const double d = PyFloat_AsDouble(v.ptr());
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
    }
    return d;
}

// The time rule: an int as it is; else timestamp() truncated toward zero, saturating,
// NaN as 0; anything unusable counts as 0.
std::int64_t 时间of(nb::handle v) {
    if (PyLong_Check(v.ptr())) {
        int overflow = 0;
        const long long x = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
        if (x == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return 0;
        }
        return overflow ? 0 : static_cast<std::int64_t>(x);
    }
    PyObject* r = PyObject_CallMethod(v.ptr(), "timestamp", nullptr);
    if (!r) {
        PyErr_Clear();
        return 0;
    }
    const nb::object res = nb::steal(r);
    const double d = PyFloat_AsDouble(res.ptr());
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return 0;
    }
    if (std::isnan(d)) return 0;
    constexpr double 上 = 9223372036854775808.0;  // 2^63
    if (d >= 上) return std::numeric_limits<std::int64_t>::max();
    if (d < -上) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);  // truncates toward zero
}

bool 相等于(nb::handle a, nb::handle b) {
    const nb::object r = 取得(PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ));
    const int t = PyObject_IsTrue(r.ptr());
    if (t < 0) throw nb::python_error();
    return t == 1;
}

// Fills the "{}" of `模板` in order with `参数`; with one argument more than there are
// placeholders, the second argument (the field name) is left out.
std::string 填(std::string_view 模板, std::initializer_list<std::string_view> 参数) {
    std::size_t 空位 = 0;
    for (std::size_t p = 模板.find("{}"); p != std::string_view::npos; p = 模板.find("{}", p + 2)) ++空位;
    const bool 略名 = 参数.size() == 空位 + 1;
    std::string out;
    auto it = 参数.begin();
    std::size_t i = 0;
    for (std::size_t p = 0;;) {
        const std::size_t q = 模板.find("{}", p);
        out.append(模板.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
        if (q == std::string_view::npos) break;
        if (略名 && i == 1) ++it, ++i;
        if (it != 参数.end()) out.append(*it++);
        ++i;
        p = q + 2;
    }
    return out;
}

std::string 布尔(bool v) { return v ? "true" : "false"; }

// ---- the per-class field tables of the attribute route -------------------------------

enum class 规则 : std::uint8_t { 无, 文本, 时间, 集合, 嵌套, 列表 };

struct 字段 {
    const char* 名;
    规则 则 = 规则::无;
    类 子 = 类::虚线;             // 嵌套 and 列表: the class of the nested values
    const char* 嵌套文 = nullptr;  // 嵌套: the failure text; 列表: the element text
    const char* 长度文 = nullptr;  // 列表: the length text
};

struct 类字段表 {
    const char* 标签;  // with "[A标识={},B标识={}]" filled in for 中枢 and 虚线
    bool 带标识;
    bool 数值步;
    bool 长措辞;
    const char* 不等文;  // "数值不等" text
    const char* 成功;
    std::initializer_list<字段> 字段表;
    bool 三边 = false;  // 分型: 左, 中, 右 first, read directly
    bool 虚线列表 = false;  // 虚线: the five lists share the procedure with a None step
};

constexpr const char* 数值不等 = "{}: [{}] 数值不等 A={},B={}";

const 类字段表& 字段表of(类 c) {
    static const 类字段表 K线表{
        "K线校验", false, true, true, 数值不等, "{}: 全部字段一致",
        {{"标识"}, {"序号"}, {"周期"}, {"时间戳", 规则::时间}, {"高"}, {"低"}, {"开盘价"}, {"收盘价"}, {"成交量"}}};
    static const 类字段表 合K表{
        "KovraK线校验", false, true, false, 数值不等, "{}: 全部字段嵌套校验一致",
        {{"序号"}, {"时间戳", 规则::时间}, {"高"}, {"低"}, {"方向", 规则::文本}, {"分型", 规则::文本}, {"周期"},
         {"标识"}, {"分型特征值"}, {"原始起始序号"}, {"原始结束序号"},
         {"标的K线", 规则::嵌套, 类::K线, "{}: 标的K线子项异常 >> {}"}, {"买卖点信息", 规则::集合}}};
    static const 类字段表 分型表{
        "分型校验", false, true, true, 数值不等, "{}: 自有字段+三根KovraK线全部校验一致",
        {{"_结构", 规则::文本}, {"结构"}, {"_时间戳", 规则::时间}, {"时间戳"}, {"_分型特征值"}, {"分型特征值"}},
        true};
    static const 类字段表 缺口表{"缺口校验", false, true, false, 数值不等, "{}: 上下沿价格校验完全一致", {{"高"}, {"低"}}};
    static const 类字段表 特征表{
        "线段特征校验", false, false, false, 数值不等, "{}: 字段与内部虚线序列全部一致",
        {{"序号"}, {"标识"}, {"线段方向", 规则::文本},
         {"基础序列", 规则::列表, 类::虚线, "{}: 基础序列[{}]子虚线异常 >> {}",
          "{}: [基础序列] 列表长度不一致 A={},B={}"}}};
    static const 类字段表 中枢表{
        "中枢校验", true, false, false, 数值不等, "{}: 基础序列+第三买卖线全部校验一致",
        {{"序号"}, {"标识"}, {"级别"},
         {"基础序列", 规则::列表, 类::虚线, "{}: 基础序列[{}]虚线异常 >> {}", "{}: [基础序列] 长度不一致 A={},B={}"},
         {"第三买卖线", 规则::嵌套, 类::虚线, "{}: [{}]子虚线异常 >> {}"},
         {"本级_第三买卖线", 规则::嵌套, 类::虚线, "{}: [{}]子虚线异常 >> {}"}}};
    static const 类字段表 虚线表{
        "虚线校验", true, false, true, "{}: [{}]数值不等 A={},B={}", "{}: 全字段所有嵌套子结构校验一致",
        {{"标识"}, {"序号"}, {"级别"}, {"文", 规则::嵌套, 类::分型, "{}: [{}]子分型异常 >> {}"},
         {"武", 规则::嵌套, 类::分型, "{}: [{}]子分型异常 >> {}"}, {"有效性"},
         {"基础序列", 规则::列表}, {"特征序列", 规则::列表}, {"实_中枢序列", 规则::列表},
         {"虚_中枢序列", 规则::列表}, {"合_中枢序列", 规则::列表},
         {"确认K线", 规则::嵌套, 类::KovraK线, "{}: [确认K线]子KovraK线异常 >> {}"}, {"模式"}, {"_特征序列_显示"},
         {"前一缺口", 规则::嵌套, 类::缺口, "{}: [前一缺口]子缺口异常 >> {}"},
         {"前一结束位置", 规则::嵌套, 类::虚线, "{}: [前一结束位置]异常 >> {}"}, {"短路修正"}},
        false, true};
    switch (c) {
        case 类::K线: return K线表;
        case 类::KovraK线: return 合K表;
        case 类::分型: return 分型表;
        case 类::缺口: return 缺口表;
        case 类::线段特征: return 特征表;
        case 类::中枢: return 中枢表;
        case 类::虚线: break;
    }
    return 虚线表;
}

比较结果 比较(类 c, nb::handle A, nb::handle B, double t);

// Keeps the nesting of attribute-route comparisons within Python's recursion limit and
// within a fixed amount of this thread's stack (RecursionError otherwise): plain objects
// may refer to each other in a loop, and a frame of this route is larger than the
// interpreter's own limit assumes (much larger in a sanitizer build).
constexpr std::ptrdiff_t 属性栈上限 = 256 * 1024;
thread_local const char* t_属性栈底 = nullptr;

struct 递归守卫 {
    递归守卫() {
        const auto* here = static_cast<const char*>(__builtin_frame_address(0));
        if (!t_属性栈底) {
            t_属性栈底 = here;
            顶 = true;
        } else if (t_属性栈底 - here > 属性栈上限) {
            PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded in a structural comparison");
            throw nb::python_error();
        }
        if (Py_EnterRecursiveCall(" in a structural comparison")) {
            if (顶) t_属性栈底 = nullptr;
            throw nb::python_error();
        }
    }
    ~递归守卫() {
        Py_LeaveRecursiveCall();
        if (顶) t_属性栈底 = nullptr;
    }
    递归守卫(const 递归守卫&) = delete;
    递归守卫& operator=(const 递归守卫&) = delete;

private:
    bool 顶 = false;
};

std::string 标识文(nb::handle o) {
    PyObject* v = PyObject_GetAttrString(o.ptr(), "标识");
    if (!v) {
        PyErr_Clear();
        return {};
    }
    const nb::object 值 = nb::steal(v);
    PyObject* s = PyObject_Str(值.ptr());
    if (!s) {
        PyErr_Clear();
        return {};
    }
    return 文字(nb::steal(s));
}

// Optional nested values: two None pass, one None fails, otherwise the element function.
std::optional<std::string> 可空嵌套(const std::string& 签, std::string_view 项名, 类 子, nb::handle a, nb::handle b,
                                   double t, const char* 嵌套文, std::string_view 字段名) {
    const bool an = a.is_none(), bn = b.is_none();
    if (an && bn) return std::nullopt;
    if (an || bn)
        return 填("{}: [{}] 空值不一致 A=None={},B=None={}", {签, 项名, 布尔(an), 布尔(bn)});
    auto [同, 文本] = 比较(子, a, b, t);
    if (同) return std::nullopt;
    return 填(嵌套文, {签, 字段名, 文本});
}

// The five lists of a 虚线: the element function by the list's name, with a None step.
类 列表元素类(std::string_view 名) {
    if (名 == "特征序列") return 类::线段特征;
    if (名.find("中枢") != std::string_view::npos) return 类::中枢;
    return 类::虚线;
}

std::optional<std::string> 比列表(const 类字段表& s, const std::string& 签, const 字段& f, nb::handle a, nb::handle b,
                                 double t) {
    const Py_ssize_t na = PyObject_Size(a.ptr());
    if (na < 0) throw nb::python_error();
    const Py_ssize_t nb_ = PyObject_Size(b.ptr());
    if (nb_ < 0) throw nb::python_error();
    if (na != nb_) {
        const char* 文本 = s.虚线列表 ? "{}: [{}]列表长度不一致 A={},B={}" : f.长度文;
        return 填(文本, {签, f.名, std::to_string(na), std::to_string(nb_)});
    }
    for (Py_ssize_t i = 0; i < na; ++i) {
        const nb::object 下标 = nb::int_(i);
        const nb::object x = 取得(PyObject_GetItem(a.ptr(), 下标.ptr()));
        const nb::object y = 取得(PyObject_GetItem(b.ptr(), 下标.ptr()));
        const std::string 序 = std::to_string(i);
        if (s.虚线列表) {
            const std::string 项名 = std::string(f.名) + "[" + 序 + "]";
            const bool xn = x.is_none(), yn = y.is_none();
            if (xn && yn) continue;
            if (xn || yn) return 填("{}: [{}] 空值不一致 A=None={},B=None={}", {签, 项名, 布尔(xn), 布尔(yn)});
            auto [同, 文本] = 比较(列表元素类(f.名), x, y, t);
            if (!同) return 填("{}: [{}][{}]子项异常 >> {}", {签, f.名, 序, 文本});
        } else {
            auto [同, 文本] = 比较(f.子, x, y, t);
            if (!同) return 填(f.嵌套文, {签, 序, 文本});
        }
    }
    return std::nullopt;
}

比较结果 按属性(类 c, nb::handle A, nb::handle B, double t) {
    递归守卫 守;
    const 类字段表& s = 字段表of(c);
    const std::string 签 =
        s.带标识 ? 填("{}[A标识={},B标识={}]", {s.标签, 标识文(A), 标识文(B)}) : std::string(s.标签);
    auto 失败 = [](std::string 文本) { return 比较结果{false, std::move(文本)}; };

    if (s.三边) {
        for (const char* 名 : {"左", "中", "右"}) {
            const nb::object a = 取得(PyObject_GetAttrString(A.ptr(), 名));
            const nb::object b = 取得(PyObject_GetAttrString(B.ptr(), 名));
            if (auto d = 可空嵌套(签, 名, 类::KovraK线, a, b, t, "{}: [{}]KovraK线子项异常 >> {}", 名)) return 失败(*d);
        }
    }
    for (const 字段& f : s.字段表) {
        const nb::object a = 属性(A, f.名);
        const nb::object b = 属性(B, f.名);
        if (!a.is_valid() && !b.is_valid()) continue;
        if (!a.is_valid() || !b.is_valid()) {
            const char* 文本 = !a.is_valid() ? (s.长措辞 ? "{}: [{}] B存在属性 A缺失属性" : "{}: [{}] B存在 A缺失属性")
                                              : (s.长措辞 ? "{}: [{}] A存在属性 B缺失属性" : "{}: [{}] A存在 B缺失属性");
            return 失败(填(文本, {签, f.名}));
        }
        if (s.数值步) {
            if (const auto x = 浮点(a)) {
                if (const auto y = 浮点(b)) {
                    if (!(std::fabs(*x - *y) > t)) continue;
                    return 失败(填("{}: [{}]浮点超限 容差={} A={},B={}",
                                   {签, f.名, fmt::科学两位(t), fmt::定点十位(*x), fmt::定点十位(*y)}));
                }
            }
        }
        switch (f.则) {
            case 规则::文本: {
                const nb::object sa = 取得(PyObject_Str(a.ptr()));
                const nb::object sb = 取得(PyObject_Str(b.ptr()));
                const int 同 = PyUnicode_Compare(sa.ptr(), sb.ptr());
                if (同 == -1 && PyErr_Occurred()) throw nb::python_error();
                if (同 != 0) return 失败(填(s.不等文, {签, f.名, 文字(sa), 文字(sb)}));
                continue;
            }
            case 规则::时间: {
                const std::int64_t x = 时间of(a), y = 时间of(b);
                if (x != y) return 失败(填(s.不等文, {签, f.名, std::to_string(x), std::to_string(y)}));
                continue;
            }
            case 规则::集合: {
                const nb::object sa = 取得(PySet_New(a.ptr()));
                const nb::object sb = 取得(PySet_New(b.ptr()));
                if (!相等于(sa, sb)) return 失败(填(s.不等文, {签, f.名, 表示(a), 表示(b)}));
                continue;
            }
            case 规则::嵌套:
                if (auto d = 可空嵌套(签, f.名, f.子, a, b, t, f.嵌套文, f.名)) return 失败(*d);
                continue;
            case 规则::列表:
                if (auto d = 比列表(s, 签, f, a, b, t)) return 失败(*d);
                continue;
            case 规则::无:
                break;
        }
        if (!相等于(a, b)) return 失败(填(s.不等文, {签, f.名, 表示(a), 表示(b)}));
    }
    return {true, 填(s.成功, {签})};
}

// ---- the engine route ---------------------------------------------------------------

// The engine record of a ready Python instance of `T`, or null.
template <typename T>
const T* 记录of(nb::handle h) {
    if (!nb::isinstance<T>(h) || !nb::inst_ready(h)) return nullptr;
    return nb::inst_ptr<T>(h);
}

// The engine comparison `比` of two ready records of class `T`, the interpreter lock
// released; nothing when either argument is not one.
template <typename T, 比较结果 (*比)(const T&, const T&, double)>
std::optional<比较结果> 引擎比(nb::handle A, nb::handle B, double t) {
    const T* a = 记录of<T>(A);
    const T* b = a ? 记录of<T>(B) : nullptr;
    if (!a || !b) return std::nullopt;
    nb::gil_scoped_release release;
    return 比(*a, *b, t);
}

比较结果 比较(类 c, nb::handle A, nb::handle B, double t) {
    std::optional<比较结果> r;
    switch (c) {
        case 类::K线:
            r = 引擎比<kline::K线, &business::K线相等>(A, B, t);
            break;
        case 类::KovraK线:
            r = 引擎比<kline::KovraK线, &business::KovraK线相等>(A, B, t);
            break;
        case 类::分型:
            r = 引擎比<structure::分型, &business::分型相等>(A, B, t);
            break;
        case 类::虚线:
            r = 引擎比<structure::虚线, &business::虚线相等>(A, B, t);
            break;
        case 类::缺口:
            if (const auto* a = 记录of<缺口>(A))
                if (const auto* b = 记录of<缺口>(B)) r = 缺口容差比较(*a, *b, t);
            break;
        case 类::线段特征: {
            const auto* a = 记录of<特征对象>(A);
            const auto* b = a ? 记录of<特征对象>(B) : nullptr;
            if (a && b && a->记录 && b->记录) {
                const std::shared_ptr<structure::线段特征> x = a->记录, y = b->记录;
                nb::gil_scoped_release release;
                r = business::线段特征相等(*x, *y, t);
            }
            break;
        }
        case 类::中枢: {
            std::shared_ptr<structure::中枢> x, y;
            if (中枢取自Python(A.ptr(), x) && 中枢取自Python(B.ptr(), y) && x && y) {
                nb::gil_scoped_release release;
                r = business::中枢相等(*x, *y, t);
            }
            break;
        }
    }
    if (r) return std::move(*r);
    return 按属性(c, A, B, t);
}

template <类 C>
void 元素函数(nb::module_& m, const char* 名, const char* 说明) {
    const std::string sig = std::string("def ") + 名 + "(A: object, B: object, 浮点容差: float = 1e-9) -> tuple[bool, str]";
    m.def(
        名, [](nb::handle A, nb::handle B, double t) { return 比较(C, A, B, t); }, "A"_a.none(), "B"_a.none(),
        "浮点容差"_a = business::默认容差, nb::sig(sig.c_str()), 说明);
}

double 容差or默认(std::optional<double> t) { return t.value_or(business::默认容差); }

std::shared_ptr<const business::观察者> 观察者of(nb::handle h, const char* 参数, const char* 空文) {
    if (!nb::isinstance<观察者对象>(h)) 类型错误(std::string("观察者相等: 参数 ") + 参数 + " 必须是 观察者");
    if (!nb::inst_ready(h) || !nb::inst_ptr<观察者对象>(h)->引擎) 取值错误(空文);
    return nb::inst_ptr<观察者对象>(h)->引擎;
}

}  // namespace

void register_equality(nb::module_& m) {
    元素函数<类::K线>(m, "K线相等", "逐字段比较两根K线（浮点按容差），返回 (是否一致, 说明)");
    元素函数<类::KovraK线>(m, "KovraK线相等", "逐字段比较两根合并K线（含标的K线），返回 (是否一致, 说明)");
    元素函数<类::分型>(m, "分型相等", "逐字段比较两个分型（含左中右三根合并K线），返回 (是否一致, 说明)");
    元素函数<类::虚线>(m, "虚线相等", "逐字段比较两条虚线及其全部嵌套结构，返回 (是否一致, 说明)");
    元素函数<类::线段特征>(m, "线段特征相等", "逐字段比较两个线段特征（含内部虚线序列），返回 (是否一致, 说明)");
    元素函数<类::中枢>(m, "中枢相等", "逐字段比较两个中枢（含基础序列与第三买卖线），返回 (是否一致, 说明)");
    元素函数<类::缺口>(m, "缺口相等", "按容差比较两个缺口的上下沿，返回 (是否一致, 说明)");
    m.def(
        "观察者相等",
        [](nb::handle a, nb::handle b, std::optional<double> t) {
            const auto x = 观察者of(a, "a", "观察者A 内部为空");
            const auto y = 观察者of(b, "b", "观察者B 内部为空");
            nb::gil_scoped_release release;
            return business::观察者相等(*x, *y, 容差or默认(t));
        },
        "a"_a.none(), "b"_a.none(), "浮点容差"_a.none(),
        nb::sig("def 观察者相等(a: 观察者, b: 观察者, 浮点容差: float | None) -> tuple[bool, str]"),
        "比较两个观察者的K线与分型数量、笔、笔中枢及各级线段与中枢，返回 (是否一致, 说明)；浮点容差 None 即 1e-9");
    m.def(
        "立体分析器相等",
        [](const 立体分析器对象& a, const 立体分析器对象& b, std::optional<double> t) {
            if (!a.引擎 || !b.引擎) 内部故障("立体分析器 尚未初始化");
            nb::gil_scoped_release release;
            return business::立体分析器相等(*a.引擎, *b.引擎, 容差or默认(t));
        },
        "a"_a, "b"_a, "浮点容差"_a.none(),
        nb::sig("def 立体分析器相等(a: 立体分析器, b: 立体分析器, 浮点容差: float | None) -> tuple[bool, str]"),
        "逐周期比较两个立体分析器的观察者，返回 (是否一致, 说明)；浮点容差 None 即 1e-9");
}

}  // namespace kovra::py
