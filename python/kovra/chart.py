"""Charts of what an observer holds: an interactive HTML page (plotly) and a static PNG
(matplotlib), both optional extras (``pip install 'kovra[chart]'``).

Both draw the bars as candlesticks, the fractals as marks, the strokes, the segments of
each level, the extended segments of each level and the hubs as rectangles over their
zone and time span. The page is self-contained (plotly.js is written into it), opens
offline and zooms and pans (wheel zoom, drag to pan, double click to reset; the price
axis follows the visible bars).

Long series: a candlestick is one SVG element per bar, which no browser draws quickly
by the hundred thousand. Beyond `max_candles` bars the candles are aggregated, each
from `k` consecutive bars (open of the first, high and low over all, close of the
last); the legend says so ("bars (1 candle per k bars)"). Lines, marks and hubs stay
exact. Use `last` to chart the recent bars one candle each.

Times are UTC; the axes show them without a zone.
"""

from __future__ import annotations

import base64
import json
import math
import operator
from pathlib import Path
from typing import Any, Iterable

import numpy as np

from . import _kovra
from . import _native  # type: ignore[attr-defined]  # created by _kovra, entered in sys.modules

__all__ = ["figure", "chart_html", "chart_png"]

_EXTRA = "pip install 'kovra[chart]'"

# Colours: strokes, then one per level (segments), extended and mixed per level.
_STROKE = "#4a6fa5"
_SEGMENT = ("#e67e22", "#8e44ad", "#c0392b", "#16a085", "#2c3e50")
_EXTENDED = ("#27ae60", "#2980b9", "#d35400", "#7f8c8d", "#1abc9c")
_MIXED = ("#f1c40f", "#9b59b6", "#e74c3c", "#34495e", "#95a5a6")
_UP, _DOWN = "#26a69a", "#ef5350"


def _plotly() -> Any:
    try:
        import plotly.graph_objects as go
    except ImportError as e:
        raise ImportError(f"kovra.chart's HTML charts need plotly: {_EXTRA}") from e
    return go


def _matplotlib() -> tuple[Any, Any, Any, Any]:
    try:
        from matplotlib import collections, dates
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure
    except ImportError as e:
        raise ImportError(f"kovra.chart's PNG charts need matplotlib: {_EXTRA}") from e
    return Figure, FigureCanvasAgg, collections, dates


# ---- what is drawn ------------------------------------------------------------------


class _Layer:
    """One family of lines or hubs of one level, as plain columns."""

    def __init__(self, name: str, cols: dict, colour: str, dash: str = "solid", width: float = 1.0,
                 visible: bool = True):
        self.name, self.cols, self.colour, self.dash, self.width = name, cols, colour, dash, width
        self.visible = visible


def _observer(obs: Any) -> Any:
    if not isinstance(obs, _kovra.观察者):
        raise TypeError(f"expected a kovra.观察者, got {type(obs).__name__}")
    return obs


def _positive(name: str, value: Any, allow_none: bool = True) -> int | None:
    if value is None and allow_none:
        return None
    if isinstance(value, bool):
        raise TypeError(f"{name} must be a positive integer, got {value!r}")
    try:
        n = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be a positive integer, got {type(value).__name__} {value!r}") from None
    if n < 1:
        raise ValueError(f"{name} must be a positive integer, got {n}")
    return n


def _chosen_levels(levels: Iterable[int] | int | None, available: int) -> list[int]:
    """The levels to draw, each checked against those the observer has."""
    if levels is None:
        return list(range(available))
    if isinstance(levels, int) and not isinstance(levels, bool):
        levels = [levels]
    out = []
    for x in levels:
        if isinstance(x, bool) or not isinstance(x, (int, np.integer)):
            raise TypeError(f"levels must be integers, got {type(x).__name__} {x!r}")
        if not 0 <= x < available:
            raise ValueError(f"level {x} out of range: the observer has levels 0..{available - 1}")
        out.append(int(x))
    return sorted(set(out))


