"""Benchmarks of the observer: 1,000,000 bars fed one at a time.

The bars are the bundled BTC/USD minute file repeated lap after lap: even laps as
recorded, odd laps backwards in time (bars in reverse order, open and close swapped),
each lap one file span later. Laps join without a price jump, prices stay within the
recorded range and timestamps keep rising. bench/engine/observer_bench.cpp builds the
same series, so the Python runs and the engine-only runs see the same bars and must
end with the same sequences.

Both configurations run the whole per-bar pipeline: merged bars, fractals, strokes,
stroke hubs, three segment levels with their hubs, and the extended and mixed extended
segments of three levels with their hubs. bench/test_bench_stages.py shows the share of
each stage. Each configuration (indicators off, the default one) is fed twice: through
观察者.投喂原始数据 from a Python loop, and by the engine alone (a new bar record, then
the pipeline under the observer's write lock). Printed: bars per second for each, and
the ratio of the Python loop's time to the engine loop's on the same work.

An observer keeps every bar, some 800 bytes each. The first round in a process also
pays for the kernel mapping that much fresh memory; later rounds reuse the freed heap,
as a long-running process does. Both sides therefore keep freed memory (glibc's trim
threshold raised, where there is glibc) and time ROUNDS rounds after one untimed
warm-up round; the engine prints its first round's figure as well.

Run:  pip install '.[test,bench]' && python -m pytest bench/test_bench_observer.py -q -s
"""

from __future__ import annotations

import ctypes
import json
import struct
import subprocess
from collections import Counter
from pathlib import Path

import pytest

import kovra

ROOT = Path(__file__).resolve().parents[1]
BAR_FILE = ROOT / "examples" / "data" / "btcusd-60-1736208060-1736388000.nb"
SYMBOL, PERIOD = "btcusd", 60
BARS = 1_000_000
ROUNDS = 3

CONFIGS = {
    "indicators_off": lambda: kovra.Kovra配置(计算指标=False),
    "default": kovra.Kovra配置,
}
TARGETS = {  # bars per second we aim at, the whole pipeline (strokes and stroke hubs on)
    ("python", "indicators_off"): 500_000,
    ("python", "default"): 400_000,
}


