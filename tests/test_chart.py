"""kovra.chart: the plotly figure and HTML page, the matplotlib PNG, and the page in a
real headless browser (Chromium): it loads without script errors, draws, fetches
nothing, and redraws the candles of the span in view after a zoom."""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import kovra._kovra as K
from kovra import chart as C
from kovra import tables as T

from series import btc_file_bars, eurusd_bars, observe

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
needs_chromium = pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed (.ci/run installs it)")


@pytest.fixture(scope="module")
def obs():
    return observe(btc_file_bars(), 计算指标=False)


def traces(fig):
    return {t.name: t for t in fig.data}


def seconds(x):
    return np.asarray(x).astype("datetime64[s]").astype(np.int64)


# ---- the figure ---------------------------------------------------------------------

@pytest.mark.parametrize("max_candles,per_candle", [(3000, 1), (1000, 3), (7, 429)])
def test_candles_aggregate_consecutive_bars(obs, max_candles, per_candle):
    bars = T.bars(obs, indicators=False)
    candle = C.figure(obs, max_candles=max_candles).data[0]
    assert candle.name == ("bars" if per_candle == 1 else f"bars (1 candle per {per_candle} bars)")
    starts = np.arange(0, len(bars), per_candle)
    assert len(candle.open) == len(starts) <= max_candles
    groups = [bars.iloc[s:s + per_candle] for s in starts]
    assert list(candle.open) == [g["open"].iloc[0] for g in groups]
    assert list(candle.close) == [g["close"].iloc[-1] for g in groups]
    assert list(candle.high) == [g["high"].max() for g in groups]
    assert list(candle.low) == [g["low"].min() for g in groups]
    assert list(seconds(candle.x)) == [g["time"].iloc[0].timestamp() for g in groups]


def drawn_segments(*traces_):
    """The straight pieces a polyline draws: pairs of consecutive points without a gap."""
    out = []
    for t in traces_:
        x, y = seconds(t.x), np.asarray(t.y, dtype=float)
        for i in range(len(y) - 1):
            if not (np.isnan(y[i]) or np.isnan(y[i + 1])):
                out.append((x[i], y[i], x[i + 1], y[i + 1]))
    return sorted(out)


@pytest.mark.parametrize("name,table", [
    ("strokes", lambda o: T.strokes(o)),
    ("segments 0", lambda o: T.segments(o, 0)),
    ("segments 1", lambda o: T.segments(o, 1)),
    ("extended segments 0", lambda o: T.extended_segments(o, 0)),
    ("mixed extended segments 0", lambda o: T.extended_segments(o, 0, mixed=True)),
])
def test_line_traces_draw_exactly_the_lines(obs, name, table):
    """Lines that chain are drawn as one path; whatever the chaining, the pieces drawn
    are the lines, confirmed ones solid and the rest in a trace of their own."""
    fig = traces(C.figure(obs, mixed=True))
    df = table(obs)
    expected = sorted((s.timestamp(), sp, e.timestamp(), ep) for s, e, sp, ep in
                      zip(df["start"], df["end"], df["start_price"], df["end_price"]))
    parts = [fig[name]] + ([fig[name + " (unconfirmed)"]] if not df["valid"].all() else [])
    assert drawn_segments(*parts) == expected
    if name == "strokes":  # the strokes chain: one path for the confirmed ones
        assert np.isnan(np.asarray(fig[name].y, dtype=float)).sum() == 0
        assert not fig[name + " (unconfirmed)"].line.dash == fig[name].line.dash


@pytest.mark.parametrize("name,kind,level", [("stroke hubs", "stroke", 0), ("segment hubs 0", "segment", 0),
                                             ("extended hubs 1", "extended", 1)])
def test_hub_traces_are_the_zone_rectangles(obs, name, kind, level):
    df = T.hubs(obs, kind, level)
    t = traces(C.figure(obs))[name]
    x, y = seconds(t.x).reshape(-1, 6), np.asarray(t.y, dtype=float).reshape(-1, 6)
    assert t.fill == "toself" and len(x) == len(df) > 0
    for xs, ys, (s, e, lo, hi) in zip(x, y, zip(df["start"], df["end"], df["zone_low"], df["zone_high"])):
        s, e = s.timestamp(), e.timestamp()
        assert list(xs[:5]) == [s, e, e, s, s]
        assert list(ys[:5]) == [lo, lo, hi, hi, lo] and np.isnan(ys[5])


def test_levels_and_options_choose_the_layers(obs):
    names = set(traces(C.figure(obs)))
    assert {"strokes", "fractals", "stroke hubs", "segments 2", "extended segments 2", "segment hubs 0"} <= names
    assert not any(n.startswith("mixed") for n in names)
    fig = traces(C.figure(obs, levels=[1], mixed=True, fractals=False, hubs=False))
    assert {n for n in fig if "segments" in n} == {"segments 1", "extended segments 1", "mixed extended segments 1"}
    assert fig["mixed extended segments 1"].visible == "legendonly"
    assert "fractals" not in fig and not any("hubs" in n for n in fig)
    assert {n for n in traces(C.figure(obs, levels=0)) if n.startswith("segments")} == {"segments 0"}