class _Data:
    """The columns a chart needs, read once."""

    def __init__(self, obs: Any, levels: Any, last: int | None, extended: bool, mixed: bool,
                 fractals: bool, hubs: bool):
        obs = _observer(obs)
        self.symbol = f"{obs.符号}:{obs.周期}"
        b = _native.bar_columns(obs, False)
        t0 = None
        if last is not None and last < len(b["time"]):
            b = {k: v[-last:] for k, v in b.items() if k != "indicators"}
            t0 = int(b["time"][0])
        self.bars = b
        self.t0 = t0
        self.fractals = self._cut(_native.fractal_columns(obs), "time") if fractals else None
        counts = _native.level_counts(obs)
        available = max(counts["segment"][0], counts["extended"][0], counts["mixed"][0], 0)
        chosen = _chosen_levels(levels, available)
        self.lines: list[_Layer] = [_Layer("strokes", self._cut(_native.line_columns(obs, "stroke", 0)), _STROKE)]
        self.hubs: list[_Layer] = []
        if hubs:
            self.hubs.append(_Layer("stroke hubs", self._cut(_native.hub_columns(obs, "stroke", 0)), _STROKE))
        families = [("segment", "segments", "segment hubs", _SEGMENT, "solid", True)]
        if extended:
            families.append(("extended", "extended segments", "extended hubs", _EXTENDED, "dash", True))
        if mixed:
            families.append(("mixed", "mixed extended segments", "mixed hubs", _MIXED, "dot", False))
        for family, lines_name, hubs_name, colours, dash, visible in families:
            n_lines, n_hubs = counts[family]
            for i in chosen:
                colour = colours[i % len(colours)]
                if i < n_lines:
                    cols = self._cut(_native.line_columns(obs, family, i))
                    self.lines.append(_Layer(f"{lines_name} {i}", cols, colour, dash, 1.5 + i, visible))
                if hubs and i < n_hubs:
                    cols = self._cut(_native.hub_columns(obs, family, i))
                    # hubs above the segments' are off at first: many overlapping zones
                    self.hubs.append(_Layer(f"{hubs_name} {i}", cols, colour, dash, 1.0,
                                            visible and family == "segment"))

    def _cut(self, cols: dict, key: str = "end") -> dict:
        """Rows that reach into the charted span (all without `last`)."""
        if self.t0 is None:
            return cols
        keep = cols[key] >= self.t0
        n = len(keep)
        return {k: (v[keep] if isinstance(v, np.ndarray) and len(v) == n else v) for k, v in cols.items()}


def _candles(bars: dict, max_candles: int) -> tuple[dict, int]:
    """The bars as at most `max_candles` candles: (columns, bars per candle)."""
    n = len(bars["time"])
    k = max(1, math.ceil(n / max_candles))
    if k == 1:
        return {x: bars[x] for x in ("time", "open", "high", "low", "close")}, 1
    start = np.arange(0, n, k)
    last = np.minimum(start + k - 1, n - 1)
    return {
        "time": bars["time"][start],
        "open": bars["open"][start],
        "high": np.maximum.reduceat(bars["high"], start),
        "low": np.minimum.reduceat(bars["low"], start),
        "close": bars["close"][last],
    }, k


def _dt(seconds: np.ndarray) -> np.ndarray:
    return seconds.astype("datetime64[s]")


def _polyline(cols: dict) -> tuple[np.ndarray, np.ndarray]:
    """Lines from (start, start_price) to (end, end_price) as one polyline: a line that
    starts where the one before it ended continues it, any other starts after a gap
    (NaN). Strokes and segments chain, so each level is one path, not one per line."""
    n = len(cols["start"])
    start, end = _dt(cols["start"]), _dt(cols["end"])
    sp, ep = cols["start_price"], cols["end_price"]
    jump = np.ones(n, dtype=bool)
    jump[1:] = (start[1:] != end[:-1]) | (sp[1:] != ep[:-1])
    gap = jump.copy()
    gap[:1] = False
    size = 1 + jump.astype(np.int64) + gap.astype(np.int64)
    at_end = np.cumsum(size) - 1
    x = np.empty(int(size.sum()), dtype="datetime64[s]")
    y = np.empty(len(x))
    x[at_end], y[at_end] = end, ep
    x[at_end[jump] - 1], y[at_end[jump] - 1] = start[jump], sp[jump]
    x[at_end[gap] - 2], y[at_end[gap] - 2] = start[gap], np.nan
    return x, y


def _rectangles(cols: dict) -> tuple[np.ndarray, np.ndarray]:
    """Hub zones as closed rectangles with gaps between them."""
    n = len(cols["start"])
    s, e = _dt(cols["start"]), _dt(cols["end"])
    lo, hi = cols["zone_low"], cols["zone_high"]
    x = np.empty(6 * n, dtype="datetime64[s]")
    y = np.empty(6 * n)
    for j, (xs, ys) in enumerate(((s, lo), (e, lo), (e, hi), (s, hi), (s, lo), (s, np.nan))):
        x[j::6], y[j::6] = xs, ys
    return x, y


# ---- plotly --------------------------------------------------------------------------

