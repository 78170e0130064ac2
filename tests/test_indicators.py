"""Indicator values and their helpers: price extraction, the four value classes
(MACD, RSI, KDJ, Bollinger bands) built and stepped through their class methods,
the time of bar-like objects, and the per-bar container 指标容器."""

import csv
import datetime as dt
import decimal
import fractions
import math
from pathlib import Path

import pytest

import kovra
import kovra._kovra as K

from value_fields import BOLL, KDJ, MACD, PROPS, RSI

VALUE_CLASSES = [MACD, RSI, KDJ, BOLL]
REFUSED = "not implemented: 使用 首次计算 或 增量计算 创建"
INT64_MAX, INT64_MIN = 2**63 - 1, -(2**63)
SAMPLE = Path(__file__).parent / "data" / "btcusd_m1_sample.csv"


def fields(v):
    return {name: getattr(v, name) for name in PROPS[type(v)]}


class Bar:
    """A duck-typed bar: any object with the price attributes and 时间戳 will do."""

    def __init__(self, 开盘价=0.0, 高=0.0, 低=0.0, 收盘价=0.0, 时间戳=0):
        self.开盘价, self.高, self.低, self.收盘价, self.时间戳 = 开盘价, 高, 低, 收盘价, 时间戳


class Recorder:
    """Answers every attribute with a number and records the names asked for."""

    def __init__(self):
        self.asked = []

    def __getattr__(self, name):
        self.asked.append(name)
        return 7


def sample_rows(count=120):
    with SAMPLE.open(newline="") as f:
        rows = list(csv.DictReader(f))[:count]
    return [(int(r["timestamp"]), float(r["open"]), float(r["high"]), float(r["low"]), float(r["close"])) for r in rows]


# ---------------------------------------------------------------------------
# price extraction


# O=1, H=4, L=2, C=3, and a bar where the order of the additions shows in the last bit.
PLAIN, UNEVEN = (1.0, 4.0, 2.0, 3.0), (0.1, 0.7, 0.2, 0.3)


def by_rule(mode, o, h, l, c):
    return {
        "开": o, "高": h, "低": l, "收": c,
        "高低均值": (h + l) * 0.5,
        "高低收均值": ((h + l) + c) / 3,
        "开高低收均值": (c + (o + (h + l))) * 0.25,
    }.get(mode, c)


@pytest.fixture(params=["K线", "duck"])
def make_bar(request):
    """Both a real K线 and a plain object with the same prices must give the same answers."""
    def make(o, h, l, c, ts=0):
        if request.param == "K线":
            return K.K线(时间戳=ts, 高=h, 低=l, 开盘价=o, 收盘价=c)
        return Bar(o, h, l, c, ts)
    return make


@pytest.mark.parametrize(
    "mode, expected",
    [("开", 1.0), ("高", 4.0), ("低", 2.0), ("收", 3.0), ("高低均值", 3.0), ("高低收均值", 3.0), ("开高低收均值", 2.5),
     ("收盘价", 3.0), ("开盘价", 3.0), ("", 3.0), ("收 ", 3.0)],
)
def test_price_modes(make_bar, mode, expected):
    assert K.指标.K线取值(make_bar(*PLAIN), mode) == expected


@pytest.mark.parametrize("mode", ["开", "高", "低", "收", "高低均值", "高低收均值", "开高低收均值"])
def test_price_averages_add_in_fixed_order(make_bar, mode):
    assert K.指标.K线取值(make_bar(*UNEVEN), mode) == by_rule(mode, *UNEVEN)


def test_price_reads_all_four_attributes_in_order_whatever_the_mode():
    rec = Recorder()
    assert K.指标.K线取值(rec, "收") == 7.0
    assert rec.asked == ["开盘价", "高", "低", "收盘价"]


@pytest.mark.parametrize("value", [2, True, decimal.Decimal("2.5"), fractions.Fraction(5, 2)])
def test_price_accepts_anything_float_converts(value):
    bar = Bar(value, value, value, value)
    assert K.指标.K线取值(bar, "收") == float(value)


