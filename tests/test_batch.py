"""Many series at once: observers fed on parallel threads match sequential feeds; every
form of input names the series it holds; local processes, threads and a Dask cluster
give what a serial run gives, which is what kovra.load gives per series; a failing
series (bad file, bad row, a worker that dies) is reported by name while the others
complete; outputs of a failed series are not left behind."""

import functools
import os
import shutil
import threading
import time
from pathlib import Path

import pandas as pd
import pandas.testing as pdt
import pytest

import kovra
from kovra import batch

from series import BTC, BTC_FILE, SPY, SPY_LEAN


def table_of(path):
    return kovra.read(path)


def assert_same(a, b):
    """Two results of one series hold the same analysis."""
    assert (a.name, a.symbol, a.period, a.error) == (b.name, b.symbol, b.period, b.error)
    assert a.counts == b.counts and a.summary == b.summary
    assert list(a.tables) == list(b.tables)
    for name in a.tables:
        pdt.assert_frame_equal(a.tables[name], b.tables[name], obj=f"{a.name}: {name}")


def expected(source, **load_options):
    """What kovra.load gives for one series, as the batch reports it."""
    obs, fed = kovra.io.load_with_result(source, **load_options)
    every = kovra.tables.tables(obs)
    return {"symbol": obs.符号, "period": obs.周期, "bars": len(obs.普通K线序列), "strokes": len(obs.笔序列),
            "stroke_hubs": len(obs.笔_中枢序列), "segments": len(obs.线段序列组[0]),
            "summary": kovra.summary(obs), "tables": {k: v for k, v in every.items() if k not in batch.BAR_TABLES}}


def assert_like_load(result, source, **load_options):
    want = expected(source, **load_options)
    assert result.ok, result.error
    assert (result.symbol, result.period, result.summary) == (want["symbol"], want["period"], want["summary"])
    assert {k: result.counts[k] for k in ("bars", "strokes", "stroke_hubs", "segments")} == {
        k: want[k] for k in ("bars", "strokes", "stroke_hubs", "segments")}
    assert list(result.tables) == list(want["tables"])
    for name, df in want["tables"].items():
        pdt.assert_frame_equal(result.tables[name], df, obj=name)


# ---- threads ---------------------------------------------------------------------------

def dump_of(obs, root):
    where = Path(obs.测试_保存数据(str(root)))
    return {p.name: p.read_bytes() for p in where.iterdir()}


