"""Bars from tables: normalising what users hold into checked columns, and feeding them.

Times
    Bar times are Unix seconds (UTC) inside the engine. A time column may hold integer
    seconds (``unit`` names another unit: "ms", "us", "ns"), whole-second floats,
    ``datetime64`` values, pandas Timestamps, date-time text or a DatetimeIndex.
    Time-zone aware times are converted to UTC. Naive times are read as UTC unless
    ``tz`` names the zone they are in (for example ``tz="America/New_York"``); a naive
    time that does not exist or is ambiguous in that zone is a bad row.

Rows
    Every row is checked before anything is fed: a time that is present and a whole
    second, finite open, high, low and close, high not below low, a finite volume that
    is not negative, a time not before the previous row's (an equal time is a newer
    version of the same bar) nor before the observer's last bar, and, with
    ``on_grid=True``, a time on the observer's period grid. By default the first bad row
    raises ValueError naming its position, its time and what is wrong, and nothing is
    fed; ``errors="skip"`` feeds the good rows and reports how many were skipped.
"""

from __future__ import annotations

import dataclasses
from collections.abc import Callable, Mapping
from typing import Any

import numpy as np
import pandas as pd

__all__ = ["Bars", "FeedResult", "bars_from", "feed", "infer_period", "COLUMNS", "REASONS"]

#: The columns of a bar table, in order.
COLUMNS = ("time", "open", "high", "low", "close", "volume")

# Column names that are read as each column (compared in lower case, spaces and
# underscores ignored).
_ALIASES = {
    "time": ("time", "date", "datetime", "timestamp", "ts", "opentime", "bartime"),
    "open": ("open", "o", "openprice"),
    "high": ("high", "h", "highprice"),
    "low": ("low", "l", "lowprice"),
    "close": ("close", "c", "closeprice", "last"),
    "volume": ("volume", "vol", "v", "qty", "amount"),
}
_UNITS = {"s": 1, "ms": 1_000, "us": 1_000_000, "ns": 1_000_000_000}
# Integer seconds at or above this (year 5138) are surely another unit.
_SECONDS_LIMIT = 100_000_000_000
_CHUNK = 65_536

#: What can be wrong with a row, by code (0: nothing).
REASONS = (
    "",
    "time is missing, not a date, or does not exist in the time zone",
    "time is not a whole number",
    "time is not a whole second",
    "open is not a finite number",
    "high is not a finite number",
    "low is not a finite number",
    "close is not a finite number",
    "high is below low",
    "volume is not a finite number",
    "volume is negative",
    "time is not on the period's grid",
    "time is before the observer's last bar",
    "time goes backwards",
)
_REASON_TEXTS = np.array(REASONS, dtype=object)
_TIME_MISSING, _TIME_NOT_WHOLE, _TIME_FRACTION = 1, 2, 3
_PRICE = {"open": 4, "high": 5, "low": 6, "close": 7}
_HIGH_BELOW_LOW, _VOLUME_NAN, _VOLUME_NEGATIVE = 8, 9, 10
_OFF_GRID, _BEFORE_LAST, _BACKWARDS = 11, 12, 13


def _key(name: Any) -> str:
    return str(name).strip().lower().replace("_", "").replace(" ", "").replace("-", "")


