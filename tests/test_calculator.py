"""The indicator calculator and the moving-average helpers.

指标计算器.计算并挂载 fills the container of the newest bar from the previous bar's
container; the values it attaches must equal, bit for bit, the values stepped by the
class methods from the same previous value. 均线工具 computes the same moving averages
from a bar list."""

import csv
import math
from pathlib import Path

import pytest

import kovra._kovra as K

from value_fields import BOLL, KDJ, MACD, PROPS, RSI

SAMPLE = Path(__file__).parent / "data" / "btcusd_m1_sample.csv"


def same(a, b):
    """Bitwise equality of numbers, None and lists of them (NaN equals NaN)."""
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    return type(a) is type(b) and a == b


def assert_same_value(got, expected):
    assert type(got) is type(expected)
    for name in PROPS[type(expected)]:
        assert same(getattr(got, name), getattr(expected, name)), (name, getattr(got, name), getattr(expected, name))


def bar(close, ts=0, high=None, low=None, open_=None):
    high = close if high is None else high
    low = close if low is None else low
    return K.K线(时间戳=ts, 高=high, 低=low, 开盘价=close if open_ is None else open_, 收盘价=close)


def feed(bars, config):
    """Runs the calculator as the observer does: once per new bar, with all bars so far."""
    for i, b in enumerate(bars):
        K.指标计算器.计算并挂载(b, bars[: i + 1], config)
    return bars


def sample_bars(count=300):
    with SAMPLE.open(newline="") as f:
        rows = list(csv.DictReader(f))[:count]
    return [
        K.K线("BTCUSD", i, 60, int(r["timestamp"]), float(r["high"]), float(r["low"]), float(r["open"]),
              float(r["close"]), float(r["volume"]))
        for i, r in enumerate(rows)
    ]


# ---------------------------------------------------------------------------
# the default configuration


def test_first_bar_gets_first_values_of_the_configured_sets():
    (b,) = feed([bar(10.0, 60, 11.0, 9.0, 9.5)], K.Kovra配置())
    assert_same_value(b.macd, MACD.首次计算_K线(b, "收", 13, 31, 11))
    assert_same_value(b.rsi, RSI.首次计算_K线(b, "收", 13, 75.0, 25.0, 13))
    assert_same_value(b.kdj, KDJ.首次计算_K线(b, "收", 13, 5, 5, 80.0, 20.0))
    c = b.指标
    assert_same_value(c["boll"], BOLL.首次计算(b, "收", 20, 2.0))
    assert set(c.keys()) == {"macd", "rsi", "kdj", "boll", "均线", "单值"}
    assert c["均线"] == {} and c["单值"] == {}


@pytest.mark.parametrize("mode", ["收", "高低收均值", "开"])
def test_attached_values_equal_values_stepped_from_the_previous_bar(mode):
    """Same answer two ways over a real minute series."""
    config = K.Kovra配置(指标计算方式=mode)
    bars = sample_bars()
    for i, b in enumerate(bars):
        K.指标计算器.计算并挂载(b, bars[: i + 1], config)
        c = b.指标
        if i == 0:
            expected = (MACD.首次计算_K线(b, mode, 13, 31, 11), RSI.首次计算_K线(b, mode, 13, 75.0, 25.0, 13),
                        KDJ.首次计算_K线(b, mode, 13, 5, 5, 80.0, 20.0), BOLL.首次计算(b, mode, 20, 2.0))
        else:
            p = bars[i - 1]
            expected = (MACD.增量计算_K线(p.macd, b, mode), RSI.增量计算_K线(p.rsi, b, mode),
                        KDJ.增量计算_K线(p.kdj, b, mode), BOLL.增量计算(p.指标["boll"], b, mode))
        for got, want in zip((b.macd, b.rsi, b.kdj, c["boll"]), expected):
            assert_same_value(got, want)
        assert_same_value(c.macd, b.macd)
        assert_same_value(c["rsi"], b.rsi)
        assert_same_value(c.获取("kdj"), b.kdj)
    last = bars[-1]
    assert last.rsi.RSI_SMA is not None and len(last.rsi.RSI历史队列) == 13
    assert last.kdj.K is not None and len(last.kdj.历史最高价队列) == 13