@pytest.mark.parametrize("mode", ["开", "收", "开高低收均值", "xyz"])
def test_price_missing_attribute_raises_attribute_error(mode):
    class OnlyClose:
        收盘价 = 3.0

    with pytest.raises(AttributeError, match="开盘价"):
        K.指标.K线取值(OnlyClose(), mode)
    with pytest.raises(AttributeError, match="开盘价"):
        K.指标.K线取值(None, mode)


@pytest.mark.parametrize("bad", ["3.0", None, [1.0], object()])
def test_price_unconvertible_value_raises_type_error(bad):
    with pytest.raises(TypeError):
        K.指标.K线取值(Bar(1.0, 4.0, 2.0, bad), "开")


def test_price_mode_must_be_text():
    with pytest.raises(TypeError):
        K.指标.K线取值(Bar(*PLAIN), 3)


# ---------------------------------------------------------------------------
# classes without a usable constructor


@pytest.mark.parametrize("cls", VALUE_CLASSES)
@pytest.mark.parametrize("args, kwargs", [((), {}), ((1.0, 0), {}), ((), {"初始收盘价": 1.0})])
def test_value_classes_refuse_construction_with_the_internal_failure(cls, args, kwargs):
    with pytest.raises(kovra.内部故障) as info:
        cls(*args, **kwargs)
    assert str(info.value) == REFUSED
    assert issubclass(kovra.内部故障, BaseException) and not issubclass(kovra.内部故障, Exception)


@pytest.mark.parametrize("cls", [K.指标, K.均线工具, K.指标计算器])
def test_helper_classes_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize("cls", VALUE_CLASSES + [K.指标, K.均线工具, K.指标计算器, K.指标容器])
def test_classes_are_final(cls):
    assert cls.__module__ == "kovra._kovra"
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize(
    "value",
    [MACD.首次计算(1.0, 0), RSI.首次计算(1.0, 0), KDJ.首次计算(2.0, 1.0, 1.5, 0), BOLL.首次计算(Bar(1, 1, 1, 1), "收")],
    ids=["MACD", "RSI", "KDJ", "BOLL"],
)
def test_value_properties_are_read_only(value):
    for name in PROPS[type(value)]:
        with pytest.raises(AttributeError):
            setattr(value, name, 1)


# ---------------------------------------------------------------------------
# MACD


def test_macd_first_value():
    v = MACD.首次计算(10.0, 0)
    assert fields(v) == {
        "时间戳": "0", "收盘价": 10.0, "快线周期": 12, "慢线周期": 26, "信号周期": 9, "DIF": 0.0, "DEA": 0.0,
        "MACD柱": 0.0, "快线EMA": 10.0, "慢线EMA": 10.0, "DEA_EMA": 0.0,
    }
    assert str(v) == repr(v) == "平滑异同移动平均线(DIF=Some(0.0), DEA=Some(0.0), BAR=0.0)"


def test_macd_step():
    v = MACD.增量计算(MACD.首次计算(10.0, 0), 11.0, 60)
    fast = 10.0 * (11 / 13) + 11.0 * (2 / 13)
    slow = 10.0 * (25 / 27) + 11.0 * (2 / 27)
    dif = fast - slow
    dea = 0.0 * (8 / 10) + dif * (2 / 10)
    assert (v.快线EMA, v.慢线EMA, v.DIF, v.DEA, v.DEA_EMA, v.MACD柱) == (fast, slow, dif, dea, dea, dif - dea)
    assert (v.时间戳, v.收盘价, v.快线周期, v.慢线周期, v.信号周期) == ("60", 11.0, 12, 26, 9)
    assert str(v) == f"平滑异同移动平均线(DIF=Some({dif!r}), DEA=Some({dea!r}), BAR={dif - dea!r})"