def lapped_series(path: Path, n: int) -> list[list]:
    """Columns 时间戳, 开, 高, 低, 收, 量 of the first n bars of the lapped series."""
    rows = list(struct.iter_unpack(">6d", path.read_bytes()))
    first, last = int(rows[0][0]), int(rows[-1][0])
    span = last - first + PERIOD
    columns: list[list] = [[] for _ in range(6)]
    ts, op, hi, lo, cl, vol = columns
    for lap in range(-(-n // len(rows))):
        base = lap * span
        if lap % 2 == 0:
            for t, o, h, l, c, v in rows:
                ts.append(int(t) + base)
                op.append(o), hi.append(h), lo.append(l), cl.append(c), vol.append(v)
        else:
            for t, o, h, l, c, v in reversed(rows):
                ts.append(first + base + last - int(t))
                op.append(c), hi.append(h), lo.append(l), cl.append(o), vol.append(v)
    return [col[:n] for col in columns]


@pytest.fixture(scope="module", autouse=True)
def keep_freed_memory():
    """What observer_bench.cpp does with mallopt: freed heap stays with the process."""
    try:
        mallopt = ctypes.CDLL(None).mallopt
    except (OSError, AttributeError):
        return  # not glibc: the allocator's own policy applies
    mallopt(-1, 2**31 - 1)  # M_TRIM_THRESHOLD
    mallopt(-3, 32 << 20)  # M_MMAP_THRESHOLD


@pytest.fixture(scope="module")
def series():
    return lapped_series(BAR_FILE, BARS)


@pytest.fixture(scope="module")
def engine_run(engine_program):
    """One run of the engine-only benchmark: both configurations, a first round and ROUNDS more."""
    program = engine_program("kovra_observer_bench")
    out = subprocess.run([str(program), str(BAR_FILE), str(BARS), str(ROUNDS + 1)],
                         check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def report(who: str, config: str, seconds_per_bar: float) -> float:
    rate = 1.0 / seconds_per_bar
    target = TARGETS.get((who, config))
    against = f" (target {target:,}/s: {'met' if rate >= target else 'NOT met'})" if target else ""
    print(f"\n{who:6} {config:14}: {rate:12,.0f} bars/s, {seconds_per_bar * 1e9:6.0f} ns/bar{against}")
    return rate


def test_series_joins_its_laps(series):
    ts, op, hi, lo, cl, _ = series
    rows = len(BAR_FILE.read_bytes()) // 48
    assert len(ts) == BARS
    assert all(a < b for a, b in zip(ts, ts[1:]))
    assert all(op[i] == cl[i - 1] for i in range(rows, BARS, rows))
    assert (min(lo), max(hi)) == (min(lo[:rows]), max(hi[:rows]))
    assert all(l <= min(o, c) and h >= max(o, c) for o, h, l, c in zip(op, hi, lo, cl))


@pytest.mark.parametrize("config", CONFIGS)
def test_engine_feeds_a_million_bars(engine_run, config):
    r = engine_run[config]
    report("engine", config, r["ns_per_bar"] * 1e-9)
    print(f"       first round {r['first_round_ns_per_bar']:.0f} ns/bar; {r['merged']:,} merged bars, "
          f"{r['strokes']:,} strokes, {r['stroke_hubs']:,} stroke hubs, segments per level "
          f"{r['segments']}, segment hubs per level {r['segment_hubs']}, "
          f"{r['bytes_per_bar']:.0f} heap bytes held per bar, marks {r['marks']}")
    print(f"       sizeof K线 {engine_run['sizeof_bar']}, sizeof KovraK线 {engine_run['sizeof_merged_bar']}")
    assert engine_run["ok"] and r["ok"]
    assert r["raw"] == BARS
    # the lapped series is real minute data: between a fifth and nine tenths of the bars
    # survive merging, tops and bottoms alternate, and every merged bar but the last is marked
    assert BARS // 5 < r["merged"] < BARS * 9 // 10
    marks = r["marks"]
    assert abs(marks["顶"] - marks["底"]) <= 1
    assert marks["None"] <= 1
    assert sum(marks.values()) == r["merged"]
    # strokes chain fractal to fractal, and a hub needs three strokes
    assert r["strokes"] > 1000 and r["fractals"] == r["strokes"] + 1
    assert 0 < r["stroke_hubs"] < r["strokes"] // 3
    # each segment level holds fewer segments than the level below has lines
    below = [r["strokes"], *r["segments"][:-1]]
    assert len(r["segments"]) == 3 and all(0 < n < m for n, m in zip(r["segments"], below))


@pytest.mark.parametrize("config", CONFIGS)
def test_python_feeds_a_million_bars(benchmark, series, engine_run, config):
    def fresh_observer():
        # the previous round's observer is released as this one replaces it, before the timing
        return (kovra.观察者(SYMBOL, PERIOD, CONFIGS[config]()),), {}

    def feed(o):
        push = o.投喂原始数据
        for t, op, hi, lo, cl, vol in zip(*series):
            push(t, op, hi, lo, cl, vol)
        return o

    o = benchmark.pedantic(feed, setup=fresh_observer, rounds=ROUNDS, warmup_rounds=1, iterations=1)

    # the same bars as the engine run, so the same sequences
    engine = engine_run[config]
    raw, merged = o.普通K线序列, o.KovraK线序列
    assert len(raw) == BARS == engine["raw"]
    last = raw[-1]
    assert (last.序号, last.时间戳, last.收盘价) == (BARS - 1, series[0][-1], series[4][-1])
    assert len(merged) == engine["merged"]
    assert (len(o.分型序列), len(o.笔序列), len(o.笔_中枢序列)) == (
        engine["fractals"], engine["strokes"], engine["stroke_hubs"])
    assert [len(x) for x in o.线段序列组] == engine["segments"]
    assert [len(x) for x in o.中枢序列组] == engine["segment_hubs"]
    marks = Counter("None" if k.分型 is None else str(k.分型) for k in merged)
    assert marks == Counter({m: n for m, n in engine["marks"].items() if n})
    assert merged[-1].时间戳 == series[0][-1]

    if benchmark.stats is not None:
        seconds = benchmark.stats.stats.min / BARS
        rate = report("python", config, seconds)
        ratio = seconds / (engine_run[config]["ns_per_bar"] * 1e-9)
        print(f"       Python loop / engine loop: {ratio:.2f}x")
        benchmark.extra_info.update(bars_per_second=round(rate), python_over_engine=round(ratio, 3),
                                    engine_bars_per_second=round(1e9 / engine_run[config]["ns_per_bar"]))
