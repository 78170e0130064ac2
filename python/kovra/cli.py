"""The ``kovra`` command line: analyse a bar table, convert between formats, write or
show a configuration file.

    kovra analyze DATA [--symbol S] [--period P] [--config FILE] [--chart OUT.html]
    kovra analyze DATA DATA… | FOLDER [--workers N | --scheduler ADDRESS] [--tables DIR]…
    kovra convert SOURCE TARGET
    kovra config write [PATH] | kovra config show [PATH]

Errors are one line on standard error with exit code 1 (2 for a wrong command line).
"""

from __future__ import annotations

import dataclasses
import json
import os
import re
import sys
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from pathlib import Path
from typing import Annotated, Any, Optional

import numpy as np
import typer
from rich.console import Console
from rich.progress import BarColumn, MofNCompleteColumn, Progress, TextColumn, TimeRemainingColumn
from rich.table import Table

__all__ = ["app", "main", "parse_period"]

app = typer.Typer(
    name="kovra",
    help="Chan-theory analysis of OHLCV bars: strokes, segments, hubs and more.",
    no_args_is_help=True,
    add_completion=False,
    pretty_exceptions_enable=False,
)
config_app = typer.Typer(help="Write the default configuration file, or show one.", no_args_is_help=True)
app.add_typer(config_app, name="config")

out = Console()
err = Console(stderr=True)

# Inputs at least this long get a progress bar.
_PROGRESS_ROWS = 50_000
_UNITS = {"s": 1, "sec": 1, "m": 60, "min": 60, "h": 3600, "hour": 3600, "d": 86400, "day": 86400,
          "w": 604800, "week": 604800}


class Failure(Exception):
    """A user-facing error: printed as one line, exit code 1."""


def parse_period(text: str) -> int:
    """A period in seconds from "300", "5m", "5min", "1h", "1d" or "1w"."""
    match = re.fullmatch(r"\s*(\d+)\s*([a-zA-Z]*)\s*", text)
    unit = match.group(2).lower() if match else ""
    if not match or (unit and unit not in _UNITS) or int(match.group(1)) == 0:
        raise typer.BadParameter(f"{text!r} is not a period (seconds, or a number with s, m, h, d or w)")
    return int(match.group(1)) * _UNITS.get(unit, 1)


def _fail(message: str) -> None:
    raise Failure(message)


@contextmanager
def _errors() -> Iterator[None]:
    """Maps the failures a user can cause to one-line messages."""
    try:
        yield
    except Failure:
        raise
    except (FileNotFoundError, IsADirectoryError, NotADirectoryError, PermissionError) as exc:
        raise Failure(str(exc) if not exc.filename else f"{exc.filename}: {exc.strerror or exc}") from None
    except (ValueError, TypeError, ImportError, OSError, RuntimeError) as exc:
        raise Failure(str(exc)) from None


def _load_config(path: Path | None) -> Any:
    from ._kovra import Kovra配置

    if path is None:
        return None
    if not path.is_file():
        _fail(f"{path}: no such configuration file")
    try:
        text = path.read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as exc:
        _fail(f"{path}: cannot read the configuration file ({exc})")
    try:
        return Kovra配置.from_json(text)
    except Exception as exc:  # the engine's conversion errors are ValueError or TypeError
        _fail(f"{path}: not a configuration file ({exc})")


@contextmanager
def _progress(total: int, show: bool, label: str) -> Iterator[Callable[[int, int], None] | None]:
    if not show or total < _PROGRESS_ROWS:
        yield None
        return
    columns = (TextColumn("{task.description}"), BarColumn(), MofNCompleteColumn(), TimeRemainingColumn())
    with Progress(*columns, console=err, transient=True) as bar:
        task = bar.add_task(label, total=total)
        yield lambda done, _total: bar.update(task, completed=done)