def test_macd_periods_none_means_default_and_travel_along_the_chain():
    a = MACD.首次计算(1.0, 0, None, None, None)
    assert (a.快线周期, a.慢线周期, a.信号周期) == (12, 26, 9)
    b = MACD.首次计算(初始收盘价=1.0, 初始时间=0, 快线周期=3, 慢线周期=5, 信号周期=2)
    c = MACD.增量计算(前一个MACD=b, 当前收盘价=2.0, 当前时间=1)
    assert (c.快线周期, c.慢线周期, c.信号周期) == (3, 5, 2)
    assert c.快线EMA == 1.0 * (2 / 4) + 2.0 * (2 / 4)


@pytest.mark.parametrize("ts, text", [(1700000000, "1700000000"), (-5, "-5"), (INT64_MAX, str(INT64_MAX))])
def test_macd_and_rsi_and_kdj_show_time_as_text(ts, text):
    assert MACD.首次计算(1.0, ts).时间戳 == text
    assert RSI.首次计算(1.0, ts).时间戳 == text
    assert KDJ.首次计算(2.0, 1.0, 1.5, ts).时间戳 == text
    assert BOLL.首次计算(Bar(时间戳=ts), "收").时间戳 == ts


@pytest.mark.parametrize(
    "call",
    [
        lambda: MACD.首次计算("10", 0),
        lambda: MACD.首次计算(10.0, 1.5),
        lambda: MACD.首次计算(10.0, 0, 快线周期=12.0),
        lambda: MACD.增量计算(None, 1.0, 0),
        lambda: MACD.增量计算(RSI.首次计算(1.0, 0), 1.0, 0),
        lambda: MACD.首次计算_K线(Bar(), None),
        lambda: RSI.增量计算_K线(MACD.首次计算(1.0, 0), Bar(), "收"),
        lambda: KDJ.增量计算(KDJ.首次计算(2.0, 1.0, 1.5, 0), 1.0, 1.0, 1.0),
        lambda: BOLL.增量计算(BOLL.首次计算(Bar(), "收"), Bar(), "收", 5),
        lambda: BOLL.首次计算(Bar(), "收", 周期=None),
    ],
)
def test_wrong_argument_types_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


# ---------------------------------------------------------------------------
# the time of a bar-like object


class Stamp:
    def __init__(self, result):
        self.result = result

    def timestamp(self):
        return self.result


@pytest.mark.parametrize(
    "ts, expected",
    [
        (1700000000, 1700000000),
        (-1700000000, -1700000000),
        (2**53 + 1, 2**53 + 1),
        (True, 1),
        (2**70, INT64_MAX),
        (-(2**70), INT64_MIN),
        (1.9, 1),
        (-1.9, -1),
        (float("nan"), 0),
        (float("inf"), INT64_MAX),
        (float("-inf"), INT64_MIN),
        (1e30, INT64_MAX),
        (decimal.Decimal("12.7"), 12),
        (dt.datetime(2024, 1, 1, tzinfo=dt.timezone.utc), 1704067200),
        (dt.datetime(2024, 1, 1, 0, 0, 1, 900000, tzinfo=dt.timezone.utc), 1704067201),
        (Stamp(5.9), 5),
        (Stamp(-5.9), -5),
        (Stamp(7), 7),
    ],
)
def test_bar_time_conversion(ts, expected):
    assert MACD.首次计算_K线(Bar(时间戳=ts), "收").时间戳 == str(expected)


@pytest.mark.parametrize("ts", ["1700000000", "2024-01-01", object(), None, Stamp("x")])
def test_bar_time_unusable_raises_type_error(ts):
    with pytest.raises(TypeError, match="^无法获取时间戳$"):
        MACD.首次计算_K线(Bar(时间戳=ts), "收")


def test_bar_time_error_from_timestamp_propagates():
    class Broken:
        def timestamp(self):
            raise OverflowError("too far")

    with pytest.raises(OverflowError, match="too far"):
        MACD.首次计算_K线(Bar(时间戳=Broken()), "收")