# ---------------------------------------------------------------------------
# parameter-set lists


@pytest.mark.parametrize(
    "field, sets, standard, make_first",
    [
        ("MACD_参数列表", [["A", 5, 10, 3], ["B", 6, 12, 4]], "macd",
         lambda b, s: MACD.首次计算_K线(b, "收", *s[1:])),
        ("RSI_周期列表", [["A", 5], ["B", 9]], "rsi",
         lambda b, s: RSI.首次计算_K线(b, "收", s[1], 75.0, 25.0, 13)),
        ("KDJ_参数列表", [["A", 3, 2, 2], ["B", 4, 3, 5]], "kdj",
         lambda b, s: KDJ.首次计算_K线(b, "收", *s[1:], 80.0, 20.0)),
        ("BOLL_参数列表", [["A", 3, 1.5], ["B", 5, 2.5]], "boll",
         lambda b, s: BOLL.首次计算(b, "收", *s[1:])),
    ],
)
def test_parameter_lists_replace_the_scalar_set(field, sets, standard, make_first):
    bars = feed(sample_bars(40), K.Kovra配置(**{field: sets}))
    first = bars[0].指标
    for s in sets:
        assert_same_value(first[s[0]], make_first(bars[0], s))
    # The first set is also stored under the standard name; no set with the scalar
    # parameters exists.
    for b in bars:
        c = b.指标
        assert set(c.keys()) == {"macd", "rsi", "kdj", "boll", "均线", "单值", "A", "B"}
        assert_same_value(c[standard], c["A"])
    chain = {s[0]: make_first(bars[0], s) for s in sets}
    step = {"macd": MACD.增量计算_K线, "rsi": RSI.增量计算_K线, "kdj": KDJ.增量计算_K线, "boll": BOLL.增量计算}[standard]
    for b in bars[1:]:
        for name in chain:
            chain[name] = step(chain[name], b, "收")
            assert_same_value(b.指标[name], chain[name])


def test_changing_the_sets_mid_series_continues_existing_names():
    bars = sample_bars(6)
    feed(bars[:3], K.Kovra配置())
    later = K.Kovra配置(MACD_参数列表=[["macd", 5, 10, 3], ["new", 4, 8, 2]])
    for i in range(3, 6):
        K.指标计算器.计算并挂载(bars[i], bars[: i + 1], later)
    last = bars[-1].指标
    assert (last.macd.快线周期, last.macd.慢线周期, last.macd.信号周期) == (13, 31, 11)
    assert_same_value(last.macd, MACD.增量计算_K线(bars[-2].macd, bars[-1], "收"))
    assert (last.new.快线周期, last.new.慢线周期) == (4, 8)
    assert bars[2].指标.获取("new") is None


def test_a_previous_entry_of_another_kind_starts_a_new_chain():
    bars = sample_bars(2)
    K.指标计算器.计算并挂载(bars[0], bars[:1], K.Kovra配置(RSI_周期列表=[["x", 5]]))
    K.指标计算器.计算并挂载(bars[1], bars, K.Kovra配置(MACD_参数列表=[["x", 5, 10, 3]]))
    assert_same_value(bars[1].指标["x"], MACD.首次计算_K线(bars[1], "收", 5, 10, 3))


# ---------------------------------------------------------------------------
# moving averages attached by the calculator


