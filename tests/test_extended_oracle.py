"""線段.扩展分析 against a literal model of its rules, on generated line lists that grow,
have their last line replaced and lose lines at the end, call after call, as a level
below does between bars.

The model follows the rules step by step on its own records (lists of the engine's lines,
an end, a validity flag): validate the last extended segment, with 扩展线段_当下分析 off
cut it back to its first three lines, grow it two lines at a time through gaps, start a
new one on an overlap and start over. The engine must end every call with the same
extended segments: the same lines (the very records), the same end fractal and number."""

import random

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import kovra._kovra as K
from fuzz_support import direction_bounds
from test_segment_rules import point

L, D = K.虚线, K.相对方向
GAPS = (D.向上缺口, D.向下缺口)
JOINED = (D.衔接向上, D.衔接向下)


def rel(a, b):
    return D.分析(*direction_bounds(a), *direction_bounds(b))


class Model:
    def __init__(self, lines):
        self.lines, self.end, self.valid = list(lines), lines[-1].武, True


def model_analysis(lines, segs, now):
    n = len(lines)
    if n < 3:
        return
    while True:
        if not segs:
            for i in range(2, n):
                r = rel(lines[i - 2], lines[i])
                if r not in GAPS and r not in JOINED:
                    segs.append(Model(lines[i - 2:i + 1]))
                    break
            else:
                return
        s = segs[-1]
        first, kept = lines[0].序号, []
        for x in s.lines:
            k = x.序号 - first
            if not (0 <= k < n and lines[k] is x):
                break
            if kept and not kept[-1].之后是(x):
                break
            kept.append(x)
        if kept and len(kept) % 2 == 0:
            kept.pop()
        s.lines = kept
        if len(s.lines) < 3:
            segs.pop().valid = False
            continue
        if not now:
            if rel(s.lines[0], s.lines[2]) in GAPS:
                segs.pop().valid = False
                continue
            s.lines = s.lines[:3]
        s.end = s.lines[-1].武
        last = s.lines[-1]
        if lines[-1].序号 < last.序号 + 3:
            return
        k = last.序号 - first
        if n <= k + 1:
            return
        i, started = k + 2, False
        while i < n - 1:
            a, m, b = lines[i - 1], lines[i], lines[i + 1]
            if any(a is x for x in s.lines):
                i += 1
                continue
            if rel(a, b) in GAPS:
                s.lines += [a, m]
                s.end = m.武
                i += 1
                continue
            segs.append(Model([a, m, b]))
            started = True
            break
        if not started:
            return


class Zigzag:
    """Lines through turning points; a change keeps the records of the lines before it."""

    def __init__(self, prices):
        self.points = []
        self.lines = []
        for p in prices:
            self.push(p)

    def push(self, price):
        top = (price > self.points[-1].中.高) if self.points else False
        self.points.append(point(top, price, len(self.points)))
        if len(self.points) > 1:
            self.lines.append(L(len(self.lines), "笔", self.points[-2], self.points[-1], 1))

    def pop(self):
        self.points.pop()
        self.lines.pop()


def legal_next(z, price):
    """A price that continues the zig-zag: above the last point after a bottom, below it
    after a top."""
    last = z.points[-1]
    return price > last.中.高 if str(last._结构) == "底" else price < last.中.低


@settings(max_examples=150, deadline=None)
@given(seed=st.integers(0, 2**32 - 1), now=st.booleans(), steps=st.integers(5, 120))
def test_each_call_ends_with_the_extended_segments_of_the_rules(seed, now, steps):
    rng = random.Random(seed)
    z = Zigzag([0.0, 10.0])
    engine, model = [], []
    cfg = K.Kovra配置(扩展线段_当下分析=now)
    for _ in range(steps):
        action = rng.random()
        if action < 0.2 and len(z.lines) > 2:
            z.pop()  # the last line taken back
        elif action < 0.45 and len(z.lines) > 1:
            z.pop()  # the last line's end moves: a new record
            price = rng.choice([-1, 1]) * rng.randint(0, 12) + 5
            while not legal_next(z, price):
                price += 1 if str(z.points[-1]._结构) == "底" else -1
            z.push(float(price))
        else:
            top = str(z.points[-1]._结构) == "顶"
            base = z.points[-1].中.高
            price = base + (-1 if top else 1) * rng.randint(1, 12)
            z.push(float(price))
        K.线段.扩展分析(z.lines, engine, cfg)
        model_analysis(z.lines, model, now)
        got = [(s.序号, [id(x) for x in s.基础序列], id(s.武), s.有效性) for s in engine]
        want = [(i, [id(x) for x in m.lines], id(m.end), True) for i, m in enumerate(model)]
        assert got == want


@settings(max_examples=200, deadline=None)
@given(seed=st.integers(0, 2**32 - 1), now=st.booleans())
def test_arbitrary_line_lists_fail_cleanly_or_keep_the_invariants(seed, now):
    """Lines out of order, of mixed labels, repeated, between points of one shape or of
    equal prices: the analysis either runs through (in bounded time: lines out of their
    numbering once made it find and remove the same extended segment for ever), leaving
    extended segments of odd runs of the list's lines, or raises the internal failure
    and leaves the caller's list as it was."""
    import kovra

    rng = random.Random(seed)
    prices = [rng.choice([0.0, 5.0, 5.0, 10.0, rng.uniform(-20, 20)]) for _ in range(rng.randint(2, 14))]
    # mostly alternating tops and bottoms, sometimes two of one shape in a row
    points = [point(i % 2 == 1 if rng.random() < 0.9 else rng.random() < 0.5, p, i) for i, p in enumerate(prices)]
    lines = []
    for i in range(rng.randint(0, 16)):
        a, b = rng.sample(points, 2) if rng.random() < 0.3 else (points[i % len(points)], points[(i + 1) % len(points)])
        label = rng.choice(["笔", "笔", "线段"])
        lines.append(L(rng.choice([i, i, i + 1, 0]), label, a, b, 1))
    segs = []
    cfg = K.Kovra配置(扩展线段_当下分析=now)
    for _ in range(3):
        before = list(segs)
        try:
            K.线段.扩展分析(lines, segs, cfg)
        except kovra.内部故障:
            assert len(segs) == len(before) and all(x is y for x, y in zip(segs, before))
            continue
        for s in segs:
            assert len(s.基础序列) >= 3 and len(s.基础序列) % 2 == 1
            # fewer than three lines are not analysed: the list keeps what it had
            assert len(lines) < 3 or all(any(x is y for y in lines) for x in s.基础序列)
        lines = lines[: max(0, len(lines) - rng.randint(0, 3))]
