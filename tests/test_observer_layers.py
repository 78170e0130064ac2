"""The observer's layered step above the merged bars: strokes, then the hubs of strokes,
each behind its configuration switch."""

import pytest

import kovra._kovra as K

from series import btc_file_bars, spy_lean_bars

GAPS = {K.相对方向.向上缺口, K.相对方向.向下缺口}
JOINED = {K.相对方向.衔接向上, K.相对方向.衔接向下}


def fed(bars, **fields):
    obs = K.观察者("x", 60, K.Kovra配置(计算指标=False, **fields))
    for bar in bars:
        obs.投喂原始数据(*bar)
    return obs


@pytest.fixture(scope="module", params=[btc_file_bars, spy_lean_bars], ids=["btc-m1-3000", "spy-d1-5849"])
def observer(request):
    return fed(request.param())


def relation(a, b):
    return K.相对方向.分析(a.高, a.低, b.高, b.低)


def test_stroke_hubs_keep_their_invariants_on_real_series(observer):
    strokes, hubs = observer.笔序列, observer.笔_中枢序列
    assert len(hubs) > 10
    position = {id(s): i for i, s in enumerate(strokes)}
    for i, h in enumerate(hubs):
        lines = h.基础序列
        assert h.序号 == i and h.标识 == "中枢<笔>" and len(lines) >= 3
        # chained lines, the first and third overlapping on a stretch (neither gap nor joined)
        assert all(a.之后是(b) for a, b in zip(lines, lines[1:]))
        assert relation(lines[0], lines[2]) not in GAPS | JOINED
        assert K.中枢.基础检查(*lines[:3])
        # the zone comes from the first three lines; no line of the hub lies beyond it with a gap
        assert h.高 == min(s.高 for s in lines[:3]) and h.低 == max(s.低 for s in lines[:3])
        for s in lines:
            assert K.相对方向.分析(h.高, h.低, s.高, s.低) not in GAPS
        # the hub's lines are the observer's strokes, in order
        assert [position[id(s)] for s in lines] == list(range(position[id(lines[0])],
                                                             position[id(lines[0])] + len(lines)))
        third = h.第三买卖线
        if third is not None:
            assert lines[-1].之后是(third)
            assert K.相对方向.分析(h.高, h.低, third.高, third.低) in GAPS
    # hubs follow one another: each starts after the previous one's last line, against its direction
    for a, b in zip(hubs, hubs[1:]):
        assert b.基础序列[0].序号 > a.基础序列[-1].序号
        assert b.基础序列[0].方向 != a.基础序列[-1].方向


def test_stroke_hubs_go_with_the_strokes_they_rest_on():
    # The last bar takes back two of four strokes: the hub on strokes 1-3 goes with them.
    ranges = [(100.3, 99.8), (99.8, 98.9), (100.5, 99.0), (101.4, 99.6), (101.5, 99.7), (100.3, 99.4),
              (99.8, 98.2), (99.9, 99.3), (101.2, 99.4), (100.6, 99.3), (99.7, 98.9), (112.4, 89.1)]
    bars = [(60 * i, (h + l) / 2, h, l, (h + l) / 2, 1) for i, (h, l) in enumerate(ranges)]
    obs = fed(bars[:-1], 笔内元素数量=3, 笔弱化=True)
    assert len(obs.笔序列) == 4 and len(obs.笔_中枢序列) == 1
    obs.投喂原始数据(*bars[-1])
    assert len(obs.笔序列) == 2 and obs.笔_中枢序列 == []


def test_the_class_methods_on_caller_lists_build_the_same_hubs():
    bars = btc_file_bars()[:1200]
    config = K.Kovra配置(计算指标=False)
    obs = fed(bars)
    merged, raw, fractals, strokes, hubs = [], [], [], [], []
    for t, o, h, l, c, v in bars:
        _, candidate = K.KovraK线.分析(K.K线(时间戳=t, 开盘价=o, 高=h, 低=l, 收盘价=c, 成交量=v), merged, raw, config)
        if candidate is None:
            continue
        K.笔.分析(candidate, fractals, strokes, merged, raw, 0, config)
        if fractals:
            K.中枢.分析(strokes, hubs)
    state = lambda hs: [(h.序号, h.高, h.低, [(s.序号, s.文._时间戳, s.武._时间戳) for s in h.基础序列],
                         None if h.第三买卖线 is None else h.第三买卖线.序号) for h in hs]
    assert state(hubs) == state(obs.笔_中枢序列) and len(hubs) > 5


@pytest.mark.parametrize("fields, strokes, hubs", [
    ({"分析笔": False}, False, False),
    ({"分析笔中枢": False}, True, False),
    ({}, True, True),
])
def test_each_stage_runs_only_behind_its_switch(fields, strokes, hubs):
    obs = fed(btc_file_bars()[:600], **fields)
    assert bool(obs.分型序列) == strokes and bool(obs.笔序列) == strokes
    assert bool(obs.笔_中枢序列) == hubs
    # the static re-analysis follows the same switches
    obs.静态重新分析()
    assert bool(obs.笔序列) == strokes and bool(obs.笔_中枢序列) == hubs


def test_sequences_read_back_as_the_same_python_objects(observer):
    a, b = observer.笔序列, observer.笔序列
    assert a is not b and all(x is y for x, y in zip(a, b))
    assert observer.笔_中枢序列[-1] is observer.笔_中枢序列[-1]
    assert observer.笔_中枢序列[-1].基础序列[0] in a


def test_level_properties_read_empty_levels_and_fail_beyond_the_last():
    obs = fed(btc_file_bars()[:300], 分析线段=False)
    assert obs.线段序列 == [] and obs.中枢序列 == [] and obs.线段_线段序列 == []
    assert obs.线段序列组 == [[], [], []] and obs.混合扩展中枢序列组 == [[], [], []]
    obs.线段分析层次 = 1
    obs.静态重新分析()
    assert obs.线段序列组 == [[]]
    with pytest.raises(K._内部故障, match="层次越界: 索引 1, 层数 1"):
        obs.线段_线段序列
