"""Benchmarks of bars and indicators.

The engine figure comes from bench/engine/indicators_bench.cpp, built here with the
engine alone: the default indicators attached to 1,000,000 bars, reported as
nanoseconds per bar and heap bytes retained per bar (bar record, indicator values,
shared windows and the series handle). The Python-level benchmarks show what a caller
pays per bar through the binding.

Run:  pip install '.[test,bench]' && python -m pytest bench -q -s
"""

import json
import subprocess

import pytest

import kovra._kovra as K


@pytest.fixture(scope="module")
def engine_bench(engine_program):
    return engine_program("kovra_engine_bench")


def test_engine_attaches_default_indicators_to_a_million_bars(engine_bench):
    runs = []
    for _ in range(3):
        out = subprocess.run([str(engine_bench), "1000000"], check=True, capture_output=True, text=True)
        runs.append(json.loads(out.stdout))
    best = min(runs, key=lambda r: r["ns_per_bar"])
    print(f"\nengine: {best['ns_per_bar']:.0f} ns/bar (best of 3: {[r['ns_per_bar'] for r in runs]}), "
          f"{best['bytes_per_bar']:.0f} bytes retained/bar, sizeof K线 {best['sizeof_bar']}, "
          f"sizeof 指标容器 {best['sizeof_container']}")
    assert all(r["ok"] for r in runs)
    assert best["bytes_per_bar"] < 1024


@pytest.fixture(scope="module")
def series():
    bars, price = [], 100.0
    for i in range(2000):
        price += (-1) ** (i // 7) * 0.37
        bars.append(K.K线("bench", i, 60, 60 * i, price + 0.5, price - 0.5, price - 0.1, price, 1.0))
    return bars


def test_python_construct_bar(benchmark):
    k = benchmark(K.K线, "bench", 1, 60, 60, 10.5, 9.5, 10.0, 10.2, 1.0)
    assert k.收盘价 == 10.2


def test_python_attach_indicators_per_bar(benchmark, series):
    cfg = K.Kovra配置()
    head = series[:-1]
    for n in range(1, len(head) + 1):
        K.指标计算器.计算并挂载(head[n - 1], head[:n], cfg)
    last = series[-1]

    # The list of bars is converted at each call, as a caller passing its history pays.
    benchmark(K.指标计算器.计算并挂载, last, series, cfg)
    assert last.macd is not None and last.kdj.K is not None


def test_python_read_indicator_value(benchmark, series):
    cfg = K.Kovra配置()
    K.指标计算器.计算并挂载(series[0], series[:1], cfg)
    m = benchmark(lambda: series[0].macd)
    assert m.MACD柱 == 0.0
