"""The module frame: names, exceptions, finality, docstrings, clean shutdown."""

import inspect
import subprocess
import sys
import textwrap

import pytest

import kovra
import kovra._kovra as K

# The module table in registration order: the ten settings, the value types and the
# timestamp conversions, the configuration, indicators, bars, structures, algorithms,
# drivers, and the nine equality functions.
REGISTRATION_ORDER = [
    "get_分型模式", "set_分型模式", "get_扩展线段模式", "set_扩展线段模式", "get_log_level", "set_log_level",
    "get_log_mode", "set_log_mode", "get_cache_mode", "set_cache_mode",
    "相对方向", "分型结构", "缺口", "买卖点类型", "转化为时间戳", "转化为时间戳_数字",
    "Kovra配置",
    "指标容器", "指标", "均线工具", "平滑异同移动平均线", "相对强弱指数", "随机指标", "布林带", "指标计算器",
    "K线", "KovraK线",
    "分型", "虚线", "线段特征", "中枢",
    "笔", "线段", "背驰分析",
    "观察者", "基础买卖点", "买卖点", "K线合成器", "立体分析器",
    "K线相等", "KovraK线相等", "分型相等", "虚线相等", "线段特征相等", "中枢相等", "缺口相等", "观察者相等",
    "立体分析器相等",
]
CLASSES = {
    "相对方向", "分型结构", "缺口", "K线", "KovraK线", "分型", "虚线", "笔", "线段特征", "线段",
    "中枢", "背驰分析", "买卖点类型", "基础买卖点", "买卖点", "指标", "均线工具",
    "平滑异同移动平均线", "相对强弱指数", "随机指标", "布林带", "指标容器", "指标计算器",
    "观察者", "K线合成器", "立体分析器", "Kovra配置",
}
FUNCTIONS = set(REGISTRATION_ORDER) - CLASSES
SUBCLASSABLE = {"观察者", "基础买卖点"}
# Classes Python cannot instantiate: no constructor at all, or one that refuses with the
# internal failure.
NO_CONSTRUCTOR = {"相对方向", "分型结构", "买卖点类型", "笔", "线段特征", "线段", "背驰分析", "买卖点", "指标",
                  "均线工具", "指标计算器"}
REFUSING = {"KovraK线": "not implemented: 使用 创建KovraK 创建",
            **{n: "not implemented: 使用 首次计算 或 增量计算 创建"
               for n in ("平滑异同移动平均线", "相对强弱指数", "随机指标", "布林带")}}


def public_names():
    return {n for n in dir(K) if not n.startswith("_")}


PACKAGE_NAMES = {"内部故障", "summary", "frame", "io", "tables", "chart", "FeedResult", "bars_from", "feed", "infer_period",
                 "load", "read", "write", "batch", "analyze_many", "Series", "SeriesResult", "BatchResult"}


def test_public_names_are_the_module_table_in_registration_order():
    assert len(CLASSES) == 27 and len(FUNCTIONS) == 21
    assert [n for n in vars(K) if not n.startswith("_")] == REGISTRATION_ORDER
    assert all(isinstance(getattr(K, n), type) for n in CLASSES)
    assert not any(isinstance(getattr(K, n), type) for n in FUNCTIONS)
    # the package adds the internal-failure class and its own layer for tables
    assert set(kovra.__all__) == public_names() | PACKAGE_NAMES
    assert not hasattr(K, "_native")  # the private native module is not part of _kovra


@pytest.mark.parametrize("name", sorted(NO_CONSTRUCTOR))
def test_classes_without_a_constructor_cannot_be_instantiated(name):
    with pytest.raises(TypeError):
        getattr(K, name)()


@pytest.mark.parametrize("name", sorted(REFUSING))
def test_refusing_constructors_end_with_the_internal_failure(name):
    with pytest.raises(kovra.内部故障, match=REFUSING[name]):
        getattr(K, name)()


def test_module_identity_and_doc():
    assert K.__name__ == "kovra._kovra"
    assert K.__doc__ and "\n" not in K.__doc__.strip()
    for name in public_names() & CLASSES:
        cls = getattr(K, name)
        assert cls.__module__ == "kovra._kovra"
        assert f"{cls.__module__}.{cls.__qualname__}" == f"kovra._kovra.{name}"


def test_final_classes_refuse_subclassing():
    for name in (public_names() & CLASSES) - SUBCLASSABLE:
        with pytest.raises(TypeError):
            type("Sub", (getattr(K, name),), {})