# The page's script. After every change of the time axis it fits the price axis to the
# candles in view; with the bars embedded (`BARS`, when the figure holds aggregated
# candles) it first redraws the candles from the bars in view, one per bar when at
# most MAX of them are in view, else aggregated again with the fewest bars per candle
# that keep to MAX. plotly's date axis reads times as UTC without a zone, in ms.
_SCRIPT = """
(function () {
  var gd = document.getElementById('{plot_id}');
  if (!gd || !gd.on) return;
  var BARS = %(bars)s, MAX = %(max)d;
  function f64(b64) {
    var s = atob(b64), u = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) u[i] = s.charCodeAt(i);
    return new Float64Array(u.buffer);
  }
  if (BARS) BARS = {t: f64(BARS.t), o: f64(BARS.o), h: f64(BARS.h), l: f64(BARS.l), c: f64(BARS.c)};
  function first(a, v) {  // first index whose value is >= v
    var lo = 0, hi = a.length;
    while (lo < hi) { var m = (lo + hi) >> 1; if (a[m] < v) lo = m + 1; else hi = m; }
    return lo;
  }
  function iso(sec) { return new Date(sec * 1000).toISOString().replace('T', ' ').replace('Z', ''); }
  function candles(i0, i1) {
    var n = i1 - i0, k = Math.max(1, Math.ceil(n / MAX)), m = Math.ceil(n / k);
    var x = new Array(m), o = new Array(m), h = new Array(m), l = new Array(m), c = new Array(m);
    for (var j = 0; j < m; j++) {
      var a = i0 + j * k, b = Math.min(a + k, i1), hi = -Infinity, lo = Infinity;
      for (var q = a; q < b; q++) { if (BARS.h[q] > hi) hi = BARS.h[q]; if (BARS.l[q] < lo) lo = BARS.l[q]; }
      x[j] = iso(BARS.t[a]); o[j] = BARS.o[a]; c[j] = BARS.c[b - 1]; h[j] = hi; l[j] = lo;
    }
    return {x: [x], open: [o], high: [h], low: [l], close: [c],
            name: k === 1 ? 'bars' : 'bars (1 candle per ' + k + ' bars)'};
  }
  function fit(x0, x1) {
    var t = gd._fullData[0], ax = gd._fullLayout.xaxis, top = -Infinity, bottom = Infinity;
    for (var i = 0; i < t.x.length; i++) {
      var v = ax.d2c(t.x[i]);
      if (v < x0 || v > x1) continue;
      if (t.high[i] > top) top = t.high[i];
      if (t.low[i] < bottom) bottom = t.low[i];
    }
    if (!(top >= bottom)) return Promise.resolve();
    var pad = (top - bottom) * 0.05 || Math.abs(top) * 0.001 || 1;
    return Plotly.relayout(gd, {'yaxis.range': [bottom - pad, top + pad]});
  }
  gd.on('plotly_relayout', function (ev) {
    if (!ev || !Object.keys(ev).some(function (k) { return k.indexOf('xaxis.') === 0; })) return;
    var ax = gd._fullLayout.xaxis, r = ax.range.map(ax.r2c);
    if (!BARS) { fit(r[0], r[1]); return; }
    var n = BARS.t.length, all = ev['xaxis.autorange'] === true;
    var i0 = all ? 0 : Math.max(0, first(BARS.t, r[0] / 1000) - 1);
    var i1 = all ? n : Math.min(n, first(BARS.t, r[1] / 1000) + 1);
    if (i1 <= i0) return;
    Plotly.restyle(gd, candles(i0, i1), [0]).then(function () { fit(r[0], r[1]); });
  });
})();
"""


def _page_script(bars: dict, k: int, max_candles: int) -> str:
    embedded = "null"
    if k > 1:
        def b64(a: np.ndarray) -> str:
            return base64.b64encode(np.ascontiguousarray(a, dtype="<f8").tobytes()).decode("ascii")

        embedded = json.dumps({"t": b64(bars["time"]), "o": b64(bars["open"]), "h": b64(bars["high"]),
                               "l": b64(bars["low"]), "c": b64(bars["close"])})
    return _SCRIPT % {"bars": embedded, "max": max_candles}


def figure(obs: Any, *, title: str | None = None, levels: Iterable[int] | int | None = None,
           last: int | None = None, max_candles: int = 5000, fractals: bool = True, hubs: bool = True,
           extended: bool = True, mixed: bool = False, height: int = 800) -> Any:
    """The chart as a plotly Figure.

    `levels`: the segment levels (0-based, for segments, extended and mixed extended
    segments and their hubs) to draw, an int or an iterable of ints; None draws every
    level. `last`: only the last `last` raw bars (with the lines and hubs that reach
    into them). `max_candles`: candles beyond this many are aggregated (see the module
    doc). `mixed` adds the extended segments over segments (hidden until picked in the
    legend, like the extended hubs)."""
    return _figure(obs, title=title, levels=levels, last=last, max_candles=max_candles, fractals=fractals,
                   hubs=hubs, extended=extended, mixed=mixed, height=height)[0]