# Every method that takes a bar-like object, as (name, call with the bar).
BAR_READERS = [
    ("MACD.首次计算_K线", lambda b: MACD.首次计算_K线(b, "收")),
    ("MACD.增量计算_K线", lambda b: MACD.增量计算_K线(MACD.首次计算(1.0, 0), b, "收")),
    ("RSI.首次计算_K线", lambda b: RSI.首次计算_K线(b, "收")),
    ("RSI.增量计算_K线", lambda b: RSI.增量计算_K线(RSI.首次计算(1.0, 0), b, "收")),
    ("KDJ.首次计算_K线", lambda b: KDJ.首次计算_K线(b, "收")),
    ("KDJ.增量计算_K线", lambda b: KDJ.增量计算_K线(KDJ.首次计算(2.0, 1.0, 1.5, 0), b, "收")),
    ("BOLL.首次计算", lambda b: BOLL.首次计算(b, "收")),
    ("BOLL.增量计算", lambda b: BOLL.增量计算(BOLL.首次计算(Bar(), "收"), b, "收")),
]


@pytest.mark.parametrize("read", [r for _, r in BAR_READERS], ids=[n for n, _ in BAR_READERS])
def test_every_bar_reader_takes_time_the_same_way(read):
    when = dt.datetime(2025, 1, 7, 0, 1, 0, 500000, tzinfo=dt.timezone.utc)
    for ts, expected in [(when, 1736208060), (-2.5, -2), (2**64, INT64_MAX)]:
        assert int(read(Bar(1.0, 4.0, 2.0, 3.0, ts)).时间戳) == expected
    with pytest.raises(TypeError, match="^无法获取时间戳$"):
        read(Bar(时间戳="x"))

    class NoTime:
        开盘价 = 高 = 低 = 收盘价 = 1.0

    with pytest.raises(AttributeError, match="时间戳"):
        read(NoTime())
    # The price is read before the time.
    with pytest.raises(AttributeError, match="收盘价"):
        read(type("NoClose", (), {"开盘价": 1.0, "高": 1.0, "低": 1.0, "时间戳": "x"})())


def test_bar_readers_take_price_by_mode_and_kdj_reads_only_high_low_close():
    bar = Bar(1.0, 4.0, 2.0, 3.0, 60)
    assert MACD.首次计算_K线(bar, "高").收盘价 == 4.0
    assert MACD.增量计算_K线(MACD.首次计算(1.0, 0), bar, "开高低收均值").收盘价 == 2.5
    assert RSI.首次计算_K线(bar, "低").收盘价 == 2.0
    assert RSI.增量计算_K线(RSI.首次计算(1.0, 0), bar, "开").收盘价 == 1.0
    assert BOLL.首次计算(bar, "高低均值").中轨 == 3.0
    assert BOLL.增量计算(BOLL.首次计算(bar, "收", 周期=1), bar, "开").中轨 == 1.0

    rec = Recorder()
    KDJ.增量计算_K线(KDJ.首次计算(2.0, 1.0, 1.5, 0), rec, "收")
    assert rec.asked == ["高", "低", "收盘价", "时间戳"]
    rec = Recorder()
    MACD.增量计算_K线(MACD.首次计算(1.0, 0), rec, "收")
    assert rec.asked == ["开盘价", "高", "低", "收盘价", "时间戳"]


# ---------------------------------------------------------------------------
# RSI


def test_rsi_first_value():
    v = RSI.首次计算(10.0, 0)
    assert fields(v) == {
        "时间戳": "0", "收盘价": 10.0, "周期": 14, "超买阈值": 70.0, "超卖阈值": 30.0, "RSI_SMA周期": None,
        "RSI": None, "平均上涨": 0.0, "平均下跌": 0.0, "RSI_SMA": None, "上涨幅度": 0.0, "下跌幅度": 0.0,
        "平滑系数": 1 / 14, "RSI历史队列": [],
    }
    assert str(v) == repr(v) == "相对强弱指数(RSI=None)"


