"""Divergence: the elementary tests and their combinations on hand-made legs against
their definitions, the observer forms against the list forms, the stop positions and
divergence histories of strokes and segments, the inner divergence of a segment and
买卖意义 over every stroke and segment of real series (against the elementary tests
they combine), and the edge and failure cases."""

import math

import pytest

import kovra
import kovra._kovra as K
from measure_lines import bars_of, hist, line, wave_bars
from series import btc_file_bars, eurusd_bars

B = K.背驰分析
V = K.虚线
D = K.相对方向


# ---- elementary tests on hand-made legs --------------------------------------------


@pytest.fixture(scope="module")
def bars():
    # a rising wave whose swings shrink: new highs with weaker momentum, and legs of
    # every length
    return wave_bars(n=100, period=16, amplitude=6.0, drift=0.15, damping=0.97)


def area(bars, ln):
    vals = [hist(b) for b in bars_of(bars, ln)]
    pos = sum(v for v in vals if v is not None and v >= 0)
    neg = sum(v for v in vals if v is not None and v < 0)
    return pos, neg


def span(ln):
    return ln.武.时间戳 - ln.文.时间戳, ln.武._分型特征值 - ln.文._分型特征值


def new_extreme(a, b):
    return b.低 < a.低 if a.方向 is D.向下 else b.高 > a.高


def expected(bars, a, b, kind):
    (ap, an), (bp, bn) = area(bars, a), area(bars, b)
    if kind == "总":
        return ap + abs(an) > bp + abs(bn)
    if kind == "阳":
        return abs(an) > abs(bn) if a.方向 is D.向下 else ap > bp
    (adt, adv), (bdt, bdv) = span(a), span(b)
    if kind == "斜率":
        return adt != 0 and bdt != 0 and new_extreme(a, b) and abs(adv / adt) > abs(bdv / bdt)
    return new_extreme(a, b) and math.hypot(adt, adv) > math.hypot(bdt, bdv)


# pairs of same-direction legs (entering, leaving), rising and falling, chosen so that
# the three tests take many combinations of outcomes
PAIRS = [((0, 3), (45, 48)), ((0, 6), (15, 18)), ((0, 3), (75, 81)), ((0, 3), (15, 18)), ((0, 3), (18, 21)),
         ((0, 3), (9, 21)), ((0, 3), (6, 18)), ((18, 24), (24, 30)), ((0, 9), (9, 12)), ((3, 6), (24, 30)),
         ((0, 9), (18, 24)), ((6, 9), (9, 12)), ((0, 9), (18, 27))]


@pytest.mark.parametrize("first, second", PAIRS)
def test_elementary_tests_and_combinations_follow_their_definitions(bars, first, second):
    a, b = line(bars, *first, 1), line(bars, *second, 3)
    macd, slope, measure = (expected(bars, a, b, k) for k in ("总", "斜率", "测度"))
    assert B.MACD背驰(a, b, bars) is macd
    assert B.MACD背驰(进入段=a, 离开段=b, K线序列=bars, 方式="阳") is expected(bars, a, b, "阳")
    assert B.斜率背驰(a, b) is slope and B.测度背驰(a, b) is measure
    assert B.全量背驰(a, b, bars) is (macd and slope and measure)
    assert B.任意背驰(a, b, bars) is (macd or slope or measure)
    assert B.任选背驰(a, b, bars) is (macd + slope + measure >= 2)
    for flags in [(True, True, True), (False, False, False), (False, True, False), (True, False, True)]:
        cfg = K.Kovra配置(线段内部背驰_MACD=flags[0], 线段内部背驰_斜率=flags[1], 线段内部背驰_测度=flags[2])
        on = [t for t, f in zip((macd, slope, measure), flags) if f]
        assert B.配置背驰(a, b, bars, cfg) is (bool(on) and all(on))
        for mode, combo in (("全量", B.全量背驰), ("任意", B.任意背驰), ("相对", B.任选背驰)):
            assert B.背驰模式(a, b, bars, cfg, mode) is combo(a, b, bars)
        assert B.背驰模式(a, b, bars, cfg, "配置") is B.配置背驰(a, b, bars, cfg)
        assert B.背驰模式(a, b, bars, cfg, "总") is False and B.背驰模式(a, b, bars, cfg, "") is False


def test_the_table_reaches_every_outcome(bars):
    seen = {tuple(expected(bars, line(bars, *f, 1), line(bars, *s, 3), k) for k in ("总", "斜率", "测度"))
            for f, s in PAIRS}
    assert len(seen) == 7 and (False, True, True) in seen


