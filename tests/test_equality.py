"""The structural equality functions: engine records compared in place, any other
objects through their attributes, observers and analyzers under their read locks."""

import datetime
import threading

import pytest

import kovra
import kovra._kovra as K
from series import BTC_FILE, btc_file_bars, observe, spy_lean_bars

UP, DOWN = K.相对方向.向上, K.相对方向.向下
TOP, BOTTOM = K.分型结构.顶, K.分型结构.底


def bar(高=10.0, **kw):
    f = dict(标识="x", 序号=1, 周期=60, 时间戳=60, 高=高, 低=9.0, 开盘价=9.0, 收盘价=10.0, 成交量=1.0)
    f.update(kw)
    return K.K线(**f)


def merged(mark=TOP, 高=10.0, 低=9.0, 时间戳=60, raw=None, 方向=UP):
    raw = raw or bar(时间戳=时间戳, 高=高, 低=低)
    return K.KovraK线.创建KovraK(时间戳, 高, 低, 方向, mark, raw.序号, raw)


class Plain:
    """A stand-in record: whatever attributes it is given."""

    def __init__(self, **fields):
        self.__dict__.update(fields)


def plain_bar(b, drop=()):
    names = ["标识", "序号", "周期", "时间戳", "高", "低", "开盘价", "收盘价", "成交量"]
    return Plain(**{n: getattr(b, n) for n in names if n not in drop})


# ---- tolerance and the engine route of bars ---------------------------------------------

@pytest.mark.parametrize(
    "b_high, tol, expected",
    [
        (10.0000000005, 1e-9, (True, "K线: 全部字段一致")),
        (10.000000002, 1e-9, (False, "K线: [高] 浮点超限 容差=1.00e-9 A=10.0000000000,B=10.0000000020")),
        (10.5, 0.05, (False, "K线: [高] 浮点超限 容差=5.00e-2 A=10.0000000000,B=10.5000000000")),
        (12.0, 2, (True, "K线: 全部字段一致")),  # equal to the tolerance is within it
        (10.0, 0, (True, "K线: 全部字段一致")),
        (10.0, -1.0, (False, "K线: [高] 浮点超限 容差=-1.00e0 A=10.0000000000,B=10.0000000000")),
        (float("nan"), -1.0, (False, "K线: [低] 浮点超限 容差=-1.00e0 A=9.0000000000,B=9.0000000000")),
        (float("nan"), 1e-9, (True, "K线: 全部字段一致")),
        (float("inf"), 1e-9, (False, "K线: [高] 浮点超限 容差=1.00e-9 A=10.0000000000,B=inf")),
    ],
)
def test_engine_bars_compare_floats_with_the_tolerance(b_high, tol, expected):
    assert K.K线相等(bar(), bar(高=b_high), tol) == expected


@pytest.mark.parametrize(
    "change, text",
    [
        ({"标识": "y"}, "K线: [标识] 不等 A=x,B=y"),
        ({"序号": 2}, "K线: [序号] 不等 A=1,B=2"),
        ({"周期": 300}, "K线: [周期] 不等 A=60,B=300"),
        ({"时间戳": 120}, "K线: [时间戳] 不等 A=60,B=120"),
        ({"成交量": 2.0}, "K线: [成交量] 浮点超限 容差=1.00e-9 A=1.0000000000,B=2.0000000000"),
        # the first difference in field order wins
        ({"成交量": 2.0, "序号": 5}, "K线: [序号] 不等 A=1,B=5"),
    ],
)
def test_engine_bars_name_the_first_differing_field(change, text):
    assert K.K线相等(bar(), bar(**change)) == (False, text)


class FloatLike:
    def __float__(self):
        return 0.5


def test_tolerance_takes_the_float_protocol_and_refuses_other_values():
    assert K.K线相等(bar(), bar(高=10.4), FloatLike())[0]
    assert K.K线相等(A=bar(), B=bar(), 浮点容差=1)[0]
    with pytest.raises(TypeError):
        K.K线相等(bar(), bar(), "1e-9")
    with pytest.raises(TypeError):
        K.观察者相等(observe([]), observe([]))  # all three arguments are required


