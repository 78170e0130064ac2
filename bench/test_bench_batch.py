"""Benchmark of many series at once: how the work spreads over workers and threads.

Twenty series of the EUR/USD size: the EUR/USD 1-minute bars of the first half of 2017
(186,348 bars, HistData bid quotes in EST), each with its prices scaled by its own
factor so that no two are alike, written as Parquet files into one folder.
kovra.analyze_many analyses the folder (each worker reads its files, analyses them
with the default configuration, and sends back the counts, the summary and the result
tables) with 1 and 2 local worker processes, and on a two-worker Dask LocalCluster
(started before the timing). Separately, two observers are bulk-fed from two threads
against the same two feeds one after the other on one thread.

Printed, for each: the wall time of every round, the fastest and the spread, and the
speed-up over one worker (target: at least 1.8 with two workers or threads on two
cores). Every run must give the same counts and summaries.

The file lies outside the repository (its redistribution terms are unclear), so the
benchmark skips when it is not there.

Run:  pip install '.[test,bench]' && python -m pytest bench/test_bench_batch.py -q -s
(KOVRA_BENCH_SERIES and KOVRA_BENCH_ROUNDS set fewer series or rounds for a quick look.)
"""

from __future__ import annotations

import logging
import os
import statistics
import threading
import time
from pathlib import Path

import pytest

import kovra
from kovra import batch

EURUSD = Path(__file__).resolve().parents[2] / "shared" / "data" / "EURUSD_M1_2017H1_histdata.csv.gz"
SERIES = int(os.environ.get("KOVRA_BENCH_SERIES", "20"))
ROUNDS = int(os.environ.get("KOVRA_BENCH_ROUNDS", "3"))
TARGET = 1.8


@pytest.fixture(scope="module")
def eurusd():
    if not EURUSD.exists():
        pytest.skip(f"{EURUSD} not present")
    return kovra.read(EURUSD, tz="Etc/GMT+5")


@pytest.fixture(scope="module")
def folder(eurusd, tmp_path_factory):
    pytest.importorskip("pyarrow")
    root = tmp_path_factory.mktemp("eurusd-series")
    for i in range(SERIES):
        scale = 1 + i / 100
        scaled = eurusd.assign(**{c: eurusd[c] * scale for c in ("open", "high", "low", "close")})
        kovra.write(scaled, root / f"eurusd{i:02}.parquet")
    return root


def timed(run, rounds=ROUNDS):
    seconds, result = [], None
    for _ in range(rounds):
        start = time.perf_counter()
        out = run()
        seconds.append(time.perf_counter() - start)
        result = out  # the previous round's result is freed outside the timing
    return seconds, result


def report(what: str, seconds: list[float], base: float | None = None) -> None:
    best = min(seconds)
    spread = f"{min(seconds):.2f}–{max(seconds):.2f} s (median {statistics.median(seconds):.2f})"
    line = f"\n{what:34}: {best:7.2f} s  rounds {', '.join(f'{s:.2f}' for s in seconds)}; {spread}"
    if base is not None:
        ratio = base / best
        line += f"\n{'':34}  speed-up {ratio:.2f}x (target at least {TARGET}: {'met' if ratio >= TARGET else 'NOT met'})"
    print(line)


def fingerprint(result: batch.BatchResult) -> dict:
    result.raise_failed()
    return {r.name: (r.counts, r.summary, {k: len(v) for k, v in r.tables.items()}) for r in result}


def test_twenty_series_on_one_and_two_workers_and_a_dask_cluster(folder):
    one, first = timed(lambda: kovra.analyze_many(folder, workers=1, progress=False))
    two, second = timed(lambda: kovra.analyze_many(folder, workers=2, progress=False))
    expected = fingerprint(first)
    assert len(expected) == SERIES and fingerprint(second) == expected
    report(f"{SERIES} series, 1 local worker", one)
    report(f"{SERIES} series, 2 local workers", two, min(one))

    distributed = pytest.importorskip("distributed")
    start = time.perf_counter()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster, set_as_default=False) as client:
        client.wait_for_workers(2)
        started = time.perf_counter() - start
        dask, third = timed(lambda: kovra.analyze_many(folder, executor=client, progress=False))
    assert fingerprint(third) == expected
    print(f"\n{'LocalCluster start':34}: {started:7.2f} s")
    report(f"{SERIES} series, Dask 2 workers", dask, min(one))


def test_two_observers_on_two_threads(eurusd):
    """The feeds alone: the observers are freed after the timing (freeing one of this
    size takes some 0.1 s, under the interpreter lock), and the bars are checked and
    converted once before."""
    bars = kovra.bars_from(eurusd)

    def feed_one():
        obs = kovra.观察者("eurusd", 60)
        kovra.feed(obs, bars, chunk=len(bars))
        return obs

    def sequential():
        return [feed_one(), feed_one()]

    def threaded():
        out = [None, None]

        def run(i):
            out[i] = feed_one()

        threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return out

    one, alone = timed(sequential, ROUNDS + 2)
    two, together = timed(threaded, ROUNDS + 2)
    assert [len(o.笔序列) for o in together] == [len(o.笔序列) for o in alone] and len(alone[0].笔序列) > 1000
    report("2 observers, 1 thread", one)
    report("2 observers, 2 threads", two, min(one))
