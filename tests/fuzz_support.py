"""Bar streams for fuzzing the observer and the checks every stream must pass.

Shared by tests/test_fuzz.py (Hypothesis draws the streams, short ones) and
tools/fuzz_campaign.py (random seeds draw them, up to thousands of bars). Both draw
through the same small interface (`integer`, `real`, `choice`, `chance`, `many`), so a
campaign seed and a Hypothesis example describe the same kinds of streams.

A case is a plain, JSON-able dict:

    {"config": {field: value, ...},        # Kovra配置 fields that differ from the defaults
     "events": [event, ...]}

with events

    ["bar", 时间戳, 开, 高, 低, 收, 量]          # 投喂原始数据(...)
    ["kline", 序号, 时间戳, 开, 高, 低, 收, 量]  # 增加原始K线(K线(序号=..., ...))
    ["call", [args...]]                        # 投喂原始数据(*args) with a wrong argument: TypeError
    ["static"]                                 # 静态重新分析()

`run_case` feeds a case and raises `FuzzFailure(kind, message, event)` at the first
broken invariant; `check_versions` feeds every version of the forming bar to one
observer and only the final versions to another and compares the two, segments of
every level, their feature sequences and the segment hubs included (by value: the two
observers build distinct records). `check_segments` holds the invariants of every
segment level and is also used on long series by tests/test_segment_series.py.

Only the standard library is needed here; kovra is imported when a case runs, so an
alternative build on PYTHONPATH is the one checked.
"""

from __future__ import annotations

import calendar
import datetime as _dt
import math
import os
import time
from functools import partial

INT64_MAX = 2**63 - 1
INT64_MIN = -(2**63)

# ---------------------------------------------------------------------------
# failures


class FuzzFailure(AssertionError):
    """A broken invariant: `kind` groups failures of one cause, `event` is the index
    of the event being fed (None when the failure shows at the end of the run)."""

    def __init__(self, kind: str, message: str, event: int | None = None):
        self.kind, self.message, self.event = kind, message, event
        where = "at the end" if event is None else f"at event {event}"
        super().__init__(f"[{kind}] {where}: {message}")


def fail(kind, message, event=None):
    raise FuzzFailure(kind, message, event)


# ---------------------------------------------------------------------------
# drawing cases

# The first value of each list is the default, so a shrinking draw goes back to it; the
# analysis switches are on three times in four, as the later stages need the earlier ones.
CONFIG_CHOICES = {
    "计算指标": [True, False],
    "计算BOLL": [False, True],
    "指标计算方式": ["收", "开", "高", "低", "高低均值", "高低收均值", "开高低收均值"],
    "KovraK合并替换": [False, True],
    "笔内元素数量": [5, 3, 4, 6, 7, 9, 15],
    "笔内相同终点取舍": [False, True],
    "笔内起始分型包含整笔": [False, True],
    "笔内起始分型包含整笔_包括右": [False, True],
    "笔内原始K线包含整笔": [False, True],
    "笔次级成笔": [False, True],
    "笔弱化": [False, True],
    "笔弱化_原始数量": [3, 2, 4, 6],
    "分析笔": [True, True, True, False],
    "分析笔中枢": [True, True, True, False],
    "分析线段": [True, True, True, False],
    "分析线段中枢": [True, True, True, False],
    "分析扩展线段": [True, True, True, False],
    "线段_非缺口下穿刺": [False, True],
    "线段_特征序列忽视老阴老阳": [False, True],
    "线段_缺口后紧急修正": [True, False],
    "线段_修正": [False, True],
    "扩展线段_当下分析": [False, True],
}

# Prices that make arithmetic misbehave, and where each hostile kind puts them.
EXTREMES = [0.0, -0.0, 1e308, -1e308, 5e-324, -5e-324, 1e-300, 1e300, -1.0]
SPIKES = [2.0**53, 1e6, 1e15, 1e300]
PRICE_FIELDS = ["高", "低", "高", "低", "开", "收", "量"]  # the high and the low matter most
FIELD_AT = {"开": 2, "高": 3, "低": 4, "收": 5, "量": 6}  # positions in a "bar" event
HOSTILE_KINDS = ["nan", "inf", "extreme", "inverted", "spike", "time_equal", "time_back", "time_jump",
                 "bad_call", "kline"]
PRICE_KINDS = ["nan", "inf", "extreme", "inverted", "spike"]
BAD_CALLS = ["float_time", "huge_time", "tiny_time", "str_price", "none_price", "huge_price", "short"]
KLINE_INDICES = [0, 42, -7, 2**62, INT64_MAX - 2, INT64_MAX, INT64_MIN]
SCALES = [100.0, 1.0, 1e4, 1e-4, 1e8, 1e-300, 1e290]
STEPS = [60, 1, 300, 86400]
SEGMENT_KINDS = ["walk", "trend", "flat", "zigzag"]
VOLATILITIES = [1.0, 0.1, 0.01, 5.0, 30.0]  # percent of the price scale per bar


class RandomSource:
    """Draws from a random.Random: the campaign's source."""

    def __init__(self, rng):
        self.rng = rng

    def integer(self, lo, hi):
        return self.rng.randint(lo, hi)

    def real(self, lo, hi):
        return self.rng.uniform(lo, hi)

    def choice(self, options):
        return self.rng.choice(options)

    def chance(self, p):
        return p > 0 and self.rng.random() < p

    def many(self, lo, hi, element):
        return [element(self) for _ in range(self.rng.randint(lo, hi))]


def draw_config(src):
    chosen = {name: src.choice(values) for name, values in CONFIG_CHOICES.items()}
    return {name: v for name, v in chosen.items() if v != CONFIG_CHOICES[name][0]}


def draw_segment(src):
    return {"kind": src.choice(SEGMENT_KINDS), "vol": src.choice(VOLATILITIES),
            "length": src.integer(1, 200), "dir": src.choice([1, -1])}


