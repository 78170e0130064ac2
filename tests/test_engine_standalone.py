"""The engine builds, links and passes its own checks without Python headers."""

import json
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

ENGINE = Path(__file__).resolve().parents[1] / "engine"


@pytest.mark.slow
def test_engine_builds_alone_and_passes_its_checks(tmp_path):
    cmake = shutil.which("cmake")
    if cmake is None:
        pytest.skip("cmake not on PATH")
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    build = tmp_path / "engine"
    subprocess.run([cmake, "-S", str(ENGINE), "-B", str(build), *generator,
                    "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, capture_output=True)
    subprocess.run([cmake, "--build", str(build), "-j2"], check=True, capture_output=True)

    python_include = sysconfig.get_paths()["include"]
    for entry in json.loads((build / "compile_commands.json").read_text()):
        command = entry.get("command") or " ".join(entry["arguments"])
        assert python_include not in command and "nanobind" not in command, entry["file"]
        source = Path(entry["file"]).read_text(encoding="utf-8")
        assert "Python.h" not in source and "nanobind" not in source, entry["file"]

    result = subprocess.run([str(build / "kovra_engine_tests")], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout.strip().endswith("0 failed")
