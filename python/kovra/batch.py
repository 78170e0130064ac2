"""Many series at once: each analysed in a worker, on this machine or on a Dask cluster.

:func:`analyze_many` takes a folder, a list of files, a DataFrame with a symbol column,
a mapping of names to bar tables or files, or an iterable of ``(symbol, period, bars)``,
and analyses every series with one configuration or one per series. Each worker reads
its series (a file is read where the worker runs), feeds a new observer, and sends back
plain data only: the counts, the text summary, the feed's :class:`kovra.FeedResult`
and the result tables as DataFrames (observers do not leave the worker). It can also
write, per series, every table, the text dump and a chart.

Where the work runs (``executor``)
    ``"process"`` (default): local worker processes, ``workers`` of them (default: one
    per core). ``"thread"``: threads of this process (the engine loop runs without the
    interpreter lock, so the feeds run in parallel; building tables and summaries does
    not). ``"serial"``: one after the other in this process. ``"dask"``: a Dask cluster
    (``pip install 'kovra[dask]'``): the one at ``scheduler`` when given, else the
    current client, else a local cluster of ``workers`` processes started for the call.
    A ``distributed.Client`` or any ``concurrent.futures.Executor`` may be passed
    instead. On a cluster, files are read and outputs written by the workers, so paths
    must mean the same there (a shared file system), or pass bar tables.

Failures
    A series that fails (missing or unreadable file, bad row, failed analysis, a worker
    process that dies) is reported in its :class:`SeriesResult` with its name and the
    error; the others complete. When a local worker process dies, the series it had in
    hand are run again one at a time to find the one that kills its worker; only that
    one is lost. Outputs of a series are written under temporary names and moved into
    place once all of them are written: a failed series leaves none behind.
"""

from __future__ import annotations

import concurrent.futures as cf
import dataclasses
import multiprocessing
import os
import shutil
import sys
import time
import uuid
from collections import deque
from collections.abc import Callable, Iterable, Iterator, Mapping, Sequence
from contextlib import contextmanager
from pathlib import Path
from typing import Any

import pandas as pd

from . import io as _io

__all__ = ["Series", "SeriesResult", "BatchResult", "analyze_many", "series_from", "COUNTS", "BAR_TABLES"]

#: The counts of every :class:`SeriesResult`, in order.
COUNTS = ("bars", "skipped", "merged_bars", "fractals", "strokes", "stroke_hubs", "segments", "segment_hubs",
          "extended_segments", "extended_hubs")
#: The tables of bars, left out of the returned tables by default (``tables="results"``).
BAR_TABLES = ("bars", "merged_bars")
EXECUTORS = ("process", "thread", "serial", "dask")

_DATA_SUFFIXES = {".csv", ".txt", ".tsv", ".parquet", ".pq", ".nb", ".dat"}
_STAGING = ".kovra-partial-"


# ---- what to analyse ------------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Series:
    """One series to analyse.

    ``source``: a path (CSV, Parquet or bar file), anything :func:`kovra.frame.bars_from`
    takes (a DataFrame, a mapping of columns, arrays), or a callable without arguments
    that returns one of those; it is called in the worker, so a series can be fetched
    where it is analysed. ``symbol`` and ``period`` default as for :func:`kovra.load`;
    ``config`` (a Kovra配置) overrides the batch's configuration for this series.
    """

    name: str
    source: Any
    symbol: str | None = None
    period: int | None = None
    config: Any = None


def _is_path(x: Any) -> bool:
    return isinstance(x, (str, os.PathLike))


def _data_files(folder: Path) -> list[Path]:
    def data_file(p: Path) -> bool:
        if p.name.startswith(".") or not p.is_file():
            return False
        suffixes = [s.lower() for s in p.suffixes]
        if suffixes and suffixes[-1] in _io._COMPRESSION:
            suffixes.pop()
        return bool(suffixes) and suffixes[-1] in _DATA_SUFFIXES

    return sorted(p for p in folder.iterdir() if data_file(p))