def draw_hostile(src, kinds):
    kind = src.choice(kinds)
    if kind in ("nan", "inf"):
        return [kind, src.choice(PRICE_FIELDS), src.choice([1.0, -1.0])]
    if kind == "extreme":
        return [kind, src.choice(PRICE_FIELDS), src.choice(EXTREMES)]
    if kind == "spike":
        return [kind, src.choice(["高", "低"]), src.choice(SPIKES)]
    if kind == "time_back":
        return [kind, src.choice([1, 2, 5, 10**9])]
    if kind == "time_jump":
        return [kind, src.choice([1000, 10**6, 10**12])]
    if kind == "bad_call":
        return [kind, src.choice(BAD_CALLS)]
    if kind == "kline":
        return [kind, src.choice(KLINE_INDICES)]
    return [kind]  # inverted, time_equal


def draw_version(src, hostile_rate, kinds):
    """One earlier version of a bar: its range grows towards, overshoots or wanders
    around the final one; some versions carry a hostile price."""
    version = {"style": src.choice(["grow", "shrink", "mix"]), "a": src.real(0, 1), "b": src.real(0, 1)}
    price_kinds = [k for k in kinds if k in PRICE_KINDS]
    if price_kinds and src.chance(hostile_rate):
        version["hostile"] = draw_hostile(src, price_kinds)
    return version


def draw_bar(src, rates, kinds):
    # thousandths: integer draws are cheap for Hypothesis and give equal prices often
    bar = {"step": src.integer(-1000, 1000) / 1000, "width": src.integer(0, 1000) / 1000,
           "close": src.integer(0, 1000) / 1000}
    if kinds and src.chance(rates["hostile"]):
        bar["hostile"] = draw_hostile(src, kinds)
    if src.chance(rates["versions"]):
        bar["versions"] = src.many(1, 3, partial(draw_version, hostile_rate=rates["hostile"], kinds=kinds))
    if src.chance(rates["static"]):
        bar["static"] = True
    return bar


HOSTILE_RATES = (0.0, 0.03, 0.1, 0.3)
VERSION_RATES = (0.0, 0.3, 0.8)
STATIC_RATES = (0.0, 0.02)


def draw_case(src, max_bars, *, min_bars=0, hostile_rates=HOSTILE_RATES, version_rates=VERSION_RATES,
              static_rates=STATIC_RATES, hostile_kinds=HOSTILE_KINDS):
    """A case of up to `max_bars` bars (versions, hostile extras and re-analyses come on
    top): each bar is hostile, has earlier versions, or is followed by a re-analysis at a
    rate drawn from the given ones; the hostile kinds of a case are drawn from
    `hostile_kinds`. With hostile_rates=(0.0,) every bar is well formed and in time
    order."""
    hostile = any(hostile_rates) and bool(hostile_kinds)
    params = {
        "config": draw_config(src),
        "scale": src.choice(SCALES),
        "step": src.choice(STEPS),
        "t0": src.choice([0, 1_736_208_060, -(2**40), INT64_MAX - 86400 * 20_000]),
        "tick": src.choice([0.0, 0.01, 0.1, 1.0]),  # prices on a grid of tick percent of the scale
        "stop": src.real(0, 1) if src.chance(0.1) else None,
        "first": src.choice(KLINE_INDICES) if hostile and "kline" in hostile_kinds and src.chance(0.15) else None,
    }
    rates = {"hostile": src.choice(hostile_rates), "versions": src.choice(version_rates),
             "static": src.choice(static_rates)}
    kinds = [k for k in hostile_kinds if src.chance(0.5)] if hostile and rates["hostile"] else []
    segments = src.many(1, 6, draw_segment)
    bars = src.many(min_bars, max_bars, partial(draw_bar, rates=rates, kinds=kinds))
    return build_case(params, segments, bars)


def _segment_at(segments, i):
    """The segment shaping bar i and the bar's place in it; the segments repeat."""
    i %= sum(seg["length"] for seg in segments)
    for seg in segments:
        if i < seg["length"]:
            return seg, i
        i -= seg["length"]
    raise AssertionError("unreachable")


def _on_grid(x, tick):
    return round(x / tick) * tick if tick else x


def _stop_text(t):
    """手动终止 as the engine parses it (UTC), for times a calendar can show."""
    if not 0 <= t < 253_402_300_800:
        return None
    return _dt.datetime.fromtimestamp(t, _dt.timezone.utc).strftime("%Y-%m-%d %H:%M:%S")


def _bad_call_args(bar, kind):
    t, o, h, l, c, v = bar
    return {
        "float_time": [t + 0.5, o, h, l, c, v],
        "huge_time": [INT64_MAX + 1 + abs(t) % 7, o, h, l, c, v],
        "tiny_time": [INT64_MIN - 1, o, h, l, c, v],
        "str_price": [t, o, str(h), l, c, v],
        "none_price": [t, o, h, None, c, v],
        "huge_price": [t, o, 2**1100, l, c, v],
        "short": [t, o, h, l, c],
    }[kind]


def _apply_price(bar, hostile, ref):
    """Put a hostile price into a [t, o, h, l, c, v] list; `ref` is the ordinary price."""
    kind = hostile[0]
    if kind == "nan":
        bar[FIELD_AT[hostile[1]] - 1] = math.nan
    elif kind == "inf":
        bar[FIELD_AT[hostile[1]] - 1] = hostile[2] * math.inf
    elif kind == "extreme":
        bar[FIELD_AT[hostile[1]] - 1] = hostile[2]
    elif kind == "inverted":
        h, l = bar[2], bar[3]
        bar[2], bar[3] = (l, h) if h != l else (l - (abs(l) * 1e-3 or 1.0), h)
    elif kind == "spike":
        if hostile[1] == "高":
            bar[2] = max(bar[2], hostile[2] if hostile[2] > 1e6 else ref + hostile[2])
        else:
            bar[3] = min(bar[3], -hostile[2] if hostile[2] > 1e6 else ref - hostile[2])