def _counts_table(obs: Any, result: Any, source: str) -> Table:
    table = Table(title=f"{obs.符号} · {obs.周期} s · {source}", title_justify="left")
    table.add_column("what")
    table.add_column("count", justify="right")
    table.add_row("bars", f"{len(obs.普通K线序列):,}")
    if result.skipped:
        table.add_row("bad rows skipped", f"{result.skipped:,}")
    table.add_row("merged bars", f"{len(obs.KovraK线序列):,}")
    table.add_row("fractals", f"{len(obs.分型序列):,}")
    table.add_row("strokes", f"{len(obs.笔序列):,}")
    table.add_row("stroke hubs", f"{len(obs.笔_中枢序列):,}")
    for name, group in (("segments", obs.线段序列组), ("segment hubs", obs.中枢序列组),
                        ("extended segments", obs.扩展线段序列组), ("extended hubs", obs.扩展中枢序列组)):
        for level, items in enumerate(group):
            if items or level == 0:
                table.add_row(f"{name}, level {level}", f"{len(items):,}")
    return table


def _strokes_table(obs: Any, last: int) -> Table | None:
    from datetime import datetime, timezone

    strokes = obs.笔序列[-last:] if last > 0 else []
    if not strokes:
        return None
    table = Table(title=f"last {len(strokes)} strokes", title_justify="left")
    for col, justify in (("#", "right"), ("dir", "left"), ("start (UTC)", "left"), ("price", "right"),
                         ("end (UTC)", "left"), ("price", "right"), ("confirmed", "left")):
        table.add_column(col, justify=justify)

    def when(f: Any) -> str:
        return datetime.fromtimestamp(f.时间戳, timezone.utc).strftime("%Y-%m-%d %H:%M")

    for s in strokes:
        up = str(s.方向).endswith("向上")
        table.add_row(str(s.序号), "up" if up else "down", when(s.文), f"{s.文.分型特征值:.6g}", when(s.武),
                      f"{s.武.分型特征值:.6g}", "yes" if s.有效性 else "no")
    return table


@app.command()
def analyze(
    data: Annotated[list[Path], typer.Argument(help="Bars: CSV, Parquet or bar (.nb/.dat) files, or folders of them.")],
    symbol: Annotated[Optional[str], typer.Option("--symbol", "-s", help="Symbol (default: from the file name).")] = None,
    period: Annotated[Optional[str], typer.Option("--period", "-p", help="Bar period: seconds or 1m, 5m, 1h, 1d… (default: inferred from the bar times).")] = None,
    config: Annotated[Optional[Path], typer.Option("--config", "-c", help="Configuration file (JSON, see `kovra config`).")] = None,
    tz: Annotated[Optional[str], typer.Option(help="Time zone of naive times in the file (default UTC).")] = None,
    unit: Annotated[str, typer.Option(help="Unit of integer times: s, ms, us or ns.")] = "s",
    skip_bad: Annotated[bool, typer.Option("--skip-bad", help="Skip bad rows instead of stopping at the first.")] = False,
    on_grid: Annotated[bool, typer.Option("--on-grid", help="Refuse bar times off the period's grid.")] = False,
    last: Annotated[int, typer.Option(help="How many of the last strokes to list.")] = 5,
    chart: Annotated[Optional[Path], typer.Option(help="Write a chart: .html (interactive) or .png.")] = None,
    dump: Annotated[Optional[Path], typer.Option(help="Write the text dump of every sequence under this folder.")] = None,
    tables: Annotated[Optional[Path], typer.Option(help="Write every result table into this folder.")] = None,
    table_format: Annotated[str, typer.Option("--format", help="Format of --tables: parquet or csv.")] = "parquet",
    progress: Annotated[bool, typer.Option(help="Show a progress bar on long inputs.")] = True,
    workers: Annotated[Optional[int], typer.Option("--workers", "-j", min=1, help="Local worker processes for several inputs (default: one per core).")] = None,
    scheduler: Annotated[Optional[str], typer.Option(help="Address of a Dask scheduler to run several inputs on (needs kovra[dask]).")] = None,
    chart_format: Annotated[str, typer.Option("--chart-format", help="Format of the charts of several inputs: html or png.")] = "html",
) -> None:
    """Analyse bar tables and print a summary: for one file its counts and last strokes,
    for several files or a folder one row per series."""
    from . import io

    with _errors():
        if table_format not in ("parquet", "csv"):
            _fail(f"--format: expected parquet or csv, got {table_format!r}")
        if len(data) > 1 or data[0].is_dir():
            _analyze_many(data, symbol=symbol, period=period, config=config, tz=tz, unit=unit, skip_bad=skip_bad,
                          on_grid=on_grid, chart=chart, chart_format=chart_format, dump=dump, tables=tables,
                          table_format=table_format, progress=progress, workers=workers, scheduler=scheduler)
            return
        data = data[0]
        if chart is not None and chart.suffix.lower() not in (".html", ".htm", ".png"):
            _fail(f"--chart: {chart} must end in .html or .png")
        seconds = parse_period(period) if period is not None else None
        cfg = _load_config(config)
        name_symbol, name_period = io.source_defaults(data)
        bars = io.read(data, tz=tz, unit=unit)
        with _progress(len(bars), progress and err.is_terminal, f"analysing {data.name}") as report:
            obs, result = io.load_with_result(
                bars, symbol=symbol or name_symbol, period=seconds if seconds is not None else name_period,
                config=cfg, errors="skip" if skip_bad else "raise", on_grid=on_grid, progress=report)
        out.print(_counts_table(obs, result, data.name))
        strokes = _strokes_table(obs, last)
        if strokes is not None:
            out.print(strokes)
        if chart is not None:
            from . import chart as charts

            written = (charts.chart_png if chart.suffix.lower() == ".png" else charts.chart_html)(obs, chart)
            out.print(f"chart: {written}")
        if tables is not None:
            out.print(f"tables: {_write_tables(obs, tables, table_format)}")
        if dump is not None:
            dump.mkdir(parents=True, exist_ok=True)
            where = obs.测试_保存数据(str(dump))
            if not where:
                _fail(f"{dump}: the dump folder could not be created")
            out.print(f"dump: {where}")