def _file_series(path: Any) -> list[Series]:
    p = Path(os.fspath(path))
    if p.is_dir():
        files = _data_files(p)
        if not files:
            raise ValueError(f"{p}: no bar files in the folder (.csv, .parquet, .nb, .dat)")
        return [_file_series(f)[0] for f in files]
    try:
        name = _io.source_defaults(p)[0]
    except ValueError:  # an unknown suffix: reported by the series when it is read
        name = p.name.split(".")[0] or p.name
    return [Series(name, str(p))]


def _frame_series(df: pd.DataFrame, symbol_column: str, period_column: str) -> list[Series]:
    if symbol_column not in df.columns:
        return [Series("data", df)]
    keys = [symbol_column] + ([period_column] if period_column in df.columns else [])
    out = []
    for key, group in df.groupby(keys, sort=False, dropna=False):
        symbol, period = (key[0], key[1]) if len(keys) == 2 else (key[0], None)
        bars = group.drop(columns=keys).reset_index(drop=True)
        symbol = str(symbol)
        period = None if period is None or pd.isna(period) else int(period)
        out.append(Series(symbol if period is None else f"{symbol}:{period}", bars, symbol=symbol, period=period))
    return out


def _item_series(item: Any) -> list[Series]:
    if isinstance(item, Series):
        return [item]
    if _is_path(item):
        return _file_series(item)
    if isinstance(item, pd.DataFrame):
        return [Series("data", item)]
    if isinstance(item, tuple) and len(item) in (2, 3) and isinstance(item[0], str):
        symbol, period, bars = item if len(item) == 3 else (item[0], None, item[1])
        if period is not None and (isinstance(period, bool) or not isinstance(period, int)):
            raise TypeError(f"{symbol}: the period must be an int of seconds or None, got {period!r}")
        return [Series(symbol, bars, symbol=symbol, period=period)]
    raise TypeError(
        "each series must be a path, a folder, a DataFrame, a kovra.batch.Series or a (symbol, period, bars)"
        f" tuple; got {type(item).__name__}")


def _unique(series: list[Series]) -> list[Series]:
    """Series with a repeated name take their file names when these tell them apart
    (files that differ in suffix or folder), else "NAME~1", "NAME~2", … in order."""
    groups: dict[str, list[int]] = {}
    for i, s in enumerate(series):
        groups.setdefault(s.name, []).append(i)
    names = [s.name for s in series]
    for name, members in groups.items():
        if len(members) == 1:
            continue
        files = [Path(series[i].source).name if isinstance(series[i].source, str) else None for i in members]
        if None not in files and len(set(files)) == len(files):
            renamed = files
        else:
            renamed = [f"{name}~{k}" for k in range(1, len(members) + 1)]
        for i, new in zip(members, renamed):
            names[i] = new
    taken: set[str] = set()
    out = []
    for s, name in zip(series, names):
        while name in taken:
            name += "~"
        taken.add(name)
        out.append(s if name == s.name else dataclasses.replace(s, name=name))
    return out


def series_from(inputs: Any, *, symbol_column: str = "symbol", period_column: str = "period") -> list[Series]:
    """The series that :func:`analyze_many` analyses for ``inputs``, with unique names.

    ``inputs``: a path (a file is one series, a folder gives every bar file in it,
    sorted by name); a DataFrame (one series per value of ``symbol_column``, and of
    ``period_column`` when it has one; the whole frame as one series without); a
    mapping of names to sources (paths or bar tables); or an iterable of paths,
    folders, DataFrames, :class:`Series` and ``(symbol, period, bars)`` or
    ``(symbol, bars)`` tuples. A file series is named after its symbol (see
    :func:`kovra.io.source_defaults`); series of one name take their file names when
    these differ, else the suffixes "~1", "~2", … in order.
    """
    if _is_path(inputs):
        series = _file_series(inputs)
    elif isinstance(inputs, pd.DataFrame):
        series = _frame_series(inputs, symbol_column, period_column)
    elif isinstance(inputs, Series):
        series = [inputs]
    elif isinstance(inputs, Mapping):
        series = [Series(str(name), source, symbol=str(name)) for name, source in inputs.items()]
    elif isinstance(inputs, Iterable):
        series = [s for item in inputs for s in _item_series(item)]
    else:
        raise TypeError(f"inputs: expected a path, a DataFrame, a mapping or an iterable of series; "
                        f"got {type(inputs).__name__}")
    return _unique(series)


