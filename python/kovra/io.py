"""Reading and writing bars: CSV, Parquet and the 48-byte bar file, and ``load``.

Every reader returns a bar table with the columns ``time, open, high, low, close,
volume`` (``time`` as UTC datetimes; see :mod:`kovra.frame` for the time rule), ready
for :func:`kovra.feed` or :func:`load`.
"""

from __future__ import annotations

import csv
import io as _io
import os
import re
from pathlib import Path
from typing import Any

import numpy as np
import pandas as pd

from . import frame as _frame

__all__ = ["read", "read_csv", "read_parquet", "read_bar_file", "write", "write_bar_file",
           "bar_file_name", "load", "load_with_result", "source_kind", "source_defaults"]

_BAR_SUFFIXES = (".nb", ".dat")
_CSV_SUFFIXES = (".csv", ".txt", ".tsv")
_PARQUET_SUFFIXES = (".parquet", ".pq")
_COMPRESSION = (".gz", ".bz2", ".xz", ".zst", ".zip")
_RECORD = np.dtype([(name, ">f8") for name in _frame.COLUMNS])


def _path(path: str | os.PathLike[str]) -> Path:
    p = Path(os.fspath(path))
    if not p.exists():
        raise FileNotFoundError(f"{p}: no such file")
    if p.is_dir():
        raise IsADirectoryError(f"{p}: is a directory, not a bar table")
    return p


def _suffix(path: Path) -> str:
    """The suffix that names the format, a compression suffix looked through."""
    suffixes = [s.lower() for s in path.suffixes]
    if suffixes and suffixes[-1] in _COMPRESSION:
        suffixes.pop()
    return suffixes[-1] if suffixes else ""


def source_kind(path: str | os.PathLike[str]) -> str:
    """"csv", "parquet" or "bars" (the 48-byte bar file) by the file's suffix."""
    suffix = _suffix(Path(os.fspath(path)))
    if suffix in _BAR_SUFFIXES:
        return "bars"
    if suffix in _PARQUET_SUFFIXES:
        return "parquet"
    if suffix in _CSV_SUFFIXES or suffix == "":
        return "csv"
    raise ValueError(f"{path}: unknown file type {suffix!r} (expected .csv, .parquet, .nb or .dat)")


# ---- CSV ----------------------------------------------------------------------------

def _first_line(path: Path) -> str:
    with pd.io.common.get_handle(path, "r", compression="infer", encoding="utf-8", errors="replace") as h:
        return h.handle.readline()


def _sniff(line: str) -> str:
    counts = {sep: line.count(sep) for sep in (",", ";", "\t", "|")}
    best = max(counts, key=counts.__getitem__)
    return best if counts[best] else ","


def _is_header(fields: list[str]) -> bool:
    keys = {_frame._key(f) for f in fields}
    return any(alias in keys for aliases in _frame._ALIASES.values() for alias in aliases)


def read_csv(path: str | os.PathLike[str], *, sep: str | None = None, header: bool | None = None,
             tz: str | None = None, unit: str = "s") -> pd.DataFrame:
    """A CSV file (optionally compressed) as a bar table.

    The separator is guessed from the first line (",", ";", tab or "|") unless ``sep``
    is given. A first line naming the columns (time/date/datetime/timestamp, open, high,
    low, close, volume in any case) is a header; without one the columns are read as
    time, open, high, low, close[, volume]. Times may be integer seconds (``unit`` for
    others), or date-time text; naive ones are in ``tz`` (default UTC).
    """
    p = _path(path)
    line = _first_line(p)
    if not line.strip():
        raise ValueError(f"{p}: empty file")
    sep = sep or _sniff(line)
    fields = next(csv.reader([line], delimiter=sep))
    has_header = _is_header(fields) if header is None else header
    try:
        if has_header:
            df = pd.read_csv(p, sep=sep)
        else:
            if len(fields) < 5:
                raise ValueError(
                    f"{p}: the first line has {len(fields)} fields and names no columns; expected a header"
                    " or time, open, high, low, close[, volume]")
            names = list(_frame.COLUMNS[: min(len(fields), 6)])
            df = pd.read_csv(p, sep=sep, header=None, names=names, usecols=range(len(names)))
    except (pd.errors.ParserError, UnicodeDecodeError) as exc:
        raise ValueError(f"{p}: not a readable CSV file ({exc})") from None
    return _table(df, tz=tz, unit=unit, source=p)


