"""Updates of the still-forming bar: a bar with the same time as the last replaces it,
and the merged bars, fractals, strokes and stroke hubs come out exactly as if only the
final version had been fed."""

import random

import pytest

import kovra._kovra as K

from series import btc_bars, btc_file_bars, spy_bars, spy_lean_bars


def growing(bar, rng):
    """A live feed: the bar opens flat and its range widens until the final values."""
    t, o, h, l, c, v = bar
    versions = [(t, o, o, o, o, 0.0)]
    for f in sorted(rng.random() for _ in range(2)):
        hi, lo = o + (h - o) * f, o - (o - l) * f
        versions.append((t, o, hi, lo, min(max(c, lo), hi), v * f))
    return versions + [bar]


def shrinking(bar, rng):
    """Corrections: earlier versions reach beyond the final range, then pull back."""
    t, o, h, l, c, v = bar
    d = (h - l) or abs(h) * 1e-4 or 1.0
    versions = [(t, o, h + d * rng.uniform(0.5, 2), l - d * rng.uniform(0.5, 2), c, v) for _ in range(2)]
    versions.append((t, o, h + d / 4, l, c, v))
    return versions + [bar]


def mixed(bar, rng):
    """Versions anywhere around the final range, in random order of size."""
    t, o, h, l, c, v = bar
    d = (h - l) or abs(h) * 1e-4 or 1.0
    versions = []
    for _ in range(rng.randint(1, 4)):
        hi = rng.uniform(l, h + d)
        lo = rng.uniform(l - d, hi)
        versions.append((t, o, hi, lo, c, v))
    return versions + [bar]


def run(bars, config=None, versions=None, seed=0):
    obs = K.观察者("x", 60, config or K.Kovra配置())
    rng = random.Random(seed)
    for bar in bars:
        for version in versions(bar, rng) if versions else [bar]:
            obs.投喂原始数据(*version)
    return obs


def merged_state(obs):
    return [
        (k.序号, k.时间戳, k.高, k.低, k.方向, k.分型, k.分型特征值, k.原始起始序号, k.原始结束序号,
         k.标的K线.时间戳, k.标的K线.高, k.标的K线.低)
        for k in obs.KovraK线序列
    ]


def line_state(s):
    """Every field of a line that an analysis may change."""
    return (s.序号, s.有效性, s.标识, s.级别, s.模式, s.短路修正, s.文._时间戳, s.武._时间戳, s.武._结构,
            s.高, s.低, [x.序号 for x in s.基础序列], s.特征序列, s.前一缺口, s.确认K线 is None,
            s.前一结束位置 is None, len(s.实_中枢序列), len(s.虚_中枢序列), len(s.合_中枢序列))


def optional_line(s):
    return None if s is None else line_state(s)


def hub_state(h):
    return (h.序号, h.标识, h.级别, h.高, h.低, [line_state(s) for s in h.基础序列],
            optional_line(h.第三买卖线), optional_line(h.本级_第三买卖线))


def structure_state(obs):
    fractals = [(f._时间戳, f._分型特征值, f._结构, f.中.序号, f.左 is None, f.右 is None) for f in obs.分型序列]
    strokes = [line_state(s) for s in obs.笔序列]
    hubs = [hub_state(h) for h in obs.笔_中枢序列]
    levels = [[len(level) for level in group] for group in (
        obs.线段序列组, obs.中枢序列组, obs.扩展线段序列组, obs.扩展中枢序列组, obs.混合扩展线段序列组,
        obs.混合扩展中枢序列组)]
    return fractals, strokes, hubs, levels


def check_shared_records(obs):
    """Taking versions back puts back the very records: every hub line and every third line
    is the stroke the stroke list holds at its number, and each stroke starts where the one
    before it ends."""
    strokes = obs.笔序列
    for i, s in enumerate(strokes):
        assert s.序号 == i
        if i:
            assert strokes[i - 1].武 is s.文
    for h in obs.笔_中枢序列:
        for s in h.基础序列:
            assert strokes[s.序号] is s
        if h.第三买卖线 is not None and h.第三买卖线.序号 < len(strokes):
            assert strokes[h.第三买卖线.序号] is h.第三买卖线


def raw_state(obs):
    return [(k.序号, k.时间戳, k.开盘价, k.高, k.低, k.收盘价, k.成交量, str(k.macd)) for k in obs.普通K线序列]


@pytest.mark.parametrize("series", [btc_bars, spy_bars, btc_file_bars, spy_lean_bars],
                         ids=["btc-m1", "spy-d1", "btc-m1-3000", "spy-d1-5849"])
@pytest.mark.parametrize("versions", [growing, shrinking, mixed])
@pytest.mark.parametrize("merge_replace", [False, True], ids=["兼并", "替换"])
def test_updates_end_like_a_feed_of_final_versions(series, versions, merge_replace):
    bars = series()
    config = K.Kovra配置(KovraK合并替换=merge_replace)
    expected = run(bars, config)
    updated = run(bars, config, versions)
    assert raw_state(updated) == raw_state(expected)
    assert merged_state(updated) == merged_state(expected)
    assert structure_state(updated) == structure_state(expected)
    check_shared_records(updated)
    # the series does produce merged bars, strokes and hubs
    assert len(expected.KovraK线序列) > len(bars) // 4
    if len(bars) >= 1000:
        assert len(expected.笔序列) > 50 and expected.笔_中枢序列


def analyse(bars, config, versions=None, seed=0):
    """The same feed through KovraK线.分析 on two caller-held lists."""
    merged, raw = [], []
    rng = random.Random(seed)
    for bar in bars:
        for t, o, h, l, c, v in versions(bar, rng) if versions else [bar]:
            K.KovraK线.分析(K.K线(时间戳=t, 开盘价=o, 高=h, 低=l, 收盘价=c, 成交量=v), merged, raw, config)
    return merged, raw