# ---- what comes back -------------------------------------------------------------------

@dataclasses.dataclass
class SeriesResult:
    """What the analysis of one series gave: plain data, picklable.

    ``error`` is None for a series analysed, else one line saying what went wrong (the
    counts are then zero and the tables empty). ``counts`` has the keys of
    :data:`COUNTS` (segments and hubs of level 0); ``tables`` the tables asked for, by
    the names of :func:`kovra.tables.tables`; ``outputs`` the paths written ("tables",
    "dump", "chart"); ``seconds`` the time in the worker.
    """

    name: str
    symbol: str | None = None
    period: int | None = None
    source: str = ""
    error: str | None = None
    counts: dict[str, int] = dataclasses.field(default_factory=dict)
    summary: str = ""
    feed: Any = None
    tables: dict[str, pd.DataFrame] = dataclasses.field(default_factory=dict)
    outputs: dict[str, str] = dataclasses.field(default_factory=dict)
    seconds: float = 0.0

    @property
    def ok(self) -> bool:
        return self.error is None


class BatchResult(Sequence[SeriesResult]):
    """The results of a batch, in the order of its series; indexable by position or by
    series name."""

    def __init__(self, results: Iterable[SeriesResult]):
        self.results = list(results)
        self._by_name = {r.name: r for r in self.results}

    def __len__(self) -> int:
        return len(self.results)

    def __getitem__(self, key: Any) -> Any:
        if isinstance(key, str):
            return self._by_name[key]
        return self.results[key]

    def __repr__(self) -> str:
        return f"BatchResult({len(self)} series, {len(self.failed)} failed)"

    @property
    def ok(self) -> list[SeriesResult]:
        """The series analysed."""
        return [r for r in self.results if r.ok]

    @property
    def failed(self) -> list[SeriesResult]:
        """The series that failed."""
        return [r for r in self.results if not r.ok]

    def overview(self) -> pd.DataFrame:
        """One row per series, indexed by name: symbol, period, source, the counts of
        :data:`COUNTS`, seconds and error (None for a series analysed)."""
        rows = [{"name": r.name, "symbol": r.symbol, "period": r.period, "source": r.source,
                 **{k: r.counts.get(k, 0) for k in COUNTS}, "seconds": r.seconds, "error": r.error}
                for r in self.results]
        columns = ["name", "symbol", "period", "source", *COUNTS, "seconds", "error"]
        frame = pd.DataFrame(rows, columns=columns).set_index("name")
        frame["period"] = frame["period"].astype("Int64")
        for k in COUNTS:
            frame[k] = frame[k].astype("int64")
        return frame

    def table(self, name: str) -> pd.DataFrame:
        """One table of every series analysed that has it, stacked, with the series'
        name in a first column ``series``."""
        parts = [r.tables[name].assign(series=r.name) for r in self.results if r.ok and name in r.tables]
        if not parts:
            raise KeyError(f"no series has the table {name!r}")
        stacked = pd.concat(parts, ignore_index=True)
        return stacked[["series", *[c for c in stacked.columns if c != "series"]]]

    def raise_failed(self) -> BatchResult:
        """Raises RuntimeError naming every failed series; returns self when none failed."""
        if self.failed:
            lines = "\n".join(f"  {r.name}: {r.error}" for r in self.failed)
            raise RuntimeError(f"{len(self.failed)} of {len(self)} series failed:\n{lines}")
        return self


# ---- the work of one series (runs in a worker) ----------------------------------------

