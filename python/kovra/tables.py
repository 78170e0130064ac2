"""Everything an observer holds as pandas DataFrames with readable English columns.

One function per sequence: the raw bars with their indicators, the merged bars, the
fractals, the strokes, the segments, extended segments and mixed extended segments of
each level, and the hubs of each kind and level. :func:`tables` gives all of them at
once, by a stable name.

Times are timezone-aware UTC datetimes (``datetime64[s, UTC]``); directions, fractal
shapes and hub states are categorical text. The columns are read natively, one table
under one read lock of the observer, so a table is consistent in itself; tables read
one after the other while another thread feeds the observer may differ by a bar.

Line tables (strokes, segments, extended segments):

=============  =================================================================
index          the line's number (序号)
start, end     times of its start and end fractals
start_price    price of the start fractal (its 分型特征值); end_price likewise
high, low      the line's high and low
direction      "up" or "down"
valid          whether the line is confirmed (有效性)
level          the engine's level of the line (strokes 1, segments of level 0: 2, …)
line_count     how many lines of the level below it holds (0 for strokes)
first_line     number of the first of them, -1 without; last_line likewise
label          the engine's name of the kind (标识: "笔", "线段", "扩展线段", …)
=============  =================================================================

Hub tables: ``index``, ``start`` and ``end`` (start of the first line, end of the
last), ``zone_high`` and ``zone_low`` (the overlap of the first three lines),
``high`` and ``low`` (over all its lines), ``start_price``, ``end_price``,
``direction`` (the flip of the first line's), ``level``, ``line_count``,
``first_line``, ``last_line``, ``lines`` (the numbers of all its lines, a list),
``status`` ("above", "below" or "inside": where the end of its last line lies against
the zone), ``complete`` (完整性), ``third_line`` (the number of its third buy/sell
line, -1 without) and ``label``.
"""

from __future__ import annotations

import operator
from typing import Any

import numpy as np
import pandas as pd

from . import _kovra
from . import _native  # type: ignore[attr-defined]  # created by _kovra, entered in sys.modules

__all__ = [
    "bars",
    "merged_bars",
    "fractals",
    "strokes",
    "segments",
    "extended_segments",
    "hubs",
    "level_counts",
    "tables",
    "HUB_KINDS",
]

# The engine's codes, in code order.
DIRECTIONS = ("up", "down", "up_gap", "down_gap", "up_join", "down_join", "contains", "inside", "same")
LINE_DIRECTIONS = ("up", "down")
SHAPES = ("up", "down", "top", "bottom", "loose")  # 分型结构: 上, 下, 顶, 底, 散
STRENGTHS = ("strong", "medium", "weak", "unknown")  # 分型.强度: 强, 中, 弱, 未知
HUB_STATES = ("above", "below", "inside")  # 中枢.当前状态: 中枢之上, 中枢之下, 中枢之中
HUB_KINDS = ("stroke", "segment", "extended", "mixed")

LINE_COLUMNS = ("index", "start", "end", "start_price", "end_price", "high", "low", "direction", "valid",
                "level", "line_count", "first_line", "last_line", "label")
HUB_COLUMNS = ("index", "start", "end", "zone_high", "zone_low", "high", "low", "start_price", "end_price",
               "direction", "level", "line_count", "first_line", "last_line", "lines", "status", "complete",
               "third_line", "label")


def _observer(obs: Any) -> Any:
    if not isinstance(obs, _kovra.观察者):
        raise TypeError(f"expected a kovra.观察者, got {type(obs).__name__}")
    return obs


def _level(level: Any) -> int:
    if isinstance(level, bool):
        raise TypeError(f"level must be an integer, got {level!r}")
    try:
        return operator.index(level)
    except TypeError:
        raise TypeError(f"level must be an integer, got {type(level).__name__} {level!r}") from None


def _times(seconds: np.ndarray) -> pd.DatetimeIndex:
    return pd.DatetimeIndex(seconds.astype("datetime64[s]"), tz="UTC")


def _codes(codes: np.ndarray, names: tuple[str, ...] | list[str]) -> pd.Categorical:
    return pd.Categorical.from_codes(codes.astype(np.int32, copy=False), categories=list(names))


def _labels(cols: dict) -> pd.Categorical:
    return _codes(cols["label_codes"], cols["label_names"])


def bars(obs: Any, *, indicators: bool = True) -> pd.DataFrame:
    """The raw bars: ``time``, ``index`` (序号), ``open``, ``high``, ``low``, ``close``,
    ``volume``, then one column per indicator value the bars carry: ``macd_dif``,
    ``macd_dea``, ``macd_hist``, ``rsi``, ``rsi_sma``, ``kdj_k``, ``kdj_d``, ``kdj_j``,
    ``boll_upper``, ``boll_mid``, ``boll_lower`` with the default configuration, the
    moving averages by key (``sma_5``, ``ema_20``), further parameter sets by their
    lower-cased name (``{name}_dif``, …). NaN where a bar has no such value."""
    cols = _native.bar_columns(_observer(obs), bool(indicators))
    data = {"time": _times(cols["time"]), "index": cols["index"]}
    for name in ("open", "high", "low", "close", "volume"):
        data[name] = cols[name]
    for name, values in cols["indicators"].items():
        data.setdefault(name, values)
    return pd.DataFrame(data, copy=False)


