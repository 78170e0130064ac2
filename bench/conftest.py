import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]


@pytest.fixture(scope="session")
def engine_program():
    """Builds an engine-only benchmark program (a CMake target of engine/ with
    KOVRA_ENGINE_BENCH on) and returns its path. The build directory lies under build/,
    which git ignores, so later runs reuse it."""
    cmake = shutil.which("cmake")
    if cmake is None:
        pytest.skip("cmake not on PATH")
    build = ROOT / "build" / "engine-bench"
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.run([cmake, "-S", str(ROOT / "engine"), "-B", str(build), *generator,
                    "-DCMAKE_BUILD_TYPE=Release", "-DKOVRA_ENGINE_BENCH=ON", "-DKOVRA_ENGINE_TESTS=OFF"],
                   check=True, capture_output=True)

    def program(target: str) -> Path:
        subprocess.run([cmake, "--build", str(build), "--target", target], check=True, capture_output=True)
        return build / target

    return program