@dataclasses.dataclass(frozen=True)
class _Task:
    name: str
    source: Any
    symbol: str | None
    period: int | None
    config: str | None  # the configuration as JSON: plain data on any executor
    options: Mapping[str, Any]


def _message(exc: BaseException) -> str:
    """The error on one line; its kind named unless it is one of the usual ones."""
    text = " ".join(str(exc).split())
    if isinstance(exc, (ValueError, TypeError, OSError, RuntimeError, ImportError)) and text:
        return text
    return f"{type(exc).__name__}: {text}" if text else type(exc).__name__


def _source_text(source: Any) -> str:
    if isinstance(source, str):
        return source
    if callable(source):
        return f"{getattr(source, '__name__', type(source).__name__)}()"
    return type(source).__name__


def _counts(obs: Any, feed: Any) -> dict[str, int]:
    from . import tables as T
    from ._native import bar_columns, fractal_columns, hub_columns, line_columns, merged_bar_columns

    levels = T.level_counts(obs)

    def lines(kind: str, level: int = 0) -> int:
        return len(line_columns(obs, kind, level)["index"])

    def hubs(kind: str, level: int = 0) -> int:
        return len(hub_columns(obs, kind, level)["line_count"])

    return {
        "bars": len(bar_columns(obs, False)["time"]),
        "skipped": int(feed.skipped),
        "merged_bars": len(merged_bar_columns(obs)["time"]),
        "fractals": len(fractal_columns(obs)["time"]),
        "strokes": lines("stroke"),
        "stroke_hubs": hubs("stroke"),
        "segments": lines("segment") if levels["segment"][0] else 0,
        "segment_hubs": hubs("segment") if levels["segment"][1] else 0,
        "extended_segments": lines("extended") if levels["extended"][0] else 0,
        "extended_hubs": hubs("extended") if levels["extended"][1] else 0,
    }


def _table_makers(obs: Any, indicators: bool) -> dict[str, Callable[[], pd.DataFrame]]:
    from . import tables as T

    makers: dict[str, Callable[[], pd.DataFrame]] = {
        "bars": lambda: T.bars(obs, indicators=indicators),
        "merged_bars": lambda: T.merged_bars(obs),
        "fractals": lambda: T.fractals(obs),
        "strokes": lambda: T.strokes(obs),
        "stroke_hubs": lambda: T.hubs(obs, "stroke"),
    }
    levels = T.level_counts(obs)
    for family, lines_name, hubs_name, lines_of in (
            ("segment", "segments", "segment_hubs", lambda i: T.segments(obs, i)),
            ("extended", "extended_segments", "extended_hubs", lambda i: T.extended_segments(obs, i)),
            ("mixed", "mixed_segments", "mixed_hubs", lambda i: T.extended_segments(obs, i, mixed=True))):
        n_lines, n_hubs = levels[family]
        for i in range(max(n_lines, n_hubs)):
            if i < n_lines:
                makers[f"{lines_name}_{i}"] = lambda i=i, f=lines_of: f(i)
            if i < n_hubs:
                makers[f"{hubs_name}_{i}"] = lambda i=i, kind=family: T.hubs(obs, kind, i)
    return makers


def _chosen(makers: Mapping[str, Any], which: Any) -> list[str]:
    if which is None or which is False:
        return []
    if which is True or which == "all":
        return list(makers)
    if which == "results":
        return [name for name in makers if name not in BAR_TABLES]
    return [name for name in which if name in makers]


def _fresh(path: Path) -> None:
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    elif path.exists() or path.is_symlink():
        path.unlink()


def _safe_name(name: str) -> str:
    return "".join("_" if c in '/\\\x00:' else c for c in name) or "_"


_OUTPUTS = {"tables": "tables_dir", "dump": "dump_dir", "chart": "chart_dir"}


