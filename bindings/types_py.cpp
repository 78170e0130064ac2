// 相对方向, 分型结构 and 缺口.
#include <array>
#include <string>

#include "common.h"
#include "support/error.h"
#include "types/gap.h"

namespace kovra::py {

namespace {

// Creates the member objects of an enumeration once, binds each as a class attribute
// and collects them, in code order, in `__members__`.
template <typename E>
void create_members(nb::class_<枚举持有<E>>& cls) {
    // For each code from 0 to 成员数−1: build the value, make one Python instance, bind it on the
    // class under its name, add it to __members__, and keep a strong reference in the registry.
    // Each member is created once and reused, so `is` holds between reads of the same member.
    nb::dict members;
    for (int code = 0; code < E::成员数; ++code) {
        const E value = E::从代码(static_cast<std::uint8_t>(code));
        nb::object obj = nb::cast(枚举持有<E>{value}, nb::rv_policy::move);
        std::string name(value.名称());
        nb::setattr(cls, name.c_str(), obj);
        members[name.c_str()] = obj;
        // release() passes this reference to the registry slot; release_members later drops it.
        枚举登记<E>::成员[code] = obj.release().ptr();
    }
    nb::setattr(cls, "__members__", members);
    // The class pointer is stored last; same_class in the comparison protocol reads it, so
    // comparisons made before this line see no class and never match.
    枚举登记<E>::类型 = reinterpret_cast<PyTypeObject*>(cls.ptr());
}

// Comparison, hashing and pickling shared by the enumeration classes. Members of the
// same class compare by code; against any object with a str attribute `name` (a Python
// enum member, say) == and != compare that name with the member's name.
template <typename E>
void bind_enum_protocol(nb::class_<枚举持有<E>>& cls) {
    using H = 枚举持有<E>;
    // A new reference to NotImplemented, so Python tries the reflected operation; for == and !=
    // Python then falls back to identity.
    auto not_implemented = [] { return nb::borrow(Py_NotImplemented); };
    auto same_class = [](nb::handle o) { return Py_TYPE(o.ptr()) == 枚举登记<E>::类型; };
    // Reads the code straight from the instance; it is called only after same_class has confirmed
    // the type.
    auto code_of = [](nb::handle o) { return nb::inst_ptr<H>(o)->值.值(); };

    auto equality = [=](const H& self, nb::handle other, bool want_equal) -> nb::object {
        // The code match is compared with want_equal, so one lambda serves both operators.
        // Example: equal codes with want_equal false (for !=) give False.
        if (same_class(other)) return nb::bool_((self.值.值() == code_of(other)) == want_equal);
        // Fallback for foreign objects: one whose name attribute is a str equal to the member's 名称
        // compares equal; a name that is not a str leads to NotImplemented.
        if (nb::hasattr(other, "name")) {
            nb::object name = other.attr("name");
            if (PyUnicode_Check(name.ptr())) {
                bool same = utf8_of(name) == self.值.名称();
                return nb::bool_(same == want_equal);
            }
        }
        return not_implemented();
    };
    cls.def("__eq__", [=](const H& s, nb::handle o) { return equality(s, o, true); }, "other"_a.none(),
            nb::sig("def __eq__(self, other: object, /) -> bool"));
    cls.def("__ne__", [=](const H& s, nb::handle o) { return equality(s, o, false); }, "other"_a.none(),
            nb::sig("def __ne__(self, other: object, /) -> bool"));

    auto ordering = [=](auto cmp) {
        return [=](const H& self, nb::handle other) -> nb::object {
            // Ordering is only defined between members of the same class; against anything else
            // both sides return NotImplemented, and Python raises TypeError.
            if (!same_class(other)) return not_implemented();
            return nb::bool_(cmp(self.值.值(), code_of(other)));
        };
    };
    cls.def("__lt__", ordering([](auto a, auto b) { return a < b; }), "other"_a.none(),
            nb::sig("def __lt__(self, other: object, /) -> bool"));
    cls.def("__le__", ordering([](auto a, auto b) { return a <= b; }), "other"_a.none(),
            nb::sig("def __le__(self, other: object, /) -> bool"));
    cls.def("__gt__", ordering([](auto a, auto b) { return a > b; }), "other"_a.none(),
            nb::sig("def __gt__(self, other: object, /) -> bool"));
    cls.def("__ge__", ordering([](auto a, auto b) { return a >= b; }), "other"_a.none(),
            nb::sig("def __ge__(self, other: object, /) -> bool"));
    // The hash is the member's code, so members that compare equal by code hash alike.
    cls.def("__hash__", [](const H& self) { return static_cast<Py_hash_t>(self.值.值()); });
    cls.def(
        "__reduce__",
        [](nb::handle self) {
            nb::object getattr_fn = nb::module_::import_("builtins").attr("getattr");
            // The class is found by its __name__ in kovra._kovra, so unpickling returns the
            // registered member object through getattr. This needs the class to be exported there
            // under that name and its members not yet released.
            nb::object owner = nb::module_::import_("kovra._kovra").attr(
                nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(self.ptr()))).attr("__name__"));
            std::string name(nb::inst_ptr<H>(self)->值.名称());
            return nb::make_tuple(getattr_fn, nb::make_tuple(owner, nb::str(name.c_str())));
        },
        "pickle 支持 — 通过 getattr(类, 名称) 重建实例");
}