def _version(final, v, ref):
    t, o, h, l, c, vol = final
    d = (h - l) or abs(h) * 1e-3 or 1.0
    a, b = v["a"], v["b"]
    if v["style"] == "grow":
        hi, lo = o + (h - o) * a, o - (o - l) * a
    elif v["style"] == "shrink":
        hi, lo = h + d * 2 * a, l - d * 2 * b
    else:
        hi = l + (h + d - l) * a
        lo = hi - (hi - (l - d)) * b
    bar = [t, o, hi, lo, min(max(c, lo), hi), vol * a]
    if "hostile" in v:
        _apply_price(bar, v["hostile"], ref)
    return bar


def build_case(params, segments, bars):
    """Turn drawn numbers into events: a price path shaped by the segments, one bar per
    drawn bar, its earlier versions before it, hostile changes applied."""
    scale, step, tick = params["scale"], params["step"], params["tick"] * params["scale"] / 100
    config = dict(params["config"])
    events = []
    price, last_close = scale, scale
    t = params["t0"] - step  # the running time: the next ordinary bar is one step on
    last_fed_t = None
    if params["stop"] is not None and bars:
        text = _stop_text(params["t0"] + step * int(params["stop"] * len(bars)))
        if text is not None:
            config["手动终止"] = text
    for i, drawn in enumerate(bars):
        seg, at = _segment_at(segments, i)
        vol = seg["vol"] * scale / 100
        move = drawn["step"] * vol
        if seg["kind"] == "trend":
            move = seg["dir"] * abs(move)
        elif seg["kind"] == "flat":
            move = 0.0
        elif seg["kind"] == "zigzag":
            move = seg["dir"] * (1 if at % 2 else -1) * vol * (0.5 + abs(drawn["step"]))
        price = max(price + move, scale * 1e-3)
        width = vol / 2 if seg["kind"] == "flat" else vol * drawn["width"]
        h, l = _on_grid(price + width, tick), _on_grid(price - width, tick)
        if h < l:
            h = l
        o = min(max(last_close, l), h)
        c = l + (h - l) * drawn["close"]
        last_close = c
        t += step
        bar_t = t
        hostile = drawn.get("hostile")
        kind = hostile[0] if hostile else None
        if kind == "time_equal" and last_fed_t is not None:
            t -= step
            bar_t = last_fed_t
        elif kind == "time_back" and last_fed_t is not None:
            t -= step
            bar_t = last_fed_t - step * hostile[1]
        elif kind == "time_jump":
            t += step * hostile[1]
            bar_t = t
        final = [bar_t, o, h, l, c, round(1 + 1000 * drawn["close"], 2)]
        versions = [_version(final, v, price) for v in drawn.get("versions", [])]
        if kind in PRICE_KINDS:
            _apply_price(final, hostile, price)
        if kind == "bad_call":
            events.append(["call", _bad_call_args(final, hostile[1])])
        if kind == "kline":
            head = ["kline", hostile[1]]
        elif i == 0 and params["first"] is not None:
            head = ["kline", params["first"]]
        else:
            head = ["bar"]
        events += [head + v for v in versions]
        events.append(head + final)
        last_fed_t = bar_t if last_fed_t is None else max(last_fed_t, bar_t)
        if drawn.get("static"):
            events.append(["static"])
    return {"config": config, "events": events}


# ---------------------------------------------------------------------------
# reading observer state


def _n(x):
    """A float made comparable: NaN equals NaN."""
    return "nan" if x != x else x


def raw_row(k):
    return (k.序号, k.时间戳, _n(k.开盘价), _n(k.高), _n(k.低), _n(k.收盘价), _n(k.成交量))


def merged_row(k):
    return (k.序号, k.时间戳, _n(k.高), _n(k.低), k.方向, k.分型, _n(k.分型特征值), k.原始起始序号, k.原始结束序号,
            k.标的K线.时间戳)


def fractal_row(f):
    return (f._时间戳, _n(f._分型特征值), f._结构, f.中.序号)


def line_row(s):
    return (s.序号, s.有效性, s.标识, s.文._时间戳, s.文._结构, s.武._时间戳, s.武._结构, _n(s.高), _n(s.低))


def hub_row(h):
    third = h.第三买卖线
    return (h.序号, h.级别, _n(h.高), _n(h.低), [s.序号 for s in h.基础序列], None if third is None else third.序号)


def value_row(s):
    """A line by its values alone: two observers build distinct records for the same line."""
    return (s.序号, s.文._时间戳, _n(s.文._分型特征值), s.武._时间戳, _n(s.武._分型特征值))


def feature_row(e):
    return None if e is None else (e.线段方向, [value_row(s) for s in e.基础序列])


def segment_row(s):
    """A segment by value: its ends, flags, lines, feature slots, the gap and end position
    it took from its predecessor, and how many inner hubs it holds."""
    gap, before = s.前一缺口, s.前一结束位置
    return line_row(s) + (s.短路修正, [value_row(x) for x in s.基础序列], [feature_row(e) for e in s.特征序列],
                          None if gap is None else (_n(gap.高), _n(gap.低)),
                          None if before is None else value_row(before),
                          (len(s.实_中枢序列), len(s.虚_中枢序列), len(s.合_中枢序列)))


LEVEL_GROUPS = ("线段序列组", "中枢序列组", "扩展线段序列组", "扩展中枢序列组", "混合扩展线段序列组", "混合扩展中枢序列组")


def segment_state(obs):
    """The segments of every level and the hubs of every segment level, by value."""
    return {
        "segments": [[segment_row(s) for s in level] for level in obs.线段序列组],
        "segment_hubs": [[hub_row(h) for h in level] for level in obs.中枢序列组],
    }


def structure_state(obs):
    """Merged bars, fractals, strokes, stroke hubs, segments and segment hubs of every
    level, and the size of every other level."""
    return {
        "merged": [merged_row(k) for k in obs.KovraK线序列],
        "fractals": [fractal_row(f) for f in obs.分型序列],
        "strokes": [line_row(s) for s in obs.笔序列],
        "hubs": [hub_row(h) for h in obs.笔_中枢序列],
        **segment_state(obs),
        "levels": [[len(level) for level in getattr(obs, g)] for g in LEVEL_GROUPS],
    }


def full_state(obs):
    return dict(structure_state(obs), raw=[raw_row(k) for k in obs.普通K线序列])