@dataclasses.dataclass(frozen=True)
class Bars:
    """Bar columns ready for the engine: times in Unix seconds and float prices.

    ``codes`` holds, per row, the code of what is wrong with it (0 for a good row, else
    an index into ``REASONS``) as far as the row alone tells; order and grid checks
    need the feed's context. ``bad`` gives the texts.
    """

    time: np.ndarray  # int64 seconds
    open: np.ndarray
    high: np.ndarray
    low: np.ndarray
    close: np.ndarray
    volume: np.ndarray
    codes: np.ndarray  # uint8

    @property
    def bad(self) -> np.ndarray:
        """Per row, the text of what is wrong with it ("" for a good row)."""
        return _REASON_TEXTS[self.codes]

    def __len__(self) -> int:
        return len(self.time)

    def frame(self) -> pd.DataFrame:
        """The bars as a DataFrame with a UTC time column (NaT where a row's time is bad;
        integer seconds when a time lies outside what pandas datetimes hold)."""
        bad_time = (self.codes >= _TIME_MISSING) & (self.codes <= _TIME_FRACTION)
        try:
            if len(self.time) and np.max(np.abs(self.time)) > 9_000_000_000_000:
                raise OverflowError  # beyond datetimes, and the microseconds would wrap
            time: Any = pd.to_datetime(np.where(bad_time, np.iinfo(np.int64).min, self.time * 1_000_000),
                                       unit="us", utc=True)
        except (OverflowError, ValueError, pd.errors.OutOfBoundsDatetime):
            time = self.time
        return pd.DataFrame({"time": time, "open": self.open, "high": self.high, "low": self.low,
                             "close": self.close, "volume": self.volume})


@dataclasses.dataclass(frozen=True)
class FeedResult:
    """What a bulk feed did: rows seen, bars fed, bad rows skipped, how many for each
    reason, and the first skipped row's full description."""

    rows: int
    fed: int
    skipped: int = 0
    reasons: Mapping[str, int] = dataclasses.field(default_factory=dict)
    first_skipped: str | None = None


# ---- columns ------------------------------------------------------------------------

def _find_columns(df: pd.DataFrame) -> dict[str, Any]:
    by_key: dict[str, Any] = {}
    for name in df.columns:
        by_key.setdefault(_key(name), name)
    found: dict[str, Any] = {}
    for col, aliases in _ALIASES.items():
        for alias in aliases:
            if alias in by_key:
                found[col] = by_key[alias]
                break
    return found


def _time_values(df: pd.DataFrame, found: Mapping[str, Any]) -> Any:
    cols = {_key(c): c for c in df.columns}
    # Separate date and time-of-day columns ("Date", "Time") are read together.
    if "date" in cols and "time" in cols and found.get("time") == cols["time"]:
        date, clock = df[cols["date"]], df[cols["time"]]
        if not pd.api.types.is_numeric_dtype(clock) or not pd.api.types.is_numeric_dtype(date):
            return date.astype(str) + " " + clock.astype(str)
    if "time" in found:
        return df[found["time"]]
    if isinstance(df.index, pd.DatetimeIndex):
        return df.index
    raise ValueError(
        "no time column: name one time, date, datetime or timestamp, or give the table a DatetimeIndex"
        f" (columns: {', '.join(map(str, df.columns))})")


def _to_frame(data: Any) -> pd.DataFrame:
    if isinstance(data, pd.DataFrame):
        return data
    if isinstance(data, Mapping):
        return pd.DataFrame(dict(data))
    if isinstance(data, np.ndarray) and data.dtype.names:
        return pd.DataFrame.from_records(data)
    if isinstance(data, np.ndarray) and data.ndim == 2 and data.shape[1] in (5, 6):
        return pd.DataFrame(data, columns=list(COLUMNS[: data.shape[1]]))
    raise TypeError(
        "bars must be a DataFrame, a mapping of columns, a structured numpy array or an"
        f" (n, 5|6) array of time, open, high, low, close[, volume]; got {type(data).__name__}")


# ---- times --------------------------------------------------------------------------

def _seconds_of_datetimes(dt: pd.DatetimeIndex, tz: str | None) -> tuple[np.ndarray, np.ndarray]:
    if dt.tz is None:
        zone = tz or "UTC"
        try:
            dt = dt.tz_localize(zone, ambiguous="NaT", nonexistent="NaT")
        except Exception as exc:  # unknown zone name
            raise ValueError(f"tz: unknown time zone {zone!r} ({exc})") from None
    dt = dt.tz_convert("UTC")
    missing = np.asarray(dt.isna())
    micros = dt.as_unit("us").asi8
    seconds, fraction = np.divmod(micros, 1_000_000)
    codes = np.zeros(len(dt), dtype=np.uint8)
    codes[fraction != 0] = _TIME_FRACTION
    codes[missing] = _TIME_MISSING
    seconds = np.where(missing, 0, seconds).astype(np.int64)
    return seconds, codes