def test_rsi_steps():
    up = RSI.增量计算(RSI.首次计算(10.0, 0), 11.0, 60)
    c = 1 / 14
    assert (up.平均上涨, up.平均下跌, up.上涨幅度, up.下跌幅度, up.RSI) == (c * 1.0, 0.0, 1.0, 0.0, 100.0)
    assert str(up) == "相对强弱指数(RSI=Some(100.0))"
    flat = RSI.增量计算(RSI.首次计算(10.0, 0), 10.0, 60)
    assert flat.RSI == 50.0
    down = RSI.增量计算(up, 10.5, 120)
    avg_up, avg_down = c * 0.0 + up.平均上涨 * (1 - c), c * 0.5 + 0.0 * (1 - c)
    assert (down.平均上涨, down.平均下跌) == (avg_up, avg_down)
    assert down.RSI == 100 - 100 / (avg_up / avg_down + 1)
    assert (down.周期, down.超买阈值, down.超卖阈值, down.RSI_SMA) == (14, 70.0, 30.0, None)


def test_rsi_nan_price_change_counts_as_no_change():
    v = RSI.增量计算(RSI.首次计算(10.0, 0), float("nan"), 60)
    assert (v.上涨幅度, v.下跌幅度, v.RSI) == (0.0, 0.0, 50.0)


def test_rsi_moving_average_uses_a_running_sum_over_the_window():
    v = RSI.首次计算(10.0, 0, 周期=3, 超买阈值=80.0, 超卖阈值=20.0, RSI_SMA周期=3)
    rsis, total = [], 0.0
    for i, price in enumerate([11.0, 10.2, 12.5, 11.9]):
        v = RSI.增量计算(v, price, i + 1)
        rsis.append(v.RSI)
        total += v.RSI
        if len(rsis) > 3:
            total -= rsis.pop(0)
        assert v.RSI_SMA == total / len(rsis)
    assert v.RSI历史队列 == rsis and len(rsis) == 3
    assert (v.RSI_SMA周期, v.超买阈值, v.超卖阈值) == (3, 80.0, 20.0)
    queue = v.RSI历史队列
    queue.clear()
    assert v.RSI历史队列 == rsis  # a new list on every read


@pytest.mark.parametrize("period", [0, -1])
def test_rsi_moving_average_period_below_one_means_none(period):
    v = RSI.首次计算(10.0, 0, RSI_SMA周期=period)
    for price in [11.0, 9.0, 12.0]:
        v = RSI.增量计算(v, price, 0)
    assert (v.RSI_SMA, v.RSI历史队列, v.RSI_SMA周期) == (None, [], period)
    assert v.RSI is not None


# ---------------------------------------------------------------------------
# KDJ


def test_kdj_first_value():
    v = KDJ.首次计算(10, 8, 9, 0)
    assert fields(v) == {
        "时间戳": "0", "最高价": 10.0, "最低价": 8.0, "收盘价": 9.0, "N": 9, "M1": 3, "M2": 3, "超买阈值": 80.0,
        "超卖阈值": 20.0, "RSV": None, "K": None, "D": None, "J": None, "前一个RSV": None, "前一个K": None,
        "前一个D": None, "历史最高价队列": [10.0], "历史最低价队列": [8.0],
    }
    assert str(v) == repr(v) == "随机指标(K=None, D=None, J=None)"


def test_kdj_window_fills_then_smooths():
    bars = [(10.0, 8.0, 9.0), (12.0, 9.0, 11.0), (11.0, 7.0, 8.0), (13.0, 10.0, 12.5), (12.0, 11.0, 11.5)]
    v = KDJ.首次计算(*bars[0], 0, N=3, M1=3, M2=4, 超买阈值=90.0, 超卖阈值=10.0)
    v = KDJ.增量计算(v, *bars[1], 1)
    assert (v.RSV, v.K, v.D, v.J) == (None, None, None, None)

    v = KDJ.增量计算(v, *bars[2], 2)
    rsv = (8.0 - 7.0) / (12.0 - 7.0) * 100
    assert (v.RSV, v.K, v.D, v.J) == (rsv, rsv, rsv, 3 * rsv - (rsv + rsv))
    assert (v.前一个RSV, v.前一个K, v.前一个D) == (v.RSV, v.K, v.D)

    k_prev, d_prev = v.K, v.D
    v = KDJ.增量计算(v, *bars[3], 3)
    rsv = (12.5 - 7.0) / (13.0 - 7.0) * 100
    k = ((3 - 1) * k_prev + rsv) / 3
    d = ((4 - 1) * d_prev + k) / 4
    assert (v.RSV, v.K, v.D, v.J) == (rsv, k, d, 3 * k - (d + d))
    assert v.历史最高价队列 == [12.0, 11.0, 13.0] and v.历史最低价队列 == [9.0, 7.0, 10.0]
    assert (v.N, v.M1, v.M2, v.超买阈值, v.超卖阈值) == (3, 3, 4, 90.0, 10.0)
    assert str(v) == f"随机指标(K=Some({k!r}), D=Some({d!r}), J=Some({3 * k - (d + d)!r}))"


