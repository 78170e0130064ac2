"""Bounded work in the stroke analysis: hostile data (a spike that stays the extreme of
every later run, a zero print, runs in which no stroke can form) must not make one bar
nest corrections without end or read the whole history again, and the shortcuts that
keep the work bounded must not change a result."""

import json
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import kovra._kovra as K

from fuzz_support import sanitizer_loaded
from series import eurusd_bars, random_walk
from test_forming_bar import mixed, run, structure_state
from test_stroke import check_chain

DATA = Path(__file__).resolve().parent / "data"


def run_capped(code, limit_mib=1024, timeout=120, cpu_seconds=None):
    """Runs `code` in a fresh interpreter under an address-space cap (a fault that
    allocates without bound then fails there instead of taking the machine down), and
    optionally a CPU-time cap (work that grows with the history then fails there; CPU
    time does not depend on how loaded the machine is), and returns the JSON it prints
    last."""
    prelude = "import resource\n"
    if sanitizer_loaded():
        # An address-sanitizer build reserves terabytes of address space and runs many
        # times slower: no address-space cap, a wider CPU cap.
        cpu_seconds = cpu_seconds and 25 * cpu_seconds
    else:
        prelude += f"resource.setrlimit(resource.RLIMIT_AS, ({limit_mib << 20}, {limit_mib << 20}))\n"
    if cpu_seconds:
        prelude += f"resource.setrlimit(resource.RLIMIT_CPU, ({cpu_seconds}, {cpu_seconds + 1}))\n"
    done = subprocess.run([sys.executable, "-c", prelude + textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout, cwd=Path(__file__).resolve().parent)
    assert done.returncode == 0, done.stderr[-2000:]
    return json.loads(done.stdout.strip().splitlines()[-1])


CHAIN_SUMMARY = """
    import json
    def summary(o):
        f, s = o.分型序列, o.笔序列
        return {"raw": len(o.普通K线序列), "fractals": len(f), "strokes": len(s),
                "chained": all(s[i].文 is f[i] and s[i].武 is f[i + 1] for i in range(len(s))),
                "alternate": all(a._结构 != b._结构 for a, b in zip(f, f[1:])),
                "valid_but_last": all(x.有效性 for x in s[:-1])}
"""


@pytest.mark.parametrize("name, raw", [("spike-60-0-1.nb", 1537), ("spike_repaired-60-0-1.nb", 1537)])
def test_a_bar_after_a_huge_spike_finishes_with_bounded_memory(name, raw):
    # Bar 1302 of the first file is a tick with high = 2**53: it stays the highest bar
    # of every later run, and the last, ordinary bar used to start repair walks inside
    # repair walks until memory ran out.
    got = run_capped(CHAIN_SUMMARY + f"""
    import kovra._kovra as K
    o = K.观察者("s", 60, K.Kovra配置())
    o.加载本地数据({str(DATA / name)!r})
    print(json.dumps(summary(o)))
    """)
    assert got["raw"] == raw
    assert got["strokes"] == max(got["fractals"] - 1, 0)
    assert got["chained"] and got["alternate"] and got["valid_but_last"]


@pytest.mark.skipif(eurusd_bars() is None, reason="the shared EUR/USD series is not present")
def test_a_real_series_with_three_bar_strokes_finishes_with_bounded_memory():
    # With 笔内元素数量 = 3 the EUR/USD minute series has bars whose repair walks nested
    # without end (the process grew to the machine's memory).
    got = run_capped(CHAIN_SUMMARY + """
    import kovra._kovra as K
    from series import eurusd_bars
    o = K.观察者("s", 60, K.Kovra配置(计算指标=False, 笔内元素数量=3))
    for bar in eurusd_bars():
        o.投喂原始数据(*bar)
    print(json.dumps(summary(o)))
    """, limit_mib=2048, timeout=300)
    assert got["strokes"] > 20000 and got["strokes"] == got["fractals"] - 1
    assert got["chained"] and got["alternate"] and got["valid_but_last"]


# Feeds in which one start stays the start of every candidate run (no stroke can form
# from it, or a wide tick stays the extreme of everything after it) used to cost time
# quadratic in their length: each took more than the cap below (the first 12 s of CPU)
# where it takes 0.3 s now, interpreter start included. With a
# CPU-time cap (not a wall-clock one: CPU time does not depend on how loaded the machine
# is) a regression fails instead of taking minutes.
LONG_FEEDS = {
    "no stroke can form": ("random_walk(3, 80_000)", {"笔内元素数量": 10**9, "笔弱化": True}, False),
    "wide tick, raw containment": ("random_walk(3, 60_000, 1_000, (1e6, -1e6))", {"笔内原始K线包含整笔": True}, True),
    "bars at +-1e308": ("[(60 * i, 0.0, 1e308 if i % 3 else 5e307, -1e308 if i % 5 else -5e307, 0.0, 1.0)"
                        " for i in range(120_000)]", {}, True),
}


@pytest.mark.parametrize("bars, fields, static", LONG_FEEDS.values(), ids=LONG_FEEDS.keys())
def test_long_feeds_stay_within_a_few_cpu_seconds(bars, fields, static):
    got = run_capped(CHAIN_SUMMARY + f"""
    import kovra._kovra as K
    from series import random_walk
    o = K.观察者("s", 60, K.Kovra配置(计算指标=False, **{fields!r}))
    for bar in {bars}:
        o.投喂原始数据(*bar)
    if {static!r}:
        o.静态重新分析()
    print(json.dumps(summary(o)))
    """, cpu_seconds=4)
    assert got["strokes"] == max(got["fractals"] - 1, 0)
    assert got["chained"] and got["alternate"] and got["valid_but_last"]


def zero_tick_bars():
    lines = (DATA / "zero_tick_722.csv").read_text().splitlines()[1:]
    return [(int(t), *map(float, rest)) for t, *rest in (line.split(",") for line in lines)]


def test_a_zero_print_takes_back_the_strokes_in_few_nested_steps(capfd, simple_log):
    # Bar 712 has low = 0. Bar 720 then takes back 41 of the 42 strokes, as the rules
    # make it (the static re-analysis, seeing each fractal as it was formed, keeps 42);
    # it used to take some 315,000 nested steps to get there.
    bars = zero_tick_bars()
    obs = K.观察者("z", 86400, K.Kovra配置())
    for bar in bars[:720]:
        obs.投喂原始数据(*bar)
    assert len(obs.笔序列) == 42
    capfd.readouterr()
    K.set_log_level("warn")
    obs.投喂原始数据(*bars[720])
    out, err = capfd.readouterr()
    depths = [int(line.rsplit("< ", 1)[1]) for line in (out + err).splitlines() if "递归深度超出 64 <" in line]
    assert 64 < max(depths) < 20_000
    assert len(obs.笔序列) == 1
    K.set_log_level("off")
    for bar in bars[721:]:
        obs.投喂原始数据(*bar)
    obs.静态重新分析()
    assert len(obs.笔序列) == 42
    check_chain(obs)


# ---- shortcuts that must not change a result -------------------------------------------


def spike_file_bars():
    import struct
    raw = (DATA / "spike-60-0-1.nb").read_bytes()
    return [(int(t), o, h, l, c, v) for t, o, h, l, c, v in struct.iter_unpack(">6d", raw)]


# Runs far back are asked about again and again here: the extremes the observer keeps
# from bar to bar must give what a fresh reading gives.
LONG_RUNS = {
    "wide spike, raw containment": (lambda: random_walk(3, 1300, spike_at=1000), {"笔内原始K线包含整笔": True}),
    "weak strokes, long minimum": (lambda: random_walk(5, 1500), {"笔弱化": True, "笔内元素数量": 60, "笔弱化_原始数量": 3}),
    "secondary ends after a spike": (lambda: random_walk(8, 1500, spike_at=700, spike=(150.0, 99.0)),
                                     {"笔次级成笔": True, "笔内相同终点取舍": True}),
    "2**53 spike": (spike_file_bars, {}),
}


@pytest.mark.parametrize("bars, fields", LONG_RUNS.values(), ids=LONG_RUNS.keys())
def test_long_runs_give_the_same_strokes_live_final_only_and_through_the_class_methods(bars, fields):
    bars = bars()
    config = K.Kovra配置(计算指标=False, **fields)
    final = run(bars, config)
    live = run(bars, config, mixed, seed=4)
    assert structure_state(live) == structure_state(final)
    # the class methods start every call afresh
    merged, raw, fractals, strokes = [], [], [], []
    for t, o, h, l, c, v in bars:
        _, candidate = K.KovraK线.分析(K.K线(时间戳=t, 开盘价=o, 高=h, 低=l, 收盘价=c, 成交量=v), merged, raw, config)
        K.笔.分析(candidate, fractals, strokes, merged, raw, 0, config)
    state = lambda fs, ss: ([(f._时间戳, f._结构) for f in fs], [(s.序号, s.有效性, s.文._时间戳) for s in ss])
    assert state(fractals, strokes) == state(final.分型序列, final.笔序列)
    check_chain(final)


# ---- arithmetic at the int64 bounds ------------------------------------------------------


@pytest.fixture(scope="module")
def strokes_of_a_walk():
    obs = K.观察者("w", 60, K.Kovra配置(计算指标=False))
    for bar in random_walk(1, 400):
        obs.投喂原始数据(*bar)
    return obs


def test_the_correction_counter_stops_at_the_int64_bound():
    config = K.Kovra配置(计算指标=False)
    merged, raw = [], []
    plain, capped = ([], []), ([], [])  # the same analysis twice, counted from 0 and from the bound
    top, nested = 2**63 - 1, 0
    for t, o, h, l, c, v in random_walk(1, 400):
        _, candidate = K.KovraK线.分析(K.K线(时间戳=t, 开盘价=o, 高=h, 低=l, 收盘价=c, 成交量=v), merged, raw, config)
        nested = max(nested, K.笔.分析(candidate, *plain, merged, raw, 0, config))
        assert K.笔.分析(candidate, *capped, merged, raw, top, config) == top
    assert nested > 0 and len(capped[1]) == len(plain[1]) > 10


@pytest.mark.parametrize("offset, found", [(-(2**63), False), (2**63 - 1, True), (0, True)])
def test_finding_a_stroke_by_bar_takes_any_offset(strokes_of_a_walk, offset, found):
    obs = strokes_of_a_walk
    bar = obs.笔序列[-2].武.中  # the end of the second last stroke
    got = K.笔.根据KovraK找笔(obs.笔序列, bar, offset)
    assert (got is not None) == found
    if found:
        assert got.文.中.序号 - offset <= bar.序号 <= got.武.中.序号
