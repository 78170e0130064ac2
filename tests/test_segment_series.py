"""Segments of every level over long series: the segment lists keep their invariants
under every combination of the segment rules, live versions of the forming bar end
with the segments of the final versions, and the class method 线段.分析 is the very
analysis the observer runs.

The invariants are those of fuzz_support.check_segments: numbering, continuity between
segments and between the lines of a segment, the lines being the level below's records,
each segment ending on the far side of its start, completed predecessors, and hubs of
each level resting on that level's segments. A segment whose own lines run far past its
start still stops the analysis on a few patterns (expected failures below).
"""

import os
import random
import subprocess
import sys
from pathlib import Path

import pytest

import kovra
import kovra._kovra as K

import fuzz_support as F
from series import btc_file_bars, eurusd_bars, random_walk, spy_hourly_bars, spy_lean_bars
from test_forming_bar import growing, mixed, shrinking

SERIES = {
    "spy-d1": spy_lean_bars,
    "btc-m1-3000": btc_file_bars,
    "spy-h1": spy_hourly_bars,
    "eurusd-m1": eurusd_bars,
}

# The gap breakthrough is always on; the other rules and the feature-sequence switch
# one at a time, every correction at once, and every switch away from its default.
CONFIGS = {
    "default": {},
    "piercing": {"线段_非缺口下穿刺": True},
    "ignore-old": {"线段_特征序列忽视老阴老阳": True},
    "no-emergency": {"线段_缺口后紧急修正": False},
    "correction": {"线段_修正": True},
    "all-corrections": {"线段_非缺口下穿刺": True, "线段_修正": True},
    "all-switched": {"线段_非缺口下穿刺": True, "线段_特征序列忽视老阴老阳": True, "线段_缺口后紧急修正": False,
                     "线段_修正": True},
}

CHECKPOINTS = 12  # invariant checks spread over a run, besides the one at its end


_LOADED = {}


def bars_of(name):
    if name not in _LOADED:
        _LOADED[name] = SERIES[name]()
    if _LOADED[name] is None:
        pytest.skip(f"the shared {name} series is not present")
    return _LOADED[name]