# ---- merged bars, fractals, gaps: engine route ------------------------------------------

@pytest.mark.parametrize(
    "a, b, text",
    [
        (dict(mark=TOP), dict(mark=None), "KovraK线: [分型] 不等 A=Some(顶),B=None"),
        (dict(方向=UP), dict(方向=DOWN), "KovraK线: [方向] 不等 A=相对方向.向上,B=相对方向.向下"),
        (dict(低=9.0), dict(低=8.0), "KovraK线: [低] 浮点超限 容差=1.00e-9 A=9.0000000000,B=8.0000000000"),
    ],
)
def test_engine_merged_bars(a, b, text):
    assert K.KovraK线相等(merged(**a), merged(**b)) == (False, text)


def test_engine_merged_bars_with_absent_marks_and_their_raw_bars():
    assert K.KovraK线相等(merged(mark=None), merged(mark=None)) == (True, "KovraK线: 全部字段一致")
    a = merged(raw=bar())
    b = merged(raw=bar(成交量=3.0))
    assert K.KovraK线相等(a, b) == (
        False, "KovraK线: 标的K线子项异常 >> K线: [成交量] 浮点超限 容差=1.00e-9 A=1.0000000000,B=3.0000000000")


def test_engine_fractals_check_their_bars_then_their_stored_values():
    mid_a, mid_b = merged(时间戳=120, raw=bar(时间戳=120)), merged(时间戳=120, raw=bar(时间戳=120))
    left = merged(高=8.0, 低=7.0, 时间戳=60, mark=None)
    assert K.分型相等(K.分型(left, mid_a, None), K.分型(None, mid_b, None)) == (
        False, "分型: [左]空值不一致 A=true,B=false")
    assert K.分型相等(K.分型(None, mid_a, None), K.分型(None, mid_b, None)) == (True, "分型: 全部字段一致")
    other = merged(高=11.0, 时间戳=120, raw=bar(时间戳=120))
    assert K.分型相等(K.分型(None, mid_a, None), K.分型(None, other, None)) == (
        False, "分型: [中]KovraK线异常 >> KovraK线: [高] 浮点超限 容差=1.00e-9 A=10.0000000000,B=11.0000000000")


def test_engine_fractals_compare_stored_values_whatever_the_fractal_mode():
    a, b = K.分型(None, merged(mark=TOP), None), K.分型(None, merged(mark=TOP), None)
    before = K.get_分型模式()
    try:
        for mode in (True, False):
            K.set_分型模式(mode)
            assert K.分型相等(a, b) == (True, "分型: 全部字段一致")
    finally:
        K.set_分型模式(before)


def test_gaps_compare_edges_with_the_tolerance():
    assert K.缺口相等(K.缺口(10, 5), K.缺口(10.5, 5), 0.5) == (True, "缺口: 高低价格一致")
    assert K.缺口相等(K.缺口(10, 5), K.缺口(10.5, 5), 0.4) == (
        False, "缺口: [高] 浮点超限 容差=4.00e-1 A=10.0000000000,B=10.5000000000")
    assert K.缺口相等(K.缺口(10, 5), Plain(高=10, 低=4)) == (
        False, "缺口校验: [低]浮点超限 容差=1.00e-9 A=5.0000000000,B=4.0000000000")


# ---- the attribute route ----------------------------------------------------------------

def test_attribute_route_skips_names_absent_on_both_sides_and_reports_one_sided_ones():
    assert K.K线相等(1, 2) == (True, "K线校验: 全部字段一致")
    assert K.K线相等(bar(), plain_bar(bar())) == (True, "K线校验: 全部字段一致")
    assert K.K线相等(bar(), plain_bar(bar(), drop=["成交量"])) == (False, "K线校验: [成交量] A存在属性 B缺失属性")
    assert K.K线相等(plain_bar(bar(), drop=["标识"]), bar()) == (False, "K线校验: [标识] B存在属性 A缺失属性")
    # the short wording
    assert K.缺口相等(Plain(高=1), Plain(高=1, 低=0)) == (False, "缺口校验: [低] B存在 A缺失属性")
    # two merged bars given to the bar function go by their attributes
    assert K.K线相等(merged(), merged()) == (True, "K线校验: 全部字段一致")