TAIL = 8


def tail_state(obs):
    """The sizes of the sequences and their last elements: what a failing bar could
    have touched, cheap enough to take before every suspicious bar."""
    merged, fractals, strokes, hubs = obs.KovraK线序列, obs.分型序列, obs.笔序列, obs.笔_中枢序列
    levels, hub_levels = obs.线段序列组, obs.中枢序列组
    return {
        "sizes": (len(obs.普通K线序列), len(merged), len(fractals), len(strokes), len(hubs)),
        "merged": [merged_row(k) for k in merged[-TAIL:]],
        "fractals": [fractal_row(f) for f in fractals[-TAIL:]],
        "strokes": [line_row(s) for s in strokes[-TAIL:]],
        "hubs": [hub_row(h) for h in hubs[-TAIL:]],
        "segment_sizes": ([len(x) for x in levels], [len(x) for x in hub_levels]),
        "segments": [[segment_row(s) for s in level[-2:]] for level in levels],
        "segment_hubs": [[hub_row(h) for h in level[-2:]] for level in hub_levels],
    }


def _first_difference(where, x, y):
    # lists of levels and lists of rows are entered; a row is shown whole
    if isinstance(x, list) and isinstance(y, list):
        for i, (p, q) in enumerate(zip(x, y)):
            if p != q:
                return _first_difference(f"{where}[{i}]", p, q)
        return f"{where}: {len(x)} != {len(y)} elements"
    return f"{where}: {x!r} != {y!r}"


def first_difference(a, b):
    """Where two states first differ, as a short text."""
    for key in a:
        x, y = a[key], b.get(key)
        if x != y:
            return _first_difference(key, x, y)
    return "equal"


# ---------------------------------------------------------------------------
# feeding


def _kovra():
    import kovra  # the build on sys.path at the time of the first run

    return kovra


def make_observer(case):
    kovra = _kovra()
    return kovra.观察者("fz", 60, kovra.Kovra配置(**case["config"]))


def feed_event(obs, event):
    """Feed one bar event; returns None or the exception it raised. Only the stop of
    the interpreter passes through."""
    kovra = _kovra()
    try:
        if event[0] == "bar":
            obs.投喂原始数据(*event[1:])
        elif event[0] == "kline":
            index, t, o, h, l, c, v = event[1:]
            obs.增加原始K线(kovra.K线(序号=index, 周期=60, 时间戳=t, 开盘价=o, 高=h, 低=l, 收盘价=c, 成交量=v))
        elif event[0] == "call":
            obs.投喂原始数据(*event[1])
        else:
            raise ValueError(f"unknown event {event[0]!r}")
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as e:  # noqa: B036 - kovra.内部故障 derives from BaseException
        return e
    return None


def outcome(e):
    return None if e is None else (type(e).__name__, str(e))


# What the intake must do with one event, given the bars before it.
MUST = "must be accepted"
MAY = "may be refused"  # a NaN or inverted range, or a bar number past the int64 range
OLDER = "older than the last bar: refused"
BADTYPE = "wrong argument: TypeError"
AFTER_STOP = "after the stop time: dropped"


class RawModel:
    """The raw bars the observer should hold: every bar the intake took, in order,
    numbered from the first one's number; a bar with the time of the last replaces it."""

    def __init__(self, config):
        self.rows = []  # raw_row tuples
        self.merged_ok = []  # per raw bar: did its latest version go through the whole pipeline
        stop = config.get("手动终止")
        self.stop = None if not stop else calendar.timegm(time.strptime(stop, "%Y-%m-%d %H:%M:%S"))

    def expect(self, event):
        if event[0] == "call":
            return BADTYPE
        t, h, l = event[-6], event[-4], event[-3]
        if not isinstance(t, int) or not INT64_MIN <= t <= INT64_MAX:
            return BADTYPE
        if self.stop is not None and t > self.stop:
            return AFTER_STOP
        if self.rows and t < self.rows[-1][1]:
            return OLDER
        if h != h or l != l or h < l:
            return MAY
        if self.rows and t != self.rows[-1][1] and self.rows[-1][0] >= INT64_MAX:
            return MAY
        return MUST

    def row_for(self, event):
        t, o, h, l, c, v = event[-6:]
        if self.rows and t == self.rows[-1][1]:
            index = self.rows[-1][0]
        elif self.rows:
            index = self.rows[-1][0] + 1
        else:
            index = event[1] if event[0] == "kline" else 0
        return (index, t, _n(float(o)), _n(float(h)), _n(float(l)), _n(float(c)), _n(float(v)))

    def take(self, event, merged_ok):
        row = self.row_for(event)
        if self.rows and row[1] == self.rows[-1][1]:
            self.rows[-1], self.merged_ok[-1] = row, merged_ok
        else:
            self.rows.append(row)
            self.merged_ok.append(merged_ok)


def check_current(obs, model, index):
    """The last raw bar is the model's last one (a cheap read after every bar)."""
    last = obs.当前K线
    want = model.rows[-1] if model.rows else None
    got = None if last is None else raw_row(last)
    if got != want:
        fail("raw-bars", f"last raw bar {got} != {want}", index)