def _seconds_of_numbers(values: np.ndarray, unit: str) -> tuple[np.ndarray, np.ndarray]:
    scale = _UNITS[unit]
    codes = np.zeros(len(values), dtype=np.uint8)
    if values.dtype.kind in "iu":
        ints = values.astype(np.int64)
    else:
        floats = values.astype(np.float64)
        whole = np.isfinite(floats) & (floats == np.floor(floats)) & (np.abs(floats) < 2.0**63)
        codes[~whole] = _TIME_NOT_WHOLE
        ints = np.where(whole, floats, 0).astype(np.int64)
    seconds, fraction = np.divmod(ints, scale)
    codes[(fraction != 0) & (codes == 0)] = _TIME_FRACTION
    if unit == "s" and len(seconds):
        good = codes == 0
        biggest = int(np.max(np.abs(seconds[good]))) if good.any() else 0
        if biggest >= _SECONDS_LIMIT:
            raise ValueError(
                f"times look like milliseconds or finer (largest {biggest}); bar times are Unix"
                " seconds: pass unit='ms', 'us' or 'ns'")
    return seconds.astype(np.int64), codes


def _seconds(values: Any, tz: str | None, unit: str) -> tuple[np.ndarray, np.ndarray]:
    if unit not in _UNITS:
        raise ValueError(f"unit: expected one of {', '.join(_UNITS)}, got {unit!r}")
    if isinstance(values, pd.DatetimeIndex):
        return _seconds_of_datetimes(values, tz)
    series = values if isinstance(values, pd.Series) else pd.Series(values)
    if isinstance(series.dtype, pd.DatetimeTZDtype) or series.dtype.kind == "M":
        return _seconds_of_datetimes(pd.DatetimeIndex(series), tz)
    if series.dtype.kind in "iuf":
        return _seconds_of_numbers(series.to_numpy(), unit)
    if series.dtype.kind == "b":
        raise ValueError("time column holds booleans, not times")
    kind = pd.api.types.infer_dtype(series, skipna=True)
    if kind in ("integer", "floating", "mixed-integer-float", "decimal"):
        numbers = pd.to_numeric(series, errors="coerce").to_numpy(dtype=np.float64)
        if kind == "integer" and not np.isnan(numbers).any():
            return _seconds_of_numbers(series.to_numpy(dtype=np.int64), unit)
        return _seconds_of_numbers(numbers, unit)
    text = series.astype("string") if kind in ("string", "empty") else series
    try:
        parsed = pd.to_datetime(text, errors="coerce")
    except (ValueError, TypeError):
        # Mixed UTC offsets: the instants are still well defined.
        parsed = pd.to_datetime(text, errors="coerce", utc=True)
    return _seconds_of_datetimes(pd.DatetimeIndex(parsed), tz)


# ---- bars ---------------------------------------------------------------------------

