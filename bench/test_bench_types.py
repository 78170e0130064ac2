"""Benchmarks of the value-type entry points as Python sees them.

Run:  pip install '.[bench]' && python -m pytest bench -q
Each benchmark asserts its result, so it doubles as a correctness check.
"""

import csv
from pathlib import Path

import pytest

import kovra._kovra as K

SAMPLE = Path(__file__).resolve().parents[1] / "examples" / "data" / "SPY_D_sample.csv"


@pytest.fixture(scope="module")
def intervals():
    with SAMPLE.open(newline="") as f:
        return [(float(r["high"]), float(r["low"])) for r in csv.DictReader(f)]


def test_relation_per_pair(benchmark, intervals):
    pairs = list(zip(intervals, intervals[1:]))
    analyse = K.相对方向.分析

    def run():
        return [analyse(a[0], a[1], b[0], b[1]) for a, b in pairs]

    result = benchmark(run)
    assert len(result) == len(pairs) and all(isinstance(r, K.相对方向) for r in result)


def test_gap_hash(benchmark):
    gaps = [K.缺口(i + 1.5, i * 0.5) for i in range(1000)]
    result = benchmark(lambda: [hash(g) for g in gaps])
    assert len(set(result)) == 1000