@pytest.mark.parametrize(
    "a, b, expected",
    [
        (Plain(序号=1), Plain(序号=1.0), (True, "K线校验: 全部字段一致")),
        (Plain(标识="a"), Plain(标识="b"), (False, "K线校验: [标识] 数值不等 A='a',B='b'")),
        (Plain(高=1), Plain(高=True), (True, "K线校验: 全部字段一致")),
        (Plain(高=1), Plain(高=2), (False, "K线校验: [高]浮点超限 容差=1.00e-9 A=1.0000000000,B=2.0000000000")),
        (Plain(高=1), Plain(高="1"), (False, "K线校验: [高] 数值不等 A=1,B='1'")),
        # the time rule: an int against a datetime's timestamp(), truncated toward zero
        (Plain(时间戳=1_700_000_000),
         Plain(时间戳=datetime.datetime.fromtimestamp(1_700_000_000.9, datetime.timezone.utc)),
         (True, "K线校验: 全部字段一致")),
        (Plain(时间戳=1_700_000_001),
         Plain(时间戳=datetime.datetime.fromtimestamp(1_700_000_000.9, datetime.timezone.utc)),
         (False, "K线校验: [时间戳] 数值不等 A=1700000001,B=1700000000")),
        (Plain(时间戳="later"), Plain(时间戳=object()), (True, "K线校验: 全部字段一致")),  # both count as 0
    ],
)
def test_attribute_route_number_step_and_rules(a, b, expected):
    assert K.K线相等(a, b) == expected


def test_attribute_route_text_set_and_nested_rules_of_merged_bars():
    fields = dict(序号=1, 时间戳=60, 高=10.0, 低=9.0, 方向=UP, 分型=TOP, 周期=60, 标识="x", 分型特征值=10.0,
                  原始起始序号=1, 原始结束序号=1, 标的K线=bar(), 买卖点信息={"一买"})
    a = Plain(**fields)
    # text rule: str() of both
    assert K.KovraK线相等(a, Plain(**{**fields, "方向": "相对方向.向上", "买卖点信息": ["一买"]}))[0]
    assert K.KovraK线相等(a, Plain(**{**fields, "分型": BOTTOM})) == (False, "KovraK线校验: [分型] 数值不等 A=顶,B=底")
    assert K.KovraK线相等(a, Plain(**{**fields, "买卖点信息": {"二买"}})) == (
        False, "KovraK线校验: [买卖点信息] 数值不等 A={'一买'},B={'二买'}")
    assert K.KovraK线相等(a, Plain(**{**fields, "标的K线": None})) == (
        False, "KovraK线校验: [标的K线] 空值不一致 A=None=false,B=None=true")
    # a nested pair of engine records takes the engine route, with its own prefix
    assert K.KovraK线相等(a, Plain(**{**fields, "标的K线": bar(低=8.5)})) == (
        False, "KovraK线校验: 标的K线子项异常 >> K线: [低] 浮点超限 容差=1.00e-9 A=9.0000000000,B=8.5000000000")
    # and a nested plain record the attribute route, with its label
    assert K.KovraK线相等(a, Plain(**{**fields, "标的K线": plain_bar(bar(), drop=["高"])})) == (
        False, "KovraK线校验: 标的K线子项异常 >> K线校验: [高] A存在属性 B缺失属性")
    assert K.KovraK线相等(a, Plain(**fields)) == (True, "KovraK线校验: 全部字段嵌套校验一致")


