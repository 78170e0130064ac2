"""Extended segments on hand-traced line lists: the start (first and third lines
overlapping), growth through gaps, the next extended segment after an overlap, the
re-validation of the last one (lines taken back, its first and third lines come apart)
under both settings of 扩展线段_当下分析, long runs in one call, copy-on-write by the
engine's own holders, and the extended hubs of a hub.

Lines are zig-zags through turning points on bars of zero width (see
test_segment_rules), so a line spans exactly its two prices."""

import pytest

import kovra
import kovra._kovra as K
from test_segment_rules import point, replace_end, zigzag

L, Seg, H, D = K.虚线, K.线段, K.中枢, K.相对方向


def run(lines, segs=None, **fields):
    segs = [] if segs is None else segs
    Seg.扩展分析(lines, segs, K.Kovra配置(**fields))
    return segs


def shape(segs):
    """(序号, first line, number of lines, start value, end value) of each."""
    return [(s.序号, s.基础序列[0].序号, len(s.基础序列), s.文.分型特征值, s.武.分型特征值) for s in segs]


def relabel(lines, label, grade):
    """The same turning points as lines of another kind (segments of `grade`)."""
    return [L(x.序号, label, x.文, x.武, grade) for x in lines]


NOW = pytest.mark.parametrize("now", [False, True], ids=["rebuilt", "continued"])

# s0 up 0→10, s1 down 10→5, s2 up 5→15 (overlaps s0), s3 down 15→8, s4 up 8→25, then s5
# down from 25: to 18 it stays above s3 (8..15) with a gap, to 12 it overlaps s3.
SIX_APART = [0, 10, 5, 15, 8, 25, 18]
SIX_OVERLAP = [0, 10, 5, 15, 8, 25, 12]


@NOW
@pytest.mark.parametrize("prices, want", [
    ([0, 10], []),
    ([0, 10, 5], []),
    (SIX_APART[:6], [(0, 0, 3, 0, 15)]),                   # nothing follows with five lines
    (SIX_APART, [(0, 0, 5, 0, 25)]),                       # s5 apart from s3: grows through s3, s4
    (SIX_OVERLAP, [(0, 0, 3, 0, 15), (1, 3, 3, 15, 12)]),  # s5 overlaps s3: [s3, s4, s5] follows
    # s0 down 10→5, s2 down 20→12 lies above s0 with a gap: the start moves on one line
    ([10, 5, 20, 12, 18], [(0, 1, 3, 5, 18)]),
    # ...and touching (s2 down 20→10 ends on s0's start) is no start either
    ([10, 5, 20, 10, 18], [(0, 1, 3, 5, 18)]),
], ids=["one-line", "two-lines", "five", "six-apart", "six-overlap", "gap-start", "touching-start"])
def test_extended_segments_start_on_an_overlap_and_grow_through_gaps(prices, want, now):
    for sign in (1, -1):
        segs = run(zigzag([sign * p for p in prices]), 扩展线段_当下分析=now)
        assert shape(segs) == [(n, first, count, sign * a, sign * b) for n, first, count, a, b in want]
        for s in segs:
            assert (s.模式, s.有效性, s.级别) == ("高低", True, 2)


@pytest.mark.parametrize("label, grade, want", [("笔", 1, "扩展线段"), ("线段", 2, "扩展线段<线段>"),
                                                ("扩展线段", 2, "扩展线段<扩展线段>")])
def test_the_label_and_grade_follow_the_lines_below(label, grade, want):
    segs = run(relabel(zigzag(SIX_OVERLAP), label, grade))
    assert [(s.标识, s.级别) for s in segs] == [(want, grade + 1)] * 2


def test_with_the_module_flag_on_an_extended_segment_spans_all_its_lines():
    # up 0→10, down 10→-5, up -5→15: the middle line reaches below the start
    s = run(zigzag([0, 10, -5, 15]))[0]
    assert (s.高, s.低) == (15, -5)
    K.set_扩展线段模式(False)
    try:
        assert (s.高, s.低) == (15, 0)  # by its ends
    finally:
        K.set_扩展线段模式(True)


@NOW
def test_the_last_extended_segment_is_cut_back_to_the_lines_still_there(now):
    """A replaced last line cuts the last extended segment before it, and an even number
    of lines left loses its last line too; fewer than three left, it is removed, marked
    invalid, and the search starts afresh."""
    lines = zigzag(SIX_APART)
    segs = run(lines, 扩展线段_当下分析=now)
    grown = segs[0]
    assert len(grown.基础序列) == 5
    run(lines[:4] + [replace_end(lines[4], 22)], segs, 扩展线段_当下分析=now)
    assert segs == [grown] and grown.基础序列 == lines[:3] and grown.武 is lines[2].武

    run(lines[:2] + [replace_end(lines[2], 14)], segs, 扩展线段_当下分析=now)
    assert not grown.有效性 and grown.基础序列 == lines[:1]
    assert segs[0] is not grown and shape(segs) == [(0, 0, 3, 0, 14)]