def check_structure(obs, model, config, index=None):
    """Everything a reader relies on, over the whole observer."""
    raw = [raw_row(k) for k in obs.普通K线序列]
    if raw != model.rows:
        fail("raw-bars", "raw bars differ from the bars taken: "
             + first_difference({"raw": raw}, {"raw": model.rows}), index)
    numbers = [r[0] for r in raw]
    if any(b != a + 1 for a, b in zip(numbers, numbers[1:])):
        fail("raw-numbers", f"raw bar numbers not consecutive: {numbers[:3]}...{numbers[-3:]}", index)

    merged = obs.KovraK线序列
    covered = set()
    last_end = None
    for i, k in enumerate(merged):
        hi, lo, start, end = k.高, k.低, k.原始起始序号, k.原始结束序号
        if k.序号 != i:
            fail("merged-bars", f"merged bar {i} numbered {k.序号}", index)
        if not hi >= lo:
            fail("merged-inverted", f"merged bar {i} has 高={hi} 低={lo}", index)
        if start > end or (last_end is not None and start <= last_end):
            fail("merged-bars", f"merged bar {i} covers raw {start}..{end} after raw {last_end}", index)
        last_end = end
        covered.update(range(start, end + 1) if end - start < 1_000_000 else ())
        if i:
            a = merged[i - 1]
            if (a.高 >= hi and a.低 <= lo) or (hi >= a.高 and lo <= a.低):
                fail("merged-contained", f"merged bars {i - 1} ({a.高}, {a.低}) and {i} ({hi}, {lo}) contain one another",
                     index)
    missing = [r[0] for r, ok in zip(model.rows, model.merged_ok) if ok and r[0] not in covered]
    if missing:
        fail("merged-bars", f"raw bars {missing[:5]} taken but in no merged bar", index)

    fractals, strokes, hubs = obs.分型序列, obs.笔序列, obs.笔_中枢序列
    if not config.get("分析笔", True):
        if fractals or strokes or hubs or any(obs.线段序列组):
            fail("chain", "strokes are off but fractals, strokes, hubs or segments exist", index)
        return
    check_fractals(fractals, merged, index)
    check_chain(fractals, strokes, merged, config, index)
    if not config.get("分析笔中枢", True):
        if hubs:
            fail("hubs", "stroke hubs are off but hubs exist", index)
    else:
        check_hubs(hubs, strokes, index)
    check_segments(obs, config, index)
    check_extended(obs, config, index)


def check_fractals(fractals, merged, index=None):
    """A fractal's middle bar is the merged bar of its number, as the merged list holds
    it now, and (but for the last fractal, whose bar may still grow) carries its time."""
    for i, f in enumerate(fractals):
        k = f.中
        if k.序号 >= len(merged) or merged_row(merged[k.序号]) != merged_row(k):
            fail("fractals", f"fractal {i} ({f._结构} at {f._时间戳}) stands on merged bar {k.序号} "
                 f"{merged_row(k)}, not on the merged list's", index)
        if i < len(fractals) - 1 and f._时间戳 != k.时间戳:
            fail("fractals", f"fractal {i} keeps the time {f._时间戳} of its bar, now {k.时间戳}", index)


def check_chain(fractals, strokes, merged, config, index=None):
    """Stroke i runs from fractal i to fractal i+1 (the same records), directions
    alternate, and only the last stroke may be invalid; a valid stroke ends at the
    extremes of its merged bars."""
    if not strokes:
        if len(fractals) > 1:
            fail("chain", f"{len(fractals)} fractals and no stroke", index)
        return
    if len(fractals) != len(strokes) + 1:
        fail("chain", f"{len(fractals)} fractals for {len(strokes)} strokes", index)
    up = _kovra().相对方向.向上
    for i, s in enumerate(strokes):
        if s.序号 != i:
            fail("chain", f"stroke {i} numbered {s.序号}", index)
        if s.文 is not fractals[i] or s.武 is not fractals[i + 1]:
            fail("chain", f"stroke {i} does not run from fractal {i} to fractal {i + 1}", index)
        if i and strokes[i - 1].武 is not s.文:
            fail("chain", f"stroke {i} does not start where stroke {i - 1} ends", index)
        if i and strokes[i - 1].方向 == s.方向:
            fail("chain", f"strokes {i - 1} and {i} run the same way", index)
        if i < len(strokes) - 1 and not s.有效性:
            fail("chain", f"stroke {i} of {len(strokes)} is invalid", index)
        start, end = s.文.中, s.武.中
        if s.方向 == up:
            beyond = end.高 > start.高 and end.低 > start.低
        else:
            beyond = end.高 < start.高 and end.低 < start.低
        if not beyond:
            fail("chain", f"stroke {i} ({s.方向}) ends at ({end.高}, {end.低}), not beyond its start "
                 f"({start.高}, {start.低})", index)
    if config.get("笔次级成笔"):
        return  # a stroke may then end at the second extreme
    for s in strokes[:-1]:
        a, b = s.文.中.序号, s.武.中.序号
        span = merged[a:b + 1]
        if span and (max(k.高 for k in span) != s.高 or min(k.低 for k in span) != s.低):
            fail("stroke-extremes", f"stroke {s.序号} ({s.高}, {s.低}) is not the extreme of merged bars {a}..{b}",
                 index)


def check_hubs(hubs, strokes, index=None, kind="hubs", line="stroke", lines_change=False):
    """Hub i is numbered i, rests on three or more consecutive lines of its line list
    (the same records; strokes, or the segments of one level) with an overlapping zone,
    and starts after the hub before ends.

    `lines_change`: the lines may widen after a hub was found on them (extended segments
    grow), and a hub whose first and third lines have come apart with a gap is kept with
    whatever zone its first three lines now give."""
    last = None
    for i, h in enumerate(hubs):
        lines = h.基础序列
        numbers = [s.序号 for s in lines]
        if h.序号 != i:
            fail(kind, f"hub {i} numbered {h.序号}", index)
        if len(lines) < 3 or numbers != list(range(numbers[0], numbers[0] + len(numbers))):
            fail(kind, f"hub {i} rests on {line}s {numbers}", index)
        for s in lines:
            if not 0 <= s.序号 < len(strokes) or strokes[s.序号] is not s:
                fail(kind, f"hub {i} holds a {line} {s.序号} that is not the {line} list's", index)
        third = h.第三买卖线
        if third is not None and 0 <= third.序号 < len(strokes) and strokes[third.序号] is not third:
            fail(kind, f"hub {i} third line {third.序号} is not the {line} list's", index)
        if not h.高 > h.低 and not (lines_change and len(lines) >= 3 and _gap(
                _kovra().相对方向.分析(lines[0].高, lines[0].低, lines[2].高, lines[2].低))):
            fail(kind, f"hub {i} zone ({h.高}, {h.低}) is empty", index)
        if last is not None and numbers[0] <= last:
            fail(kind, f"hub {i} starts at {line} {numbers[0]}, inside the hub before (to {last})", index)
        last = numbers[-1]


