"""Benchmark of the bulk feed: the 1,000,000 bars of the observer benchmark as one
DataFrame through kovra.feed (rows checked, then the engine loop with the interpreter
lock released), against the engine-only loop over the same bars.

Printed: bars per second, and the ratio of the bulk feed's time (checks included) to
the engine loop's (target: at most 1.10).

Run:  pip install '.[test,bench]' && python -m pytest bench/test_bench_bulk.py -q -s
"""

from __future__ import annotations

import numpy as np
import pandas as pd
import pytest

import kovra

from test_bench_observer import (  # noqa: F401  (fixtures)
    BARS, CONFIGS, PERIOD, ROUNDS, SYMBOL, engine_run, keep_freed_memory, report, series)

TARGET_RATIO = 1.10


@pytest.fixture(scope="module")
def table(series):
    t, o, h, l, c, v = series
    return pd.DataFrame({"time": np.asarray(t, dtype=np.int64), "open": o, "high": h, "low": l, "close": c,
                         "volume": v})


@pytest.mark.parametrize("config", CONFIGS)
def test_bulk_feed_of_a_million_bars(benchmark, table, engine_run, config):
    def fresh_observer():
        return (kovra.观察者(SYMBOL, PERIOD, CONFIGS[config]()),), {}

    def feed(o):
        kovra.feed(o, table)
        return o

    o = benchmark.pedantic(feed, setup=fresh_observer, rounds=ROUNDS, warmup_rounds=1, iterations=1)
    engine = engine_run[config]
    assert len(o.普通K线序列) == BARS == engine["raw"]
    assert (len(o.分型序列), len(o.笔序列), len(o.笔_中枢序列)) == (
        engine["fractals"], engine["strokes"], engine["stroke_hubs"])
    assert [len(x) for x in o.线段序列组] == engine["segments"]

    if benchmark.stats is not None:
        seconds = benchmark.stats.stats.min / BARS
        rate = report("bulk", config, seconds)
        ratio = seconds / (engine["ns_per_bar"] * 1e-9)
        verdict = "met" if ratio <= TARGET_RATIO else "NOT met"
        print(f"       bulk feed / engine loop: {ratio:.3f}x (target at most {TARGET_RATIO}: {verdict})")
        benchmark.extra_info.update(bars_per_second=round(rate), bulk_over_engine=round(ratio, 3))