高低 interval_of(nb::handle obj) {
    // Each field goes through the float protocol, so any object with numeric 高 and 低 attributes is
    // accepted; a missing attribute or a failed conversion raises the Python error.
    auto read = [&](const char* field) {
        nb::object value = obj.attr(field);
        double v = PyFloat_AsDouble(value.ptr());
        // −1.0 is also a valid value, so only the pending error shows that the conversion failed.
        if (v == -1.0 && PyErr_Occurred()) throw nb::python_error();
        return v;
    };
    double high = read("高");
    double low = read("低");
    return {high, low};
}

void register_direction(nb::module_& m) {
    using H = 枚举持有<相对方向>;
    nb::class_<H> cls(m, "相对方向", nb::is_final(),
                      "相对方向: 后一价格区间相对前一区间的关系（向上、向下、缺口、衔接、包含）");
    cls.def_static(
        "分析",
        [](double 前高, double 前低, double 后高, double 后低) {
            return 相对方向::分析(前高, 前低, 后高, 后低);
        },
        "前高"_a, "前低"_a, "后高"_a, "后低"_a, "判断后一区间相对前一区间的方向");
    cls.def_static(
        "从序列中机选",
        [](std::size_t 数量, const std::vector<相对方向>& 可选方向, bool 可重复) {
            return 相对方向::从序列中机选(数量, 可选方向, 可重复);
        },
        "数量"_a, "可选方向"_a, "可重复"_a = true, "从可选方向中随机选取 数量 个方向");
    cls.def("翻转", [](const H& s) { return s.值.翻转(); }, "返回相反方向（同 翻转为 同）");
    cls.def("是否向上", [](const H& s) { return s.值.是否向上(); }, "向上、向上缺口、衔接向上");
    cls.def("是否向下", [](const H& s) { return s.值.是否向下(); }, "向下、向下缺口、衔接向下");
    cls.def("是否包含", [](const H& s) { return s.值.是否包含(); }, "顺、逆、同");
    cls.def("是否缺口", [](const H& s) { return s.值.是否缺口(); }, "向上缺口、向下缺口");
    cls.def("是否衔接", [](const H& s) { return s.值.是否衔接(); }, "衔接向上、衔接向下");
    cls.def("__str__", [](const H& s) { return std::string(s.值.文本()); });
    cls.def("__repr__", [](const H& s) { return std::string(s.值.文本()); });
    bind_enum_protocol(cls);
    create_members(cls);
}