def feed(obs, bars, config, checkpoints=CHECKPOINTS):
    """Feed every bar; a failure names the bar. The segment invariants are checked at
    `checkpoints` places on the way."""
    every = max(1, len(bars) // checkpoints) if checkpoints else 0
    for i, bar in enumerate(bars):
        try:
            obs.投喂原始数据(*bar)
        except (KeyboardInterrupt, SystemExit):
            raise
        except BaseException as e:  # noqa: B036 - kovra.内部故障 derives from BaseException
            raise AssertionError(f"bar {i} {bar}: {type(e).__name__}: {e}") from e
        if every and (i + 1) % every == 0:
            F.check_segments(obs, config, i)
    return obs


def observe(bars, config, versions=None, seed=0):
    obs = K.观察者("x", 60, K.Kovra配置(**config))
    if versions is None:
        return feed(obs, bars, config)
    rng = random.Random(seed)
    return feed(obs, [v for bar in bars for v in versions(bar, rng)], config, checkpoints=0)


@pytest.fixture(scope="module")
def observed():
    """Observers fed a whole series under a configuration, shared by the tests here."""
    cache = {}

    def get(series, config):
        key = (series, config)
        if key not in cache:
            cache[key] = observe(bars_of(series), CONFIGS[config])
        return cache[key]

    return get


def level_sizes(obs):
    return [len(level) for level in obs.线段序列组], [len(level) for level in obs.中枢序列组]


# ---------------------------------------------------------------------------
# invariants at every level


@pytest.mark.parametrize("config", list(CONFIGS))
@pytest.mark.parametrize("series", ["spy-d1", "btc-m1-3000", "spy-h1"])
def test_every_level_keeps_the_segment_invariants(observed, series, config):
    obs = observed(series, config)
    F.check_segments(obs, CONFIGS[config])
    segments, hubs = level_sizes(obs)
    # the series reach the upper levels, so the checks have something to hold
    assert segments[0] >= 20 and segments[1] >= 3 and hubs[0] >= 3, (segments, hubs)


@pytest.mark.slow
@pytest.mark.parametrize("config", ["default", "all-corrections", "all-switched"])
def test_a_half_year_of_minute_bars_keeps_the_segment_invariants(observed, config):
    obs = observed("eurusd-m1", config)
    F.check_segments(obs, CONFIGS[config])
    segments, hubs = level_sizes(obs)
    assert segments[0] >= 300 and segments[2] >= 3 and hubs[1] >= 3, (segments, hubs)


# Stroke settings under which the minute series used to stop (at bars 126,865, 130,795,
# 135,734 and 28,777) with a segment whose feature fractal lay beyond its start.
@pytest.mark.slow
@pytest.mark.parametrize("corrections", ["default", "all-corrections"])
@pytest.mark.parametrize("stroke", [{"笔内元素数量": 3}, {"笔内元素数量": 9}, {"笔次级成笔": True}, {"笔弱化": True}],
                         ids=["3-bar", "9-bar", "secondary", "weakened"])
def test_the_minute_series_runs_through_under_other_stroke_settings(stroke, corrections):
    config = {"计算指标": False, **stroke, **CONFIGS[corrections]}
    obs = feed(K.观察者("x", 60, K.Kovra配置(**config)), bars_of("eurusd-m1"), config, checkpoints=0)
    F.check_segments(obs, config)
    assert len(obs.线段序列组[2]) >= 3


@pytest.mark.parametrize("config", ["default", "all-corrections"])
@pytest.mark.parametrize("series", ["spy-d1", "spy-h1"])
def test_one_call_over_the_final_lines_gives_lists_that_keep_the_invariants(observed, series, config):
    """One analysis over a whole stroke list need not cut it as the bar-by-bar analysis
    did (the cut depends on the path), but it keeps the same invariants at every level."""
    obs = observed(series, config)
    cfg = K.Kovra配置(**CONFIGS[config])
    below, sizes = obs.笔序列, []
    for level in range(len(obs.线段序列组)):
        segments = []
        K.线段.分析(below, segments, cfg)
        F.check_segment_level(segments, below, level)
        below = segments
        sizes.append(len(segments))
    assert sizes[0] >= 20 and sizes[1] >= 3, sizes


def test_spy_hourly_with_correction_and_piercing_runs_to_the_end(observed):
    """Regression: with 线段_修正 and 线段_非缺口下穿刺 on, the hourly SPY series stopped at
    raw bar 14,714 with "线段.添加虚线 不连续": the piercing rule appended lines to the
    segment before after the stroke stage had replaced that segment's last line."""
    obs = observed("spy-h1", "all-corrections")
    assert len(obs.普通K线序列) == len(bars_of("spy-h1"))
    F.check_segments(obs, CONFIGS["all-corrections"])
    closed_early = [s.序号 for s in obs.线段序列组[0] if s.短路修正]
    assert closed_early, "no correction fired: the run does not show the rules at work"


STROKE_SETTINGS = {"3-bar": {"笔内元素数量": 3}, "9-bar": {"笔内元素数量": 9}, "secondary": {"笔次级成笔": True},
                   "weakened": {"笔弱化": True}}


@pytest.mark.parametrize("strokes", list(STROKE_SETTINGS))
def test_other_stroke_settings_keep_the_segment_invariants(strokes):
    """Other stroke lists under the segments: shorter and longer strokes, strokes that
    may end at a second extreme, weakened strokes."""
    config = dict(STROKE_SETTINGS[strokes], **CONFIGS["all-corrections"])
    obs = observe(bars_of("spy-h1"), config)
    F.check_segments(obs, config)
    assert level_sizes(obs)[0][1] >= 3


def zigzag(turns, steps=4):
    """Bars one unit wide walking straight from each turning point to the next, `steps`
    bars to a leg: every leg becomes a stroke."""
    points = [a + (b - a) * j / steps for a, b in zip(turns, turns[1:]) for j in range(steps)] + [turns[-1]]
    return [(60 * i, p, p + 0.5, p - 0.5, p, 1.0) for i, p in enumerate(points)]


# An up segment starts at 46 after a segment down with a gap (so it has none itself and
# the gap breakthrough does not apply); its own down strokes then fall to 4 and to 0,
# far below its start, and no default rule breaks it. When its feature sequence at last
# shows a top (the down strokes from 40, 44 and 42), the top's middle element starts at
# 44: moving the end there would put it below the start, which used to stop the
# analysis; the segment now keeps its end and the lines after it start the next one. The
# piercing rule hands such a segment's lines back to the segment before, but only when
# the piercing stroke is the fourth line from the end and the move resumes at once; in
# PIERCED_LATER (from 309 down to 207 and 148) it never is.
PIERCED = [100, 87, 106, 91, 131, 111, 129, 55, 67, 46, 86, 68, 82, 4, 29, 8, 40, 0, 44, 26, 42, 25]
PIERCED_LATER = [300, 255, 326, 307, 402, 352, 378, 309, 344, 309, 351, 317, 345, 207, 249, 209, 231, 207, 235, 148,
                 177, 141]
@pytest.mark.parametrize("turns, config", [
    pytest.param(PIERCED, "default", id="up"),
    pytest.param([200 - x for x in PIERCED], "default", id="down"),
    pytest.param(PIERCED, "piercing", id="up-piercing-rule"),
    pytest.param([200 - x for x in PIERCED], "piercing", id="down-piercing-rule"),
    pytest.param(PIERCED_LATER, "all-corrections", id="pierced-later-all-corrections"),
])
def test_a_segment_pierced_far_through_its_start_does_not_stop_the_analysis(turns, config):
    obs = observe(zigzag(turns), CONFIGS[config])
    F.check_segments(obs, CONFIGS[config])
    assert len(obs.线段序列组[0]) >= 2


# ---------------------------------------------------------------------------
# generated walks


@pytest.mark.parametrize("config", ["default", "all-corrections", "all-switched"])
def test_random_walks_run_through_with_the_invariants(config):
    failures = []
    levels = 0
    for seed in range(40):
        bars = random_walk(seed, 3000)
        try:
            obs = observe(bars, CONFIGS[config])
            F.check_segments(obs, CONFIGS[config])
        except AssertionError as e:  # FuzzFailure included
            failures.append(f"seed {seed}: {e}")
            continue
        levels += sum(1 for level in obs.线段序列组 if level)
    assert not failures, "\n".join(failures)
    assert levels >= 2 * 40  # the walks reach segments of segments


# ---------------------------------------------------------------------------
# live versions of the forming bar


LIVE = [("btc-m1-3000", v, c) for v in (growing, shrinking, mixed) for c in ("default", "all-corrections")]
LIVE += [("spy-d1", mixed, "all-switched"), ("spy-h1", mixed, "all-corrections")]


@pytest.mark.parametrize("series, versions, config", LIVE,
                         ids=[f"{s}-{v.__name__}-{c}" for s, v, c in LIVE])
def test_live_versions_end_with_the_segments_of_the_final_versions(observed, series, versions, config):
    """Segments, their feature sequences and lines, and the segment hubs of every level
    are compared by value: the two observers hold distinct records."""
    expected = observed(series, config)
    live = observe(bars_of(series), CONFIGS[config], versions)
    a, b = F.segment_state(live), F.segment_state(expected)
    assert a == b, F.first_difference(a, b)
    F.check_segments(live, CONFIGS[config])  # the live segments hold the live observer's own strokes


# ---------------------------------------------------------------------------
# the class method


def mirror(bars, config):
    """An observer fed bar by bar, and beside it one caller-held list per level updated
    by 线段.分析 whenever the observer runs its segment stage (a bar that leaves at least
    three merged bars, fractals and strokes)."""
    cfg = K.Kovra配置(**config)
    obs = K.观察者("x", 60, cfg)
    mine = [[] for _ in obs.线段序列组]
    for bar in bars:
        obs.投喂原始数据(*bar)
        if len(obs.KovraK线序列) >= 3 and obs.分型序列 and obs.笔序列:
            below = obs.笔序列
            for level in mine:
                K.线段.分析(below, level, cfg)
                below = level
    return obs, mine


@pytest.mark.parametrize("series, config", [("btc-m1-3000", "default"), ("btc-m1-3000", "all-switched"),
                                            ("spy-d1", "all-corrections")])
def test_the_class_method_called_as_the_observer_calls_it_gives_its_segments(series, config):
    obs, mine = mirror(bars_of(series), CONFIGS[config])
    got = [[F.segment_row(s) for s in level] for level in mine]
    want = F.segment_state(obs)["segments"]
    assert got == want, F.first_difference({"segments": got}, {"segments": want})
    assert want[0] and want[1]


def test_a_failed_analysis_leaves_the_callers_list_as_it_was():
    """The analysis works on its own copy of the list: when it fails after it has
    removed segments, the caller's list still holds every segment it held."""
    cfg = K.Kovra配置()
    strokes = observe(bars_of("btc-m1-3000"), {}).笔序列
    segments = []
    K.线段.分析(strokes, segments, cfg)
    before = list(segments)
    # The lines before the last segment's predecessor end (so the analysis first removes
    # the last segment), then a line between two fractals of one shape: its direction
    # cannot be read.
    m = segments[-1].前一结束位置.序号
    bad = K.虚线(m, "笔", strokes[m - 1].武, strokes[m - 3].武, 1)
    with pytest.raises(kovra.内部故障, match="方向 无法识别"):
        K.线段.分析(strokes[:m] + [bad], segments, cfg)
    assert len(segments) == len(before) and all(a is b for a, b in zip(segments, before))


# ---------------------------------------------------------------------------
# skipping stages that have nothing new


SKIP_RUN = """
import hashlib, json, random, sys
import kovra._kovra as K
import fuzz_support as F
from series import random_walk
from test_forming_bar import mixed
config = {"线段_非缺口下穿刺": True, "线段_修正": True}
obs = K.观察者("x", 60, K.Kovra配置(**config))
rng = random.Random(5)
digest = hashlib.sha256()
if sys.argv[2] == "walk":
    bars = random_walk(17, 4000)
else:
    # a wave whose swings repeat with a slow drift: hubs that go on extending
    wave = lambda i: 100.0 + abs(i % 20 - 10) + (i // 400) * 0.25
    bars = [(i * 60, wave(i), wave(i) + 0.5, wave(i) - 0.5, wave(i), 1.0) for i in range(4000)]
for bar in bars:
    for version in (mixed(bar, rng) if sys.argv[1] == "versions" else [bar]):
        obs.投喂原始数据(*version)
        tail = [[F.hub_row(h) for h in obs.笔_中枢序列[-2:]]]
        for group in F.LEVEL_GROUPS:
            row = F.hub_row if "中枢" in group else F.segment_row
            tail += [[row(x) for x in level[-2:]] for level in getattr(obs, group)]
        sizes = [len(obs.笔_中枢序列)] + [[len(level) for level in getattr(obs, g)] for g in F.LEVEL_GROUPS]
        digest.update(json.dumps([tail, sizes], default=str).encode())
print(digest.hexdigest())
"""


@pytest.mark.parametrize("data", ["walk", "wave"])
@pytest.mark.parametrize("feed", ["final", "versions"])
def test_skipping_stages_that_have_nothing_new_changes_no_bar(feed, data):
    """The observer skips a stage whose input has not changed since a run of it changed
    nothing, and a hub's re-validation starts where the last one ended;
    KOVRA_NO_STAGE_SKIP does all the work on every bar. The tails of every level and of
    its hubs agree after every version of every bar."""
    def digest(**env):
        done = subprocess.run([sys.executable, "-c", SKIP_RUN, feed, data], capture_output=True, text=True,
                              timeout=300, cwd=Path(__file__).resolve().parent, env={**os.environ, **env})
        assert done.returncode == 0, done.stderr[-2000:]
        return done.stdout.strip()

    assert digest() == digest(KOVRA_NO_STAGE_SKIP="1")
