"""Where the default pipeline's time goes: the engine-only stage benchmark
(bench/engine/stages_bench.cpp) feeds the lapped 1,000,000-bar series through
observers that switch the stages on one after another (intake, strokes, stroke hubs,
segments, segment hubs, extended segments with their hubs, indicators) and reports what
each adds per bar and its share of the default configuration's time, with the heap
bytes per bar the default observer holds and what each stage adds to them.

Run:  pip install '.[test,bench]' && python -m pytest bench/test_bench_stages.py -q -s
"""

from __future__ import annotations

import json
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BAR_FILE = ROOT / "examples" / "data" / "btcusd-60-1736208060-1736388000.nb"
BARS = 1_000_000
ROUNDS = 2
STAGES = ["intake", "strokes", "stroke_hubs", "segments", "hubs", "extended", "indicators"]
BYTES_PER_BAR_TARGET = 800


def test_stage_shares_of_the_default_pipeline(engine_program):
    program = engine_program("kovra_stages_bench")
    out = subprocess.run([str(program), str(BAR_FILE), str(BARS), str(ROUNDS)], check=True, capture_output=True,
                         text=True)
    r = json.loads(out.stdout)
    assert r["ok"] and list(r["stages"]) == STAGES
    rate, held = r["default_bars_per_second"], r["bytes_per_bar"]
    print(f"\nengine, default configuration: {rate:,.0f} bars/s, {held:.0f} heap bytes held per bar "
          f"(target {BYTES_PER_BAR_TARGET}: {'met' if held <= BYTES_PER_BAR_TARGET else 'NOT met'})")
    for name, s in r["stages"].items():
        print(f"  {name:12} {s['ns_per_bar']:8.0f} ns/bar  {100 * s['share']:5.1f} %  {s['bytes_per_bar']:6.0f} bytes/bar")
    assert abs(sum(s["share"] for s in r["stages"].values()) - 1) < 1e-6