def test_kdj_flat_window_gives_rsv_50():
    v = KDJ.首次计算(5.0, 5.0, 5.0, 0, N=2)
    v = KDJ.增量计算(v, 5.0, 5.0, 5.0, 1)
    assert (v.RSV, v.K, v.D, v.J) == (50.0, 50.0, 50.0, 50.0)


def test_kdj_period_one_first_computes_on_the_second_bar():
    v = KDJ.首次计算(10.0, 8.0, 9.0, 0, N=1)
    assert v.K is None
    v = KDJ.增量计算(v, 12.0, 10.0, 11.0, 1)
    assert v.RSV == 50.0 and v.历史最高价队列 == [12.0]


def test_kdj_bar_methods_ignore_the_price_mode():
    start, bar = Bar(高=10.0, 低=8.0, 收盘价=9.0), Bar(1.0, 12.0, 7.0, 11.0, 60)
    results = []
    for mode in ["收", "开", "", "not a mode"]:
        first = KDJ.首次计算_K线(start, mode, RSV周期=2, K值平滑周期=4, D值平滑周期=5, 超买阈值=70.0, 超卖阈值=30.0)
        results.append(fields(KDJ.增量计算_K线(first, bar, mode)))
    assert all(r == results[0] for r in results)
    assert results[0]["RSV"] == (11.0 - 7.0) / (12.0 - 7.0) * 100
    assert (results[0]["N"], results[0]["M1"], results[0]["M2"]) == (2, 4, 5)
    with pytest.raises(TypeError):
        KDJ.首次计算_K线(start, None)


# ---------------------------------------------------------------------------
# Bollinger bands


def test_boll_first_value(make_bar):
    v = BOLL.首次计算(make_bar(9.0, 11.0, 8.0, 10.0, 1700000000), "收")
    assert fields(v) == {"时间戳": 1700000000, "周期": 20, "标准差倍数": 2.0, "上轨": 10.0, "中轨": 10.0, "下轨": 10.0}
    assert str(v) == repr(v) == "布林带(上=10.00, 中=10.00, 下=10.00)"


def test_boll_fills_then_slides():
    k = 1.5
    v = BOLL.首次计算(Bar(收盘价=1.0), "收", 周期=3, 标准差倍数=k)
    v = BOLL.增量计算(v, Bar(收盘价=2.0), "收")
    v = BOLL.增量计算(v, Bar(收盘价=6.0, 时间戳=120), "收")
    w = math.sqrt(14 / 3) * k
    assert (v.中轨, v.上轨, v.下轨, v.时间戳) == (3.0, 3.0 + w, 3.0 - w, 120)

    v = BOLL.增量计算(v, Bar(收盘价=6.0), "收")
    mean = (6.0 - 1.0) / 3 + 3.0
    s = (6.0 - mean + 1.0 - 3.0) * (6.0 - 1.0) + 14.0
    w = math.sqrt(s / 3) * k
    assert (v.中轨, v.上轨, v.下轨) == (mean, mean + w, mean - w)
    assert (v.周期, v.标准差倍数) == (3, k)
    assert str(v) == f"布林带(上={mean + w:.2f}, 中={mean:.2f}, 下={mean - w:.2f})"