def merged_bars(obs: Any) -> pd.DataFrame:
    """The merged bars: ``index`` (序号), ``time``, ``high``, ``low``, ``direction`` (of
    the merge), ``mark`` (the shape the bar was marked with: "top", "bottom", "up",
    "down", "loose"; missing when unmarked), ``fractal_value``, and ``first_bar`` and
    ``last_bar``, the numbers of the raw bars it spans."""
    cols = _native.merged_bar_columns(_observer(obs))
    return pd.DataFrame({
        "index": cols["index"],
        "time": _times(cols["time"]),
        "high": cols["high"],
        "low": cols["low"],
        "direction": _codes(cols["direction"], DIRECTIONS),
        "mark": _codes(cols["mark"], SHAPES),
        "fractal_value": cols["fractal_value"],
        "first_bar": cols["first_bar"],
        "last_bar": cols["last_bar"],
    }, copy=False)


def fractals(obs: Any) -> pd.DataFrame:
    """The fractals: ``time``, ``kind`` ("top" or "bottom"), ``price`` (分型特征值),
    ``merged_bar`` (number of its middle merged bar), that bar's ``high`` and ``low``,
    and ``strength`` ("strong", "medium", "weak", "unknown")."""
    cols = _native.fractal_columns(_observer(obs))
    return pd.DataFrame({
        "time": _times(cols["time"]),
        "kind": _codes(cols["kind"], SHAPES),
        "price": cols["price"],
        "merged_bar": cols["merged_bar"],
        "high": cols["high"],
        "low": cols["low"],
        "strength": _codes(cols["strength"], STRENGTHS),
    }, copy=False)


def _lines(obs: Any, kind: str, level: Any) -> pd.DataFrame:
    cols = _native.line_columns(_observer(obs), kind, _level(level))
    return pd.DataFrame({
        "index": cols["index"],
        "start": _times(cols["start"]),
        "end": _times(cols["end"]),
        "start_price": cols["start_price"],
        "end_price": cols["end_price"],
        "high": cols["high"],
        "low": cols["low"],
        "direction": _codes(cols["direction"], LINE_DIRECTIONS),
        "valid": cols["valid"],
        "level": cols["level"],
        "line_count": cols["line_count"],
        "first_line": cols["first_line"],
        "last_line": cols["last_line"],
        "label": _labels(cols),
    }, copy=False)


def strokes(obs: Any) -> pd.DataFrame:
    """The strokes (笔序列), one row each; columns as in the module's line table."""
    return _lines(obs, "stroke", 0)


def segments(obs: Any, level: int = 0) -> pd.DataFrame:
    """The segments of `level` (线段序列组[level]); ValueError for a level the observer
    does not have."""
    return _lines(obs, "segment", level)


def extended_segments(obs: Any, level: int = 0, mixed: bool = False) -> pd.DataFrame:
    """The extended segments of `level` (扩展线段序列组[level]), or with `mixed` the
    extended segments over segments (混合扩展线段序列组[level])."""
    return _lines(obs, "mixed" if mixed else "extended", level)


def hubs(obs: Any, kind: str = "stroke", level: int = 0) -> pd.DataFrame:
    """The hubs of one kind and level: `kind` "stroke" (笔_中枢序列, level 0 only),
    "segment" (中枢序列组), "extended" (扩展中枢序列组) or "mixed" (混合扩展中枢序列组).
    ValueError names an unknown kind or a level the observer does not have."""
    if not isinstance(kind, str):
        raise TypeError(f"kind must be a str, one of {', '.join(HUB_KINDS)}; got {type(kind).__name__}")
    cols = _native.hub_columns(_observer(obs), kind, _level(level))
    counts = cols["line_count"]
    flat = cols["lines"].tolist()
    ends = np.cumsum(counts).tolist()
    starts = [0] + ends[:-1]
    lines = np.empty(len(counts), dtype=object)
    for i, (s, e) in enumerate(zip(starts, ends)):
        lines[i] = flat[s:e]
    return pd.DataFrame({
        "index": cols["index"],
        "start": _times(cols["start"]),
        "end": _times(cols["end"]),
        "zone_high": cols["zone_high"],
        "zone_low": cols["zone_low"],
        "high": cols["high"],
        "low": cols["low"],
        "start_price": cols["start_price"],
        "end_price": cols["end_price"],
        "direction": _codes(cols["direction"], LINE_DIRECTIONS),
        "level": cols["level"],
        "line_count": counts,
        "first_line": cols["first_line"],
        "last_line": cols["last_line"],
        "lines": lines,
        "status": _codes(cols["status"], HUB_STATES),
        "complete": cols["complete"],
        "third_line": cols["third_line"],
        "label": _labels(cols),
    }, copy=False)


def level_counts(obs: Any) -> dict[str, tuple[int, int]]:
    """How many levels of lines and of hubs each family has: ``{"segment": (lines,
    hubs), "extended": …, "mixed": …}``."""
    return {k: tuple(v) for k, v in _native.level_counts(_observer(obs)).items()}


def tables(obs: Any, *, indicators: bool = True) -> dict[str, pd.DataFrame]:
    """Every sequence by name: "bars", "merged_bars", "fractals", "strokes",
    "stroke_hubs", then per level i that the observer has "segments_{i}",
    "segment_hubs_{i}", "extended_segments_{i}", "extended_hubs_{i}",
    "mixed_segments_{i}", "mixed_hubs_{i}"."""
    out = {
        "bars": bars(obs, indicators=indicators),
        "merged_bars": merged_bars(obs),
        "fractals": fractals(obs),
        "strokes": strokes(obs),
        "stroke_hubs": hubs(obs, "stroke"),
    }
    for family, lines_name, hubs_name in (("segment", "segments", "segment_hubs"),
                                          ("extended", "extended_segments", "extended_hubs"),
                                          ("mixed", "mixed_segments", "mixed_hubs")):
        n_lines, n_hubs = level_counts(obs)[family]
        for i in range(max(n_lines, n_hubs)):
            if i < n_lines:
                out[f"{lines_name}_{i}"] = _lines(obs, family, i)
            if i < n_hubs:
                out[f"{hubs_name}_{i}"] = hubs(obs, family, i)
    return out