def test_observers_fed_on_two_threads_match_sequential_feeds(tmp_path):
    """Two bulk feeds run at once (the engine loop holds no interpreter lock, and the
    observers share nothing), each with its own series and configuration; several
    rounds so the loops overlap for long."""
    jobs = [("btc", 60, kovra.read(BTC_FILE), kovra.Kovra配置()),
            ("spy", 86400, kovra.read(SPY_LEAN, tz="America/New_York"), kovra.Kovra配置(计算指标=False))]
    sequential = []
    for i, (symbol, period, bars, config) in enumerate(jobs):
        obs = kovra.观察者(symbol, period, 配置=config)
        kovra.feed(obs, bars)
        sequential.append(dump_of(obs, tmp_path / f"seq{i}"))
    for round_ in range(3):
        start = threading.Barrier(len(jobs))
        observers = [kovra.观察者(symbol, period, 配置=config) for symbol, period, _, config in jobs]

        def run(obs, bars):
            start.wait()
            kovra.feed(obs, bars, chunk=1_000_000)

        threads = [threading.Thread(target=run, args=(obs, job[2])) for obs, job in zip(observers, jobs)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for i, obs in enumerate(observers):
            assert dump_of(obs, tmp_path / f"r{round_}-{i}") == sequential[i], (round_, jobs[i][0])


# ---- inputs ----------------------------------------------------------------------------

@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    """Three bar files of three kinds, and a file that is not bars."""
    root = tmp_path_factory.mktemp("bars")
    for source in (BTC_FILE, BTC, SPY):
        shutil.copy(source, root / source.name)
    (root / "notes.md").write_text("not bars\n")
    return root


FILES = {"btcusd": BTC_FILE, "btcusd_m1_sample": BTC, "SPY_D_sample": SPY}

INPUTS = {
    "a folder": lambda folder: folder,
    "a list of files": lambda folder: [folder / p.name for p in FILES.values()],
    "a frame with a symbol column": lambda folder: pd.concat(
        [table_of(p).assign(symbol=name) for name, p in FILES.items()], ignore_index=True),
    "(symbol, period, bars) tuples": lambda folder: [(name, None, table_of(p)) for name, p in FILES.items()],
    "a mapping of names to files": lambda folder: {name: str(p) for name, p in FILES.items()},
}


@pytest.mark.parametrize("form", INPUTS)
def test_every_form_of_input_gives_its_series_analysed_as_load_does(folder, form):
    result = kovra.analyze_many(INPUTS[form](folder), executor="serial")
    assert sorted(r.name for r in result) == sorted(FILES)
    for name, path in FILES.items():
        # A file read in the worker keeps the symbol of its name, a table gets the name given.
        assert_like_load(result[name], path, symbol=name if "file" not in form and form != "a folder" else None)


def test_names_repeated_by_files_are_made_unique(tmp_path):
    for sub in ("a", "b"):
        (tmp_path / sub).mkdir()
        shutil.copy(SPY, tmp_path / sub / "spy.csv")
    shutil.copy(SPY, tmp_path / "a" / "spy.txt")
    names = [s.name for s in batch.series_from([tmp_path / "a" / "spy.csv", tmp_path / "a" / "spy.txt", BTC])]
    assert names == ["spy.csv", "spy.txt", "btcusd_m1_sample"]
    names = [s.name for s in batch.series_from([tmp_path / "a", tmp_path / "b", ("spy", None, table_of(SPY))])]
    assert names == ["spy~1", "spy~2", "spy~3", "spy~4"]


def test_a_frame_with_symbol_and_period_columns_splits_by_both():
    bars = table_of(SPY)
    frame = pd.concat([bars.assign(symbol="spy", period=86400), bars.assign(symbol="spy", period=3600)])
    series = batch.series_from(frame)
    assert [(s.name, s.symbol, s.period) for s in series] == [("spy:86400", "spy", 86400), ("spy:3600", "spy", 3600)]
    assert all(list(s.source.columns) == list(bars.columns) and len(s.source) == len(bars) for s in series)


# ---- executors -------------------------------------------------------------------------

LEAN_CONFIG = {"计算指标": False, "笔内元素数量": 4}


def bad_rows_file(root):
    path = root / "badrow.csv"
    path.write_text("time,open,high,low,close\n60,1,2,0.5,1\n120,1,2,0.5,1\n180,1,0.1,0.5,1\n")
    return path


@pytest.fixture(scope="module")
def mixed(tmp_path_factory):
    """Good series (a bar file, a CSV, a long daily series with its own configuration,
    a table) among bad ones (a missing file, a bad row, a loader that raises)."""
    root = tmp_path_factory.mktemp("mixed")
    return [BTC_FILE, root / "missing.csv", BTC, bad_rows_file(root),
            batch.Series("lean", str(SPY_LEAN), config=kovra.Kovra配置(**LEAN_CONFIG)),
            batch.Series("loader", functools.partial(pd.read_csv, root / "gone.csv")),
            ("spy", 86400, table_of(SPY))]


MIXED_ERRORS = {"missing": "missing.csv: no such file",
                "badrow": "row 2 (time 1970-01-01T00:03:00+00:00): high is below low",
                "loader": "gone.csv"}


@pytest.fixture(scope="module")
def serial(mixed):
    return kovra.analyze_many(mixed, executor="serial", progress=False)


def test_a_serial_run_is_load_per_series_and_names_each_failure(serial):
    assert [r.name for r in serial] == ["btcusd", "missing", "btcusd_m1_sample", "badrow", "lean", "loader", "spy"]
    assert [r.name for r in serial.failed] == list(MIXED_ERRORS)
    for r in serial.failed:
        assert MIXED_ERRORS[r.name] in r.error and "\n" not in r.error, r.error
        assert r.counts == {} and r.tables == {}
    assert_like_load(serial["btcusd"], BTC_FILE)
    assert_like_load(serial["lean"], SPY_LEAN, config=kovra.Kovra配置(**LEAN_CONFIG))
    assert_like_load(serial["spy"], table_of(SPY), symbol="spy", period=86400)
    overview = serial.overview()
    assert overview.loc["lean", "strokes"] == serial["lean"].counts["strokes"]
    assert overview["error"].notna().sum() == 3
    strokes = serial.table("strokes")
    assert list(strokes["series"].unique()) == [r.name for r in serial.ok]
    assert len(strokes) == sum(r.counts["strokes"] for r in serial.ok)
    with pytest.raises(RuntimeError, match=r"3 of 7 series failed:\n  missing: "):
        serial.raise_failed()


@pytest.mark.parametrize("executor", ["process", "thread", "dask"])
def test_every_executor_gives_the_serial_results(mixed, serial, executor, request):
    where = request.getfixturevalue("dask_client") if executor == "dask" else executor
    seen = []
    result = kovra.analyze_many(mixed, executor=where, workers=2,
                                progress=lambda r, done, total: seen.append((r.name, done, total)))
    assert [r.name for r in result] == [r.name for r in serial]
    for got, want in zip(result, serial):
        assert_same(got, want)
    assert sorted(name for name, _, _ in seen) == sorted(r.name for r in serial)
    assert [done for _, done, _ in seen] == list(range(1, len(serial) + 1)) and {t for *_, t in seen} == {7}


def test_a_scheduler_address_runs_on_that_cluster(dask_client, serial, mixed):
    result = kovra.analyze_many(mixed[:3], scheduler=dask_client.scheduler.address)
    for got, want in zip(result, serial):
        assert_same(got, want)


# ---- failures and outputs --------------------------------------------------------------

def slow_spy():
    time.sleep(0.5)
    return kovra.read(SPY)


def test_a_worker_that_dies_loses_only_its_series(tmp_path, serial):
    """The second of five series ends its worker process while the first is still being
    read: the broken pool held both, and the first, run again alone, completes."""
    crash = batch.Series("crash", functools.partial(os._exit, 3))
    slow = batch.Series("slow", slow_spy, symbol="spy", period=86400)
    # What a worker that died while writing leaves: removed once its series is reported.
    (tmp_path / "tables" / ".kovra-partial-tables-crash").mkdir(parents=True)
    (tmp_path / "tables" / ".kovra-partial-tables-crash" / "strokes.parquet").write_bytes(b"PAR1")
    result = kovra.analyze_many([slow, crash, BTC_FILE, BTC, ("spy", 86400, table_of(SPY))], workers=2,
                                tables_dir=tmp_path / "tables", tables=None)
    assert [r.name for r in result.failed] == ["crash"]
    assert "worker process died" in result["crash"].error
    for name in ("btcusd", "btcusd_m1_sample", "spy"):
        assert result[name].counts == serial[name].counts
    assert result["slow"].counts == serial["spy"].counts
    assert sorted(p.name for p in (tmp_path / "tables").iterdir()) == ["btcusd", "btcusd_m1_sample", "slow", "spy"]


def test_outputs_per_series_and_none_of_a_failed_one(tmp_path, monkeypatch):
    """Tables, dump and chart of each series go to their places; a series whose chart
    fails after its tables and dump were written leaves none of them, nor any staging
    file, and a second run replaces the first run's outputs."""
    pytest.importorskip("plotly")
    pytest.importorskip("pyarrow")
    drawn = kovra.chart.chart_html

    def chart_html(obs, path, **options):
        if obs.符号 == "spy":
            raise RuntimeError("no room for the chart")
        return drawn(obs, path, **options)

    monkeypatch.setattr(kovra.chart, "chart_html", chart_html)
    dirs = {"tables_dir": tmp_path / "tables", "dump_dir": tmp_path / "dump", "chart_dir": tmp_path / "charts"}
    inputs = [BTC_FILE, ("spy", 86400, table_of(SPY))]
    for run in range(2):
        result = kovra.analyze_many(inputs, executor="serial", **dirs)
        assert [r.name for r in result.failed] == ["spy"] and "no room for the chart" in result["spy"].error
        for folder in dirs.values():
            assert sorted(p.name for p in folder.iterdir()) in (["btcusd"], ["btcusd.html"]), run
        btc = result["btcusd"]
        assert btc.outputs == {"tables": str(dirs["tables_dir"] / "btcusd"), "dump": str(dirs["dump_dir"] / "btcusd"),
                               "chart": str(dirs["chart_dir"] / "btcusd.html")}
        written = {p.stem: p for p in (dirs["tables_dir"] / "btcusd").iterdir()}
        assert set(written) == set(kovra.tables.tables(kovra.load(BTC_FILE)))
        # Parquet keeps times in milliseconds at the finest, the tables hold seconds.
        pdt.assert_frame_equal(pd.read_parquet(written["strokes"]), btc.tables["strokes"], check_dtype=False)
        [dump] = (dirs["dump_dir"] / "btcusd").iterdir()
        assert dump.name.startswith("Natv_btcusd:60_") and any(dump.iterdir())
        assert "plotly" in (dirs["chart_dir"] / "btcusd.html").read_text()[:100_000]


@pytest.mark.parametrize("name, content, message", [
    ("empty.csv", b"", "empty.csv: empty file"),
    ("short.csv", b"1,2\n3,4\n", "the first line has 2 fields and names no columns"),
    ("sheet.xlsx", b"PK", "unknown file type '.xlsx'"),
    ("nocols.csv", b"time,price\n60,1\n", "missing columns open, high, low, close"),
    ("broken.csv.gz", b"not gzip", "broken.csv.gz: Not a gzipped file"),
    ("broken.parquet", b"not parquet", "broken.parquet: not a readable Parquet file"),
])
def test_an_unreadable_input_is_one_error_of_its_series(tmp_path, name, content, message):
    path = tmp_path / name
    path.write_bytes(content)
    result = kovra.analyze_many([path, SPY], executor="serial")
    [bad] = result.failed
    assert bad.name == name.split(".")[0] and message in bad.error and "\n" not in bad.error, bad.error
    assert result["SPY_D_sample"].ok


@pytest.mark.parametrize("options, error", [
    ({"config": {"nobody": None}}, "config: no series named nobody"),
    ({"config": {"SPY_D_sample": {"计算指标": False}}}, "config of SPY_D_sample: expected a Kovra配置"),
    ({"executor": "cloud"}, "executor: expected one of process, thread, serial, dask"),
    ({"workers": 0}, "workers: expected a positive int"),
    ({"tables": "some"}, "tables: expected 'results', 'all', None"),
    ({"chart_format": "svg"}, "chart_format: expected 'html' or 'png'"),
    ({"tables_dir": "out", "dump_dir": "out"}, "tables_dir and dump_dir: give two folders"),
])
def test_wrong_arguments_raise_before_any_work(options, error):
    with pytest.raises((ValueError, TypeError), match=error):
        kovra.analyze_many([SPY], **options)


def test_an_empty_folder_is_an_error(tmp_path):
    with pytest.raises(ValueError, match="no bar files in the folder"):
        kovra.analyze_many(tmp_path)