def test_sma_without_indicators():
    config = K.Kovra配置(计算指标=False, 均线_类型列表=["SMA"], 均线_周期列表=[3])
    bars = feed([bar(c, 60 * i) for i, c in enumerate([1.0, 2.0, 3.0, 4.0])], config)
    assert [b.指标["均线"] for b in bars] == [{"SMA_3": v} for v in [1.0, 1.5, 2.0, 3.0]]
    assert all(b.macd is None and b.指标.获取("boll") is None for b in bars)


@pytest.mark.parametrize("kinds, keys", [(["sma", "Ema", "WMA"], []), (["EMA", "wma", "SMA"], ["EMA_2", "SMA_2"])])
def test_only_exact_sma_and_ema_kinds_are_computed(kinds, keys):
    bars = feed([bar(c) for c in [1.0, 2.0]], K.Kovra配置(均线_类型列表=kinds, 均线_周期列表=[2]))
    assert sorted(bars[-1].指标["均线"]) == sorted(keys)


@pytest.mark.parametrize("types, periods", [(["SMA"], []), ([], [5])])
def test_no_averages_unless_both_lists_are_set(types, periods):
    bars = feed([bar(1.0), bar(2.0)], K.Kovra配置(均线_类型列表=types, 均线_周期列表=periods))
    assert bars[-1].指标["均线"] == {}


@pytest.mark.parametrize("mode", ["收", "高低均值"])
def test_attached_averages_equal_the_average_helpers(mode):
    periods = [1, 3, 8]
    config = K.Kovra配置(指标计算方式=mode, 均线_类型列表=["SMA", "EMA"], 均线_周期列表=periods)
    bars = sample_bars(60)
    for i, b in enumerate(bars):
        K.指标计算器.计算并挂载(b, bars[: i + 1], config)
        got = b.指标["均线"]
        assert sorted(got) == sorted(f"{k}_{q}" for k in ["SMA", "EMA"] for q in periods)
        prev = bars[i - 1].指标["均线"] if i else {}
        for q in periods:
            assert got[f"SMA_{q}"] == K.均线工具.增量SMA(bars[: i + 1], q, mode)
            assert got[f"EMA_{q}"] == K.均线工具.增量EMA(bars[: i + 1], q, mode, prev.get(f"EMA_{q}"))
    # the stepped SMA stays close to a direct mean of the window
    closes = [K.指标.K线取值(b, mode) for b in bars[-8:]]
    assert bars[-1].指标["均线"]["SMA_8"] == pytest.approx(sum(closes) / 8, rel=1e-12)


# ---------------------------------------------------------------------------
# arguments of 计算并挂载


def test_results_go_to_the_last_bar_only():
    a, b, other = bar(1.0), bar(2.0), bar(5.0)
    K.指标计算器.计算并挂载(other, [a, b], K.Kovra配置())
    assert a.macd is None and other.macd is None
    assert_same_value(b.macd, MACD.首次计算_K线(b, "收", 13, 31, 11))
    K.指标计算器.计算并挂载(b, (a,), K.Kovra配置())  # any sequence will do
    assert a.macd is not None


def test_empty_series_does_nothing():
    assert K.指标计算器.计算并挂载(bar(1.0), [], K.Kovra配置()) is None


def test_bar_container_is_a_copy():
    (b,) = feed([bar(1.0)], K.Kovra配置())
    c = b.指标
    c.设置("macd", K.相对强弱指数.首次计算(1.0, 0))
    c.设置("extra", K.相对强弱指数.首次计算(1.0, 0))
    assert type(b.macd) is MACD and "extra" not in b.指标


@pytest.mark.parametrize(
    "args",
    [
        lambda b: (None, [b], K.Kovra配置()),
        lambda b: (object(), [b], K.Kovra配置()),
        lambda b: (b, "abc", K.Kovra配置()),
        lambda b: (b, [b, None], K.Kovra配置()),
        lambda b: (b, [b, 1.0], K.Kovra配置()),
        lambda b: (b, b, K.Kovra配置()),
        lambda b: (b, [b], {}),
        lambda b: (b, [b], None),
    ],
    ids=["bar None", "bar object", "series str", "series with None", "series with float", "series bar", "config dict",
         "config None"],
)
def test_calculator_argument_types(args):
    b = bar(1.0)
    with pytest.raises(TypeError):
        K.指标计算器.计算并挂载(*args(b))
    assert b.macd is None


