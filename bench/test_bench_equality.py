"""Benchmark of the observer comparison: two observers fed the same lapped series.

The bars are the first BARS minutes of the lapped BTC/USD series of
bench/test_bench_observer.py. Both observers are fed by the bulk feed; the timing covers
观察者相等 alone, which walks the counts, every stroke, stroke hub and the segments and
hubs of each level with everything nested in them. Printed: the time per comparison and
per raw bar. Each run checks that the comparison found the observers equal.

Run:  pip install '.[test,bench]' && python -m pytest bench/test_bench_equality.py -q -s
"""

from __future__ import annotations

import numpy as np
import pytest

import kovra
from test_bench_observer import BAR_FILE, lapped_series

BARS = 300_000


@pytest.fixture(scope="module")
def observers():
    ts, op, hi, lo, cl, vol = lapped_series(BAR_FILE, BARS)
    frame = {"time": np.asarray(ts, dtype=np.int64), "open": np.asarray(op), "high": np.asarray(hi),
             "low": np.asarray(lo), "close": np.asarray(cl), "volume": np.asarray(vol)}
    out = []
    for _ in range(2):
        obs = kovra.观察者("btcusd", 60, kovra.Kovra配置())
        kovra.feed(obs, frame)
        out.append(obs)
    return out


def test_observer_comparison(benchmark, observers):
    a, b = observers
    ok, text = benchmark(kovra.观察者相等, a, b, None)
    assert ok, text
    seconds = benchmark.stats.stats.mean
    print(f"\n观察者相等 over {BARS:,} bars, {len(a.笔序列):,} strokes: {seconds * 1e3:8.1f} ms "
          f"({seconds / BARS * 1e9:.0f} ns per raw bar)")