def read_parquet(path: str | os.PathLike[str], *, tz: str | None = None, unit: str = "s") -> pd.DataFrame:
    """A Parquet file as a bar table (needs pyarrow: ``pip install 'kovra[parquet]'``)."""
    p = _path(path)
    try:
        import pyarrow  # noqa: F401
    except ImportError:
        raise ImportError("reading Parquet needs pyarrow: pip install 'kovra[parquet]'") from None
    try:
        df = pd.read_parquet(p)
    except Exception as exc:  # pyarrow's errors have no common base beyond Exception
        raise ValueError(f"{p}: not a readable Parquet file ({exc})") from None
    return _table(df, tz=tz, unit=unit, source=p)


def _table(df: pd.DataFrame, *, tz: str | None, unit: str, source: Path) -> pd.DataFrame:
    try:
        bars = _frame.bars_from(df, tz=tz, unit=unit)
    except ValueError as exc:
        raise ValueError(f"{source}: {exc}") from None
    return bars.frame()


# ---- bar files ----------------------------------------------------------------------

def read_bar_file(path: str | os.PathLike[str]) -> pd.DataFrame:
    """A bar file (48-byte big-endian records; trailing bytes ignored) as a bar table.
    Times are truncated toward zero, as the engine's loader does."""
    p = _path(path)
    with open(p, "rb") as f:
        raw = f.read()
    records = np.frombuffer(raw, dtype=_RECORD, count=len(raw) // _RECORD.itemsize)
    t = records["time"].astype(np.float64)
    seconds = np.zeros(len(t), dtype=np.int64)
    finite = np.isfinite(t)
    big = finite & (t >= 2.0**63)
    small = finite & (t < -(2.0**63))
    ok = finite & ~big & ~small
    seconds[ok] = np.trunc(t[ok]).astype(np.int64)
    seconds[big] = np.iinfo(np.int64).max
    seconds[small] = np.iinfo(np.int64).min
    data = {"time": seconds}
    data.update({name: records[name].astype(np.float64) for name in _frame.COLUMNS[1:]})
    return _frame.bars_from(pd.DataFrame(data)).frame()


def bar_file_name(symbol: str, period: int, times: Any, suffix: str = ".nb") -> str:
    """The conventional name "{symbol}-{period}-{first}-{last}{suffix}" (characters that
    would break the name or a path are replaced by "_")."""
    seconds = _frame.bars_from(times).time if not isinstance(times, np.ndarray) else times
    first, last = (int(seconds[0]), int(seconds[-1])) if len(seconds) else (0, 0)
    safe = re.sub(r"[-/\\\x00:]", "_", symbol) or "_"
    return f"{safe}-{int(period)}-{first}-{last}{suffix}"


def write_bar_file(data: Any, path: str | os.PathLike[str]) -> Path:
    """Writes bars as 48-byte records; the file appears complete or not at all."""
    bars = _frame.bars_from(data)
    records = np.empty(len(bars), dtype=_RECORD)
    records["time"] = bars.time.astype(np.float64)
    for name in _frame.COLUMNS[1:]:
        records[name] = getattr(bars, name)
    return _atomic_write(Path(os.fspath(path)), records.tobytes())


def _temporary(path: Path) -> Path:
    # Beside the target (same file system, so the rename is atomic), keeping its suffixes.
    return path.with_name(f".kovra-tmp-{os.getpid()}-{path.name}")


def _atomic_write(path: Path, payload: bytes) -> Path:
    tmp = _temporary(path)
    try:
        with open(tmp, "wb") as f:
            f.write(payload)
        os.replace(tmp, path)
    except BaseException:
        tmp.unlink(missing_ok=True)
        raise
    return path


# ---- any of them --------------------------------------------------------------------

def read(path: str | os.PathLike[str], *, tz: str | None = None, unit: str = "s", **options: Any) -> pd.DataFrame:
    """A bar table from a CSV, Parquet or bar file, by the file's suffix."""
    kind = source_kind(path)
    if kind == "bars":
        if options:
            raise TypeError(f"bar files take no options: {', '.join(options)}")
        return read_bar_file(path)
    if kind == "parquet":
        if options:
            raise TypeError(f"Parquet files take no options: {', '.join(options)}")
        return read_parquet(path, tz=tz, unit=unit)
    return read_csv(path, tz=tz, unit=unit, **options)


def write(data: Any, path: str | os.PathLike[str]) -> Path:
    """Writes a bar table as CSV (times as ISO text in UTC), Parquet or a bar file, by the
    suffix of ``path``; the file appears complete or not at all."""
    p = Path(os.fspath(path))
    kind = source_kind(p)
    if kind == "bars":
        return write_bar_file(data, p)
    table = _frame.bars_from(data).frame()
    if kind == "parquet":
        try:
            import pyarrow  # noqa: F401
        except ImportError:
            raise ImportError("writing Parquet needs pyarrow: pip install 'kovra[parquet]'") from None
        buffer = _io.BytesIO()
        table.to_parquet(buffer, index=False)
        return _atomic_write(p, buffer.getvalue())
    tmp = _temporary(p)
    try:
        table.to_csv(tmp, index=False)  # compression follows the suffix
        os.replace(tmp, p)
    except BaseException:
        tmp.unlink(missing_ok=True)
        raise
    return p


def _name_parts(path: Path) -> tuple[str | None, int | None]:
    """Symbol and period from a conventional bar-file name, when it is one."""
    parts = path.name.split("-")
    if len(parts) >= 4 and re.fullmatch(r"[+-]?\d+", parts[1]):
        return parts[0], int(parts[1])
    return None, None


def source_defaults(path: str | os.PathLike[str]) -> tuple[str, int | None]:
    """The symbol and period a file names: a conventional bar-file name gives both,
    any other file its name up to the first "." as the symbol and no period."""
    p = Path(os.fspath(path))
    symbol, period = _name_parts(p) if source_kind(p) == "bars" else (None, None)
    return symbol or p.name.split(".")[0] or "data", period


def load(source: Any, *, symbol: str | None = None, period: int | None = None, config: Any = None,
         tz: str | None = None, unit: str = "s", errors: str = "raise", on_grid: bool = False,
         progress: Any = None, observer: Any = None) -> Any:
    """A ready observer: bars from ``source`` fed through the whole analysis.

    ``source``: a path (CSV, Parquet, bar file) or anything :func:`kovra.frame.bars_from`
    takes (a DataFrame, a mapping of columns, numpy arrays). ``symbol`` defaults to the
    file's name (the symbol part of a conventional bar-file name) or "data"; ``period``
    to the one in a conventional bar-file name, else the most common step between bar
    times. ``config`` is a Kovra配置 (default configuration when None). ``observer``
    feeds an existing observer instead of a new one (its symbol and period stay).
    ``errors``, ``on_grid``, ``progress``: as for :func:`kovra.feed`.
    """
    return load_with_result(source, symbol=symbol, period=period, config=config, tz=tz, unit=unit,
                            errors=errors, on_grid=on_grid, progress=progress, observer=observer)[0]


def load_with_result(source: Any, *, symbol: str | None = None, period: int | None = None, config: Any = None,
                     tz: str | None = None, unit: str = "s", errors: str = "raise", on_grid: bool = False,
                     progress: Any = None, observer: Any = None) -> tuple[Any, _frame.FeedResult]:
    """:func:`load`, also returning the feed's :class:`kovra.FeedResult`."""
    from ._kovra import Kovra配置, 观察者

    if isinstance(source, (str, os.PathLike)):
        name_symbol, name_period = source_defaults(source)
        data = read(source, tz=tz, unit=unit)
        period = period if period is not None else name_period
    else:
        name_symbol, data = "data", source
    bars = _frame.bars_from(data, tz=tz, unit=unit)
    if observer is None:
        if config is not None and not isinstance(config, Kovra配置):
            raise TypeError(f"config: expected a Kovra配置, got {type(config).__name__}")
        if period is None:
            # Rows bad for their prices still tell the step; the feed names them after.
            period = _frame.infer_period(bars.time[(bars.codes == 0) | (bars.codes > _frame._TIME_FRACTION)])
        if not isinstance(period, (int, np.integer)) or isinstance(period, bool) or period <= 0:
            raise ValueError(f"period: expected a positive number of seconds, got {period!r}")
        if symbol is not None and not isinstance(symbol, str):
            raise TypeError(f"symbol: expected a str, got {type(symbol).__name__}")
        observer = 观察者(symbol or name_symbol, int(period), 配置=config or Kovra配置())
    result = _frame.feed(observer, bars, errors=errors, on_grid=on_grid, progress=progress)
    return observer, result