def _figure(obs: Any, *, title: str | None, levels: Any, last: Any, max_candles: Any, fractals: bool,
            hubs: bool, extended: bool, mixed: bool, height: int) -> tuple[Any, dict, int, int]:
    """The figure, the bars it charts, the bars per candle and the checked max_candles."""
    go = _plotly()
    last = _positive("last", last)
    max_candles = _positive("max_candles", max_candles, allow_none=False)
    data = _Data(obs, levels, last, extended, mixed, fractals, hubs)
    candles, k = _candles(data.bars, max_candles)
    name = "bars" if k == 1 else f"bars (1 candle per {k} bars)"
    traces = [go.Candlestick(
        x=_dt(candles["time"]), open=candles["open"], high=candles["high"], low=candles["low"],
        close=candles["close"], name=name,
        increasing={"line": {"color": _UP, "width": 1}}, decreasing={"line": {"color": _DOWN, "width": 1}},
    )]
    for layer in data.hubs:
        x, y = _rectangles(layer.cols)
        traces.append(go.Scatter(
            x=x, y=y, mode="lines", fill="toself", name=layer.name, legendgroup=layer.name,
            line={"color": layer.colour, "width": layer.width, "dash": layer.dash},
            opacity=0.35, hoverinfo="skip", visible=True if layer.visible else "legendonly",
        ))
    for layer in data.lines:
        valid = layer.cols["valid"]
        for part, keep in (("", valid), (" (unconfirmed)", ~valid)):
            if part and not keep.any():
                continue
            cols = {x: layer.cols[x][keep] for x in ("start", "end", "start_price", "end_price")}
            x, y = _polyline(cols)
            traces.append(go.Scatter(
                x=x, y=y, mode="lines", name=layer.name + part, legendgroup=layer.name,
                line={"color": layer.colour, "width": layer.width, "dash": "dot" if part else layer.dash},
                hovertemplate="%{y}<br>%{x}<extra>" + layer.name + "</extra>",
                visible=True if layer.visible else "legendonly",
            ))
    if data.fractals is not None:
        f = data.fractals
        top = f["kind"] == 2
        traces.append(go.Scatter(
            x=_dt(f["time"]), y=f["price"], mode="markers", name="fractals",
            marker={"symbol": np.where(top, "triangle-down", "triangle-up"), "size": 6,
                    "color": np.where(top, _DOWN, _UP)},
            hovertemplate="%{y}<br>%{x}<extra>fractal</extra>",
        ))
    fig = go.Figure(traces)
    fig.update_layout(
        title=title if title is not None else f"{data.symbol}",
        height=height, dragmode="pan", hovermode="closest", template="plotly_white",
        xaxis={"rangeslider": {"visible": False}, "type": "date", "title": "time (UTC)"},
        yaxis={"title": "price", "fixedrange": False},
        legend={"itemclick": "toggle", "groupclick": "togglegroup"},
        margin={"l": 60, "r": 20, "t": 50, "b": 40},
    )
    return fig, data.bars, k, max_candles


def chart_html(obs: Any, path: str | Path, *, title: str | None = None, levels: Iterable[int] | int | None = None,
               last: int | None = None, max_candles: int = 5000, fractals: bool = True, hubs: bool = True,
               extended: bool = True, mixed: bool = False, height: int = 800) -> Path:
    """Writes the interactive chart to `path` as one self-contained HTML page (plotly.js
    inside, nothing fetched) and returns the path. Options as for :func:`figure`; when
    the candles are aggregated the page also holds every bar, and redraws the candles
    of the span in view after each zoom or pan (one per bar once at most `max_candles`
    bars are in view)."""
    fig, bars, k, max_candles = _figure(obs, title=title, levels=levels, last=last, max_candles=max_candles,
                                        fractals=fractals, hubs=hubs, extended=extended, mixed=mixed,
                                        height=height)
    path = Path(path)
    fig.write_html(
        path, include_plotlyjs=True, full_html=True, div_id="kovra-chart",
        post_script=_page_script(bars, k, max_candles),
        config={"scrollZoom": True, "displaylogo": False, "responsive": True},
        default_height=f"{fig.layout.height}px",
    )
    return path


# ---- matplotlib ----------------------------------------------------------------------


