"""Extended and mixed extended segments in the observer, over real series: their
invariants under both settings of 扩展线段_当下分析, the static re-analysis against the
bar-by-bar run, the class methods called as the observer calls them, the switches that
gate the stages, and the level counts.

Where the static re-analysis and the bar-by-bar run part ways, and why:
- the last stroke: the re-analysis builds fractals on interior merged bars only, so a
  stroke that the bar-by-bar run ends on the last bar ends earlier there, and so does
  every line resting on it;
- with 扩展线段_当下分析 on, the bar-by-bar run keeps every line it once took into the
  last extended segment, while the re-analysis sees only the final lines;
- an extended line widens as it grows: a hub found on extended lines is kept while its
  first and third lines lie apart with a gap (the hub re-validation asks nothing of its
  zone then), where the re-analysis, seeing the final lines, finds no hub there."""

import pytest

import kovra._kovra as K

import fuzz_support as F
from test_segment_series import bars_of


def fed(bars, **fields):
    obs = K.观察者("x", 60, K.Kovra配置(**fields))
    for bar in bars:
        obs.投喂原始数据(*bar)
    return obs


LINE_GROUPS = ("线段序列组", "扩展线段序列组", "混合扩展线段序列组")
HUB_GROUPS = ("中枢序列组", "扩展中枢序列组", "混合扩展中枢序列组")


def state(obs):
    out = {"笔": [F.line_row(x) for x in obs.笔序列], "笔中枢": [F.hub_row(h) for h in obs.笔_中枢序列]}
    for g in LINE_GROUPS:
        out.update({f"{g}[{i}]": [F.line_row(x) for x in level] for i, level in enumerate(getattr(obs, g))})
    for g in HUB_GROUPS:
        out.update({f"{g}[{i}]": [F.hub_row(h) for h in level] for i, level in enumerate(getattr(obs, g))})
    return out


NOW = pytest.mark.parametrize("now", [False, True], ids=["rebuilt", "continued"])