def bars_from(data: Any, *, tz: str | None = None, unit: str = "s") -> Bars:
    """Normalises ``data`` into checked bar columns (see the module notes for times).

    ``data``: a DataFrame (columns matched case-insensitively: time/date/datetime/
    timestamp, open, high, low, close, volume; or a DatetimeIndex for the times), a
    mapping of columns, a structured numpy array, an (n, 5|6) array, or :class:`Bars`.
    A missing volume column reads as zero volume.
    """
    if isinstance(data, Bars):
        return data
    df = _to_frame(data)
    found = _find_columns(df)
    missing = [c for c in ("open", "high", "low", "close") if c not in found]
    if missing:
        raise ValueError(
            f"missing column{'s' if len(missing) > 1 else ''} {', '.join(missing)}"
            f" (columns: {', '.join(map(str, df.columns))})")
    time, codes = _seconds(_time_values(df, found), tz, unit)

    def number(col: str) -> np.ndarray:
        if col not in found:
            return np.zeros(len(df), dtype=np.float64)
        values = df[found[col]]
        if values.dtype.kind == "f":
            return values.to_numpy(dtype=np.float64, copy=False)
        return pd.to_numeric(values, errors="coerce").to_numpy(dtype=np.float64, na_value=np.nan)

    o, h, l, c, v = (number(col) for col in ("open", "high", "low", "close", "volume"))
    # The first thing wrong with a row names it: later checks fill only rows still good.
    for code, wrong in ((_PRICE["open"], ~np.isfinite(o)), (_PRICE["high"], ~np.isfinite(h)),
                        (_PRICE["low"], ~np.isfinite(l)), (_PRICE["close"], ~np.isfinite(c)),
                        (_HIGH_BELOW_LOW, h < l), (_VOLUME_NAN, ~np.isfinite(v)), (_VOLUME_NEGATIVE, v < 0)):
        if wrong.any():
            codes[wrong & (codes == 0)] = code
    return Bars(np.ascontiguousarray(time, dtype=np.int64), *(np.ascontiguousarray(x, dtype=np.float64)
                for x in (o, h, l, c, v)), codes)


def infer_period(times: Any) -> int:
    """The bar period in seconds: the most common step between successive distinct
    times (gaps such as weekends do not disturb it)."""
    seconds = times.time if isinstance(times, Bars) else np.asarray(times, dtype=np.int64)
    steps = np.diff(np.unique(seconds))
    if len(steps) == 0:
        raise ValueError("cannot infer the period from fewer than two distinct bar times; pass the period")
    values, counts = np.unique(steps, return_counts=True)
    return int(values[np.argmax(counts)])


def _when(seconds: int) -> str:
    try:
        return pd.Timestamp(seconds, unit="s", tz="UTC").isoformat()
    except (OverflowError, ValueError, pd.errors.OutOfBoundsDatetime):
        return str(seconds)


def _describe(bars: Bars, i: int, reason: str) -> str:
    unknown = reason in (REASONS[_TIME_MISSING], REASONS[_TIME_NOT_WHOLE])
    return f"row {i} (time {'?' if unknown else _when(int(bars.time[i]))}): {reason}"


def _order_and_grid(bars: Bars, last_time: int | None, period: int, on_grid: bool) -> tuple[np.ndarray, np.ndarray]:
    """Adds the order and grid checks to the per-row ones: the codes of every row, and
    per row the latest time it must not go below."""
    codes = bars.codes.copy()
    good = codes == 0
    if on_grid:
        if period <= 0:
            raise ValueError(f"on_grid: the observer's period {period} is not positive")
        off = good & (bars.time % period != 0)
        codes[off] = _OFF_GRID
        good &= ~off
    # A row is out of order when it is earlier than the latest good row before it (or
    # the observer's last bar): skipped rows never move that mark.
    lowest = np.iinfo(np.int64).min
    floor = lowest if last_time is None else last_time
    times = np.where(good, bars.time, lowest)
    before = np.maximum.accumulate(np.concatenate(([floor], times[:-1]))) if len(times) else times
    late = good & (bars.time < before)
    if late.any():
        codes[late] = _BACKWARDS
        if last_time is not None:
            codes[late & (bars.time < last_time)] = _BEFORE_LAST
    return codes, before


def _reason(code: int, before: int, period: int) -> str:
    if code == _OFF_GRID:
        return f"time is not on the {period}-second grid"
    if code == _BEFORE_LAST:
        return f"time is before the observer's last bar at {_when(before)}"
    if code == _BACKWARDS:
        return f"time goes backwards (an earlier row is at {_when(before)})"
    return REASONS[code]


def _last_time(observer: Any) -> int | None:
    bar = observer.当前K线
    return None if bar is None else int(bar.时间戳)


