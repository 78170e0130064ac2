"""Stroke detection: the observer's stroke stage, the class methods of 笔, and the
static re-analysis."""

import threading

import pytest

import kovra
import kovra._kovra as K

from series import btc_bars, btc_file_bars, eurusd_bars, spy_lean_bars


def observer(config=None, **fields):
    return K.观察者("x", 60, config or K.Kovra配置(计算指标=False, **fields))


def feed_ranges(obs, ranges, start=0):
    """One raw bar a minute, open = close = the midpoint of (high, low)."""
    for i, (h, l) in enumerate(ranges, start):
        m = (h + l) / 2
        obs.投喂原始数据(i * 60, m, h, l, m, 1)
    return obs


def check_chain(obs):
    """Stroke i runs from fractal i to fractal i+1 (the same records), fractals
    alternate, strokes are numbered from 0, chain end to start, and every stroke but the
    last is valid."""
    fractals, strokes = obs.分型序列, obs.笔序列
    if not strokes:
        assert len(fractals) <= 1
        return
    assert len(fractals) == len(strokes) + 1
    for i, s in enumerate(strokes):
        assert s.文 is fractals[i] and s.武 is fractals[i + 1]
        assert s.序号 == i and s.标识 == "笔" and s.级别 == 1
        assert fractals[i]._结构 != fractals[i + 1]._结构
        assert {fractals[i]._结构, fractals[i + 1]._结构} == {K.分型结构.顶, K.分型结构.底}
        # the end lies beyond the start in the stroke's direction
        if s.方向 == K.相对方向.向上:
            assert s.武.中.高 > s.文.中.高 and s.武.中.低 > s.文.中.低
        else:
            assert s.武.中.高 < s.文.中.高 and s.武.中.低 < s.文.中.低
    assert all(a.之后是(b) for a, b in zip(strokes, strokes[1:]))
    assert all(s.有效性 for s in strokes[:-1])


# ---- small cases ------------------------------------------------------------------

TOP = [(10, 5), (12, 7), (14, 9)]  # merged bar 2 becomes the first top


def test_a_too_short_opposite_fractal_is_dropped_and_a_long_one_makes_a_stroke():
    obs = feed_ranges(observer(), TOP + [(13, 8), (12, 7), (13, 8)])
    assert [f.中.序号 for f in obs.分型序列] == [2] and obs.笔序列 == []  # bottom after 3 bars: dropped
    obs = feed_ranges(observer(), TOP + [(13, 8), (12, 7), (11, 6), (10, 5), (11, 6)])
    assert [f.中.序号 for f in obs.分型序列] == [2, 6]
    (s,) = obs.笔序列
    assert (s.方向, s.高, s.低, s.有效性) == (K.相对方向.向下, 14, 5, True)
    assert str(s).startswith("笔(0, 相对方向.向下, 顶<120, 14") and str(s).endswith("周期: 60, 数量: 5)")


def test_a_higher_top_takes_back_the_stroke_to_the_lower_one():
    down = [(13, 8), (12, 7), (11, 6), (10, 5)]
    up = [(11, 6), (12, 7), (13, 8), (14, 9), (15, 10), (14, 9)]
    obs = feed_ranges(observer(), TOP + down + up)
    old = obs.笔序列[-1]
    assert (old.文.中.序号, old.武.中.序号, old.有效性) == (6, 11, True)
    # a bottom too close to be a stroke end, then a higher top
    feed_ranges(obs, [(13, 8), (14, 9), (16, 11), (15, 10)], start=13)
    assert old.有效性 is False and old not in obs.笔序列
    assert [f.中.序号 for f in obs.分型序列] == [2, 6, 15]
    assert obs.笔序列[-1].武.中.高 == 16
    check_chain(obs)


@pytest.mark.parametrize("take_later, fractals", [(False, [2]), (True, [2, 6])])
def test_equal_lows_pick_the_earlier_or_the_later_bar_as_the_stroke_end(take_later, fractals):
    # merged bars 3 and 6 have the same low 5; only a fractal at the chosen one ends the stroke
    ranges = TOP + [(13, 5), (13.5, 6), (13.2, 5.5), (13, 5), (13.5, 6)]
    obs = feed_ranges(observer(笔内相同终点取舍=take_later), ranges)
    assert [f.中.序号 for f in obs.分型序列] == fractals
    assert len(obs.笔序列) == len(fractals) - 1