void register_shape(nb::module_& m) {
    using H = 枚举持有<分型结构>;
    nb::class_<H> cls(m, "分型结构", nb::is_final(), "分型结构: 三根相邻区间构成的形态（上、下、顶、底、散）");
    cls.def_static(
        "分析",
        [](nb::handle 左, nb::handle 中, nb::handle 右, bool 可以逆序包含, bool 忽视顺序包含) {
            // No type check is made beyond reading 高 and 低 from each of the three objects.
            高低 l = interval_of(左), c = interval_of(中), r = interval_of(右);
            return 分型结构::分析(l, c, r, 可以逆序包含, 忽视顺序包含);
        },
        "左"_a, "中"_a, "右"_a, "可以逆序包含"_a = false, "忽视顺序包含"_a = false,
        nb::sig("def 分析(左: typing.Any, 中: typing.Any, 右: typing.Any, 可以逆序包含: bool = False, "
                "忽视顺序包含: bool = False) -> 分型结构 | None"),
        "由左、中、右三个带 高/低 属性的对象判断分型结构；无形态时返回 None");
    cls.def("__str__", [](const H& s) { return std::string(s.值.名称()); });
    cls.def("__repr__", [](const H& s) { return std::string(s.值.名称()); });
    bind_enum_protocol(cls);
    create_members(cls);
}

void register_gap(nb::module_& m) {
    nb::class_<缺口> cls(m, "缺口", nb::is_final(), "缺口: 价格区间，高 > 低");
    // Construction goes through 缺口::创建, so whatever that factory checks or normalises applies to
    // Python-built gaps.
    cls.def(
        "__init__", [](缺口* self, double 高, double 低) { new (self) 缺口(缺口::创建(高, 低)); },
        "高"_a, "低"_a);
    // def_rw reads and writes the fields directly on the object, without going through 创建.
    cls.def_rw("高", &缺口::高, "上沿");
    cls.def_rw("低", &缺口::低, "下沿");
    cls.def_static("居中截取区间", &缺口::居中截取区间, "起点"_a, "终点"_a, "比例"_a = 0.15,
                   "取 起点 与 终点 之间以中点为中心、半宽为 比例×区间宽度 的子区间");
    cls.def("__str__", &缺口::文本);
    cls.def("__repr__", &缺口::文本);
    // is_operator makes nanobind return NotImplemented when the other operand is not a 缺口, instead
    // of raising TypeError.
    cls.def("__eq__", [](const 缺口& a, const 缺口& b) { return a == b; }, nb::is_operator());
    cls.def("__ne__", [](const 缺口& a, const 缺口& b) { return !(a == b); }, nb::is_operator());
    cls.def("__lt__", [](const 缺口& a, const 缺口& b) { return a < b; }, nb::is_operator());
    cls.def("__le__", [](const 缺口& a, const 缺口& b) { return a <= b; }, nb::is_operator());
    cls.def("__gt__", [](const 缺口& a, const 缺口& b) { return a > b; }, nb::is_operator());
    cls.def("__ge__", [](const 缺口& a, const 缺口& b) { return a >= b; }, nb::is_operator());
    cls.def("__hash__", [](const 缺口& g) { return static_cast<Py_hash_t>(g.哈希()); });
    cls.def(
        "__reduce__",
        [](nb::handle self) {
            // Reduces to the class plus (高, 低), so unpickling calls the constructor again through
            // 创建.
            const 缺口& g = nb::cast<const 缺口&>(self);
            return nb::make_tuple(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(self.ptr()))),
                                  nb::make_tuple(g.高, g.低));
        },
        "pickle 支持 — 通过 cls(高, 低) 重建实例");
}