def _analyze_many(data: list[Path], *, symbol: str | None, period: str | None, config: Path | None, tz: str | None,
                  unit: str, skip_bad: bool, on_grid: bool, chart: Path | None, chart_format: str, dump: Path | None,
                  tables: Path | None, table_format: str, progress: bool, workers: int | None,
                  scheduler: str | None) -> None:
    """Several inputs: every series in a worker, then one row per series; exit code 1
    when any failed."""
    from .batch import analyze_many, series_from

    if symbol is not None:
        _fail("--symbol names one series: with several inputs each is named after its file")
    if chart_format not in ("html", "png"):
        _fail(f"--chart-format: expected html or png, got {chart_format!r}")
    if chart is not None and chart.suffix.lower() in (".html", ".htm", ".png"):
        _fail(f"--chart: with several inputs, name a folder for the charts (--chart-format picks html or png)")
    seconds = parse_period(period) if period is not None else None
    cfg = _load_config(config)
    series = series_from(data)
    if seconds is not None:
        series = [dataclasses.replace(s, period=seconds) for s in series]
    result = analyze_many(series, config=cfg, executor="dask" if scheduler else "process", workers=workers,
                          scheduler=scheduler, tables=None, summary=False, tables_dir=tables,
                          table_format=table_format, dump_dir=dump, chart_dir=chart, chart_format=chart_format,
                          tz=tz, unit=unit, errors="skip" if skip_bad else "raise", on_grid=on_grid,
                          progress=progress and err.is_terminal)
    table = Table(title=f"{len(result)} series", title_justify="left")
    # Names and counts stay whole on a narrow terminal; an error wraps.
    table.add_column("series", no_wrap=True)
    for name in ("bars", "strokes", "segments", "stroke hubs", "segment hubs"):
        table.add_column(name, justify="right", no_wrap=name.count(" ") == 0)
    table.add_column("error", overflow="fold")
    for r in result:
        if r.ok:
            c = r.counts
            table.add_row(r.name, *(f"{c[k]:,}" for k in ("bars", "strokes", "segments", "stroke_hubs",
                                                          "segment_hubs")), "")
        else:
            table.add_row(r.name, "", "", "", "", "", r.error, style="red")
    out.print(table)
    for kind, folder in (("tables", tables), ("dump", dump), ("charts", chart)):
        if folder is not None and result.ok:
            out.print(f"{kind}: {folder}")
    if result.failed:
        _fail(f"{len(result.failed)} of {len(result)} series failed")