def test_last_charts_the_recent_bars_with_what_reaches_into_them(obs):
    fig = traces(C.figure(obs, last=120))
    candle = fig["bars"]
    bars = T.bars(obs, indicators=False).iloc[-120:]
    assert list(seconds(candle.x)) == [t.timestamp() for t in bars["time"]]
    t0 = bars["time"].iloc[0]
    strokes = T.strokes(obs)
    inside = strokes[strokes["end"] >= t0]
    assert 0 < len(inside) < len(strokes)
    drawn = drawn_segments(fig["strokes"], fig["strokes (unconfirmed)"])
    assert len(drawn) == len(inside)
    fractal_times = seconds(fig["fractals"].x)
    assert fractal_times.min() >= t0.timestamp()


@pytest.mark.parametrize("draw", [C.figure, lambda o, **kw: C.chart_png(o, "unused.png", **kw)])
@pytest.mark.parametrize("kwargs,error,match", [
    ({"levels": [3]}, ValueError, r"level 3 out of range: the observer has levels 0\.\.2"),
    ({"levels": ["0"]}, TypeError, "levels must be integers, got str"),
    ({"last": 0}, ValueError, "last must be a positive integer, got 0"),
    ({"last": "10"}, TypeError, "last must be a positive integer, got str"),
    ({"max_candles": -5}, ValueError, "max_candles must be a positive integer, got -5"),
    ({"max_candles": None}, TypeError, "max_candles must be a positive integer"),
])
def test_bad_options_name_what_is_wrong(obs, draw, kwargs, error, match, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error, match=match):
        draw(obs, **kwargs)
    assert not (tmp_path / "unused.png").exists()


def test_a_non_observer_is_refused(tmp_path):
    with pytest.raises(TypeError, match="expected a kovra.观察者, got str"):
        C.chart_html("btcusd", tmp_path / "x.html")


@pytest.mark.parametrize("module,draw", [
    ("plotly", lambda o, p: C.chart_html(o, p / "x.html")),
    ("plotly", lambda o, p: C.figure(o)),
    ("matplotlib", lambda o, p: C.chart_png(o, p / "x.png")),
])
def test_a_missing_extra_says_how_to_install_it(obs, tmp_path, monkeypatch, module, draw):
    for name in [m for m in sys.modules if m == module or m.startswith(module + ".")]:
        monkeypatch.delitem(sys.modules, name)
    monkeypatch.setitem(sys.modules, module, None)
    with pytest.raises(ImportError, match=re.escape("pip install 'kovra[chart]'")):
        draw(obs, tmp_path)


# ---- the files ----------------------------------------------------------------------

def test_html_page_is_self_contained(obs, tmp_path):
    path = C.chart_html(obs, tmp_path / "chart.html", title="BTC minute bars", max_candles=1000)
    assert path == tmp_path / "chart.html"
    html = path.read_text()
    assert "plotly.js v" in html and "BTC minute bars" in html
    # nothing loaded from elsewhere: no external script, style sheet, image or frame
    assert not re.search(r"<(script|link|img|iframe)[^>]+(src|href)\s*=\s*[\"']?(https?:)?//", html, re.I)
    assert not re.search(r"<script[^>]+src=", html, re.I)
    # aggregated candles: the page holds every bar for the redraw after a zoom
    assert "var BARS = {" in html and "var BARS = null" not in html
    small = C.chart_html(obs, tmp_path / "small.html", last=500)
    assert "var BARS = null" in small.read_text()


def png_size(path):
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


@pytest.mark.parametrize("last", [None, 200])
def test_png_is_written_at_the_asked_size(obs, tmp_path, last):
    path = C.chart_png(obs, tmp_path / "chart.png", last=last, size=(8, 5), dpi=80)
    assert path == tmp_path / "chart.png"
    assert png_size(path) == (640, 400)


@pytest.mark.parametrize("n", [0, 1, 5])
def test_charts_of_an_observer_with_few_bars_are_written(tmp_path, n):
    obs = observe([(60 * i, 1.0 + i, 1.5 + i, 0.5 + i, 1.2 + i, 1.0) for i in range(n)])
    assert len(C.figure(obs).data[0].x) == n
    assert "var BARS = null" in C.chart_html(obs, tmp_path / "few.html").read_text()
    assert png_size(C.chart_png(obs, tmp_path / "few.png", size=(4, 3), dpi=50)) == (200, 150)


# ---- in a real browser --------------------------------------------------------------