def test_a_stroke_end_absorbing_an_equal_extreme_stays_valid_and_current():
    # The top at 18 is already a stroke end when the next raw bar, with the same high,
    # is absorbed into its merged bar: the bar's time moves, its value does not.
    ranges = [(10, 5), (12, 7), (14, 9), (16, 11), (18, 13), (17, 12), (16, 11), (15, 10), (14, 9),
              (15, 10), (16, 11), (17, 12), (18, 13), (18, 12.5), (17, 12), (16, 11), (15, 10), (14, 9),
              (15, 10)]
    obs = feed_ranges(observer(), ranges)
    check_chain(obs)
    assert len(obs.笔序列) == 3
    for f in obs.分型序列[:-1]:
        assert f._时间戳 == f.中.时间戳  # no fractal keeps a stale time


# ---- long real series ---------------------------------------------------------------

SERIES = {"btc-m1-3000": btc_file_bars, "spy-d1-5849": spy_lean_bars}
VARIANTS = {
    "default": {},
    "同终点取后者": {"笔内相同终点取舍": True},
    "弱化": {"笔弱化": True, "笔内元素数量": 7},
    "次级成笔": {"笔次级成笔": True},
    "起始分型包含整笔": {"笔内起始分型包含整笔": True},
    "起始分型包含整笔_包括右": {"笔内起始分型包含整笔": True, "笔内起始分型包含整笔_包括右": True},
    "原始K线包含整笔": {"笔内原始K线包含整笔": True},
}


@pytest.mark.parametrize("series", SERIES.values(), ids=SERIES.keys())
@pytest.mark.parametrize("fields", VARIANTS.values(), ids=VARIANTS.keys())
def test_real_series_keep_the_chain_invariants(series, fields):
    obs = observer(**fields)
    for bar in series():
        obs.投喂原始数据(*bar)
    assert len(obs.笔序列) > 50
    check_chain(obs)
    if fields.get("笔次级成笔"):
        return  # strokes may then end at the second extreme
    # a stroke ends at the extreme of its bars: nothing between its ends goes beyond them
    merged = obs.KovraK线序列
    for s in obs.笔序列[:-1]:
        bars = merged[s.文.中.序号:s.武.中.序号 + 1]
        assert max(k.高 for k in bars) == s.高 and min(k.低 for k in bars) == s.低


@pytest.mark.parametrize("fields", [VARIANTS["default"], VARIANTS["弱化"]], ids=["default", "弱化"])
def test_the_class_methods_on_caller_lists_agree_with_the_observer(fields):
    config = K.Kovra配置(计算指标=False, **fields)
    bars = btc_file_bars()[:1500]
    obs = observer(config)
    merged, raw, fractals, strokes = [], [], [], []
    for t, o, h, l, c, v in bars:
        obs.投喂原始数据(t, o, h, l, c, v)
        _, candidate = K.KovraK线.分析(K.K线(时间戳=t, 开盘价=o, 高=h, 低=l, 收盘价=c, 成交量=v), merged, raw, config)
        assert K.笔.分析(candidate, fractals, strokes, merged, raw, 0, config) >= 0
    state = lambda fs, ss: ([(f._时间戳, f._结构, f.中.序号) for f in fs],
                            [(s.序号, s.有效性, s.文._时间戳, s.武._时间戳) for s in ss])
    assert state(fractals, strokes) == state(obs.分型序列, obs.笔序列)
    assert len(strokes) > 20


# ---- the class methods ------------------------------------------------------------------


@pytest.fixture(scope="module")
def btc():
    obs = observer()
    for bar in btc_file_bars()[:800]:
        obs.投喂原始数据(*bar)
    return obs


def test_analyse_with_no_fractal_returns_the_counter_and_leaves_the_lists(btc):
    fractals, strokes = btc.分型序列, btc.笔序列
    before = (list(fractals), list(strokes))
    assert K.笔.分析(None, fractals, strokes, btc.KovraK线序列, [], 7, btc.配置) == 7
    assert (fractals, strokes) == before


@pytest.mark.parametrize("bad", ["fractals", "strokes"])
def test_a_foreign_element_is_a_type_error_before_anything_changes(btc, bad):
    fractals, strokes = btc.分型序列, btc.笔序列
    fractals_before, strokes_before = list(fractals), list(strokes)
    (fractals if bad == "fractals" else strokes).append("x")
    with pytest.raises(TypeError):
        K.笔.分析(fractals[-2], fractals, strokes, btc.KovraK线序列, [], 0, btc.配置)
    assert fractals[:len(fractals_before)] == fractals_before and strokes[:len(strokes_before)] == strokes_before