# ---------------------------------------------------------------------------
# stepping along a real series agrees with the rules, bit for bit


def ema(prev, x, n):
    return prev * ((n - 1) / (n + 1)) + x * (2 / (n + 1))


def test_class_methods_follow_the_rules_over_a_real_series():
    rows = sample_rows()
    ts, o, h, l, c = rows[0]
    bar = K.K线(时间戳=ts, 高=h, 低=l, 开盘价=o, 收盘价=c)
    macd = MACD.首次计算_K线(bar, "收", 5, 13, 4)
    rsi = RSI.首次计算_K线(bar, "收", 6, RSI_SMA周期=4)
    kdj = KDJ.首次计算_K线(bar, "收", 5, 3, 2)
    boll = BOLL.首次计算(bar, "收", 7, 2.5)
    fast = slow = c
    dea, up, down, rsis, rsi_sum = 0.0, 0.0, 0.0, [], 0.0
    highs, lows, k_prev, d_prev = [h], [l], None, None
    prices, mean, s = [c], c, 0.0
    prev_close = c
    for ts, o, h, l, c in rows[1:]:
        bar = K.K线(时间戳=ts, 高=h, 低=l, 开盘价=o, 收盘价=c)
        macd = MACD.增量计算_K线(macd, bar, "收")
        rsi = RSI.增量计算_K线(rsi, bar, "收")
        kdj = KDJ.增量计算_K线(kdj, bar, "收")
        boll = BOLL.增量计算(boll, bar, "收")

        fast, slow = ema(fast, c, 5), ema(slow, c, 13)
        dif = fast - slow
        dea = ema(dea, dif, 4)
        assert (macd.DIF, macd.DEA, macd.MACD柱, macd.时间戳) == (dif, dea, dif - dea, str(ts))

        gain, loss = max(c - prev_close, 0.0), max(prev_close - c, 0.0)
        prev_close = c
        up, down = (1 / 6) * gain + up * (1 - 1 / 6), (1 / 6) * loss + down * (1 - 1 / 6)
        r = (100.0 if up > 0 else 50.0) if down == 0 else 100 - 100 / (up / down + 1)
        rsis.append(r)
        rsi_sum += r
        if len(rsis) > 4:
            rsi_sum -= rsis.pop(0)
        assert (rsi.RSI, rsi.RSI_SMA, rsi.RSI历史队列) == (r, rsi_sum / len(rsis), rsis)

        highs, lows = (highs + [h])[-5:], (lows + [l])[-5:]
        if len(highs) == 5:
            hh, ll = max(highs), min(lows)
            rsv = (c - ll) / (hh - ll) * 100 if abs(hh - ll) > 2**-52 else 50.0
            k = rsv if k_prev is None else ((3 - 1) * k_prev + rsv) / 3
            d = k if d_prev is None else ((2 - 1) * d_prev + k) / 2
            k_prev, d_prev = k, d
            assert (kdj.RSV, kdj.K, kdj.D, kdj.J) == (rsv, k, d, 3 * k - (d + d))
        else:
            assert kdj.K is None

        if len(prices) == 7:
            t = prices.pop(0)
            prices.append(c)
            old = mean
            mean = (c - t) / 7 + old
            s = (c - mean + t - old) * (c - t) + s
        else:
            prices.append(c)
            mean = sum(prices) / len(prices)
            s = sum((p - mean) ** 2 for p in prices)
        w = math.sqrt(s / len(prices)) * 2.5
        assert (boll.中轨, boll.上轨, boll.下轨) == (mean, mean + w, mean - w)


# ---------------------------------------------------------------------------
# the indicator container


STANDARD = {"macd", "rsi", "kdj", "boll", "均线", "单值"}


def listed(c):
    text = str(c)
    assert text.startswith("指标容器(") and text.endswith(")") and repr(c) == text
    inner = text[len("指标容器("):-1]
    return set(inner.split(", ")) if inner else set()