def test_areas_of_lines_outside_the_list_are_zero(bars):
    a, b = line(bars, 4, 12, 1), line(bars, 20, 28, 3)
    pos, neg = area(bars, a)
    assert B.MACD背驰(a, b, bars[:15]) is (pos - neg > 0)  # the leaving area is 0
    assert B.MACD背驰(a, b, []) is False  # both areas 0
    same_time = V(1, "笔", a.文, K.分型(None, a.文.中, None), 1)
    assert B.斜率背驰(same_time, b) is False


# ---- observer forms, stop positions, histories and 买卖意义 on real series -------------


def observe(rows, label):
    obs = K.观察者(label, 60, K.Kovra配置())
    for r in rows:
        obs.投喂原始数据(*r)
    return obs


@pytest.fixture(scope="module")
def btc():
    return observe(btc_file_bars(), "btc")


@pytest.fixture(scope="module")
def eur():
    rows = eurusd_bars()
    if rows is None:
        pytest.skip("the shared EUR/USD series is not there")
    return observe(rows[:60000], "eurusd")


@pytest.fixture(params=["btc", "eur"])
def obs(request):
    return request.getfixturevalue(request.param)


def window(raw, first, last):
    """The raw bars from `first`'s start to `last`'s end: all that the measures of the
    two lines read (the observer numbers its raw bars by position)."""
    return raw[first.文.中.标的K线.序号 : last.武.中.标的K线.序号 + 1]


def test_observer_forms_equal_the_list_forms(obs):
    all_raw, cfg = obs.普通K线序列, obs.配置
    lines = obs.笔序列[:400] + [s for level in obs.线段序列组 for s in level]
    for a, b in zip(lines, lines[2:]):
        if a.标识 != b.标识:
            continue
        raw = window(all_raw, a, b)
        assert B.MACD背驰_OBS(a, b, obs) is B.MACD背驰(a, b, raw)
        assert B.MACD背驰_OBS(a, b, obs, 方式="阴") is B.MACD背驰(a, b, raw, "阴")
        for name in ("全量背驰", "任意背驰", "任选背驰"):
            assert getattr(B, name + "_OBS")(a, b, obs) is getattr(B, name)(a, b, raw)
        assert B.配置背驰_OBS(a, b, obs, cfg) is B.配置背驰(a, b, raw, cfg)
        assert B.背驰模式_OBS(a, b, obs, cfg, "相对") is B.背驰模式(a, b, raw, cfg, "相对")


def test_stroke_stop_positions_and_history(obs):
    merged, raw, strokes = obs.KovraK线序列, obs.普通K线序列, obs.笔序列
    found = diverged = 0
    for s in strokes[:1500]:
        stops = K.笔.获取所有停顿位置(s, obs)
        inside = s.获取KovraK序列(obs)
        turn = K.分型结构.顶 if s.方向 is D.向上 else K.分型结构.底
        for p in stops:
            assert p.文 is s.文 and p.序号 == s.序号 and p.方向 is s.方向 and p not in strokes
            pos = next(i for i, k in enumerate(inside) if k is p.武.中)
            assert 3 <= pos <= len(inside) - 2 and p.武.中.分型 is turn
            assert (p.武.左, p.武.右) == (inside[pos - 1], inside[pos + 1])
        history = K.笔.是否背驰过(s, obs)
        expected = [p.武.中 for p in stops
                    if all(V.计算K线序列MACD趋向背驰(window(raw, p, p), p.方向))]
        assert history == expected
        found += len(stops)
        diverged += len(history)
        if len(inside) < 5:
            assert stops == []
    assert found > 0 and diverged > 0


def test_segment_stop_positions_history_and_inner_divergence(obs):
    cfg = obs.配置
    counts = [0, 0, 0]
    for level in obs.线段序列组:
        for s in level:
            stops = K.线段.获取所有停顿位置(s, obs)
            if s.标识 != "线段":
                assert stops == []
            for p in stops:
                assert p.序号 == s.序号 and p.方向 is s.方向 and p.标识 == "线段"
                assert s.文.时间戳 <= p.文.时间戳 < p.武.时间戳 <= s.武.时间戳
            history = K.线段.是否背驰过(s, obs)
            again = []
            for p in K.线段.获取所有停顿位置(s, obs):
                K.线段.获取内部中枢序列(p, cfg)
                if K.线段.判断线段内部是否背驰(p, obs):
                    again.append(p.武.中)
            assert history == again
            inner = K.线段.判断线段内部是否背驰(s, obs)
            counts[0] += len(stops)
            counts[1] += len(history)
            counts[2] += inner
    assert all(counts), counts


