"""The example scripts run on the bundled sample data (the README's first command)."""

import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).resolve().parents[1] / "examples"


@pytest.mark.parametrize(
    "script, expected",
    [
        ("indicators.py", ["60 bars from SPY_D_sample.csv", "60 bars read back, identical: True"]),
        ("relations.py", []),
    ],
)
def test_example_runs(script, expected):
    proc = subprocess.run([sys.executable, str(EXAMPLES / script)], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    for text in expected:
        assert text in proc.stdout