def test_attribute_route_of_fractals_reads_three_bars_directly():
    m = merged()
    f = Plain(左=None, 中=m, 右=None, _结构=TOP, 结构=TOP, _时间戳=60, 时间戳=60, _分型特征值=10.0, 分型特征值=10.0)
    assert K.分型相等(f, K.分型(None, m, None)) == (True, "分型校验: 自有字段+三根KovraK线全部校验一致")
    g = Plain(**{**f.__dict__, "右": merged(mark=None)})
    assert K.分型相等(f, g) == (False, "分型校验: [右] 空值不一致 A=None=true,B=None=false")
    with pytest.raises(AttributeError):
        K.分型相等(Plain(中=m, 右=None), f)  # no presence step for 左, 中, 右


def lines_through(prices, label="笔"):
    """Chained strokes through the given prices, built from fresh records."""
    marks = [BOTTOM if prices[1] > prices[0] else TOP]
    for _ in prices[1:]:
        marks.append(TOP if marks[-1] == BOTTOM else BOTTOM)
    fractals = []
    for i, (p, m) in enumerate(zip(prices, marks)):
        h, l = (p, p - 0.5) if m == TOP else (p + 0.5, p)
        raw = K.K线("x", i, 60, 60 * i, h, l, l, h, 1.0)
        fractals.append(K.分型(None, K.KovraK线.创建KovraK(60 * i, h, l, UP, m, i, raw), None))
    return [K.虚线.创建笔(a, b) for a, b in zip(fractals, fractals[1:])]


def plain_line(line, **change):
    names = ["标识", "序号", "级别", "文", "武", "有效性", "基础序列", "特征序列", "实_中枢序列", "虚_中枢序列",
             "合_中枢序列", "确认K线", "模式", "_特征序列_显示", "前一缺口", "前一结束位置", "短路修正"]
    return Plain(**{**{n: getattr(line, n) for n in names}, **change})


def test_attribute_route_of_lines_and_their_lists():
    s = lines_through([1, 5, 3, 7])[0]
    label = "虚线校验[A标识=笔,B标识=笔]"
    assert K.虚线相等(s, plain_line(s)) == (True, f"{label}: 全字段所有嵌套子结构校验一致")
    assert K.虚线相等(s, plain_line(s, 序号=3)) == (False, f"{label}: [序号]数值不等 A=0,B=3")
    feature = Plain(序号=0)
    assert K.虚线相等(s, plain_line(s, 特征序列=[None, feature, None])) == (
        False, f"{label}: [特征序列[1]] 空值不一致 A=None=true,B=None=false")
    other = lines_through([1, 6])[0]
    assert K.虚线相等(plain_line(s, 基础序列=[s]), plain_line(s, 基础序列=[other])) == (
        False, f"{label}: [基础序列][0]子项异常 >> 虚线: [武]分型异常 >> 分型: [中]KovraK线异常 >> "
               "KovraK线: [高] 浮点超限 容差=1.00e-9 A=5.0000000000,B=6.0000000000")
    assert K.虚线相等(s, plain_line(s, 实_中枢序列=[None])) == (
        False, f"{label}: [实_中枢序列]列表长度不一致 A=0,B=1")
    assert K.虚线相等(s, plain_line(s, 前一缺口=K.缺口(2, 1))) == (
        False, f"{label}: [前一缺口] 空值不一致 A=None=true,B=None=false")


