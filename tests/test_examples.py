"""The example scripts run on the bundled sample data (the README's first command)."""

import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).resolve().parents[1] / "examples"
BTC_BARS = EXAMPLES / "data" / "btcusd-60-1736208060-1736388000.nb"


def run(script, *args):
    proc = subprocess.run([sys.executable, str(EXAMPLES / script), *map(str, args)], capture_output=True,
                          text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout


@pytest.mark.parametrize(
    "script, expected",
    [
        ("indicators.py", ["60 bars from SPY_D_sample.csv", "60 bars read back, identical: True"]),
        ("relations.py", []),
        # counts as the engine-only observer benchmark finds them on the same file
        ("observer.py", ["btcusd:60 from btcusd-60-1736208060-1736388000.nb",
                         "raw bars: 3000, merged bars: 2189",
                         "merged bars per mark: 下 645, 上 574, 底 485, 顶 484, None 1"]),
    ],
)
def test_example_runs(script, expected):
    out = run(script)
    for text in expected:
        assert text in out


def test_observer_example_shows_the_last_strokes_hubs_and_segments():
    lines = run("observer.py").splitlines()
    assert "raw bars: 3000, merged bars: 2189" in lines
    counts = next(line for line in lines if line.startswith("fractals: "))
    fractals, strokes, hubs = (int(part.split(": ")[1]) for part in counts.split(", "))
    assert strokes == fractals - 1 and strokes > 50 and hubs > 5
    shown = lines[lines.index("last strokes:") + 1:lines.index("last stroke hubs:")]
    assert [line.split(",")[0] for line in shown] == [f"  笔({i}" for i in range(strokes - 3, strokes)]
    levels = [i for i, line in enumerate(lines) if line.startswith("level ")]
    hub_lines = lines[lines.index("last stroke hubs:") + 1:levels[0]]
    assert len(hub_lines) == 2 and all(line.startswith("  中枢<笔>#") for line in hub_lines)
    # three segment levels, each segment label one level deeper than the one below
    assert [lines[i].split(":")[0] for i in levels] == ["level 0", "level 1", "level 2"]
    labels = ["线段<", "线段<线段><", "线段<线段<线段>><"]
    for i, label in zip(levels, labels):
        shown = [line for line in lines[i + 1:i + 3] if line.startswith("  线段")]
        assert shown and all(line.startswith("  " + label) for line in shown)


def test_observer_example_reads_the_file_it_is_given(tmp_path):
    # the symbol and timeframe come from the name
    other = tmp_path / "eth-300-0-1.nb"
    other.write_bytes(BTC_BARS.read_bytes()[:100 * 48])
    out = run("observer.py", other)
    assert "eth:300 from eth-300-0-1.nb" in out
    assert "raw bars: 100, merged bars: " in out