// 买卖点类型 compares with text first (the bare member name), then by code within the
// class, then with any object whose attribute `name` is a text; it is never ordered, and
// its hash is the same in every process.
void register_trade_point_type(nb::module_& m) {
    using H = 枚举持有<买卖点类型>;
    nb::class_<H> cls(m, "买卖点类型", nb::is_final(), "买卖点类型 — Kovra的三类买卖点及扩展类型。");
    cls.def_prop_ro("是买点", [](const H& s) { return s.值.是买点(); }, "判断是否为买入类型（名称中含\"买\"字）");
    cls.def_prop_ro("是卖点", [](const H& s) { return s.值.是卖点(); }, "判断是否为卖出类型（名称中含\"卖\"字）");
    cls.def("__str__", [](const H& s) { return std::string(s.值.名称()); });
    cls.def("__repr__", [](const H& s) { return std::string(s.值.名称()); });

    auto not_implemented = [] { return nb::borrow(Py_NotImplemented); };
    auto equality = [=](const H& self, nb::handle other, bool want_equal) -> nb::object {
        const std::string_view name = self.值.名称();
        // A str is checked first and always gives a bool, never NotImplemented: a str equal to the
        // member name compares equal, any other str compares unequal.
        if (PyUnicode_Check(other.ptr())) return nb::bool_((utf8_of(other) == name) == want_equal);
        // Two 买卖点类型 members compare by the == of their engine values.
        if (Py_TYPE(other.ptr()) == 枚举登记<买卖点类型>::类型)
            return nb::bool_((nb::inst_ptr<H>(other)->值 == self.值) == want_equal);
        if (nb::hasattr(other, "name")) {
            nb::object n = other.attr("name");
            if (PyUnicode_Check(n.ptr())) return nb::bool_((utf8_of(n) == name) == want_equal);
        }
        return not_implemented();
    };
    cls.def("__eq__", [=](const H& s, nb::handle o) { return equality(s, o, true); }, "other"_a.none(),
            nb::sig("def __eq__(self, other: object, /) -> bool"));
    cls.def("__ne__", [=](const H& s, nb::handle o) { return equality(s, o, false); }, "other"_a.none(),
            nb::sig("def __ne__(self, other: object, /) -> bool"));
    // All four ordering operators always return NotImplemented, so ordering two members raises
    // TypeError in Python.
    for (const char* op : {"__lt__", "__le__", "__gt__", "__ge__"})
        cls.def(op, [=](const H&, nb::handle) { return not_implemented(); }, "other"_a.none(),
                nb::sig((std::string("def ") + op + "(self, other: object, /) -> bool").c_str()));
    cls.def("__hash__", [](const H& s) { return static_cast<Py_hash_t>(s.值.哈希()); });
    cls.def(
        "__reduce__",
        [](nb::handle self) {
            nb::object getattr_fn = nb::module_::import_("builtins").attr("getattr");
            // The class is looked up by a fixed name rather than by the instance's type name.
            nb::object owner = nb::module_::import_("kovra._kovra").attr("买卖点类型");
            std::string name(nb::inst_ptr<H>(self)->值.名称());
            return nb::make_tuple(getattr_fn, nb::make_tuple(owner, nb::str(name.c_str())));
        },
        "pickle 支持 — 通过 getattr(类, 名称) 重建实例");
    // bind_enum_protocol is not used here; the protocol above replaces it for this class.
    create_members(cls);
}

}  // namespace

void register_types(nb::module_& m) {
    register_direction(m);
    register_shape(m);
    register_gap(m);
    register_trade_point_type(m);
}

namespace {
// Members sit in their own class's dict and hold a reference to that class: a cycle
// that the collector cannot see through. Break it by removing the attributes.
template <typename E>
void release_members() {
    // A class that was never registered leaves the pointer null, and there is nothing to release.
    PyTypeObject* type = 枚举登记<E>::类型;
    if (type == nullptr) return;
    nb::handle cls(reinterpret_cast<PyObject*>(type));
    for (int code = 0; code < E::成员数; ++code) {
        std::string name(E::从代码(static_cast<std::uint8_t>(code)).名称());
        // hasattr guards the delete, so an attribute that is already gone does not raise.
        if (nb::hasattr(cls, name.c_str())) nb::delattr(cls, name.c_str());
        // Py_CLEAR drops the registry's reference and nulls the slot, so a repeated call finds
        // nothing to drop.
        Py_CLEAR(枚举登记<E>::成员[code]);
    }
    // __members__ holds references to the members as well, so it has to go too for the cycle to
    // break.
    if (nb::hasattr(cls, "__members__")) nb::delattr(cls, "__members__");
}
}  // namespace

// Only the three enumeration classes have registered members; 缺口 keeps no member objects and has
// nothing to release.
void 释放枚举成员() {
    release_members<相对方向>();
    release_members<分型结构>();
    release_members<买卖点类型>();
}

}  // namespace kovra::py