def meaning(line, obs, all_raw):
    """买卖意义 written out from the elementary tests it combines."""
    raw, cfg = window(all_raw, line, line), obs.配置
    if line.标识 not in ("笔", "线段", "线段<线段>"):
        return False, "标识不在范围内"
    kdj = line.武.中.标的K线.kdj
    if kdj is None or None in (kdj.K, kdj.D, kdj.J):
        return False, "KDJ指标不完整"
    match = V.KovraK买卖点模式(cfg.买卖点_指标模式, line.武.中, cfg)
    stroke = line.标识 == "笔"
    n = len((K.笔 if stroke else K.线段).是否背驰过(line, obs))
    if not match:
        return False, ""
    extreme = V.武之MACD极值(raw, line)
    if stroke:
        if V.武之MACD均值(raw, line):
            return True, "武之MACD均值"
        if extreme and n >= 1:
            return True, "背驰过且极值"
        if line.武.与MACD柱子分型匹配:
            return True, f"背驰过:{n},极值:{extreme},柱子分型匹配"
    elif K.线段.判断线段内部是否背驰(line, obs):
        return True, "线段内部背驰"
    if line.武.中.与MACD柱子匹配 and extreme and n > 2:
        return True, "没结果, 极值, 柱子分型匹配, 背驰过大于2次"
    return False, ""


def test_meaning_of_every_stroke_and_segment_end(obs):
    lines = obs.笔序列[:2000] + [s for level in obs.线段序列组 for s in level]
    raw = obs.普通K线序列
    texts = set()
    for ln in lines:
        got = V.买卖意义(ln, obs)
        assert got == meaning(ln, obs, raw), ln
        texts.add(got[1].split(":")[0])
    assert {"", "武之MACD均值", "背驰过", "线段内部背驰"} <= texts


def test_meaning_edge_cases(btc):
    other = wave_bars(n=30)
    stray = line(other, 4, 12)  # its bars are not the observer's: no history, no stops
    assert V.买卖意义(stray, btc) == meaning(stray, btc, btc.普通K线序列)
    s = btc.笔序列[5]
    assert V.买卖意义(V(0, "线段<线段<线段>>", s.文, s.武, 4), btc) == (False, "标识不在范围内")
    assert V.买卖意义(V(0, "扩展线段", s.文, s.武, 2), btc) == (False, "标识不在范围内")
    bare = K.K线("n", 0, 60, 0, 2, 1, 1, 2, 1)  # no indicators at all
    no_kdj = V.创建笔(btc.笔序列[0].文, K.分型(None, K.KovraK线.创建KovraK(0, 2, 1, D.向上, K.分型结构.顶, 0, bare), None))
    assert V.买卖意义(no_kdj, btc) == (False, "KDJ指标不完整")


# ---- edges, bad input and failures ---------------------------------------------------


def test_lines_absent_from_the_observer_give_empty_results(btc):
    other = wave_bars(n=30)
    a, b, c = line(other, 4, 12, 5), line(other, 12, 20, 6), line(other, 20, 28, 7)
    assert K.笔.获取所有停顿位置(a, btc) == [] and K.笔.是否背驰过(a, btc) == []
    seg = V.创建线段([a, b, c])
    assert K.线段.获取所有停顿位置(seg, btc) == [] and K.线段.是否背驰过(seg, btc) == []
    assert B.MACD背驰_OBS(a, c, btc) is False


def test_short_strokes_and_segments_have_no_stops_or_inner_divergence(btc):
    merged = btc.KovraK线序列
    s = btc.笔序列[3]
    start = next(i for i, k in enumerate(merged) if k is s.文.中)
    four = V.创建笔(s.文, K.分型.从KovraK序列中获取分型(merged, merged[start + 3]))
    assert len(four.获取KovraK序列(btc)) == 4 and K.笔.获取所有停顿位置(four, btc) == []
    bare = V(0, "线段", s.文, btc.笔序列[4].武, 2)  # no lines: the first split part is empty
    assert K.线段.判断线段内部是否背驰(bare, btc) is False


def test_an_entering_line_after_the_leaving_one_is_an_internal_failure(btc):
    other = wave_bars(n=30)
    seg = V.创建线段([line(other, 4, 12, 5), line(other, 12, 20, 4), line(other, 20, 28, 3)])
    with pytest.raises(kovra.内部故障, match="进入段.序号 >= 离开段.序号"):
        K.线段.判断线段内部是否背驰(seg, btc)


@pytest.mark.parametrize(
    "call",
    [
        lambda o, s: B.MACD背驰(s, s, "bars"),
        lambda o, s: B.MACD背驰_OBS(s, s, o.普通K线序列),
        lambda o, s: B.斜率背驰(s, None),
        lambda o, s: B.配置背驰(s, s, [], None),
        lambda o, s: B.背驰模式_OBS(s, s, o, o.配置, 1),
        lambda o, s: K.笔.是否背驰过(s, None),
        lambda o, s: K.线段.判断线段内部是否背驰(o, s),
        lambda o, s: V.买卖意义(s.文, o),
    ],
)
def test_argument_errors(btc, call):
    with pytest.raises(TypeError):
        call(btc, btc.笔序列[5])