def test_attribute_route_of_hubs_and_features_labels_and_lists():
    lines = lines_through([1, 5, 3, 7, 4])
    hub = K.中枢(0, "中枢<笔>", 1, lines[:3])
    twin = K.中枢(0, "中枢<笔>", 1, lines_through([1, 5, 3, 7, 4])[:3])
    plain = Plain(序号=0, 标识="中枢<笔>", 级别=1, 基础序列=lines[:3], 第三买卖线=None, 本级_第三买卖线=None)
    assert K.中枢相等(plain, twin) == (True, "中枢校验[A标识=中枢<笔>,B标识=中枢<笔>]: 基础序列+第三买卖线全部校验一致")
    assert K.中枢相等(Plain(**{**plain.__dict__, "基础序列": lines[:2]}), hub) == (
        False, "中枢校验[A标识=中枢<笔>,B标识=中枢<笔>]: [基础序列] 长度不一致 A=2,B=3")

    class BadLabel:
        def __str__(self):
            raise ValueError("no text")

    assert K.中枢相等(Plain(标识=BadLabel()), Plain(标识="\ud800", 序号=1))[1] == \
        "中枢校验[A标识=,B标识=]: [序号] B存在 A缺失属性"
    feature = Plain(序号=0, 标识="特征<虚线>", 线段方向=UP, 基础序列=lines[:1])
    assert K.线段特征相等(feature, Plain(**{**feature.__dict__, "线段方向": "相对方向.向上"}))[0]
    assert K.线段特征相等(feature, Plain(**{**feature.__dict__, "基础序列": []})) == (
        False, "线段特征校验: [基础序列] 列表长度不一致 A=1,B=0")


def test_engine_hubs_and_their_third_lines():
    lines, twin = lines_through([1, 5, 3, 7, 4]), lines_through([1, 5, 3, 7, 4])
    a, b = K.中枢(0, "中枢<笔>", 1, lines[:3]), K.中枢(0, "中枢<笔>", 1, twin[:3])
    assert K.中枢相等(a, b) == (True, "中枢: 全部字段一致")
    a.设置第三买卖线(lines[3])
    assert K.中枢相等(a, b) == (False, "中枢: [第三买卖线]空值不一致 A=true,B=false")
    b.设置第三买卖线(twin[2])
    assert K.中枢相等(a, b)[1].startswith("中枢: [第三买卖线]子虚线异常 >> 虚线: ")


class Raising:
    def __init__(self, exc):
        self.exc = exc

    def __eq__(self, other):
        raise self.exc

    __hash__ = None


class RaisingProperty:
    @property
    def 序号(self):
        raise KeyError("序号")


@pytest.mark.parametrize(
    "a, b, exc",
    [
        (Plain(标识=Raising(ZeroDivisionError())), Plain(标识="x"), ZeroDivisionError),  # == raising
        (RaisingProperty(), Plain(序号=1), KeyError),  # a lookup failing with other than AttributeError
        (Plain(买卖点信息=None), Plain(买卖点信息=None), TypeError),  # set() of a non-iterable
    ],
)
def test_exceptions_of_python_objects_propagate(a, b, exc):
    with pytest.raises(exc):
        K.KovraK线相等(a, b)


def test_plain_objects_referring_to_themselves_end_with_recursion_error():
    a, b = Plain(标识="x"), Plain(标识="x")
    a.基础序列, b.基础序列 = [a], [b]
    with pytest.raises(RecursionError):
        K.虚线相等(a, b)


# ---- observers and analyzers ------------------------------------------------------------

@pytest.fixture(scope="module")
def btc():
    return btc_file_bars()


def test_an_observer_fed_twice_with_the_same_series_compares_equal(btc):
    a, b = observe(btc), observe(btc)
    assert len(a.笔序列) > 20 and len(a.线段序列组[0]) > 2
    assert K.观察者相等(a, b, None) == (True, "观察者校验[A=btcusd:60,B=btcusd:60]：全量序列校验全部一致")
    assert K.观察者相等(a, a, 0.0)[0]


def test_an_observer_loaded_from_a_bar_file_equals_one_fed_bar_by_bar():
    loaded = K.观察者("btcusd", 60, K.Kovra配置())
    loaded.加载本地数据(BTC_FILE)
    assert K.观察者相等(loaded, observe(btc_file_bars()), None) == (
        True, "观察者校验[A=btcusd:60,B=btcusd:60]：全量序列校验全部一致")