def _staging(kind: str, task: _Task) -> Path:
    """Where an output of a series is written before it is moved into place."""
    suffix = f".{task.options.get('chart_format', 'html')}" if kind == "chart" else ""
    return Path(task.options[_OUTPUTS[kind]]) / f"{_STAGING}{kind}-{_safe_name(task.name)}{suffix}"


def _move_into_place(staged: Path, target: Path) -> None:
    """Replaces ``target`` by ``staged`` (a file or a folder) by renames."""
    old = None
    if target.exists() or target.is_symlink():
        old = target.with_name(f".kovra-old-{uuid.uuid4().hex[:8]}-{target.name}")
        os.replace(target, old)
    os.replace(staged, target)
    if old is not None:
        _fresh(old)


def _write_outputs(obs: Any, task: _Task, makers: Mapping[str, Callable[[], pd.DataFrame]],
                   made: dict[str, pd.DataFrame]) -> dict[str, str]:
    """Writes the outputs asked for into staging places beside their targets, then
    moves each into place: until the last is written none of them is in place."""
    opts = task.options
    name = _safe_name(task.name)
    moves: list[tuple[Path, Path, str]] = []

    def stage(kind: str, option: str) -> Path:
        """An empty staging folder for one kind of output, moved to its target at the end."""
        folder = Path(opts[option])
        folder.mkdir(parents=True, exist_ok=True)
        staged = _staging(kind, task)
        _fresh(staged)
        staged.mkdir()
        moves.append((staged, folder / name, kind))
        return staged

    try:
        if opts.get("tables_dir") is not None:
            staged = stage("tables", "tables_dir")
            fmt = opts.get("table_format", "parquet")
            for table, make in makers.items():
                df = made[table] if table in made else make()
                if fmt == "parquet":
                    df.to_parquet(staged / f"{table}.parquet", index=False)
                else:
                    df.to_csv(staged / f"{table}.csv", index=False)
        if opts.get("dump_dir") is not None:
            staged = stage("dump", "dump_dir")
            if not obs.测试_保存数据(str(staged)):
                raise OSError(f"{staged}: the dump could not be written")
        if opts.get("chart_dir") is not None:
            from . import chart

            fmt = opts.get("chart_format", "html")
            folder = Path(opts["chart_dir"])
            folder.mkdir(parents=True, exist_ok=True)
            staged = _staging("chart", task)
            moves.append((staged, folder / f"{name}.{fmt}", "chart"))
            (chart.chart_png if fmt == "png" else chart.chart_html)(obs, staged)
        written = {}
        for staged, target, kind in moves:
            _move_into_place(staged, target)
            written[kind] = str(target)
        return written
    except BaseException:
        for staged, _, _ in moves:
            if staged.exists():
                _fresh(staged)
        raise


def _analyse(task: _Task) -> SeriesResult:
    """Analyses one series; every failure comes back as the result's error."""
    from ._kovra import Kovra配置, _内部故障

    start = time.perf_counter()
    result = SeriesResult(task.name, symbol=task.symbol, period=task.period, source=_source_text(task.source))
    opts = task.options
    try:
        source = task.source() if callable(task.source) else task.source
        config = Kovra配置.from_json(task.config) if task.config is not None else None
        obs, fed = _io.load_with_result(source, symbol=task.symbol, period=task.period, config=config,
                                        tz=opts.get("tz"), unit=opts.get("unit", "s"),
                                        errors=opts.get("errors", "raise"), on_grid=opts.get("on_grid", False))
        result.symbol, result.period = str(obs.符号), int(obs.周期)
        result.feed = fed
        result.counts = _counts(obs, fed)
        if opts.get("summary", True):
            from .summary import summary

            result.summary = summary(obs)
        makers = _table_makers(obs, opts.get("indicators", True))
        result.tables = {name: makers[name]() for name in _chosen(makers, opts.get("tables", "results"))}
        result.outputs = _write_outputs(obs, task, makers, result.tables)
        del obs
    except (Exception, _内部故障) as exc:
        result.error = _message(exc)
        if isinstance(task.source, str) and task.source not in result.error:
            result.error = f"{task.source}: {result.error}"
        result.counts, result.tables, result.summary, result.outputs = {}, {}, "", {}
    result.seconds = time.perf_counter() - start
    return result