@pytest.mark.parametrize("versions", [growing, shrinking, mixed])
def test_the_class_method_takes_back_old_versions_from_the_lists_alone(versions):
    bars = btc_bars()
    config = K.Kovra配置()
    expected, _ = analyse(bars, config)
    merged, raw = analyse(bars, config, versions)
    state = lambda ks: [(k.序号, k.时间戳, k.高, k.低, k.方向, k.分型, k.分型特征值, k.原始起始序号,
                         k.原始结束序号, k.标的K线.时间戳) for k in ks]
    assert state(merged) == state(expected)
    assert state(merged) == state(run(bars, config).KovraK线序列)  # and agrees with the observer


def test_an_update_beyond_the_last_merged_bar_replaces_the_bar_the_old_version_made():
    obs = K.观察者("x", 60)
    for t, (h, l) in zip((0, 60, 120), [(10, 5), (12, 7), (11, 6)]):
        obs.投喂原始数据(t, (h + l) / 2, h, l, (h + l) / 2, 1)
    obs.投喂原始数据(120, 9, 11.5, 6.5, 9, 1)
    merged = obs.KovraK线序列
    assert [(k.时间戳, k.高, k.低, k.原始起始序号, k.原始结束序号) for k in merged] == [
        (0, 10, 5, 0, 0), (60, 12, 7, 1, 1), (120, 11.5, 6.5, 2, 2)]
    assert [k.分型 for k in merged] == [None, K.分型结构.顶, K.分型结构.底]
    obs.投喂原始数据(180, 8, 10, 6, 7, 1)  # and the next bar merges normally
    assert len(obs.普通K线序列) == 4


def test_an_update_inside_its_merged_bar_remerges_into_that_same_bar():
    obs = K.观察者("x", 60)
    for t, (h, l) in zip((0, 60, 120), [(10, 5), (12, 7), (11.5, 8)]):
        obs.投喂原始数据(t, (h + l) / 2, h, l, (h + l) / 2, 1)
    last = obs.当前KovraK
    assert len(obs.KovraK线序列) == 2 and (last.高, last.低) == (12, 8)
    obs.投喂原始数据(120, 9.5, 11, 9, 9.5, 1)
    assert obs.当前KovraK is last
    assert (last.高, last.低, last.原始结束序号, last.时间戳) == (12, 9, 2, 60)


def test_an_update_that_absorbs_the_last_merged_bar_takes_over_its_time():
    obs = K.观察者("x", 60)
    for t, (h, l) in zip((0, 60, 120), [(10, 5), (12, 7), (11.5, 8)]):
        obs.投喂原始数据(t, (h + l) / 2, h, l, (h + l) / 2, 1)
    obs.投喂原始数据(120, 9.5, 13, 6, 9.5, 1)  # now contains (12, 7): upward merge
    last = obs.当前KovraK
    assert (last.高, last.低, last.时间戳, last.标的K线.高) == (13, 7, 120, 13)
    obs.投喂原始数据(120, 9.5, 11.5, 8, 9.5, 1)  # back inside: the old time returns
    assert (last.高, last.低, last.时间戳, last.标的K线.高) == (12, 8, 60, 12)


def test_a_failed_version_leaves_nothing_behind_for_the_next_one():
    obs = K.观察者("x", 60)
    for t, (h, l) in zip((0, 60), [(10, 5), (12, 7)]):
        obs.投喂原始数据(t, (h + l) / 2, h, l, (h + l) / 2, 1)
    with pytest.raises(RuntimeError, match="KovraK高必须>=低"):
        obs.投喂原始数据(120, 15, 14, 16, 15, 1)  # strictly above the last, inverted
    obs.投喂原始数据(120, 9, 11, 6, 9, 1)
    reference = K.观察者("x", 60)
    for t, (h, l) in zip((0, 60), [(10, 5), (12, 7)]):
        reference.投喂原始数据(t, (h + l) / 2, h, l, (h + l) / 2, 1)
    reference.投喂原始数据(120, 9, 11, 6, 9, 1)
    assert merged_state(obs) == merged_state(reference)


# Found by fuzzing: the re-analysis rebuilt the fractals on the merged bar the first
# version of bar 240 made; the second version's merge put the merged tail back as it was
# before that bar, and a fractal was left on a merged bar the observer no longer held.
RE_ANALYSED = [(60, 94.0, 94.03663942033383, 93.97161510827658, 94.0, 1.0),
               (120, 94.0, 94.03573882218274, 93.93984000663941, 94.0, 1.0),
               (180, 94.0, 94.08228285303267, 93.95776318529362, 94.0, 1.0),
               (240, 94.0, 94.0, 93.0, 93.783, 1.0)]
SECOND_VERSION = (240, 93.783, 94.0, 93.0, 93.26, 1.0)


def test_a_new_version_of_the_last_bar_takes_back_a_re_analysis_made_on_the_old_one():
    obs = run(RE_ANALYSED)
    obs.静态重新分析()
    obs.投喂原始数据(*SECOND_VERSION)
    assert all(obs.KovraK线序列[f.中.序号] is f.中 for f in obs.分型序列)
    assert structure_state(obs) == structure_state(run(RE_ANALYSED + [SECOND_VERSION]))
    # a new bar makes a re-analysis stand
    obs.静态重新分析()
    rebuilt = structure_state(obs)
    obs.投喂原始数据(300, 93.26, 93.5, 93.1, 93.2, 1.0)
    assert structure_state(obs)[0][:len(rebuilt[0]) - 1] == rebuilt[0][:-1]
