"""The committed type stubs match what the module exports."""

import subprocess
import sys
from pathlib import Path

import pytest

STUB = Path(__file__).resolve().parents[1] / "python" / "kovra" / "_kovra.pyi"


def test_committed_stub_matches_the_module(tmp_path):
    pytest.importorskip("nanobind.stubgen")
    out = tmp_path / "_kovra.pyi"
    subprocess.run([sys.executable, "-m", "nanobind.stubgen", "-q", "-m", "kovra._kovra", "-o", str(out)],
                   check=True, cwd=tmp_path)
    assert out.read_text(encoding="utf-8") == STUB.read_text(encoding="utf-8"), (
        "regenerate with: python -m nanobind.stubgen -m kovra._kovra -o python/kovra/_kovra.pyi"
    )