def test_calculator_repeats_a_failed_configuration_conversion():
    config = K.Kovra配置()
    with pytest.raises(ValueError, match="^配置转换失败: "):
        config.笔内元素数量 = 5.5
    b = bar(1.0)
    with pytest.raises(ValueError, match="^配置转换失败: "):
        K.指标计算器.计算并挂载(b, [b], config)
    assert b.macd is None


def test_keyword_arguments():
    b = bar(1.0)
    K.指标计算器.计算并挂载(_当前K线=b, 全序列=[b], 配置=K.Kovra配置())
    assert b.macd is not None
    assert K.均线工具.增量SMA(普K序列=[b], period=2, 计算方式="收") == 1.0
    assert K.均线工具.增量EMA(普K序列=[b], period=2, 计算方式="收", 前值=None) == 1.0


# ---------------------------------------------------------------------------
# 均线工具


@pytest.mark.parametrize("average", [K.均线工具.增量SMA, K.均线工具.增量EMA])
def test_average_helpers_refuse_bad_sequences(average):
    with pytest.raises(ValueError, match="^普K序列 不能为空$"):
        average([], 5, "收")
    with pytest.raises(ValueError, match="^普K序列 不能为空$"):
        average((), 5, "收")
    for bad in ["abc", [bar(1.0), "x"], [None], bar(1.0), None]:
        with pytest.raises(TypeError):
            average(bad, 5, "收")
    with pytest.raises(TypeError):
        average([bar(1.0)], 5.0, "收")


@pytest.mark.parametrize(
    "closes, period, expected",
    [
        ([1.0, 2.0, 3.0], 5, 2.0),   # fewer bars than the period: mean of all
        ([1.0, 2.0, 3.0], 3, 2.0),
        ([4.0], 1, 4.0),
        ([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], 5, (2.0 + 3.0 + 4.0 + 5.0 + 6.0) / 5),  # no stored average: last window
        ([0.1, 0.2, 0.3, 0.4], 3, ((0.2 + 0.3) + 0.4) / 3),
    ],
)
def test_sma_without_a_stored_previous_average(closes, period, expected):
    assert K.均线工具.增量SMA([bar(c) for c in closes], period, "收") == expected


def test_sma_steps_from_the_stored_previous_average():
    # The previous bars carry SMA_5 over their highs; asking for the closes shows that
    # the stored value is stepped, not recomputed.
    bars = [bar(c, high=c + 10.0) for c in [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]]
    feed(bars[:5], K.Kovra配置(计算指标=False, 指标计算方式="高", 均线_类型列表=["SMA"], 均线_周期列表=[5]))
    stored = bars[4].指标["均线"]["SMA_5"]
    assert stored == 13.0
    assert K.均线工具.增量SMA(bars, 5, "收") == stored + (6.0 - 1.0) / 5
    assert K.均线工具.增量SMA(bars, 4, "收") == (3.0 + 4.0 + 5.0 + 6.0) / 4


def test_ema_uses_only_the_last_bar():
    earlier = [bar(99.0), bar(-7.0)]
    assert K.均线工具.增量EMA(earlier + [bar(20.0)], 9, "收") == 20.0
    assert K.均线工具.增量EMA(earlier + [bar(20.0)], 9, "收", 10.0) == 20.0 * 0.2 + 0.8 * 10.0 == 12.0
    assert K.均线工具.增量EMA([bar(20.0, high=30.0)], 9, "高", 10.0) == 30.0 * 0.2 + 0.8 * 10.0
    assert K.均线工具.增量EMA([bar(20.0)], 9, "未知方式") == 20.0