def _failed(task: _Task, error: str) -> SeriesResult:
    return SeriesResult(task.name, symbol=task.symbol, period=task.period, source=_source_text(task.source),
                        error=error)


def _remove_staging(task: _Task) -> None:
    """Removes what a worker that died left in the staging places of its series."""
    for kind, key in _OUTPUTS.items():
        if task.options.get(key) is not None:
            try:
                _fresh(_staging(kind, task))
            except OSError:
                pass


# ---- executors -------------------------------------------------------------------------

_Report = Callable[[SeriesResult], None]
_DIED = "its worker process died while analysing it"


def _context() -> Any:
    # A fork of a process that runs threads (a progress bar, a Dask client) may
    # deadlock; the fork server starts clean workers quickly.
    methods = multiprocessing.get_all_start_methods()
    return multiprocessing.get_context("forkserver" if "forkserver" in methods else "spawn")


def _run_processes(tasks: list[_Task], workers: int, report: _Report) -> None:
    """Runs the tasks in a local process pool, at most ``workers`` in hand at once, so a
    pool broken by a dying worker names its few suspects; each suspect is then run
    alone, and only the one whose worker dies again is lost."""
    ctx = _context()
    pending = deque(tasks)
    while pending:
        suspects: list[_Task] = []
        pool = cf.ProcessPoolExecutor(max_workers=workers, mp_context=ctx)
        try:
            running: dict[cf.Future, _Task] = {}
            broken = False
            while pending or running:
                while pending and not broken and len(running) < workers:
                    task = pending.popleft()
                    try:
                        running[pool.submit(_analyse, task)] = task
                    except cf.process.BrokenProcessPool:
                        pending.appendleft(task)
                        broken = True
                if not running:
                    break
                done, _ = cf.wait(running, return_when=cf.FIRST_COMPLETED)
                for future in done:
                    task = running.pop(future)
                    try:
                        report(future.result())
                    except cf.process.BrokenProcessPool:
                        suspects.append(task)
                        broken = True
                    except Exception as exc:  # the task or its result could not be pickled
                        report(_failed(task, _message(exc)))
        finally:
            pool.shutdown(wait=True, cancel_futures=True)
        if len(suspects) == 1:
            _remove_staging(suspects[0])
            report(_failed(suspects[0], _DIED))
            continue
        for task in suspects:
            with cf.ProcessPoolExecutor(max_workers=1, mp_context=ctx) as alone:
                try:
                    report(alone.submit(_analyse, task).result())
                except cf.process.BrokenProcessPool:
                    _remove_staging(task)
                    report(_failed(task, _DIED))


def _run_executor(tasks: list[_Task], executor: cf.Executor, report: _Report) -> None:
    futures = {executor.submit(_analyse, task): task for task in tasks}
    for future in cf.as_completed(futures):
        task = futures[future]
        try:
            report(future.result())
        except Exception as exc:
            _remove_staging(task)
            report(_failed(task, _message(exc)))


def _run_dask(tasks: list[_Task], client: Any, report: _Report) -> None:
    from distributed import as_completed

    batch = uuid.uuid4().hex[:12]
    futures = {client.submit(_analyse, task, key=f"kovra-{batch}-{i}", pure=False): task
               for i, task in enumerate(tasks)}
    try:
        for future in as_completed(list(futures), loop=client.loop):
            task = futures[future]
            try:
                report(future.result())
            except Exception as exc:  # KilledWorker when its workers kept dying, or a lost task
                _remove_staging(task)
                report(_failed(task, f"the Dask cluster could not run it: {_message(exc)}"))
            finally:
                future.release()
    finally:
        for future in futures:
            if not future.done():
                future.cancel()


