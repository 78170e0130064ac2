"""Per-bar cost on hostile data must not grow with the history.

Each case feeds a random walk (indicators off) through an observer and times four
successive quarters of the feed; with the cost of a bar independent of the history
length the quarters take about the same time. Cases:

- no stroke can ever form (笔内元素数量 = 10**9 with 笔弱化): the last fractal stays the
  start of every candidate run, which grows bar by bar;
- one wide bad tick (high 1e6, low −1e6) a quarter of the way in, with
  笔内原始K线包含整笔: the tick stays the start of every later run;
- one tick with high = 2**53 a quarter of the way in (default configuration);
- the default configuration on the same walk, for comparison;
- a market swinging between the same two prices (a known limit, expected to fail: one
  stroke hub that never ends, and the cost of a bar grows with it).

The slowest bar is set apart (after a bad tick, one bar takes back the strokes the tick
invalidates: its work is bounded by the bars and strokes it touches, not by a constant)
and must stay under a second; every other quarter may not take more than three times the
first (plus a small floor for timer noise on tiny figures). Reported: the quarters, the
slowest bar, and the time of one 静态重新分析 over the whole feed.

Run:  pip install '.[test,bench]' && python -m pytest bench/test_bench_hostile.py -q -s
"""

from __future__ import annotations

import math
import sys
import time
from pathlib import Path

import pytest

import kovra._kovra as K

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from series import random_walk  # noqa: E402 - the generator the tests use

N = 80_000


CASES = {
    "default": (lambda: random_walk(3, N), {}),
    "no stroke can form": (lambda: random_walk(3, N), {"笔内元素数量": 10**9, "笔弱化": True}),
    "wide tick, raw containment": (lambda: random_walk(3, N, N // 4, (1e6, -1e6)), {"笔内原始K线包含整笔": True}),
    "2**53 tick": (lambda: random_walk(3, N, N // 4, (2.0**53, 99.0)), {}),
    "periodic market": (lambda: [(i * 60, p, p + 0.5, p - 0.5, p, 1.0)
                                 for i, p in ((i, 100 + 10 * math.sin(i / 5.0)) for i in range(N))], {}),
}
# Known limit: a market that swings between the same two prices makes one stroke hub that
# never ends, and every bar re-checks that hub's lines (and saves them for the forming
# bar's undo when it extends it), so the cost of a bar grows with the hub.
KNOWN_LIMITS = {"periodic market"}


@pytest.mark.parametrize("name", [pytest.param(n, marks=pytest.mark.xfail(reason="one hub without end"))
                                  if n in KNOWN_LIMITS else n for n in CASES])
def test_bench_quarters_cost_the_same(name):
    bars, fields = CASES[name]
    bars = bars()
    obs = K.观察者("h", 60, K.Kovra配置(计算指标=False, **fields))
    times = []
    feed = obs.投喂原始数据
    for bar in bars:
        t0 = time.perf_counter()
        feed(*bar)
        times.append(time.perf_counter() - t0)
    slowest = max((t, i) for i, t in enumerate(times))
    # The one bar that takes the bad tick's consequences (strokes taken back) is reported
    # apart; the quarters show what every other bar costs.
    rest = list(times)
    rest[slowest[1]] = 0.0
    quarters = [sum(rest[q * N // 4:(q + 1) * N // 4]) for q in range(4)]
    t0 = time.perf_counter()
    obs.静态重新分析()
    static = time.perf_counter() - t0
    print(f"\n{name} {fields}: quarters " + ", ".join(f"{x:.3f}s" for x in quarters)
          + f"; slowest bar #{slowest[1]} {slowest[0] * 1e3:.2f} ms; static re-analysis {static:.3f}s;"
          + f" strokes {len(obs.笔序列)}")
    assert max(quarters) <= 3 * quarters[0] + 0.05
    assert slowest[0] < 1.0
