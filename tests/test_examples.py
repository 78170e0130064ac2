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


def test_observer_example_shows_the_last_merged_bars():
    lines = run("observer.py").splitlines()
    shown = lines[lines.index("last merged bars:") + 1:-1]
    # merged bars 2184..2188 in their str() form; the last one ends at the file's last minute
    assert [line.split(",")[0] for line in shown] == [f"  bar<{i}" for i in range(2184, 2189)]
    assert shown[-1] == "  bar<2188, 底, 60, 相对方向.向下, 1736388000, 94954, 94953>"


def test_observer_example_reads_the_file_it_is_given(tmp_path):
    # the symbol and timeframe come from the name
    other = tmp_path / "eth-300-0-1.nb"
    other.write_bytes(BTC_BARS.read_bytes()[:100 * 48])
    out = run("observer.py", other)
    assert "eth:300 from eth-300-0-1.nb" in out
    assert "raw bars: 100, merged bars: " in out