def _write_tables(obs: Any, folder: Path, fmt: str) -> Path:
    from . import tables as tables_module
    from .io import _temporary

    folder.mkdir(parents=True, exist_ok=True)
    for name, df in tables_module.tables(obs).items():
        target = folder / f"{name}.{fmt}"
        tmp = _temporary(target)
        try:
            if fmt == "parquet":
                df.to_parquet(tmp, index=False)
            else:
                df.to_csv(tmp, index=False)
            os.replace(tmp, target)
        except BaseException:
            tmp.unlink(missing_ok=True)
            raise
    return folder


@app.command()
def convert(
    source: Annotated[Path, typer.Argument(help="Bars to read: CSV, Parquet or bar file.")],
    target: Annotated[Path, typer.Argument(help="File to write (.csv, .parquet, .nb or .dat), or a folder for a conventionally named bar file.")],
    symbol: Annotated[Optional[str], typer.Option("--symbol", "-s", help="Symbol for a bar file's name.")] = None,
    period: Annotated[Optional[str], typer.Option("--period", "-p", help="Period for a bar file's name (default: inferred).")] = None,
    tz: Annotated[Optional[str], typer.Option(help="Time zone of naive times in the source (default UTC).")] = None,
    unit: Annotated[str, typer.Option(help="Unit of integer times in the source: s, ms, us or ns.")] = "s",
) -> None:
    """Convert bars between CSV, Parquet and the bar file format."""
    from . import frame, io

    with _errors():
        bars = frame.bars_from(io.read(source, tz=tz, unit=unit))
        if bars.codes.any():
            first = int(np.flatnonzero(bars.codes)[0])
            _fail(f"{source}: {frame._describe(bars, first, str(bars.bad[first]))}")
        if target.is_dir():
            seconds = parse_period(period) if period is not None else frame.infer_period(bars)
            name = symbol or source.name.split(".")[0].split("-")[0]
            target = target / io.bar_file_name(name, seconds, bars.time)
        written = io.write(bars, target)
        out.print(f"{len(bars):,} bars → {written}")


@config_app.command("write")
def config_write(
    path: Annotated[Path, typer.Argument(help="Where to write.")] = Path("Kovra配置.json"),
    force: Annotated[bool, typer.Option("--force", "-f", help="Overwrite an existing file.")] = False,
) -> None:
    """Write the default configuration as a JSON file to edit."""
    from ._kovra import Kovra配置

    with _errors():
        if path.exists() and not force:
            _fail(f"{path}: exists already (--force overwrites it)")
        text = json.dumps(json.loads(Kovra配置().to_json()), ensure_ascii=False, indent=2) + "\n"
        from .io import _atomic_write

        _atomic_write(path, text.encode("utf-8"))
        out.print(f"default configuration → {path}")


@config_app.command("show")
def config_show(
    path: Annotated[Optional[Path], typer.Argument(help="Configuration file (default: the defaults).")] = None,
    changed: Annotated[bool, typer.Option("--changed", help="Only the fields that differ from the defaults.")] = False,
) -> None:
    """Show a configuration file (or the defaults) field by field."""
    from ._kovra import Kovra配置

    with _errors():
        cfg = _load_config(path) if path is not None else Kovra配置()
        values = cfg.对比(Kovra配置()) if changed else cfg.to_dict()
        table = Table(title=str(path) if path else "default configuration", title_justify="left")
        table.add_column("field")
        table.add_column("value")
        for key, value in values.items():
            table.add_row(key, json.dumps(value, ensure_ascii=False))
        out.print(table)


def main(argv: list[str] | None = None) -> int:
    """Runs the command line; returns the exit code."""
    try:
        # Standalone mode: the CLI library reports a wrong command line itself (exit 2).
        app(args=argv, prog_name="kovra", standalone_mode=True)
    except SystemExit as exc:
        return exc.code if isinstance(exc.code, int) else (0 if exc.code is None else 1)
    except Failure as exc:
        err.print(f"kovra: error: {exc}", markup=False, highlight=False, soft_wrap=True)
        return 1
    except KeyboardInterrupt:
        err.print("kovra: interrupted", markup=False, highlight=False)
        return 130
    return 0


if __name__ == "__main__":  # pragma: no cover
    sys.exit(main())
