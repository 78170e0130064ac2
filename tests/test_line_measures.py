"""The MACD measures on lines (class methods of 虚线): the histogram means and the
end-bar tests against a direct reading of the bars' histograms, the range rules
(absent bars, equal copies, an end just before the start, an inversion), the trend
divergence, runs and crossing statistics, and argument checking."""

import pytest

import kovra
import kovra._kovra as K
from measure_lines import bars_of, hist, line, wave_bars
from series import btc_bars

V = K.虚线
D = K.相对方向


@pytest.fixture(scope="module")
def bars():
    return wave_bars()


# (start, end) pairs over the wave: rising and falling legs, short and long, some that
# cross the zero line of the histogram
LEGS = [(4, 12), (12, 20), (20, 28), (2, 30), (28, 44), (36, 44), (44, 52), (0, 3)]


def expected_means(bars, ln):
    values = [hist(b) for b in bars_of(bars, ln)]
    n = len(values)
    have = [v for v in values if v is not None]
    pos = [v for v in have if v > 0]
    neg = [-v for v in have if v < 0]
    return (
        sum(abs(v) for v in have) / n if n else 0.0,
        sum(pos) / len(pos) if pos else None,
        sum(neg) / len(neg) if neg else None,
    )


@pytest.mark.parametrize("a, b", LEGS)
def test_means_and_end_tests_follow_the_histograms_of_the_line(bars, a, b):
    ln = line(bars, a, b)
    mean, pos, neg = expected_means(bars, ln)
    assert V.计算MACD柱子均值(bars, ln) == pytest.approx(mean)
    assert V.计算MACD柱子均值_阳(bars, ln) == (None if pos is None else pytest.approx(pos))
    assert V.计算MACD柱子均值_阴(普K序列=bars, 实线=ln) == (None if neg is None else pytest.approx(neg))
    x = hist(bars[b])
    assert V.武之全量MACD均值(bars, ln) is (abs(x) < mean)
    assert V.武之MACD均值_阳(bars, ln) is (pos is not None and abs(x) < pos)
    assert V.武之MACD均值_阴(bars, ln) is (neg is not None and abs(x) < neg)
    side = V.武之MACD均值_阴 if ln.方向 is D.向下 else V.武之MACD均值_阳
    assert V.武之MACD均值(bars, ln) is side(bars, ln)
    values = [hist(k) for k in bars_of(bars, ln)]
    assert V.武之MACD极值(bars, ln) is (x == (max(values) if x > 0 else min(values)))


def test_lines_outside_the_list_give_the_empty_results(bars):
    ln = line(bars, 4, 12)
    copies = [K.K线(b.标识, b.序号, b.周期, b.时间戳, b.高, b.低, b.开盘价, b.收盘价, b.成交量) for b in bars]
    assert V.计算MACD柱子均值(copies, ln) == 0.0
    assert V.计算MACD柱子均值_阳(copies, ln) is None and V.计算MACD柱子均值_阴(copies, ln) is None
    assert V.武之MACD极值(copies, ln) is False and V.武之MACD均值(copies, ln) is False
    assert V.计算MACD柱子均值([], ln) == 0.0
    # the end bar just before the start: an empty range, not a failure
    assert V.计算MACD柱子均值(bars, V(0, "笔", line(bars, 5, 9).文, line(bars, 0, 4).武, 1)) == 0.0


def test_an_end_bar_well_before_the_start_is_an_internal_failure(bars):
    backwards = V(0, "笔", line(bars, 12, 20).文, line(bars, 2, 4).武, 1)
    with pytest.raises(kovra.内部故障, match="终点在起点之前"):
        V.计算MACD柱子均值(bars, backwards)
    with pytest.raises(kovra.内部故障):
        V.武之MACD极值(bars, backwards)


def test_bars_without_macd_are_skipped_but_counted(bars):
    plain = [K.K线("p", i, 60, 60 * i, 2 + i, 1 + i, 1 + i, 2 + i, 1.0) for i in range(4)]
    for b in plain[::2]:  # entries on bars 0 and 2 only
        K.指标计算器.计算并挂载(b, [b], K.Kovra配置())
    ln = line(plain, 0, 3)
    entries = [hist(b) for b in plain]
    assert entries[1] is None and entries[3] is None
    assert V.计算MACD柱子均值(plain, ln) == pytest.approx(sum(abs(v) for v in entries if v is not None) / 4)
    assert V.武之MACD极值(plain, ln) is False  # the end bar has no entry