def test_an_extended_segment_whose_first_and_third_lines_came_apart_is_rebuilt_only_when_rebuilding():
    """The first extended segment [s0, s1, s2] of SIX_APART, and a second one [s3, s4,
    s5] whose first and third lines lie apart with a gap (as when its lines changed):
    rebuilt, the second is removed and the first grows through s3, s4; continued, both
    stay."""
    lines = zigzag(SIX_APART)
    first = run(lines[:5])
    assert shape(first) == [(0, 0, 3, 0, 15)]
    second = L.创建线段(lines[3:6])  # as it might have been before its lines changed

    kept = run(lines, [*first, second], 扩展线段_当下分析=True)
    assert kept == [first[0], second] and second.有效性

    rebuilt = run(lines, [*first, second])
    assert rebuilt == [first[0]] and shape(rebuilt) == [(0, 0, 5, 0, 25)]
    assert not second.有效性


def test_hundreds_of_extended_segments_come_out_of_one_call(capfd, simple_log):
    """Every two lines start a new extended segment (equal swings overlap); one call over
    900 lines finds all 300 of them, with no depth limit in the way."""
    lines = zigzag([0, 10] * 450 + [0])
    segs = run(lines)
    assert [s.序号 for s in segs] == list(range(300))
    assert all(s.基础序列 == lines[3 * i:3 * i + 3] for i, s in enumerate(segs))
    assert "递归深度" not in capfd.readouterr().err


def test_a_rebuilt_extended_segment_is_the_same_record_unless_an_engine_list_shares_it():
    """Rebuilding the last extended segment works on the record itself when only the
    caller's list holds it, however many Python references there are; when another
    engine list holds it (an observer's), the caller's list gets a private copy and the
    observer's record stays as it was."""
    lines = zigzag(SIX_APART)
    segs = run(lines)
    held = [segs[0], segs[0]]
    run(lines, segs)
    assert segs[0] is held[0]

    obs = K.观察者("x", 60)
    from series import btc_file_bars
    for bar in btc_file_bars()[:1500]:
        obs.投喂原始数据(*bar)
    theirs = obs.扩展线段序列组[0]
    before = [x.获取数据文本() for x in theirs]
    mine = list(theirs)
    Seg.扩展分析(obs.笔序列, mine, K.Kovra配置())
    assert all(a is b for a, b in zip(mine[:-1], theirs[:-1]))
    assert mine[-1] is not theirs[-1] and mine[-1].获取数据文本() == theirs[-1].获取数据文本()
    assert [x.获取数据文本() for x in obs.扩展线段序列组[0]] == before


def test_a_failure_leaves_the_callers_list_as_it_was():
    lines = zigzag(SIX_OVERLAP)
    segs = run(lines)
    before = list(segs)
    # the last line replaced by one between two fractals of one shape: the last extended
    # segment goes, and growing the one before meets a line whose direction cannot be read
    bad = L(5, "笔", lines[4].武, lines[2].武, 1)
    with pytest.raises(kovra.内部故障, match="方向 无法识别"):
        run(lines[:5] + [bad], segs)
    assert len(segs) == len(before) and all(a is b for a, b in zip(segs, before))


@pytest.mark.parametrize("bad", [[1], ["x"], [None]])
def test_the_lists_must_hold_lines(bad):
    with pytest.raises(TypeError):
        run(zigzag(SIX_APART), bad)
    with pytest.raises(TypeError):
        run(bad, [])


# ---------------------------------------------------------------------------
# extended hubs of a hub


def stroke_hub(n):
    """A hub of `n` equal swings (the first of them and every later one overlap)."""
    lines = zigzag([0, 10] * (n // 2 + 2))
    hubs = []
    H.分析(lines[:n + 1], hubs)
    hub = hubs[0]
    assert len(hub.基础序列) == n
    return hub


def test_a_hub_of_nine_lines_or_more_has_extended_hubs():
    hub = stroke_hub(9)
    found = []
    hub.获取扩展中枢(found, K.Kovra配置())
    assert [h.标识 for h in found] == ["中枢<笔>_扩展中枢_中枢<扩展线段>"]
    assert [x.基础序列 for x in found[0].基础序列] == [hub.基础序列[i:i + 3] for i in (0, 3, 6)]


def test_a_hub_of_eight_lines_leaves_the_list_alone():
    hub = stroke_hub(8)
    found = ["not a hub, never looked at"]
    with pytest.raises(TypeError):
        hub.获取扩展中枢(found, K.Kovra配置())
    found = []
    hub.获取扩展中枢(found, K.Kovra配置())
    assert found == []


def test_lines_out_of_their_numbering_stop_with_the_depth_warning(capfd, simple_log):
    """Lines all numbered 0 are not where their numbers place them: every extended
    segment found over them is removed again at once. The analysis stops with the depth
    warning instead of finding and removing it for ever."""
    lines = [L(0, x.标识, x.文, x.武, 1) for x in zigzag(SIX_APART)]
    segs = run(lines)
    assert segs == []
    assert capfd.readouterr().err == "线段.扩展分析 递归深度超出 256\n"