@NOW
@pytest.mark.parametrize("series", ["btc-m1-3000", "spy-d1", "spy-h1"])
def test_extended_levels_keep_their_invariants(series, now):
    bars = bars_of(series)
    obs = K.观察者("x", 60, K.Kovra配置(扩展线段_当下分析=now))
    config = {"扩展线段_当下分析": now}
    step = max(1, len(bars) // 10)
    for i, bar in enumerate(bars):
        obs.投喂原始数据(*bar)
        if i % step == step - 1:
            F.check_extended(obs, config, i)
    F.check_extended(obs, config)
    assert all(obs.扩展线段序列组) and obs.混合扩展线段序列组[0] and obs.扩展中枢序列组[0]


def gapped_or_after_one(hubs, static_rows):
    """Whether every hub missing from the re-analysis has its first and third lines apart
    with a gap, or comes after such a hub in its list."""
    seen_gap = False
    for h in hubs:
        if F.hub_row(h) in static_rows:
            continue
        lines = h.基础序列
        gap = K.相对方向.分析(lines[0].高, lines[0].低, lines[2].高, lines[2].低)
        seen_gap = seen_gap or gap in (K.相对方向.向上缺口, K.相对方向.向下缺口)
        if not seen_gap:
            return False
    return True


@pytest.mark.parametrize("series", ["btc-m1-3000", "spy-d1", "spy-h1"])
def test_the_static_reanalysis_rebuilds_what_the_bar_by_bar_run_built(series):
    obs = fed(bars_of(series))
    incremental = state(obs)
    hubs = {g: [list(level) for level in getattr(obs, g)] for g in HUB_GROUPS}
    obs.静态重新分析()
    static = state(obs)
    assert incremental.keys() == static.keys()
    last_stroke_differs = incremental["笔"][-1] != static["笔"][-1]
    assert incremental["笔"][:-1] == static["笔"][:-1]
    for key in incremental:
        a, b = incremental[key], static[key]
        if a == b or key == "笔":
            continue
        if key == "笔中枢":
            assert last_stroke_differs and a[:-1] == b[:-1], key
            continue
        group, level = key.split("[")[0], int(key.split("[")[1][:-1])
        if group in HUB_GROUPS[1:]:
            assert gapped_or_after_one(hubs[group][level], b), key
        else:
            # only what rests on the last stroke
            assert last_stroke_differs and a[:-1] == b[:-1] and len(a) == len(b), key


def test_with_the_last_extended_segment_continued_the_runs_part_ways_only_there():
    """The lines the bar-by-bar run took into an extended segment stay; every list still
    keeps its invariants after the re-analysis."""
    obs = fed(bars_of("spy-d1"), 扩展线段_当下分析=True)
    before = [len(x) for x in obs.扩展线段序列组]
    obs.静态重新分析()
    F.check_extended(obs, {"扩展线段_当下分析": True})
    assert [len(x) for x in obs.扩展线段序列组] != before


# ---------------------------------------------------------------------------
# the class methods called as the observer calls them


@NOW
@pytest.mark.parametrize("series", ["btc-m1-3000", "spy-d1"])
def test_the_class_method_called_as_the_observer_calls_it_gives_its_extended_segments(series, now):
    cfg = K.Kovra配置(扩展线段_当下分析=now)
    obs = K.观察者("x", 60, cfg)
    extended = [[] for _ in obs.扩展线段序列组]
    mixed = [[] for _ in obs.混合扩展线段序列组]
    for bar in bars_of(series):
        obs.投喂原始数据(*bar)
        if len(obs.KovraK线序列) >= 3 and obs.分型序列 and obs.笔序列:
            below = obs.笔序列
            for level in extended:
                K.线段.扩展分析(below, level, cfg)
                below = level
            for i, level in enumerate(mixed):
                K.线段.扩展分析(obs.线段序列组[i], level, cfg)
    rows = lambda groups: [[F.line_row(x) for x in level] for level in groups]
    assert rows(extended) == rows(obs.扩展线段序列组) and rows(mixed) == rows(obs.混合扩展线段序列组)
    assert extended[0] and mixed[0]


# ---------------------------------------------------------------------------
# switches and level counts


def non_empty(obs):
    return {g: bool(any(getattr(obs, g))) for g in LINE_GROUPS + HUB_GROUPS}


@pytest.mark.parametrize("fields, want", [
    ({}, dict.fromkeys(LINE_GROUPS + HUB_GROUPS, True)),
    ({"分析扩展线段": False}, {"线段序列组": True, "中枢序列组": True, "扩展线段序列组": False,
                               "扩展中枢序列组": False, "混合扩展线段序列组": False, "混合扩展中枢序列组": False}),
    # segment hubs without segments: the extended loops still run, and their hubs; the
    # mixed ones have no segments to work on
    ({"分析线段": False}, {"线段序列组": False, "中枢序列组": False, "扩展线段序列组": True,
                          "扩展中枢序列组": True, "混合扩展线段序列组": False, "混合扩展中枢序列组": False}),
    ({"分析线段中枢": False}, {"线段序列组": True, "中枢序列组": False, "扩展线段序列组": True,
                              "扩展中枢序列组": False, "混合扩展线段序列组": True, "混合扩展中枢序列组": False}),
    ({"分析线段中枢": False, "分析扩展线段": False}, {"线段序列组": True, "中枢序列组": False, "扩展线段序列组": False,
                                                  "扩展中枢序列组": False, "混合扩展线段序列组": False,
                                                  "混合扩展中枢序列组": False}),
], ids=["default", "no-extended", "no-segments", "no-hubs", "neither"])
def test_each_family_runs_behind_its_switches(fields, want):
    obs = fed(bars_of("spy-d1"), **fields)
    assert non_empty(obs) == want
    obs.静态重新分析()
    assert non_empty(obs) == want


def test_level_counts_take_effect_at_the_static_reanalysis():
    obs = fed(bars_of("spy-d1"))
    obs.扩展线段分析层次 = 4
    obs.混合扩展线段分析层次 = 5
    obs.线段分析层次 = 2
    assert len(obs.扩展线段序列组) == 3
    obs.静态重新分析()
    assert [len(getattr(obs, g)) for g in LINE_GROUPS + HUB_GROUPS] == [2, 4, 5, 2, 4, 5]
    assert obs.扩展线段序列组[3]
    # the mixed family runs over the segment levels there are
    assert obs.混合扩展线段序列组[0] and not obs.混合扩展线段序列组[2]
    obs.线段分析层次 = 0
    obs.静态重新分析()
    assert obs.线段序列组 == [] and not any(obs.混合扩展线段序列组)