def divergence_expected(seq, up):
    """The trend-divergence flags written out from their definition."""
    def h(b):
        return b.macd.MACD柱

    side = [b for b in seq if b.macd is not None and (h(b) > 0 if up else h(b) < 0)]
    if not seq or not side or seq[-1].macd is None:
        return [False, False, False]
    last = seq[-1]

    def pick(key):
        best = None
        for b in side:
            v = key(b) if up else abs(key(b))
            if best is None or not v < best[0]:
                best = (v, b)
        return best[1]

    def flag(m, first, later, key):
        if up:
            return key(first) > key(later) and later.高 > first.高
        return key(later) > key(first) and later.低 < first.低

    m = pick(h)
    first, later = (m, last) if m.时间戳 <= last.时间戳 else (last, m)
    return [flag(m, first, later, h), flag(None, pick(lambda b: b.macd.DIF), last, lambda b: b.macd.DIF),
            flag(None, pick(lambda b: b.macd.DEA), last, lambda b: b.macd.DEA)]


@pytest.mark.parametrize("a, b", LEGS)
def test_trend_divergence_over_the_bars_of_each_leg(bars, a, b):
    seq = bars[a : b + 1]
    for direction, up in ((D.向上, True), (D.向下, False), (D.向下缺口, False), (D.同, False)):
        assert V.计算K线序列MACD趋向背驰(seq, direction) == divergence_expected(seq, up)


def test_trend_divergence_is_found_on_a_rising_wave_that_loses_momentum():
    # a rise that slows: every later high is higher, the histogram peaks early
    bars = wave_bars(n=40, period=80, amplitude=20.0)
    flags = V.计算K线序列MACD趋向背驰(bars[:19], D.向上)
    assert flags == divergence_expected(bars[:19], True) and any(flags)
    assert V.计算K线序列MACD趋向背驰([], D.向上) == [False, False, False]


def test_runs_and_crossings_on_a_real_series():
    raw = btc_bars()[:400]
    bars, config = [], K.Kovra配置()
    for i, (t, o, h, l, c, v) in enumerate(raw):
        bars.append(K.K线("btc", i, 60, t, h, l, o, c, v))
        K.指标计算器.计算并挂载(bars[-1], bars, config)
    runs = V.计算MACD柱子分段(bars)
    assert [x for r in runs for x in r] == [hist(b) for b in bars]
    assert all((r[0] > 0) is not (s[0] > 0) for r, s in zip(runs, runs[1:]))
    stats = V.统计MACD行为(bars, 最大间隔=8, 最少交叉数=3)
    assert list(stats) == ["DIF上穿0", "DIF下穿0", "DEA上穿0", "DEA下穿0", "金叉次数", "死叉次数", "密集交叉区域"]
    marks = [0] * len(bars)
    for i in range(1, len(bars)):
        p, q = bars[i - 1].macd, bars[i].macd
        marks[i] = 1 if p.DIF <= p.DEA and q.DIF > q.DEA else -1 if p.DIF >= p.DEA and q.DIF < q.DEA else 0
    assert stats["金叉次数"] == marks.count(1) and stats["死叉次数"] == marks.count(-1) > 0
    assert abs(stats["DIF上穿0"] - stats["DIF下穿0"]) <= 1
    assert stats["密集交叉区域"] == V.密集区域按间隔(marks, 8, 3)
    assert V.统计MACD行为(bars[:1]) == dict.fromkeys(list(stats)[:6], 0) | {"密集交叉区域": []}


@pytest.mark.parametrize(
    "marks, gap, least, expected",
    [
        ([0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 1], 5, 2, [(1, 3, 2)]),
        ([0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 1], 7, 3, [(1, 10, 3)]),
        ([1, 1, 1], 0, 1, [(0, 0, 1), (1, 1, 1), (2, 2, 1)]),
        ([], 5, 0, []),
        ([0, 0], 5, 0, []),
    ],
)
def test_crossing_clusters(marks, gap, least, expected):
    assert V.密集区域按间隔(marks, gap, least) == expected


def test_runs_put_zero_with_the_negative_values():
    plain = [K.K线("p", i, 60, 60 * i, 2, 1, 1, 2, 1.0) for i in range(3)]
    for b in plain:  # a flat series: every histogram is 0
        K.指标计算器.计算并挂载(b, plain[: b.序号 + 1], K.Kovra配置())
    assert V.计算MACD柱子分段(plain) == [[0.0, 0.0, 0.0]]
    assert V.计算MACD柱子分段([]) == [] and V.计算MACD柱子分段([K.K线()]) == []


@pytest.mark.parametrize(
    "call",
    [
        lambda b, ln: V.计算MACD柱子均值("bars", ln),
        lambda b, ln: V.计算MACD柱子均值(b, "line"),
        lambda b, ln: V.武之MACD极值([1, 2], ln),
        lambda b, ln: V.计算K线序列MACD趋向背驰(b, 0),
        lambda b, ln: V.计算MACD柱子分段([None]),
        lambda b, ln: V.密集区域按间隔([2**31]),
        lambda b, ln: V.密集区域按间隔([0], -1),
        lambda b, ln: V.统计MACD行为(b, 8, -3),
    ],
)
def test_argument_errors(bars, call):
    with pytest.raises((TypeError, OverflowError)):
        call(bars, line(bars, 4, 12))