def check_segments(obs, config, index=None):
    """Every segment level against the level below it (the strokes for level 0), and the
    hubs of every segment level against that level's segments.

    The segment stage runs only while there are fractals and strokes: when a bar takes
    back every stroke, the levels keep what the last run left on the strokes of then,
    so they are checked only while strokes exist."""
    levels, hub_levels = obs.线段序列组, obs.中枢序列组
    if len(hub_levels) != len(levels):
        fail("segments", f"{len(levels)} segment levels but {len(hub_levels)} hub levels", index)
    if not config.get("分析线段", True) and any(levels):
        fail("segments", f"segments are off but the levels hold {[len(x) for x in levels]}", index)
    hubs_on = config.get("分析线段中枢", True)
    if not hubs_on and any(hub_levels):
        fail("segment-hubs", f"segment hubs are off but the levels hold {[len(x) for x in hub_levels]}", index)
    below = obs.笔序列
    if not below or not obs.分型序列:
        return
    for i, (segments, hubs) in enumerate(zip(levels, hub_levels)):
        check_segment_level(segments, below, i, index)
        if hubs_on:
            check_hubs(hubs, segments, index, kind="segment-hubs", line=f"level-{i} segment")
        below = segments


def check_segment_level(segments, below, level, index=None):
    """The segments of one level, built from the lines `below`:

    - segment i is numbered i, valid, holds three or more lines, starts at its first
      line's start and ends on the far side of its start in its direction (an up
      segment's end value is not below its start value);
    - its lines follow one another (之后是);
    - each segment is followed by the next (之后是), and all but the last have found
      their terminating fractal (right feature slot) or were closed early (短路修正);
    - its lines are the records of `below` at the places their numbers give. A segment
      closed early keeps the lines after its end point, which the next segments hold
      too; those the lines below may have replaced since, so for such a segment only the
      lines through its end point count. And the analysis leaves the segments alone while
      fewer than three lines lie below (the lines below may have shrunk to that since the
      segments were found), so then nothing is asked of their lines, not even that they
      still follow one another.
    """
    up = _kovra().相对方向.向上
    first = below[0].序号 if below else 0
    analysed = len(below) >= 3

    def held(x):
        k = x.序号 - first
        return 0 <= k < len(below) and below[k] is x

    for i, s in enumerate(segments):
        where = f"level {level} segment {i}"
        lines = s.基础序列
        if s.序号 != i:
            fail("segments", f"{where} numbered {s.序号}", index)
        if not s.有效性:
            fail("segments", f"{where} is marked invalid", index)
        if len(lines) < 3:
            fail("segments", f"{where} holds {len(lines)} lines", index)
        if lines[0].文 is not s.文:
            fail("segments", f"{where} does not start where its first line {lines[0].序号} starts", index)
        start, end = s.文._分型特征值, s.武._分型特征值
        if (end < start) if s.方向 == up else (end > start):
            fail("segments", f"{where} ({s.方向}) ends at {end}, beyond its start {start} the wrong way", index)
        # while the analysis leaves a level alone, a line below may have moved its end
        # since (the level below changed it) while a line after it is stale
        for a, b in zip(lines, lines[1:]) if analysed else ():
            if not a.之后是(b):
                fail("segments", f"{where}: line {a.序号} is not followed by line {b.序号}", index)
        if not analysed:
            checked = []
        elif s.短路修正:
            end_at = next((k for k, x in enumerate(lines) if x.武 is s.武), len(lines) - 1)
            checked = lines[:end_at + 1]
        else:
            checked = lines
        stale = [x.序号 for x in checked if not held(x)]
        if stale:
            fail("segments", f"{where} holds lines {stale} that are not the level below's "
                 f"(its lines {[x.序号 for x in lines]})", index)
        if i + 1 < len(segments):
            if not s.之后是(segments[i + 1]):
                fail("segments", f"{where} is not followed by segment {i + 1}", index)
            if s.特征序列[2] is None and not s.短路修正:
                fail("segments", f"{where} is not the last but has no right feature element and was not "
                     "closed early", index)


def _gap(r):
    D = _kovra().相对方向
    return r in (D.向上缺口, D.向下缺口)


def direction_bounds(x):
    """(high, low) of a line by its direction alone: the start's and the end's middle
    bars, whatever the line's mode."""
    if x.方向 == _kovra().相对方向.向上:
        return x.武.中.高, x.文.中.低
    return x.文.中.高, x.武.中.低


def _relation(a, b):
    return _kovra().相对方向.分析(*direction_bounds(a), *direction_bounds(b))


def check_extended(obs, config, index=None):
    """The extended segments of every level (over the strokes, then over the level
    below) and the mixed ones (over the segments of each level), and the hubs of each.

    Like the segment levels, they are checked only while fractals and strokes exist."""
    families = [("扩展线段序列组", "扩展中枢序列组", "extended"), ("混合扩展线段序列组", "混合扩展中枢序列组", "mixed")]
    on = config.get("分析扩展线段", True)
    hubs_on = config.get("分析线段中枢", True)
    for lines_group, hubs_group, name in families:
        levels, hub_levels = getattr(obs, lines_group), getattr(obs, hubs_group)
        if not on and any(levels):
            fail(name, f"extended segments are off but the levels hold {[len(x) for x in levels]}", index)
        if not hubs_on and any(hub_levels):
            fail(f"{name}-hubs", f"hubs are off but the levels hold {[len(x) for x in hub_levels]}", index)
    if not obs.笔序列 or not obs.分型序列:
        return
    now = config.get("扩展线段_当下分析", False)
    below = obs.笔序列
    for i, (ext, hubs) in enumerate(zip(obs.扩展线段序列组, obs.扩展中枢序列组)):
        check_extended_level(ext, below, f"extended level {i}", now, index)
        if hubs_on:
            check_hubs(hubs, ext, index, kind="extended-hubs", line=f"extended level-{i} line", lines_change=True)
        below = ext
    for i, (ext, hubs) in enumerate(zip(obs.混合扩展线段序列组, obs.混合扩展中枢序列组)):
        if i >= len(obs.线段序列组):
            break
        check_extended_level(ext, obs.线段序列组[i], f"mixed level {i}", now, index)
        if hubs_on:
            check_hubs(hubs, ext, index, kind="mixed-hubs", line=f"mixed level-{i} line", lines_change=True)