def _native_ok(observer: Any) -> bool:
    """True when feeding through the engine loop changes nothing a subclass would see:
    neither 投喂原始数据 nor 增加原始K线 is overridden."""
    from ._kovra import 观察者

    cls = type(observer)
    if cls is 观察者:
        return True
    own = getattr(observer, "__dict__", {})
    return all(getattr(cls, name) is getattr(观察者, name) and name not in own
               for name in ("投喂原始数据", "增加原始K线"))


def feed(observer: Any, data: Any, *, errors: str = "raise", on_grid: bool = False, tz: str | None = None,
         unit: str = "s", progress: Callable[[int, int], None] | None = None,
         chunk: int = _CHUNK) -> FeedResult:
    """Feeds every row of ``data`` to ``observer`` and returns what was done.

    The rows are checked first (see the module notes). With the built-in pipeline the
    engine loops over the rows with the interpreter lock released, in chunks of
    ``chunk`` rows; between chunks ``progress(rows_done, rows)`` is called and Ctrl-C
    is honoured. An observer whose class overrides 投喂原始数据 or 增加原始K线 is fed
    bar by bar through 投喂原始数据, so the override sees every bar.

    ``errors="raise"`` (default): the first bad row raises ValueError naming it and
    nothing is fed. ``errors="skip"``: bad rows are left out and counted.

    A failure of the analysis itself (RuntimeError from the pipeline) stops the feed
    with the row named; the bars fed before it stay, as with bar-by-bar feeding.
    """
    from ._native import feed_arrays

    if errors not in ("raise", "skip"):
        raise ValueError(f"errors: expected 'raise' or 'skip', got {errors!r}")
    if chunk < 1:
        raise ValueError(f"chunk: must be at least 1, got {chunk}")
    bars = bars_from(data, tz=tz, unit=unit)
    period = int(observer.周期)
    codes, before = _order_and_grid(bars, _last_time(observer), period, on_grid)
    bad_rows = np.flatnonzero(codes)
    skipped, reasons, first = 0, {}, None
    if len(bad_rows):
        i = int(bad_rows[0])
        first = _describe(bars, i, _reason(int(codes[i]), int(before[i]), period))
        if errors == "raise":
            more = f"; {len(bad_rows)} bad rows in all (errors='skip' leaves them out)" if len(bad_rows) > 1 else ""
            raise ValueError(first + more)
        keep = codes == 0
        positions = np.flatnonzero(keep)
        skipped = len(bad_rows)
        counts = np.bincount(codes[bad_rows], minlength=len(REASONS))
        reasons = {REASONS[k]: int(counts[k]) for k in np.flatnonzero(counts)}
        columns = [bars.time[keep], bars.open[keep], bars.high[keep], bars.low[keep], bars.close[keep],
                   bars.volume[keep]]
    else:
        positions = None
        columns = [bars.time, bars.open, bars.high, bars.low, bars.close, bars.volume]

    n = len(columns[0])
    done = np.zeros(1, dtype=np.int64)
    fed = 0
    native = _native_ok(observer)
    try:
        for start in range(0, n, chunk):
            stop = min(n, start + chunk)
            if native:
                try:
                    feed_arrays(observer, *(c[start:stop] for c in columns), done)
                finally:
                    fed = start + int(done[0])
            else:
                send = observer.投喂原始数据
                t, o, h, l, c, v = (col[start:stop].tolist() for col in columns)
                for i in range(stop - start):
                    send(t[i], o[i], h[i], l[i], c[i], v[i])
                    fed = start + i + 1
            if progress is not None:
                progress(stop, n)
    except (RuntimeError, ValueError) as exc:
        if fed >= n:
            raise
        row = fed if positions is None else int(positions[fed])
        raise type(exc)(f"{_describe(bars, row, 'the analysis failed')}: {exc}") from exc
    return FeedResult(rows=len(bars), fed=fed, skipped=skipped, reasons=reasons, first_skipped=first)