@pytest.fixture
def values():
    return {
        "MACD": MACD.增量计算(MACD.首次计算(10.0, 0), 11.0, 60),
        "RSI": RSI.增量计算(RSI.首次计算(10.0, 0, RSI_SMA周期=2), 9.0, 60),
        "KDJ": KDJ.增量计算(KDJ.首次计算(10.0, 8.0, 9.0, 0, N=2), 11.0, 9.0, 10.0, 60),
        "BOLL": BOLL.增量计算(BOLL.首次计算(Bar(收盘价=1.0), "收"), Bar(收盘价=3.0, 时间戳=60), "收"),
    }


def test_new_container():
    c = K.指标容器()
    assert set(c.keys()) == STANDARD and len(c.keys()) == 6
    for name in ["macd", "rsi", "kdj", "boll"]:
        assert c.获取(name) is None and name in c and c.包含(name)
    assert c.获取("均线") == {} and c.获取("单值") == {} and c["均线"] == {} and c.单值 == {}
    assert listed(c) == {"均线", "单值"}
    assert c.获取("xyz") is None and "xyz" not in c and not c.包含("xyz")


@pytest.mark.parametrize("name", ["xyz", "macd", "boll", ""])
def test_container_missing_or_absent_names(name):
    c = K.指标容器()
    with pytest.raises(KeyError) as info:
        c[name]
    assert info.value.args == (f"指标 '{name}' 不存在",)
    with pytest.raises(AttributeError) as info:
        getattr(c, name)
    assert str(info.value) == f"指标 '{name}' 不存在于 指标容器 中"


def test_container_dunder_lookups_raise_attribute_error():
    c = K.指标容器()
    assert getattr(c, "__deepcopy__", None) is None
    with pytest.raises(AttributeError):
        c.__array__


@pytest.mark.parametrize("bad", [1.0, None, "x", {}, [], K.指标容器(), K.K线(), Bar()])
def test_container_set_refuses_other_values(bad):
    c = K.指标容器()
    with pytest.raises(TypeError) as info:
        c.设置("a", bad)
    assert str(info.value) == "不支持的类型，仅支持 MACD/RSI/KDJ/BOLL 指标"
    assert "a" not in c


@pytest.mark.parametrize("kind", ["MACD", "RSI", "KDJ", "BOLL"])
@pytest.mark.parametrize("name", ["a", "macd", "rsi", "kdj", "boll", "均线", "keys"])
def test_container_stores_copies_under_any_name(values, kind, name):
    v = values[kind]
    c = K.指标容器()
    c.设置(name, v)
    got = [c.获取(name), c[name], getattr(c, name) if name != "keys" else c[name]]
    for g in got:
        assert type(g) is type(v) and g is not v and fields(g) == fields(v)
    assert got[0] is not got[1]
    assert name in c and c.包含(name)
    assert set(c.keys()) == STANDARD | {name}
    assert listed(c) == {"均线", "单值", name}
    assert callable(c.keys)  # methods win over entries


def test_container_set_replaces_and_keeps_other_names(values):
    c = K.指标容器()
    c.设置("x", values["MACD"])
    c.设置("x", values["BOLL"])
    c.设置("y", values["RSI"])
    c.设置("macd", values["KDJ"])
    assert type(c.x) is BOLL and type(c.y) is RSI and type(c.macd) is KDJ
    assert set(c.keys()) == STANDARD | {"x", "y"}
    assert listed(c) == {"macd", "均线", "单值", "x", "y"}


def test_container_reads_are_new_objects():
    c = K.指标容器()
    m = c["均线"]
    m["SMA_5"] = 1.0
    assert c["均线"] == {} and c["均线"] is not c["均线"]
    keys = c.keys()
    keys.append("zzz")
    assert "zzz" not in c.keys()


@pytest.mark.parametrize("call", [lambda c: c.获取(1), lambda c: c.包含(None), lambda c: c[1], lambda c: c.设置(1, 1.0)])
def test_container_names_must_be_text(call):
    with pytest.raises(TypeError):
        call(K.指标容器())
