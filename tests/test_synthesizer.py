"""The bar synthesizer: construction, the two feeds, aligned starts, closing and
opening bars, and bars of larger periods built from a real minute series."""

import math

import pytest

import kovra
import kovra._kovra as K
from series import ROOT, btc_bars

BTC_SHARED = ROOT.parent / "shared" / "data" / "BTCUSD_bitstamp_M1_20250107_20250203.csv"
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


def values(bar):
    return (bar.标识, bar.序号, bar.周期, bar.时间戳, bar.开盘价, bar.高, bar.低, bar.收盘价, bar.成交量)


# ---------------------------------------------------------------------------
# construction


def test_periods_are_sorted_stably_and_repeats_stay():
    s = K.K线合成器("x", (300, 60, 900, 60))
    assert (s.标识, s.周期组) == ("x", [60, 60, 300, 900])
    got = s.周期组
    got.append(1)
    assert s.周期组 == [60, 60, 300, 900]  # a new list on every read


@pytest.mark.parametrize(
    "args",
    [(1, [60]), ("x", "60"), ("x", [60, "300"]), ("x", [60.0]), ("x", [2**63]), ("x",)],
    ids=["label-not-text", "periods-text", "period-text", "period-float", "period-too-large", "missing"],
)
def test_arguments_of_the_wrong_type_are_type_errors(args):
    with pytest.raises(TypeError):
        K.K线合成器(*args)


@pytest.mark.parametrize(
    "call",
    [lambda s: s.投喂K线(None), lambda s: s.投喂K线((0, 1, 1, 1, 1, 1)), lambda s: s.投喂("0", 1, 1, 1, 1, 1),
     lambda s: s.获取当前K线("60")],
    ids=["bar-none", "bar-tuple", "time-text", "period-text"],
)
def test_feeds_and_reads_refuse_arguments_of_the_wrong_type(call):
    s = K.K线合成器("x", [60])
    with pytest.raises(TypeError):
        call(s)
    assert s.获取当前K线(60) is None


def test_the_class_is_final_and_documented():
    with pytest.raises(TypeError):
        type("Sub", (K.K线合成器,), {})
    assert K.K线合成器.__doc__.splitlines()[0] == "K线合成器 — 将小周期K线合成为大周期K线。"


# ---------------------------------------------------------------------------
# feeding


def test_three_minutes_make_two_closed_minutes_and_one_open_five_minute_bar():
    s = K.K线合成器("x", [300, 60])
    assert s.获取当前K线(60) is None
    s.投喂(0, 10, 12, 9, 11, 1)
    s.投喂K线(K.K线("other", 7, 3600, 60, 15, 8, 12, 14, 2))  # only time and prices count
    s.投喂(120, 14, 14.5, 13, 13.5, 4)
    assert values(s.获取当前K线(60)) == ("x", 2, 60, 120, 14, 14.5, 13, 13.5, 4)
    assert values(s.获取当前K线(300)) == ("x", 0, 300, 0, 10, 15, 8, 13.5, 7)
    assert s.获取当前K线(900) is None


def test_the_current_bar_is_a_new_record_on_every_read():
    s = K.K线合成器("x", [60])
    fed = K.K线("x", 0, 60, 0, 2, 1, 1, 2, 1)
    s.投喂K线(fed)
    a, b = s.获取当前K线(60), s.获取当前K线(60)
    assert a is not b and a != b and a != fed
    assert values(a) == values(b)
    assert a.指标.keys() == K.指标容器().keys() and a.macd is None


@pytest.mark.parametrize(
    "t, period, start",
    [(0, 60, 0), (59, 60, 0), (60, 60, 60), (125, 300, 0), (-5, 60, 0), (-59, 60, 0), (-60, 60, -60),
     (-65, 60, -60), (125, -60, 120), (INT64_MIN, 60, INT64_MIN + 8), (INT64_MAX, 60, INT64_MAX - 7),
     (INT64_MIN, -1, INT64_MIN), (INT64_MIN, 1, INT64_MIN)],
)
def test_bars_start_at_the_aligned_time_rounding_toward_zero(t, period, start):
    s = K.K线合成器("x", [period, 2**62])
    s.投喂(t, 1, 1, 1, 1, 1)
    assert s.获取当前K线(period).时间戳 == start


def test_an_earlier_interval_closes_the_bar_and_opens_one_at_the_earlier_start():
    s = K.K线合成器("x", [60, 300])
    s.投喂(600, 1, 2, 1, 2, 1)
    s.投喂(120, 5, 6, 4, 5, 1)
    s.投喂(130, 5, 7, 4, 6, 1)
    assert values(s.获取当前K线(60)) == ("x", 1, 60, 120, 5, 7, 4, 6, 2)
    assert values(s.获取当前K线(300)) == ("x", 1, 300, 0, 5, 7, 4, 6, 2)


def test_a_nan_high_or_low_gives_way_to_the_other_bars():
    s = K.K线合成器("x", [60])
    s.投喂(0, 1, math.nan, 1, 1, 1)
    s.投喂(1, 1, 5, math.nan, 2, 1)
    bar = s.获取当前K线(60)
    assert (bar.高, bar.低, bar.收盘价) == (5, 1, 2)


def test_a_repeated_period_counts_each_bar_once():
    # Visiting the same open bar twice per input would add its volume twice.
    s = K.K线合成器("x", [60, 60])
    s.投喂(0, 1, 2, 1, 2, 5)
    s.投喂(10, 2, 3, 1, 2, 5)
    assert s.获取当前K线(60).成交量 == 10
    s.投喂(60, 2, 3, 1, 2, 5)
    assert values(s.获取当前K线(60)) == ("x", 1, 60, 60, 2, 3, 1, 2, 5)


def test_a_period_of_zero_is_accepted_and_every_feed_then_fails_changing_nothing():
    s = K.K线合成器("x", [60, 0, -60])
    assert s.周期组 == [-60, 0, 60]
    for _ in range(2):
        with pytest.raises(kovra.内部故障, match="^_对齐时间戳: 周期不能为0$"):
            s.投喂(10, 1, 1, 1, 1, 1)
    # the period before 0 was not fed either
    assert s.获取当前K线(-60) is None and s.获取当前K线(60) is None


# ---------------------------------------------------------------------------
# a real minute series


def test_the_open_bars_of_a_real_minute_series_match_a_running_aggregation():
    bars = btc_bars(BTC_SHARED) if BTC_SHARED.exists() else btc_bars()
    periods = [300, 900, 3600]
    s = K.K线合成器("btc", periods)
    # per period: 序号 and (时间戳, 开, 高, 低, 收, 量) of the bar being formed
    open_bars = {p: (-1, None) for p in periods}
    for t, o, h, l, c, v in bars:
        s.投喂(t, o, h, l, c, v)
        for p in periods:
            n, bar = open_bars[p]
            start = t - t % p
            if bar is None or bar[0] != start:
                n, bar = n + 1, (start, o, h, l, c, v)
            else:
                bar = (start, bar[1], max(bar[2], h), min(bar[3], l), c, bar[5] + v)
            open_bars[p] = (n, bar)
            assert values(s.获取当前K线(p)) == ("btc", n, p, *bar), (t, p)
    for p in periods:  # one bar per interval that holds a minute, numbered from 0
        assert open_bars[p][0] + 1 == len({t - t % p for t, *_ in bars})
    assert open_bars[3600][0] > 300 or not BTC_SHARED.exists()
