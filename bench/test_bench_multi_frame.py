"""Benchmarks of the multi-timeframe analyzer: minute bars through four periods.

The bars are the first BARS minutes of the lapped BTC/USD series of
bench/test_bench_observer.py (the bundled minute file, lap after lap, timestamps rising
without gaps). Each round feeds them from a Python loop, one 立体分析器.投喂K线 call per
bar, into an analyzer of the periods 60, 300, 900 and 3600: every minute bar closes the
one before it for the 60-second observer, every fifth a 300-second bar and so on, so the
observers together run their whole pipeline on about 1.28 bars per minute bar. The
bars are built before the timing (a caller that builds a K线 per bar pays some 0.9 µs
more per bar). The synthesizer alone (K线合成器.投喂K线, no observers) is timed too, to
show the share of the analyzer's own work.

Printed: base (minute) bars per second and the analyzer's time per base bar. Each run
checks that every observer holds the closed bars of its period, numbered from 0.

Run:  pip install '.[test,bench]' && python -m pytest bench/test_bench_multi_frame.py -q -s
"""

from __future__ import annotations

import pytest

import kovra
from test_bench_observer import BAR_FILE, lapped_series

SYMBOL = "btcusd"
PERIODS = [60, 300, 900, 3600]
BARS = 300_000
ROUNDS = 3

CONFIGS = {
    "indicators_off": lambda: kovra.Kovra配置(计算指标=False),
    "default": kovra.Kovra配置,
}
TARGETS = {"default": 250_000}  # base bars per second we aim at, default configuration


@pytest.fixture(scope="module")
def bars():
    ts, op, hi, lo, cl, vol = lapped_series(BAR_FILE, BARS)
    return [kovra.K线(SYMBOL, 0, 60, t, h, l, o, c, v) for t, o, h, l, c, v in zip(ts, op, hi, lo, cl, vol)]


def closed_intervals(bars, period):
    """Starts of the intervals of `period` that a later bar has closed, in order."""
    starts = []
    for b in bars:
        s = b.时间戳 - b.时间戳 % period
        if not starts or starts[-1] != s:
            starts.append(s)
    return starts[:-1]


def report(what: str, seconds_per_bar: float, target: int | None = None) -> float:
    rate = 1.0 / seconds_per_bar
    against = f" (target {target:,}/s: {'met' if rate >= target else 'NOT met'})" if target else ""
    print(f"\n{what:32}: {rate:12,.0f} base bars/s, {seconds_per_bar * 1e9:6.0f} ns/bar{against}")
    return rate


@pytest.mark.parametrize("config", CONFIGS)
def test_python_feeds_minute_bars_through_four_periods(benchmark, bars, config):
    def fresh_analyzer():
        return (kovra.立体分析器(SYMBOL, PERIODS, CONFIGS[config]()),), {}

    def feed(a):
        push = a.投喂K线
        for b in bars:
            push(b)
        return a

    a = benchmark.pedantic(feed, setup=fresh_analyzer, rounds=ROUNDS, warmup_rounds=1, iterations=1)

    observers = a._单体分析器
    assert sorted(observers) == PERIODS
    for p in PERIODS:
        raw = observers[p].普通K线序列
        assert [k.时间戳 for k in raw] == closed_intervals(bars, p), p
        assert raw[-1].序号 == len(raw) - 1 and {raw[0].周期, raw[-1].周期} == {p}
        assert len(observers[p].笔序列) > 10, p
    print(f"\n       strokes per period {[len(observers[p].笔序列) for p in PERIODS]}, "
          f"segments per period {[len(observers[p].线段序列) for p in PERIODS]}")

    if benchmark.stats is not None:
        rate = report(f"analyzer {config}", benchmark.stats.stats.min / BARS, TARGETS.get(config))
        benchmark.extra_info.update(base_bars_per_second=round(rate))


def test_python_feeds_minute_bars_to_the_synthesizer_alone(benchmark, bars):
    def fresh():
        return (kovra.K线合成器(SYMBOL, PERIODS),), {}

    def feed(s):
        push = s.投喂K线
        for b in bars:
            push(b)
        return s

    s = benchmark.pedantic(feed, setup=fresh, rounds=ROUNDS, warmup_rounds=1, iterations=1)

    for p in PERIODS:
        now = s.获取当前K线(p)
        assert now.序号 == len(closed_intervals(bars, p))
        assert now.时间戳 == bars[-1].时间戳 - bars[-1].时间戳 % p
    if benchmark.stats is not None:
        rate = report("synthesizer alone", benchmark.stats.stats.min / BARS)
        benchmark.extra_info.update(base_bars_per_second=round(rate))