def check_extended_level(ext, below, where_level, now=False, index=None):
    """The extended segments of one level, built from the lines `below`:

    - extended segment i is numbered i, valid, of mode 高低 and a label beginning with
      扩展, and holds an odd number (three or more) of consecutive lines of `below` (the
      very records, chained), starting at its start and ending at its end;
    - each is followed by the next;
    - its first and third lines overlap or touch (no gap); it grew by two lines each
      time the line after its end and the next line of that direction lay apart with a
      gap: for each pair of lines it took in that way, the first of them and the second
      line after it (its own, or the line after its end) leave a gap. With 当下分析 on
      an extended segment is only continued, keeping the lines it took in while the
      lines after them change, so only the first and third lines of all but the last
      are checked.

    Nothing is asked while fewer than three lines lie below (the analysis then leaves
    the level alone)."""
    if len(below) < 3:
        return
    first = below[0].序号

    def held(x):
        k = x.序号 - first
        return 0 <= k < len(below) and below[k] is x

    for i, s in enumerate(ext):
        where = f"{where_level} segment {i}"
        lines = s.基础序列
        if s.序号 != i:
            fail("extended", f"{where} numbered {s.序号}", index)
        if not s.有效性 or s.模式 != "高低" or not s.标识.startswith("扩展"):
            fail("extended", f"{where}: valid {s.有效性}, mode {s.模式}, label {s.标识}", index)
        if len(lines) < 3 or len(lines) % 2 == 0:
            fail("extended", f"{where} holds {len(lines)} lines", index)
        if lines[0].文 is not s.文 or lines[-1].武 is not s.武:
            fail("extended", f"{where} does not run from its first line's start to its last line's end", index)
        stale = [x.序号 for x in lines if not held(x)]
        if stale:
            fail("extended", f"{where} holds lines {stale} that are not the level below's", index)
        for a, b in zip(lines, lines[1:]):
            if not a.之后是(b):
                fail("extended", f"{where}: line {a.序号} is not followed by line {b.序号}", index)
        if i + 1 < len(ext) and not s.之后是(ext[i + 1]):
            fail("extended", f"{where} is not followed by segment {i + 1}", index)
        if now and i == len(ext) - 1:
            continue
        if _gap(_relation(lines[0], lines[2])):
            fail("extended", f"{where}: its first and third lines lie apart with a gap", index)
        after = lines[-1].序号 - first + 1
        for j in range(3, len(lines), 2) if not now else ():
            b = lines[j + 2] if j + 2 < len(lines) else below[after] if after < len(below) else None
            if b is not None and not _gap(_relation(lines[j], b)):
                fail("extended", f"{where}: lines {lines[j].序号} and {b.序号} leave no gap", index)


ALLOWED = (ValueError, TypeError, RuntimeError)


def judge_refusal(e, expected, index):
    """An exception from the intake: which kinds are allowed for this event."""
    name, text = type(e).__name__, str(e)
    if not isinstance(e, ALLOWED):
        fail(f"escaped:{name}", text, index)
    if "bad_alloc" in text:
        fail("bad_alloc", text, index)
    if expected == MUST:
        fail("refused-valid-bar", f"{name}: {text}", index)
    if expected == AFTER_STOP:
        fail("refused-after-stop", f"{name}: {text}", index)
    if expected == BADTYPE and not isinstance(e, TypeError):
        fail("wrong-exception", f"wrong argument raised {name}: {text}", index)
    if expected == OLDER and not (isinstance(e, RuntimeError) and "时序错误" in text):
        fail("wrong-exception", f"older bar raised {name}: {text}", index)


class Stats:
    def __init__(self):
        self.calls = 0
        self.refused = 0
        self.worst = (0.0, None)  # (seconds, event index)

    def timed(self, seconds, index, limit):
        self.calls += 1
        if seconds > self.worst[0]:
            self.worst = (seconds, index)
        if limit is not None and seconds > limit:
            fail("slow-bar", f"one call took {seconds:.3f} s (limit {limit} s)", index)


def run_case(case, *, bar_time_limit=1.0, checkpoint_every=1, stats=None):
    """Feed every event of a case into one observer, checking after each one and the
    whole observer every `checkpoint_every` events; returns the Stats. Raises
    FuzzFailure at the first broken invariant.

    A refused bar changes nothing, a refused later version of the forming bar included
    (the version before it stays)."""
    stats = stats or Stats()
    obs = make_observer(case)
    model = RawModel(case["config"])
    index = None
    try:
        for index, event in enumerate(case["events"]):
            if event[0] == "static":
                run_static(obs, model, case["config"], index, stats, bar_time_limit)
                continue
            feed_checked(obs, model, event, index, stats, bar_time_limit)
            if (index + 1) % checkpoint_every == 0:
                check_structure(obs, model, case["config"], index)
        index = None
        check_structure(obs, model, case["config"])
    except (FuzzFailure, KeyboardInterrupt, SystemExit):
        raise
    except BaseException as e:  # noqa: B036 - kovra.内部故障 from a read of the observer
        fail(f"escaped:{type(e).__name__}", f"reading the observer: {e}", index)
    return stats


def feed_checked(obs, model, event, index, stats, limit):
    expected = model.expect(event)
    before = tail_state(obs) if expected != MUST else None
    started = time.perf_counter()
    e = feed_event(obs, event)
    stats.timed(time.perf_counter() - started, index, limit)
    if e is not None:
        stats.refused += 1
        judge_refusal(e, expected, index)
        after = tail_state(obs)
        if after != before:
            fail("changed-on-refusal", f"{type(e).__name__}: {e}; then " + first_difference(after, before), index)
        if expected == MAY:
            last = obs.当前K线
            got = None if last is None else raw_row(last)
            if got != (model.rows[-1] if model.rows else None):
                fail("raw-bars", f"after a refused bar the last raw bar is {got}", index)
    elif expected == BADTYPE:
        fail("accepted-bad-call", f"{event!r} went through", index)
    elif expected == OLDER:
        fail("accepted-older-bar", f"{event!r} went through", index)
    elif expected == AFTER_STOP:
        if tail_state(obs) != before:
            fail("changed-after-stop", "a bar after the stop time changed the observer", index)
    else:
        model.take(event, merged_ok=True)
    check_current(obs, model, index)


