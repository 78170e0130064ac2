"""Memory an observer keeps per bar, on half a year of EUR/USD minute bars.

The whole series (../shared/data/EURUSD_M1_2017H1_histdata.csv.gz, some 186,000 bars;
see SOURCES.md there) is fed bar by bar through 观察者.投喂原始数据 with the indicators
off (with and without strokes) and with the default configuration, each in a fresh
subprocess so that the figure is the growth of that process alone. The figure is the growth of the
resident set from just before the observer is made to just after the last bar,
divided by the number of bars: everything the observer keeps (raw bars, merged bars,
indicator snapshots, fractals, strokes, hubs and the sequences holding them) and the
allocator's own overhead on it. The input columns are built before the first reading.

Run:  pip install '.[test,bench]' && python -m pytest bench/test_bench_bar_memory.py -q -s
"""

from __future__ import annotations

import json
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
DATA = ROOT.parent / "shared" / "data" / "EURUSD_M1_2017H1_histdata.csv.gz"

# Bytes per bar we aim at (the whole observer), and the ceilings asserted: the figures
# measured, with a little room, so that a regression in the records fails here. They
# were 300 and 820 until the extended stages (some 17 bytes per bar) and the merged
# bars' change stamp (8 bytes, which moves the record to the next heap block size:
# some 10 bytes per bar) came in. "bars_only" (no strokes) shows what the bars alone
# cost.
TARGETS = {"indicators_off": 300, "default": 800}
CEILINGS = {"bars_only": 260, "indicators_off": 320, "default": 850}
CONFIGS = {
    "bars_only": "kovra.Kovra配置(计算指标=False, 分析笔=False)",
    "indicators_off": "kovra.Kovra配置(计算指标=False)",
    "default": "kovra.Kovra配置()",
}

# Runs in a subprocess: argv[1] the data file, argv[2] the configuration name.
FEED = r"""
import calendar, gzip, json, os, sys, time
import kovra

def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

columns = [[] for _ in range(6)]
with gzip.open(sys.argv[1], "rt") as f:
    for line in f:
        stamp, o, h, l, c, v = line.rstrip("\n").split(";")
        # "YYYYMMDD HHMMSS" in EST, a fixed UTC-05:00
        t = calendar.timegm(time.strptime(stamp, "%Y%m%d %H%M%S")) + 5 * 3600
        for col, x in zip(columns, (t, float(o), float(h), float(l), float(c), float(v))):
            col.append(x)
config = eval(sys.argv[2])

before = resident()
o = kovra.观察者("eurusd", 60, config)
push = o.投喂原始数据
for t, op, hi, lo, cl, vol in zip(*columns):
    push(t, op, hi, lo, cl, vol)
after = resident()

raw = o.普通K线序列
print(json.dumps({
    "bars": len(columns[0]), "raw": len(raw), "merged": len(o.KovraK线序列),
    "fractals": len(o.分型序列), "strokes": len(o.笔序列),
    "bytes_per_bar": (after - before) / len(columns[0]),
    "last": [raw[-1].时间戳, raw[-1].收盘价], "first_time": columns[0][0], "last_close": columns[4][-1],
    "has_macd": raw[-1].macd is not None, "strokes_on": config.分析笔,
}))
"""


@pytest.fixture(scope="module")
def runs():
    if not DATA.exists():
        pytest.skip(f"{DATA} not present")
    out = {}
    for config, make in CONFIGS.items():
        done = subprocess.run([sys.executable, "-c", FEED, str(DATA), make],
                              check=True, capture_output=True, text=True)
        out[config] = json.loads(done.stdout)
    return out


@pytest.mark.parametrize("config", CONFIGS)
def test_observer_keeps_few_bytes_per_bar(runs, config):
    r = runs[config]
    target = TARGETS.get(config)
    against = f" (target {target}: {'met' if r['bytes_per_bar'] <= target else 'NOT met'})" if target else ""
    print(f"\n{config:14}: {r['bytes_per_bar']:6.0f} bytes retained per bar over {r['bars']:,} bars{against}; "
          f"{r['merged']:,} merged bars, {r['strokes']:,} strokes")
    # every bar is kept, the last one as fed; indicators exactly when configured
    assert r["raw"] == r["bars"] > 180_000
    assert r["last"][1] == r["last_close"]
    assert r["has_macd"] == (config == "default")
    assert r["bars"] // 5 < r["merged"] < r["bars"]
    if r["strokes_on"]:
        assert r["strokes"] > 1000 and r["fractals"] == r["strokes"] + 1
    # a raw bar alone is some 100 bytes: anything below that is a broken measurement
    assert 100 < r["bytes_per_bar"] <= CEILINGS[config]
