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
                         "btcusd:60: 3,000 bars, 2,189 merged bars, 2025-01-07 00:01 → 2025-01-09 02:00 UTC",
                         "merged bars per mark: 下 645, 上 574, 底 485, 顶 484, None 1"]),
        ("divergence.py", ["btcusd:60 from btcusd-60-1736208060-1736388000.nb: 3,000 bars", "last 4 strokes:",
                           "last 4 segments (level 0):", "divergence vs #", "买卖意义: yes (线段内部背驰)"]),
    ],
)
def test_example_runs(script, expected):
    out = run(script)
    for text in expected:
        assert text in out


def test_observer_example_summarises_every_structure_and_writes_the_dump(tmp_path):
    import kovra

    lines = run("observer.py", BTC_BARS, tmp_path).splitlines()
    obs = kovra.观察者.读取数据文件(BTC_BARS)
    counts = lambda groups: ", ".join(str(len(level)) for level in groups)
    assert f"strokes: {len(obs.笔序列)}, stroke hubs: {len(obs.笔_中枢序列)}" in lines
    assert f"segments per level: {counts(obs.线段序列组)}; hubs: {counts(obs.中枢序列组)}" in lines
    assert f"extended segments per level: {counts(obs.扩展线段序列组)}; hubs: {counts(obs.扩展中枢序列组)}" in lines
    assert all(obs.扩展线段序列组) and obs.扩展中枢序列组[0] and obs.混合扩展线段序列组[0]

    # the last three of each: numbers, arrows, dates and prices
    start = lines.index("last 3 strokes:")
    shown = lines[start + 1:start + 4]
    for line, stroke in zip(shown, obs.笔序列[-3:]):
        number, arrow, *_ = line.split()
        assert number == f"#{stroke.序号}" and arrow == ("↑" if stroke.方向 is kovra.相对方向.向上 else "↓")
        assert f"{stroke.武.分型特征值:.6g}" in line
    for title in ("segments (level 0)", "extended segments (level 0)", "stroke hubs", "segment hubs (level 0)",
                  "extended hubs (level 0)"):
        assert f"last 3 {title}:" in lines

    directory = tmp_path / "Natv_btcusd:60_1736208060_1736388000"
    files = sorted(p.name for p in directory.iterdir())
    assert lines[-1] == f"dump: {len(files)} files in {directory}"
    assert {"笔.txt", "线段.txt", "扩展线段.txt", "扩展线段<线段>.txt", "中枢<扩展线段>.txt"} <= set(files)


def test_observer_example_reads_the_file_it_is_given(tmp_path):
    # the symbol and timeframe come from the name
    other = tmp_path / "eth-300-0-1.nb"
    other.write_bytes(BTC_BARS.read_bytes()[:100 * 48])
    out = run("observer.py", other, tmp_path)
    assert "eth:300 from eth-300-0-1.nb" in out
    assert "eth:300: 100 bars, " in out


def test_the_summary_of_a_fresh_observer_has_counts_and_nothing_to_show():
    import kovra

    assert kovra.summary(kovra.观察者("x", 60)).splitlines() == [
        "x:60: 0 bars, 0 merged bars",
        "strokes: 0, stroke hubs: 0",
        "segments per level: 0, 0, 0; hubs: 0, 0, 0",
        "extended segments per level: 0, 0, 0; hubs: 0, 0, 0",
        "extended segments over segments per level: 0, 0, 0; hubs: 0, 0, 0",
    ]
