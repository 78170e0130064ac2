"""Benchmarks of the tables and charts on the EUR/USD minute series of 2017H1
(186,348 bars; skipped when the shared data folder is not there).

Targets: the stroke and hub tables together under 100 ms; the HTML chart of the whole
series written in under 5 s. Printed: each figure, and the size of the page.

Run:  pip install '.[test,bench]' && python -m pytest bench/test_bench_tables.py -q -s
"""

from __future__ import annotations

import sys
from pathlib import Path

import pytest

import kovra._kovra as K
from kovra import chart as C
from kovra import tables as T

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from series import eurusd_bars  # noqa: E402

TARGETS = {"stroke_and_hub_tables": 0.100, "chart_html": 5.0}


@pytest.fixture(scope="module")
def obs():
    bars = eurusd_bars()
    if bars is None:
        pytest.skip("the shared EUR/USD series is not present")
    o = K.观察者("eurusd", 60, K.Kovra配置())
    for bar in bars:
        o.投喂原始数据(*bar)
    return o


def report(benchmark, name, extra=""):
    s = benchmark.stats.stats
    print(f"\n{name}: mean {s.mean * 1000:.1f} ms, min {s.min * 1000:.1f} ms{extra}")
    return s


def test_stroke_and_hub_tables(benchmark, obs):
    out = benchmark(lambda: (T.strokes(obs), T.hubs(obs, "stroke")))
    s = report(benchmark, f"strokes ({len(out[0])}) + stroke hubs ({len(out[1])})")
    assert s.mean < TARGETS["stroke_and_hub_tables"]


def test_every_table(benchmark, obs):
    out = benchmark.pedantic(T.tables, args=(obs,), rounds=5, iterations=1)
    report(benchmark, f"all {len(out)} tables, bars with indicators ({len(out['bars'])} rows)")


def test_chart_html_of_the_whole_series(benchmark, obs, tmp_path):
    path = tmp_path / "eurusd.html"
    benchmark.pedantic(C.chart_html, args=(obs, path), rounds=3, iterations=1)
    s = report(benchmark, "chart_html, whole series", f", {path.stat().st_size / 1e6:.1f} MB")
    assert s.mean < TARGETS["chart_html"]


def test_chart_png_of_the_whole_series(benchmark, obs, tmp_path):
    benchmark.pedantic(C.chart_png, args=(obs, tmp_path / "eurusd.png"), rounds=3, iterations=1)
    report(benchmark, "chart_png, whole series")


def test_chart_png_of_the_last_day(benchmark, obs, tmp_path):
    benchmark.pedantic(C.chart_png, args=(obs, tmp_path / "day.png"), kwargs={"last": 1440}, rounds=3,
                       iterations=1)
    report(benchmark, "chart_png, last 1,440 bars")