def chart_png(obs: Any, path: str | Path, *, last: int | None = None, title: str | None = None,
              levels: Iterable[int] | int | None = None, max_candles: int = 1500, fractals: bool | None = None,
              hubs: bool = True, extended: bool = True, mixed: bool = False,
              size: tuple[float, float] = (16, 9), dpi: int = 100) -> Path:
    """Writes a static PNG of the chart to `path` (matplotlib, no display needed) and
    returns the path. Options as for :func:`figure`; `size` in inches. `fractals` None
    marks the fractals when there are at most 1,000 of them in the chart (more only
    cover the candles at this size)."""
    Figure, FigureCanvasAgg, collections, mdates = _matplotlib()
    last = _positive("last", last)
    max_candles = _positive("max_candles", max_candles, allow_none=False)
    data = _Data(obs, levels, last, extended, mixed, fractals is not False, hubs)
    if fractals is None and data.fractals is not None and len(data.fractals["time"]) > 1000:
        data.fractals = None
    candles, k = _candles(data.bars, max_candles)

    fig = Figure(figsize=size, dpi=dpi)
    FigureCanvasAgg(fig)
    ax = fig.add_subplot(1, 1, 1)
    x = mdates.date2num(_dt(candles["time"]))
    step = float(np.median(np.diff(x))) if len(x) > 1 else 1 / 1440
    up = candles["close"] >= candles["open"]
    colours = np.where(up, _UP, _DOWN)
    if len(x):
        ax.vlines(x, candles["low"], candles["high"], colors=colours, linewidth=0.6, zorder=2)
        half = step * 0.35
        body_lo = np.minimum(candles["open"], candles["close"])
        body_hi = np.maximum(candles["open"], candles["close"])
        verts = np.stack([np.column_stack([x - half, body_lo]), np.column_stack([x + half, body_lo]),
                          np.column_stack([x + half, body_hi]), np.column_stack([x - half, body_hi])], axis=1)
        ax.add_collection(collections.PolyCollection(verts, facecolors=colours, edgecolors=colours,
                                                     linewidths=0.3, zorder=2))

    def num(seconds: np.ndarray) -> np.ndarray:
        return mdates.date2num(_dt(seconds))

    for layer in data.hubs:
        if not layer.visible or not len(layer.cols["start"]):
            continue
        c = layer.cols
        s, e = num(c["start"]), num(c["end"])
        lo, hi = c["zone_low"], c["zone_high"]
        verts = np.stack([np.column_stack([s, lo]), np.column_stack([e, lo]),
                          np.column_stack([e, hi]), np.column_stack([s, hi])], axis=1)
        ax.add_collection(collections.PolyCollection(
            verts, facecolors=layer.colour, edgecolors=layer.colour, alpha=0.18, linewidths=0.8,
            label=layer.name, zorder=1))
    for layer in data.lines:
        if not layer.visible or not len(layer.cols["start"]):
            continue
        c = layer.cols
        segs = np.stack([np.column_stack([num(c["start"]), c["start_price"]]),
                         np.column_stack([num(c["end"]), c["end_price"]])], axis=1)
        ax.add_collection(collections.LineCollection(
            segs, colors=layer.colour, linewidths=layer.width * 0.8, label=layer.name,
            linestyles="dashed" if layer.dash != "solid" else "solid", zorder=3))
    if data.fractals is not None and len(data.fractals["time"]):
        f = data.fractals
        top = f["kind"] == 2
        fx = num(f["time"])
        ax.scatter(fx[top], f["price"][top], marker="v", s=10, color=_DOWN, zorder=4, label="tops")
        ax.scatter(fx[~top], f["price"][~top], marker="^", s=10, color=_UP, zorder=4, label="bottoms")

    if len(x):
        ax.set_xlim(x[0] - step, x[-1] + step)
        lo, hi = float(np.min(candles["low"])), float(np.max(candles["high"]))
        pad = (hi - lo) * 0.03 or abs(hi) * 0.01 or 1.0
        ax.set_ylim(lo - pad, hi + pad)
    ax.xaxis_date()
    ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(ax.xaxis.get_major_locator()))
    ax.grid(True, linewidth=0.3, alpha=0.5)
    ax.set_ylabel("price")
    ax.set_xlabel("time (UTC)" + ("" if k == 1 else f" — 1 candle per {k} bars"))
    ax.set_title(title if title is not None else data.symbol)
    if ax.get_legend_handles_labels()[0]:
        ax.legend(loc="upper left", fontsize="small", ncols=2)
    fig.tight_layout()
    path = Path(path)
    fig.savefig(path, format="png")
    return path