# Injected at the top of the page: records script errors, waits for plotly to draw,
# then zooms to the last two hours of candles and reports what it saw in a <pre>.
PROBE = """<script>
window.__probe = {errors: [], drawn: false};
window.addEventListener('error', function (e) { __probe.errors.push('error: ' + (e.message || e)); });
window.addEventListener('unhandledrejection', function (e) { __probe.errors.push('rejection: ' + e.reason); });
(function () {
  var ce = console.error;
  console.error = function () { __probe.errors.push('console: ' + Array.prototype.join.call(arguments, ' ')); ce.apply(console, arguments); };
})();
window.addEventListener('load', function () {
  var t0 = performance.now();
  function report() {
    __probe.resources = performance.getEntriesByType('resource').map(function (e) { return e.name; });
    var out = document.createElement('pre');
    out.id = 'probe';
    out.textContent = JSON.stringify(__probe);
    document.body.appendChild(out);
  }
  function check() {
    var gd = document.querySelector('.js-plotly-plot');
    if (gd && gd._fullLayout && gd.querySelector('.main-svg')) {
      __probe.drawn = true;
      __probe.traces = gd._fullData.map(function (t) { return t.name; });
      __probe.candlePaths = gd.querySelectorAll('.boxlayer .trace path').length;
      __probe.linePaths = gd.querySelectorAll('.scatterlayer .trace path.js-line').length;
      __probe.yFull = gd._fullLayout.yaxis.range.slice();
      var ax = gd._fullLayout.xaxis, xs = gd._fullData[0].x, end = ax.d2c(xs[xs.length - 1]);
      __probe.before = [gd._fullData[0].name, xs.length];
      Plotly.relayout(gd, {'xaxis.range': [ax.c2r(end - 2 * 3600 * 1000), ax.c2r(end)]}).then(function () {
        setTimeout(function () {
          __probe.yZoomed = gd._fullLayout.yaxis.range.slice();
          __probe.after = [gd._fullData[0].name, gd._fullData[0].x.length];
          report();
        }, 500);
      }, function (e) { __probe.errors.push('relayout: ' + e); report(); });
      return;
    }
    if (performance.now() - t0 > 60000) { report(); return; }
    setTimeout(check, 50);
  }
  check();
});
</script>"""


def chromium(*args, timeout=180):
    # The browser is not ours to check: under the sanitizer run (tools/asan_pytest.sh) it
    # would inherit the preloaded sanitizer runtimes and crawl, so it starts without them.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    return subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--window-size=1600,1000",
                           *args], capture_output=True, text=True, timeout=timeout, env=env)


def probe_page(page: Path, budget_ms: int):
    probed = page.with_name("probed-" + page.name)
    probed.write_text(page.read_text().replace("<head>", "<head>\n" + PROBE, 1))
    # host resolution fails for every name: a page that fetched anything would show it
    out = chromium("--host-resolver-rules=MAP * ~NOTFOUND", f"--virtual-time-budget={budget_ms}", "--dump-dom",
                   probed.as_uri())
    found = re.search(r'<pre id="probe">(.*?)</pre>', out.stdout, re.S)
    assert found, f"the probe did not report; chromium said:\n{out.stderr[-3000:]}"
    return json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&").replace("&lt;", "<")
                      .replace("&gt;", ">"))


def check_probe(report, fig):
    assert report["errors"] == []
    assert report["drawn"]
    assert report["resources"] == []  # nothing fetched
    assert report["traces"] == [t.name for t in fig.data]
    candles = len(fig.data[0].x)
    assert report["before"] == [fig.data[0].name, candles]
    assert report["candlePaths"] >= candles
    # after the zoom: one candle per bar of the two hours in view (and one either side),
    # and the price axis fitted to them
    name, count = report["after"]
    assert name == "bars" and 100 <= count <= 125
    (lo, hi), (zlo, zhi) = report["yFull"], report["yZoomed"]
    assert lo <= zlo < zhi <= hi and (zhi - zlo) < (hi - lo) / 2


@needs_chromium
def test_page_loads_draws_and_redraws_the_candles_in_view(obs, tmp_path):
    kwargs = {"max_candles": 1000}
    page = C.chart_html(obs, tmp_path / "chart.html", **kwargs)
    report = probe_page(page, 30_000)
    check_probe(report, C.figure(obs, **kwargs))
    assert report["linePaths"] > 0
    shot = tmp_path / "chart.png"
    chromium(f"--screenshot={shot}", "--virtual-time-budget=10000", page.as_uri())
    assert png_size(shot) == (1600, 1000) and shot.stat().st_size > 30_000


@pytest.mark.slow
@needs_chromium
def test_page_of_the_whole_eurusd_series_loads_and_draws(tmp_path):
    bars = eurusd_bars()
    if bars is None:
        pytest.skip("the shared EUR/USD series is not present")
    obs = K.观察者("eurusd", 60, K.Kovra配置(计算指标=False))
    for bar in bars:
        obs.投喂原始数据(*bar)
    page = C.chart_html(obs, tmp_path / "eurusd.html")
    check_probe(probe_page(page, 120_000), C.figure(obs))