def run_static(obs, model, config, index, stats, limit):
    """静态重新分析 keeps the merged bars, gives a well-formed chain, and a second run
    gives the same structure."""
    merged = [merged_row(k) for k in obs.KovraK线序列]
    started = time.perf_counter()
    try:
        obs.静态重新分析()
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as e:  # noqa: B036
        fail(f"static:{type(e).__name__}", str(e), index)
    stats.timed(time.perf_counter() - started, index, limit)
    if [merged_row(k) for k in obs.KovraK线序列] != merged:
        fail("static", "静态重新分析 changed the merged bars", index)
    check_structure(obs, model, config, index)
    first = structure_state(obs)
    obs.静态重新分析()
    again = structure_state(obs)
    if again != first:
        fail("static", "a second 静态重新分析 differs: " + first_difference(again, first), index)


# ---------------------------------------------------------------------------
# versions of the forming bar against the final versions alone


def version_groups(events):
    """Bar events in runs of one time: the versions of one bar, the last is final.
    Yields (index of the final version in the case, the versions)."""
    group, last = [], None
    for i, event in enumerate(events):
        if event[0] not in ("bar", "kline"):
            continue
        if group and group[-1][-6] == event[-6] and group[-1][0] == event[0]:
            group.append(event)
        else:
            if group:
                yield last, group
            group = [event]
        last = i
    if group:
        yield last, group


def check_versions(case, *, bar_time_limit=1.0, stats=None):
    """Feeding each bar as several versions ends like feeding its final version alone.

    When the final version is refused after an earlier version went through, the live
    observer may keep that earlier version (a refused bar changes nothing), and then the
    two differ from there on: the comparison stops after checking that both refuse alike."""
    groups = list(version_groups(case["events"]))
    if all(len(g) == 1 for _, g in groups):
        return stats
    stats = stats or Stats()
    try:
        return _compare_versions(case, groups, bar_time_limit, stats)
    except (FuzzFailure, KeyboardInterrupt, SystemExit):
        raise
    except BaseException as e:  # noqa: B036
        fail(f"escaped:{type(e).__name__}", f"reading the observer: {e}")


def _compare_versions(case, groups, bar_time_limit, stats):
    live, final_only = make_observer(case), make_observer(case)
    for index, g in groups:
        started = time.perf_counter()
        refused = feed_event(final_only, g[-1])
        stats.timed(time.perf_counter() - started, index, bar_time_limit)
        if refused is not None and len(g) > 1:
            reference = structure_state(final_only)
            a = structure_state(live)
            if a != reference:
                fail("versions", "before the bar: " + first_difference(a, reference), index)
        went_through = False
        for v in g[:-1]:
            started = time.perf_counter()
            went_through |= feed_event(live, v) is None
            stats.timed(time.perf_counter() - started, index, bar_time_limit)
        started = time.perf_counter()
        e = feed_event(live, g[-1])
        stats.timed(time.perf_counter() - started, index, bar_time_limit)
        if outcome(e) != outcome(refused):
            fail("versions", f"final version {g[-1]!r}: after versions {outcome(e)}, alone {outcome(refused)}",
                 index)
        if refused is not None and went_through and structure_state(live) != reference:
            return stats  # the live observer kept the earlier version
    a, b = full_state(live), full_state(final_only)
    if a != b:
        fail("versions", "live versions end unlike final versions: " + first_difference(a, b))
    return stats


# ---------------------------------------------------------------------------
# memory


def rss_bytes():
    """Resident set size of this process now (Linux), or 0 where unknown."""
    try:
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    except (OSError, ValueError, IndexError):
        return 0


def sanitizer_loaded():
    """An address-sanitizer build reserves terabytes of address space: no RLIMIT_AS then."""
    if "asan" in os.environ.get("LD_PRELOAD", ""):
        return True
    try:
        with open("/proc/self/maps") as f:
            maps = f.read()
    except OSError:
        return False
    return "libasan" in maps or "libclang_rt.asan" in maps


# ---------------------------------------------------------------------------
# reproducers


def case_script(case, failure=None):
    """A stand-alone Python script that feeds the case and prints what each call did."""
    head = f"# kovra fuzz reproducer: [{failure.kind}] {failure.message}" if failure else "# kovra fuzz case"
    lines = [head.replace("\n", " ")[:2000], "import kovra", "from math import inf, nan", "",
             f"config = {case['config']!r}", "events = ["]
    lines += [f"    {event!r}," for event in case["events"]]
    lines += [
        "]",
        "o = kovra.观察者('fz', 60, kovra.Kovra配置(**config))",
        "for i, (kind, *args) in enumerate(events):",
        "    try:",
        "        if kind == 'bar':",
        "            o.投喂原始数据(*args)",
        "        elif kind == 'kline':",
        "            n, t, op, h, l, c, v = args",
        "            o.增加原始K线(kovra.K线(序号=n, 周期=60, 时间戳=t, 开盘价=op, 高=h, 低=l, 收盘价=c, 成交量=v))",
        "        elif kind == 'call':",
        "            o.投喂原始数据(*args[0])",
        "        else:",
        "            o.静态重新分析()",
        "    except BaseException as e:",
        "        print(i, kind, type(e).__name__, e)",
        "print(len(o.普通K线序列), 'raw,', len(o.KovraK线序列), 'merged,', len(o.分型序列), 'fractals,',",
        "      len(o.笔序列), 'strokes,', len(o.笔_中枢序列), 'hubs')",
    ]
    return "\n".join(lines) + "\n"
