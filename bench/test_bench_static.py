"""Benchmark of the static re-analysis over a long real minute series.

The EUR/USD 1-minute bars of the first half of 2017 (186,348 bars, HistData bid quotes
in EST) are fed once with indicators off; then 观察者.静态重新分析 rebuilds fractals,
strokes and stroke hubs from the merged bars, several times. Each re-analysis must end
with the same structures, and the strokes must chain as the bar-by-bar run's do.

The file lies outside the repository (its redistribution terms are unclear), so the
benchmark skips when it is not there.

Run:  pip install '.[test,bench]' && python -m pytest bench/test_bench_static.py -q -s
"""

from __future__ import annotations

import calendar
import gzip
import time
from pathlib import Path

import pytest

import kovra

EURUSD = Path(__file__).resolve().parents[2] / "shared" / "data" / "EURUSD_M1_2017H1_histdata.csv.gz"
EST = 5 * 3600


def eurusd_bars(path: Path) -> list[tuple]:
    """(时间戳, 开, 高, 低, 收, 量) per line of "YYYYMMDD HHMMSS;O;H;L;C;V" (EST, no DST)."""
    rows = []
    with gzip.open(path, "rt") as f:
        for line in f:
            stamp, o, h, l, c, v = line.rstrip().split(";")
            t = calendar.timegm(time.strptime(stamp, "%Y%m%d %H%M%S")) + EST
            rows.append((t, float(o), float(h), float(l), float(c), float(v)))
    return rows


@pytest.fixture(scope="module")
def observer():
    if not EURUSD.exists():
        pytest.skip(f"{EURUSD} not present")
    o = kovra.观察者("eurusd", 60, 配置=kovra.Kovra配置(计算指标=False))
    push = o.投喂原始数据
    for row in eurusd_bars(EURUSD):
        push(*row)
    return o


def shape(o) -> tuple:
    return (len(o.分型序列), len(o.笔序列), len(o.笔_中枢序列),
            [(s.文.时间戳, s.武.时间戳) for s in o.笔序列[-50:]])


def test_static_reanalysis_of_the_eurusd_series(benchmark, observer):
    before = (len(observer.普通K线序列), len(observer.KovraK线序列))
    benchmark.pedantic(observer.静态重新分析, rounds=3, warmup_rounds=1, iterations=1)
    after = shape(observer)
    observer.静态重新分析()
    assert shape(observer) == after
    assert (len(observer.普通K线序列), len(observer.KovraK线序列)) == before
    strokes, fractals = observer.笔序列, observer.分型序列
    assert len(fractals) == len(strokes) + 1 and len(strokes) > 1000
    assert all(a.武 == b.文 for a, b in zip(strokes, strokes[1:]))
    if benchmark.stats is not None:
        seconds = benchmark.stats.stats.min
        print(f"\nstatic re-analysis of {before[1]:,} merged bars ({before[0]:,} raw): {seconds * 1e3:.1f} ms, "
              f"{len(strokes):,} strokes, {len(observer.笔_中枢序列):,} stroke hubs")
        benchmark.extra_info.update(seconds=seconds, merged_bars=before[1], strokes=len(strokes))