def test_internal_failure_is_a_base_exception_reachable_from_the_package():
    exc = kovra.内部故障
    assert exc.__bases__ == (BaseException,) and not issubclass(exc, Exception)
    assert exc is K._内部故障
    with pytest.raises(exc):
        try:
            K.相对方向.分析(float("nan"), 1, 2, 1)
        except Exception:  # pragma: no cover
            pytest.fail("caught by except Exception")
    # The interpreter and the module stay usable afterwards.
    assert K.相对方向.分析(10, 5, 12, 7) is K.相对方向.向上


def signature_objects():
    for name in sorted(public_names()):
        obj = getattr(K, name)
        if inspect.isclass(obj):
            for attr, member in vars(obj).items():
                if callable(member) and getattr(member, "__doc__", None) and not attr.startswith("__"):
                    yield f"{name}.{attr}", attr, getattr(obj, attr)
        else:
            yield name, name, obj


@pytest.mark.parametrize("qualname, name, obj", list(signature_objects()), ids=lambda v: v if isinstance(v, str) else "")
def test_docstring_first_line_is_the_call_signature(qualname, name, obj):
    first = obj.__doc__.splitlines()[0]
    assert first.startswith(f"{name}(") and ")" in first, qualname


@pytest.mark.parametrize(
    "call, exc",
    [
        (lambda: K.相对方向.分析(1, 2, 3), TypeError),
        (lambda: K.相对方向.分析("1", 2, 3, 4), TypeError),
        (lambda: K.相对方向.分析(1, 2, 3, 4, 5), TypeError),
        (lambda: K.缺口(高=2), TypeError),
        (lambda: K.缺口(2, 1, 0), TypeError),
        (lambda: K.set_log_mode(1), TypeError),
        (lambda: K.set_分型模式(1), TypeError),
    ],
)
def test_argument_errors_are_type_errors(call, exc):
    with pytest.raises(exc):
        call()


def test_keywords_use_the_parameter_names():
    assert K.相对方向.分析(前高=10, 前低=5, 后高=12, 后低=7) is K.相对方向.向上
    g = K.缺口(低=1, 高=2)
    assert (g.高, g.低) == (2, 1)


def test_clean_interpreter_exit_without_leaks():
    code = textwrap.dedent(
        """
        import pickle, kovra
        K = kovra._kovra
        kept = [K.相对方向.向上, K.分型结构.顶, K.缺口(2, 1), pickle.dumps(K.相对方向.同)]
        try:
            K.缺口(float('nan'), 1)
        except kovra.内部故障:
            pass
        print('ok')
        """
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.returncode == 0 and out.stdout == "ok\n"
    assert "leak" not in out.stderr, out.stderr


def _records():
    """One record of each shared record class, built by hand, with an equal-valued twin."""
    def build():
        bars = [K.K线("x", i, 60, 60 * i, h, l, l, h, 1.0) for i, (h, l) in enumerate([(2, 1), (9, 8), (3, 2), (8, 7)])]
        marks = [K.分型结构.底, K.分型结构.顶, K.分型结构.底, K.分型结构.顶]
        merged = [K.KovraK线.创建KovraK(b.时间戳, b.高, b.低, K.相对方向.向上, m, b.序号, b)
                  for b, m in zip(bars, marks)]
        fractals = [K.分型(None, k, None) for k in merged]
        lines = [K.虚线.创建笔(a, b) for a, b in zip(fractals, fractals[1:])]
        hub = K.中枢(0, "中枢<笔>", 1, lines)
        return {"K线": bars[0], "KovraK线": merged[0], "分型": fractals[0], "虚线": lines[0], "中枢": hub}
    return build(), build()


@pytest.mark.parametrize("name", ["K线", "KovraK线", "分型", "虚线", "中枢"])
def test_record_classes_compare_by_identity_and_defer_to_other_types(name):
    from unittest import mock

    mine, twin = (r[name] for r in _records())
    assert mine == mine and not (mine != mine) and hash(mine) == hash(mine)
    assert mine != twin and not (mine == twin)  # equal values, another record
    assert {mine: 1}[mine] == 1
    # Another type: NotImplemented, so Python falls back to identity, and an operand
    # with its own equality (mock.ANY) gets its say.
    assert mine.__eq__(1) is NotImplemented and mine.__ne__("x") is NotImplemented
    assert (mine == 1) is False and (mine != None) is True  # noqa: E711
    assert mine == mock.ANY
    with pytest.raises(TypeError):
        mine < twin