@contextmanager
def _dask_client(executor: Any, scheduler: str | None, workers: int) -> Iterator[Any]:
    try:
        import distributed
    except ImportError:
        raise ImportError("running on a Dask cluster needs dask.distributed: pip install 'kovra[dask]'") from None
    if isinstance(executor, distributed.Client):
        yield executor
        return
    if scheduler is not None:
        with distributed.Client(scheduler, set_as_default=False) as client:
            yield client
        return
    try:
        yield distributed.get_client()
        return
    except ValueError:  # no client: a local cluster for this call
        pass
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster, set_as_default=False) as client:
        yield client


def _is_dask_client(x: Any) -> bool:
    distributed = sys.modules.get("distributed")
    return distributed is not None and isinstance(x, distributed.Client)


# ---- the batch -------------------------------------------------------------------------

def _config_of(series: Series, config: Any) -> Any:
    from ._kovra import Kovra配置

    if series.config is not None:
        chosen = series.config
    elif config is None or isinstance(config, Kovra配置):
        chosen = config
    elif isinstance(config, Mapping):
        chosen = config.get(series.name)
    elif callable(config):
        chosen = config(series)
    else:
        raise TypeError(f"config: expected a Kovra配置, a mapping of series names to them or a callable; "
                        f"got {type(config).__name__}")
    if chosen is not None and not isinstance(chosen, Kovra配置):
        raise TypeError(f"config of {series.name}: expected a Kovra配置, got {type(chosen).__name__}")
    return chosen


@contextmanager
def _progress_bar(show: Any, total: int) -> Iterator[Callable[[SeriesResult, int], None] | None]:
    if callable(show):
        yield lambda result, done: show(result, done, total)
        return
    if show is None:
        from rich.console import Console

        show = total > 1 and Console(stderr=True).is_terminal
    if not show:
        yield None
        return
    from rich.console import Console
    from rich.progress import BarColumn, MofNCompleteColumn, Progress, TextColumn, TimeElapsedColumn

    columns = (TextColumn("{task.description}"), BarColumn(), MofNCompleteColumn(), TimeElapsedColumn(),
               TextColumn("{task.fields[last]}"))
    with Progress(*columns, console=Console(stderr=True), transient=True) as bar:
        task = bar.add_task("analysing", total=total, last="")

        def update(result: SeriesResult, done: int) -> None:
            last = f"{result.name}: failed" if result.error else result.name
            bar.update(task, completed=done, last=last)

        yield update