def test_a_static_reanalysis_equals_the_bar_by_bar_run():
    bars = spy_lean_bars()
    a, b = observe(bars), observe(bars)
    b.静态重新分析()
    assert len(a.线段序列组[1]) > 2
    assert K.观察者相等(a, b, None) == (True, "观察者校验[A=btcusd:60,B=btcusd:60]：全量序列校验全部一致")


def test_one_changed_volume_is_reported_with_its_whole_path(btc):
    a = observe(btc)
    target = a.笔序列[0].文.中.标的K线
    changed = [(t, o, h, l, c, v + 1 if t == target.时间戳 else v) for t, o, h, l, c, v in btc]
    b = observe(changed)
    assert K.观察者相等(a, b, None) == (
        False, "观察者校验[A=btcusd:60,B=btcusd:60]: 笔#0不一致 >> 虚线: [文]分型异常 >> 分型: [中]KovraK线异常 >> "
               "KovraK线: 标的K线子项异常 >> K线: [成交量] 浮点超限 容差=1.00e-9 "
               f"A={target.成交量:.10f},B={target.成交量 + 1:.10f}")
    assert K.观察者相等(a, b, 1.5)[0]


def test_counts_are_compared_before_the_lines(btc):
    a, b = observe(btc), observe(btc[:-300])
    text = K.观察者相等(a, b, None)[1]
    assert text == (f"观察者校验[A=btcusd:60,B=btcusd:60]: KovraK序列长度不一致 "
                    f"A={len(a.KovraK线序列)},B={len(b.KovraK线序列)}")


def test_levels_above_the_smaller_level_count_are_not_compared(btc):
    a, b = observe(btc), observe(btc)
    b.线段分析层次 = 5
    b.静态重新分析()
    a.静态重新分析()
    assert len(b.线段序列组) == 5 and len(a.线段序列组) == 3
    assert K.观察者相等(a, b, None)[0]
    # a count that names levels the observer does not hold yet is an internal failure
    a.线段分析层次 = 5
    with pytest.raises(kovra.内部故障):
        K.观察者相等(a, b, None)


def test_observer_arguments_are_checked():
    with pytest.raises(TypeError, match="b 必须是 观察者"):
        K.观察者相等(observe([]), object(), None)

    class Sub(K.观察者):
        def __new__(cls, *args, **kwargs):
            return object.__new__(cls)

    # an instance without engine state cannot be made: the constructor slot refuses it
    with pytest.raises(TypeError, match="not safe"):
        Sub("x", 60)


def test_comparison_runs_beside_a_feed_on_another_thread(btc):
    a, b = observe(btc[:500]), observe(btc[:500])
    done = threading.Event()

    def feed():
        for t in btc[500:1500]:
            b.投喂原始数据(*t)
        done.set()

    worker = threading.Thread(target=feed)
    worker.start()
    seen = 0
    while not seen or not done.is_set():
        K.观察者相等(a, b, None)
        seen += 1
    worker.join()
    for t in btc[500:1500]:
        a.投喂原始数据(*t)
    assert K.观察者相等(a, b, None)[0] and seen > 0


def analyzer(bars, periods=(60, 300)):
    m = K.立体分析器("btcusd", list(periods))
    for t, o, h, l, c, v in bars:
        m.投喂K线(K.K线("btcusd", 0, 60, t, h, l, o, c, v))
    return m


def test_analyzers(btc):
    a, b = analyzer(btc), analyzer(btc)
    assert K.立体分析器相等(a, b, None) == (
        True, "立体分析器校验[A=[60, 300],B=[60, 300]]：所有周期观察者全量校验全部一致")
    assert K.立体分析器相等(analyzer([]), analyzer([], (60, 900)), None) == (
        False, "立体分析器校验[A=[60, 300],B=[60, 900]]: 周期组不一致")
    c = analyzer(btc[:-100])
    ok, text = K.立体分析器相等(a, c, None)
    assert not ok and text.startswith(
        "立体分析器校验[A=[60, 300],B=[60, 300]]: 周期60 >> 观察者校验[A=btcusd:60,B=btcusd:60]: ")
