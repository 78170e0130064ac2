"""Benchmark of 买卖意义 over every stroke end of a long real minute series.

The EUR/USD 1-minute bars of the first half of 2017 (186,348 bars) are fed once; then
虚线.买卖意义 is asked about every stroke (its stop positions, their divergence history,
the MACD measures of the stroke) and, once, about every segment of every level. The
questions read only the bars of the lines involved, so the whole stroke pass costs far
less than a second. Prints the time per pass and per stroke; asserts that every answer
is one of the texts the judgement gives.

The file lies outside the repository, so the benchmark skips when it is not there.

Run:  python -m pytest bench/test_bench_significance.py -q -s
"""

from __future__ import annotations

import time
from collections import Counter

import pytest

import kovra
from test_bench_static import EURUSD, eurusd_bars

TEXTS = {"", "武之MACD均值", "背驰过且极值", "KDJ指标不完整", "标识不在范围内", "线段内部背驰",
         "没结果, 极值, 柱子分型匹配, 背驰过大于2次"}


def test_meaning_of_every_stroke_end():
    if not EURUSD.exists():
        pytest.skip("the shared EUR/USD series is not there")
    obs = kovra.观察者("eurusd", 60, kovra.Kovra配置())
    for row in eurusd_bars(EURUSD):
        obs.投喂原始数据(*row)
    strokes = obs.笔序列
    best = float("inf")
    for _ in range(3):
        t = time.perf_counter()
        answers = [kovra.虚线.买卖意义(s, obs) for s in strokes]
        best = min(best, time.perf_counter() - t)
    segments = [s for level in obs.线段序列组 for s in level]
    t = time.perf_counter()
    seg_answers = [kovra.虚线.买卖意义(s, obs) for s in segments]
    seg_time = time.perf_counter() - t
    print(f"\n买卖意义: {len(strokes):,} strokes in {best * 1e3:.1f} ms ({best / len(strokes) * 1e6:.1f} µs each); "
          f"{len(segments):,} segments in {seg_time * 1e3:.1f} ms")
    print("stroke answers:", Counter(why.split(":")[0] for _, why in answers).most_common())
    for ok, why in answers + seg_answers:
        assert why.split(":")[0] in TEXTS | {"背驰过"}
        assert ok == (why not in ("", "KDJ指标不完整", "标识不在范围内"))