def analyze_many(inputs: Any, *, config: Any = None, executor: Any = "process", workers: int | None = None,
                 scheduler: str | None = None, tables: Any = "results", indicators: bool = True,
                 summary: bool = True, tables_dir: str | os.PathLike[str] | None = None,
                 table_format: str = "parquet", dump_dir: str | os.PathLike[str] | None = None,
                 chart_dir: str | os.PathLike[str] | None = None, chart_format: str = "html",
                 tz: str | None = None, unit: str = "s", errors: str = "raise", on_grid: bool = False,
                 symbol_column: str = "symbol", period_column: str = "period",
                 progress: Any = None) -> BatchResult:
    """Analyses every series of ``inputs`` (see :func:`series_from`) and returns their
    results in input order.

    ``config``: one Kovra配置 for all, a mapping of series names to Kovra配置 (others get
    the defaults; a name that matches no series is an error), or a callable taking a
    :class:`Series` and returning one (or None); a :class:`Series` with its own config
    keeps it. ``executor``, ``workers``, ``scheduler``: where the work runs (see the
    module notes; ``scheduler`` alone means Dask). ``tables``: the tables each result
    holds: "results" (all but the bar tables), "all", None, or a list of names.
    ``indicators``: the indicator columns in the bar tables. ``summary``: the text of
    :func:`kovra.summary` in each result.

    Outputs, per series, named after it: ``tables_dir/NAME/TABLE.parquet`` (or
    ``.csv`` with ``table_format="csv"``), every table; ``dump_dir/NAME/`` the text dump
    of every sequence; ``chart_dir/NAME.html`` (or ``.png`` with ``chart_format``).
    ``tz``, ``unit``, ``errors``, ``on_grid``: as for :func:`kovra.load`.
    ``progress``: a progress bar on standard error (None: when it is a terminal and
    there is more than one series), or a callable ``progress(result, done, total)``
    called as each series completes.
    """
    if table_format not in ("parquet", "csv"):
        raise ValueError(f"table_format: expected 'parquet' or 'csv', got {table_format!r}")
    if chart_format not in ("html", "png"):
        raise ValueError(f"chart_format: expected 'html' or 'png', got {chart_format!r}")
    if errors not in ("raise", "skip"):
        raise ValueError(f"errors: expected 'raise' or 'skip', got {errors!r}")
    if not (tables is None or isinstance(tables, bool) or tables in ("results", "all")
            or (isinstance(tables, Iterable) and not isinstance(tables, str))):
        raise ValueError(f"tables: expected 'results', 'all', None or a list of table names, got {tables!r}")
    if scheduler is not None and executor == "process":
        executor = "dask"
    if isinstance(executor, str) and executor not in EXECUTORS:
        raise ValueError(f"executor: expected one of {', '.join(EXECUTORS)}, a dask Client or an Executor; "
                         f"got {executor!r}")
    if workers is not None and (isinstance(workers, bool) or not isinstance(workers, int) or workers < 1):
        raise ValueError(f"workers: expected a positive int, got {workers!r}")

    if tables_dir is not None and dump_dir is not None and Path(tables_dir).absolute() == Path(dump_dir).absolute():
        raise ValueError("tables_dir and dump_dir: give two folders (both hold a folder per series)")
    series = series_from(inputs, symbol_column=symbol_column, period_column=period_column)
    if isinstance(config, Mapping):
        unknown = sorted(set(map(str, config)) - {s.name for s in series})
        if unknown:
            raise ValueError(f"config: no series named {', '.join(unknown)}")
    options = {"tz": tz, "unit": unit, "errors": errors, "on_grid": on_grid, "indicators": indicators,
               "summary": summary,
               "tables": tables if tables is None or isinstance(tables, (bool, str)) else list(tables),
               "table_format": table_format, "chart_format": chart_format,
               "tables_dir": None if tables_dir is None else str(Path(os.fspath(tables_dir)).absolute()),
               "dump_dir": None if dump_dir is None else str(Path(os.fspath(dump_dir)).absolute()),
               "chart_dir": None if chart_dir is None else str(Path(os.fspath(chart_dir)).absolute())}
    tasks = []
    for s in series:
        cfg = _config_of(s, config)
        source = str(Path(os.fspath(s.source)).absolute()) if _is_path(s.source) else s.source
        tasks.append(_Task(s.name, source, s.symbol, s.period, None if cfg is None else cfg.to_json(), options))

    found: dict[str, SeriesResult] = {}
    workers = min(workers or os.cpu_count() or 1, max(1, len(tasks)))
    with _progress_bar(progress, len(tasks)) as show:
        def report(result: SeriesResult) -> None:
            found[result.name] = result
            if show is not None:
                show(result, len(found))

        if not tasks:
            pass
        elif executor == "serial":
            for task in tasks:
                report(_analyse(task))
        elif executor == "process":
            _run_processes(tasks, workers, report)
        elif executor == "thread":
            with cf.ThreadPoolExecutor(max_workers=workers) as pool:
                _run_executor(tasks, pool, report)
        elif executor == "dask" or _is_dask_client(executor):
            with _dask_client(executor, scheduler, workers) as client:
                _run_dask(tasks, client, report)
        elif isinstance(executor, cf.Executor):
            _run_executor(tasks, executor, report)
        else:
            raise TypeError(f"executor: expected one of {', '.join(EXECUTORS)}, a dask Client or an Executor; "
                            f"got {type(executor).__name__}")
    return BatchResult(found[t.name] for t in tasks)