def test_a_failed_analysis_leaves_the_callers_lists_as_they_were(btc):
    # the last stroke does not end at the last fractal: taking them back fails
    fractals, strokes = btc.分型序列[:5], btc.笔序列[:2]
    before = (list(fractals), list(strokes))
    with pytest.raises(kovra.内部故障, match="最后一笔终点错误364"):
        K.笔.分析(fractals[-1], fractals, strokes, btc.KovraK线序列, [], 0, btc.配置)
    assert (fractals, strokes) == before


def test_finding_strokes_by_their_ends_and_by_a_merged_bar(btc):
    strokes = btc.笔序列
    a, b = strokes[3], strokes[4]
    assert K.笔.以文会友(strokes, b.文) is b
    assert K.笔.以武会友(strokes, a.武) is a
    assert K.笔.以文会友(strokes, strokes[-1].武) is None
    merged = btc.KovraK线序列
    inside = merged[b.文.中.序号 + 1]
    assert K.笔.根据KovraK找笔(strokes, inside) is b
    # with offset 1 the bar just before a stroke's start also finds it (searching from the back)
    before_start = merged[b.武.中.序号]  # b's end is the next stroke's start
    assert K.笔.根据KovraK找笔(strokes, before_start, 0) is strokes[5]
    assert K.笔.根据KovraK找笔(strokes, merged[strokes[5].文.中.序号 - 1], 1) is strokes[5]
    assert K.笔.根据KovraK找笔(strokes, merged[strokes[5].文.中.序号 - 1], 0) is b


def test_the_stroke_class_is_not_instantiable():
    with pytest.raises(TypeError):
        K.笔()


# ---- static re-analysis ------------------------------------------------------------------


@pytest.mark.parametrize("n", [0, 1, 2])
def test_static_reanalysis_with_fewer_than_three_merged_bars_is_empty(n):
    obs = feed_ranges(observer(), TOP[:n])
    obs.静态重新分析()
    assert obs.分型序列 == [] and obs.笔序列 == [] and obs.笔_中枢序列 == []


def test_static_reanalysis_rebuilds_from_the_merged_bars_and_the_current_level_counts():
    obs = observer()
    for bar in spy_lean_bars():
        obs.投喂原始数据(*bar)
    merged = obs.KovraK线序列
    obs.线段分析层次 = 4
    obs.静态重新分析()
    assert obs.KovraK线序列 == merged
    assert len(obs.线段序列组) == 4 and len(obs.中枢序列组) == 4
    check_chain(obs)
    assert len(obs.笔序列) > 100 and obs.笔_中枢序列
    first = [(s.文._时间戳, s.武._时间戳) for s in obs.笔序列]
    obs.静态重新分析()
    assert [(s.文._时间戳, s.武._时间戳) for s in obs.笔序列] == first


def test_static_reanalysis_goes_through_python_lookup():
    class Counting(K.观察者):
        calls = 0

        def _静态重新分析(self):
            Counting.calls += 1
            super()._静态重新分析()

    obs = Counting("x", 60)
    obs.静态重新分析()
    assert Counting.calls == 1


# ---- the whole EUR/USD minute series -------------------------------------------------------

EURUSD = eurusd_bars()
DEEP_BAR = 1493838360  # drives a chain of thousands of nested corrections


@pytest.mark.skipif(EURUSD is None, reason="the shared EUR/USD series is not present")
def test_the_whole_eurusd_series_runs_on_a_small_thread_stack(capfd, simple_log):
    K.set_log_level("off")  # only the deep bar logs
    result = {}

    def run():
        try:
            obs = observer()
            push = obs.投喂原始数据
            for bar in EURUSD:
                if bar[0] == DEEP_BAR:
                    capfd.readouterr()
                    K.set_log_level("warn")
                    push(*bar)
                    K.set_log_level("off")
                    result["log"] = capfd.readouterr()
                else:
                    push(*bar)
            result["incremental"] = (len(obs.分型序列), len(obs.笔序列), len(obs.笔_中枢序列))
            check_chain(obs)
            obs.静态重新分析()
            check_chain(obs)
            result["static"] = len(obs.笔序列)
        except BaseException as e:  # noqa: B036 - reported by the main thread
            result["error"] = e

    old = threading.stack_size(256 * 1024)
    try:
        th = threading.Thread(target=run)
        th.start()
        th.join()
    finally:
        threading.stack_size(old)
    assert "error" not in result, result.get("error")
    out, err = result["log"]
    depths = [int(line.rsplit("< ", 1)[1]) for line in (out + err).splitlines() if "笔.分析 递归深度超出 64 <" in line]
    assert max(depths) > 2000  # the bar really drives a deep chain
    fractals, strokes, hubs = result["incremental"]
    assert fractals == strokes + 1 and strokes > 5000 and hubs > 500
    assert result["static"] > 5000
