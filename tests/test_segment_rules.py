"""Segment rules on hand-traced stroke lists: the static analysis of the feature
sequence, the gap and the feature-slot queries, segment detection (start, end at a top
or bottom, end moving with new extremes, tail re-sync, recursion cap), the split at the
end point with and without a hub, the piercing-line search and the four correction
rules.

Every case is the smallest zig-zag that shows its rule. Turning points sit on bars of
zero width, so a point's fractal value and its bar's high and low are the same price and
a line spans exactly its two prices: feature elements (built from fractal values) and
line relations (built from bar prices) read the same numbers."""

import pytest

import kovra
import kovra._kovra as K

F, L, Seg, Feat, H = K.分型, K.虚线, K.线段, K.线段特征, K.中枢
S, D = K.分型结构, K.相对方向


def point(top, price, i):
    """A top or bottom at `price` on minute i."""
    raw = K.K线("x", i, 60, 60 * i, price, price, price, price, 1.0)
    bar = K.KovraK线.创建KovraK(60 * i, price, price, D.向上, S.顶 if top else S.底, i, raw)
    return F(None, bar, None)


def zigzag(prices):
    """Strokes through the turning points, numbered from 0; stroke i ends on the very
    fractal that starts stroke i + 1. The first point is a top when the second price is
    lower."""
    top = prices[1] < prices[0]
    points = []
    for i, p in enumerate(prices):
        points.append(point(top, p, i))
        top = not top
    return [L(i, "笔", a, b, 1) for i, (a, b) in enumerate(zip(points, points[1:]))]


def replace_end(line, price):
    """A new record for `line`: same 序号 and start, a new end at `price`."""
    minute = line.武.中.时间戳 // 60
    return L(line.序号, line.标识, line.文, point(line.方向 is D.向上, price, minute), line.级别)


def run(lines, segs=None, **fields):
    segs = [] if segs is None else segs
    Seg.分析(lines, segs, K.Kovra配置(**fields))
    return segs


def where(seg, lines):
    """(index of the first line, number of lines, start value, end value)."""
    first = seg.基础序列[0]
    i = next(k for k, x in enumerate(lines) if x is first)
    assert seg.基础序列 == lines[i:i + len(seg.基础序列)]  # consecutive lines of `lines`
    return i, len(seg.基础序列), seg.文.分型特征值, seg.武.分型特征值


def at(sign, shape):
    """`where` tuples for the mirror image (prices times `sign`)."""
    return (shape[0], shape[1], sign * shape[2], sign * shape[3])


# The detection and correction cases run on the traced series and on its mirror image.
MIRRORED = pytest.mark.parametrize("sign", [1, -1], ids=["as-traced", "mirrored"])


def feats(elements):
    """(high, low, number of lines) of each feature element."""
    return [(e.高, e.低, len(e.基础序列)) for e in elements]


# The traced series most detection tests cut from. Points p0..p16, line i runs from
# p[i] to p[i + 1].
#   lines 0-2   up segment S0 starts (line 2 lies above line 0, overlapping);
#   line 4      new high 16: S0's end moves there;
#   line 7      down features (12,6) (16,13) (15,8) make a top with a gap between the
#               first two: S0 ends at 16, S1 = lines 5-7 runs down, 老阴, gap (16, 12);
#   line 9      falls to 6: S1's end moves there;
#   line 10     contains line 8 and, S1 being 老, merges with it;
#   line 12     up features (15,13) (11,6) (12,9) make a bottom: S1 ends at 6, S2 = lines
#               10-12 runs up and is 小阳 (S1 was 老, so its gap (13, 6) is not handed on);
#               S2 ends at 12 although line 10 reached 14;
#   line 15     S2's lines after its end (13-15) fall: 缺口后紧急修正 cuts S3 from them.
MAIN = [0, 10, 4, 12, 6, 16, 13, 15, 8, 11, 6, 14, 9, 12, 8, 11, 7]


# ---------------------------------------------------------------------------
# 线段特征.静态分析


def test_lines_inside_the_previous_feature_merge_and_the_up_merge_keeps_the_higher_ends():
    # up segment; down lines (10,4), (9,5), (8,6) each inside the element so far
    lines = zigzag([0, 10, 4, 9, 5, 8, 6])
    (e,) = Feat.静态分析(lines, D.向上, "小阳")
    assert e.基础序列 == lines[1::2]
    # 文 is the highest start, 武 the highest end: the element narrows to (10, 6)
    assert (e.文.分型特征值, e.武.分型特征值, e.高, e.低) == (10, 6, 10, 6)
    assert (e.序号, e.标识, e.线段方向, e.方向) == (0, "特征<虚线>", D.向上, D.向下)


def test_the_down_merge_keeps_the_lower_ends():
    lines = zigzag([10, 0, 6, 1, 5, 2, 4])  # up lines (6,0), (5,1), (4,2)
    (e,) = Feat.静态分析(lines, D.向下, "少阴")
    assert (e.文.分型特征值, e.武.分型特征值, e.高, e.低) == (0, 4, 4, 0)


@pytest.mark.parametrize("quadrant, ignore, expected", [
    ("小阳", False, [(9, 5, 1), (10, 4, 1)]),
    ("少阴", False, [(9, 5, 1), (10, 4, 1)]),
    ("老阳", False, [(10, 5, 2)]),
    ("老阴", False, [(10, 5, 2)]),
    ("老阳", True, [(9, 5, 1), (10, 4, 1)]),
    ("老阴", True, [(9, 5, 1), (10, 4, 1)]),
])
def test_a_feature_containing_the_previous_one_merges_only_for_old_segments(quadrant, ignore, expected):
    lines = zigzag([0, 9, 5, 10, 4])  # down lines (9,5) then (10,4): relation 逆
    assert feats(Feat.静态分析(lines, D.向上, quadrant, ignore)) == expected


@pytest.mark.parametrize("prices, direction, quadrant", [
    ([0, 10, 4, 10, 4], D.向上, "小阳"),
    ([10, 0, 6, 0, 6], D.向下, "少阴"),
])
def test_equal_features_merge_and_the_later_equal_fractal_wins(prices, direction, quadrant):
    lines = zigzag(prices)
    first, second = lines[1], lines[3]
    (e,) = Feat.静态分析(lines, direction, quadrant)
    assert e.文 is second.文 and e.武 is second.武
    # the later time wins, not the later place in the list
    (e,) = Feat.静态分析([second, first], direction, quadrant)
    assert e.文 is second.文 and e.武 is second.武


# Down features (10,5), (13,9), then (14,8), which contains (13,9), then (12,6) and
# (11,7), which lies inside (12,6); the up line to 16 passes the middle element's high.
#   old:   (14,8) merges into (13,9), giving (14,9); (10,5) (14,9) (12,7) is a top and
#          the fold runs from line 3's start (13), the middle element's first line, to
#          line 9's end (7), the right element's last line;
#   young: (14,8) is an element of its own; (13,9) (14,8) (12,7) is a top (the first
#          step is 逆) and the fold runs from line 5's start (14) to line 9's end.
FOLD = [0, 10, 5, 13, 9, 14, 8, 12, 6, 11, 7, 16]


@pytest.mark.parametrize("quadrant, kept, start, fold", [
    ("老阳", [(10, 5, 1)], 3, (13, 7)),
    ("小阳", [(10, 5, 1), (13, 9, 1)], 5, (14, 7)),
])
def test_a_broken_top_folds_into_one_invalid_stroke_record(quadrant, kept, start, fold):
    lines = zigzag(FOLD)
    E = Feat.静态分析(lines, D.向上, quadrant)
    assert feats(E[:-1]) == kept
    (rec,) = E[-1].基础序列
    assert rec.文 is lines[start].文 and rec.武 is lines[9].武
    assert (rec.标识, rec.序号, rec.有效性, rec.方向) == ("笔", 0, False, D.向下)
    assert (E[-1].高, E[-1].低) == fold
    # without the breaking line the top stands as three elements
    assert len(Feat.静态分析(lines[:-1], D.向上, quadrant)) == len(kept) + 2


def test_an_up_line_that_only_reaches_the_middle_high_does_not_break_the_top():
    lines = zigzag(FOLD[:-1] + [14])
    assert feats(Feat.静态分析(lines, D.向上, "小阳")) == [(10, 5, 1), (13, 9, 1), (14, 8, 1), (12, 7, 2)]


def test_a_broken_bottom_folds_for_a_down_segment():
    lines = zigzag([-x for x in FOLD])
    E = Feat.静态分析(lines, D.向下, "少阴")
    (rec,) = E[-1].基础序列
    assert rec.文 is lines[5].文 and rec.武 is lines[9].武 and rec.方向 is D.向上
    assert (E[-1].高, E[-1].低) == (-7, -14)


# ---------------------------------------------------------------------------
# 获取缺口, 特征序列状态, 特征分型终结, the display text


@pytest.mark.parametrize("p6, gap", [
    (13, (16, 12)),  # features (12,6) then (16,13): a gap; its edges are the two 文 values
    (12, None),      # (16,12) touches (12,6)
    (9, None),       # (16,9) overlaps
], ids=["gap", "touching", "overlap"])
def test_the_gap_between_the_left_and_middle_features_of_an_ended_segment(p6, gap):
    lines = zigzag([0, 10, 4, 12, 6, 16, p6, 15, 8])
    s0, s1 = run(lines)
    assert Seg.特征序列状态(s0) == (True, True, True)
    assert [(e.高, e.低) for e in s0.特征序列] == [(12, 6), (16, p6), (15, 8)]
    got = Seg.获取缺口(s0)
    assert (None if got is None else (got.高, got.低)) == gap
    shown = "None" if gap is None else f"缺口区间<{gap[1]} <=> {gap[0]}>"
    assert str(s0) == (f"线段<0, 小阳, 相对方向.向上, {s0.文}, {s0.武}, 数量: 8, 缺口: {shown}, None>")
    # the next segment carries the gap and is 老 with it
    assert s1.前一缺口 == got
    assert Seg.四象(s1) == ("老阴" if gap else "少阴")


def test_a_down_gap_takes_its_edges_from_the_two_start_values():
    *_, s1, s2 = run(zigzag(MAIN[:14]))
    # S1's left and middle features are (15,13) and (11,6); their 文 values 13 and 6
    assert [(e.高, e.低) for e in s1.特征序列] == [(15, 13), (11, 6), (12, 9)]
    assert Seg.获取缺口(s1) == K.缺口(13, 6)


def test_slot_state_and_gap_of_a_fresh_segment():
    s = L.创建线段(zigzag([0, 10, 4, 12]))
    assert Seg.特征序列状态(s) == (False, False, False)
    assert Seg.获取缺口(s) is None
    assert Seg.四象(s) == "小阳"
    assert str(s).endswith(", 数量: 3, 缺口: None, None>")


@pytest.mark.parametrize("prices, ended", [
    ([0, 10, 4, 12], False),                     # one feature
    ([0, 10, 4, 12, 6, 16, 13, 15], False),      # features rise: no top
    ([0, 10, 4, 12, 6, 16, 13, 15, 8, 9], True),    # (12,6) (16,13) (15,8): a top
    ([0, 10, 4, 12, 6, 16, 13, 17, 8, 9], False),   # (16,13) then (17,8): 逆 after a rise, 上
])
def test_whether_a_segments_own_lines_end_in_a_terminating_fractal(prices, ended):
    assert Seg.特征分型终结(L.创建线段(zigzag(prices))) is ended


def test_the_terminating_fractal_of_an_old_segment_merges_containing_features():
    # S1 (老阴): line 10 (6..14) contains line 8 (8..11) and joins it, so the up features
    # (15,13) (11,6) (12,9) make a bottom; kept apart, (11,8) (14,6)+(12,9) would not
    *_, s1, _ = run(zigzag(MAIN[:14]))
    assert Seg.四象(s1) == "老阴"
    assert Seg.特征分型终结(s1) is True


# ---------------------------------------------------------------------------
# 线段.分析: start, first segment, end


def test_fewer_than_three_lines_leave_the_list_alone():
    lines = zigzag([0, 10, 4])
    assert run(lines) == []
    old = L.创建线段(zigzag([0, 10, 4, 12]))
    segs = run(lines, [old])
    assert len(segs) == 1 and segs[0] is old and old.有效性


@pytest.mark.parametrize("relations, segments", [
    (None, 0),
    ([D.向上, D.向下, D.向上缺口], 1),
])
def test_a_third_line_above_the_first_with_a_gap_starts_a_segment_only_when_allowed(relations, segments):
    # line 1 is a "down" stroke (top to bottom) whose bottom lies above its top, so line
    # 2 (12..15) lies above line 0 (0..10) with a gap
    lines = zigzag([0, 10, 12, 15])
    segs = []
    Seg.分析(lines, segs, K.Kovra配置(), 0, relations)
    assert len(segs) == segments


@pytest.mark.parametrize("prices, first, direction", [
    ([0, 10, 4, 12], 0, D.向上),       # line 2 above line 0, overlapping
    ([0, 10, -2, 8, -5], 1, D.向下),   # line 2 falls below an up line 0: start one later
])
def test_the_first_segment_starts_at_the_first_overlapping_triple(prices, first, direction):
    lines = zigzag(prices)
    (s,) = run(lines)
    assert s.基础序列 == lines[first:first + 3]
    assert (s.方向, s.序号, s.前一缺口, s.前一结束位置, s.模式) == (direction, 0, None, None, "文武")
    assert Seg.特征序列状态(s) == (True, False, False)
    left = s.特征序列[0]
    assert left.基础序列 == [lines[first + 1]]
    assert (left.线段方向, left.标识, left.序号) == (direction, "特征<虚线>", 0)


@pytest.mark.parametrize("p5, end", [
    (16, 5),   # a new high: the end moves to it
    (12, 5),   # an equal high: the end moves to the later point
    (11, 3),   # lower: the end stays
])
def test_the_end_follows_a_new_or_equal_extreme(p5, end):
    lines = zigzag([0, 10, 4, 12, 6, p5])
    (s,) = run(lines)
    assert len(s.基础序列) == 5
    assert s.武 is lines[end - 1].武


def test_an_equal_new_end_is_taken_with_a_warning(capfd, simple_log):
    capfd.readouterr()
    run(zigzag([0, 10, 4, 12, 6, 12]))
    assert any("武斗[639], 发现特征值相等但时间戳不同" in x for x in capfd.readouterr().err.splitlines())


def test_a_top_ends_the_up_segment_and_the_lines_after_the_peak_start_the_next():
    lines = zigzag(MAIN[:9])
    s0, s1 = run(lines)
    assert where(s0, lines) == (0, 8, 0, 16)
    assert where(s1, lines) == (5, 3, 16, 8)
    assert s1.文 is s0.武
    assert (s1.序号, s1.方向, s1.前一结束位置) == (1, D.向下, lines[7])
    assert s1.前一缺口 == K.缺口(16, 12) and Seg.四象(s1) == "老阴"
    assert s0.有效性 and s1.有效性 and not s0.短路修正


def test_a_segment_after_an_old_one_gets_no_gap():
    lines = zigzag(MAIN[:14])
    s0, s1, s2 = run(lines)
    assert where(s1, lines) == (5, 8, 16, 6)  # the end moved from 8 to 6 on line 9
    assert where(s2, lines) == (10, 3, 6, 12)
    assert Seg.获取缺口(s1) is not None
    assert s2.前一缺口 is None and Seg.四象(s2) == "小阳"
    assert [s.序号 for s in (s0, s1, s2)] == [0, 1, 2]


def test_features_are_read_from_the_line_before_the_predecessors_last_line():
    # S1 (down from 16) ends at 8 on the bottom (15,13) (12,8)+(11,10) (13,9): the up
    # line 10 lies inside line 8 and joins its element, so S2 starts at 8 with five lines
    # (8-12). Its features start at line 11, the line before S1's last line; line 9
    # (12..10), which would take line 11 into its element, is not read.
    lines = zigzag([0, 10, 4, 12, 6, 16, 13, 15, 8, 12, 10, 11, 9, 13])
    s0, s1, s2 = run(lines)
    assert where(s2, lines) == (8, 5, 8, 13)
    assert s2.前一结束位置 is lines[12]
    assert s2.特征序列[0].基础序列 == [lines[11]]


def test_feeding_one_line_at_a_time_gives_the_same_segments():
    lines = zigzag(MAIN[:14])
    segs = []
    for n in range(1, len(lines) + 1):
        run(lines[:n], segs)
    assert [where(s, lines) for s in segs] == [where(s, lines) for s in run(lines)]


# ---------------------------------------------------------------------------
# 线段.分析: re-validation of the tail, recursion cap, failures


def test_a_replaced_last_stroke_is_taken_into_the_open_segment():
    lines = zigzag(MAIN[:8])
    (s,) = segs = run(lines)
    assert s.武 is lines[4].武  # 16
    new = replace_end(lines[6], 17)
    lines[6] = new
    run(lines, segs)
    assert segs[0] is s
    assert s.基础序列[-1] is new and s.武 is new.武


def test_a_replaced_stroke_under_an_ended_segment_removes_its_successor_and_splits_again():
    lines = zigzag(MAIN[:9])
    segs = run(lines)
    s0, s1 = segs
    # the last stroke now falls only to 14: (15,14) lies inside (16,13) and S0 has not
    # ended any more
    lines[7] = replace_end(lines[7], 14)
    run(lines, segs)
    assert segs == [s0]
    assert where(s0, lines) == (0, 8, 0, 16)
    assert Seg.特征序列状态(s0) == (True, True, False)
    assert s1.有效性 is False and s1.前一结束位置 is None


def test_a_replaced_stroke_that_still_ends_the_segment_gives_a_new_successor():
    lines = zigzag(MAIN[:9])
    segs = run(lines)
    s0, s1 = segs
    lines[7] = replace_end(lines[7], 9)
    run(lines, segs)
    assert segs[0] is s0 and segs[1] is not s1 and s1.有效性 is False
    assert where(segs[1], lines) == (5, 3, 16, 9)
    assert segs[1].前一结束位置 is lines[7]


@pytest.mark.parametrize("level, segments, warned", [(256, 1, False), (257, 0, True)])
def test_the_recursion_cap(capfd, simple_log, level, segments, warned):
    capfd.readouterr()
    segs = []
    Seg.分析(zigzag([0, 10, 4, 12]), segs, K.Kovra配置(), level)
    assert len(segs) == segments
    assert ("线段.分析 递归深度超出 256" in capfd.readouterr().err.splitlines()) is warned


def test_a_failure_is_an_internal_failure_and_leaves_the_list_as_it_was():
    lines = zigzag([0, 10, 4, 12])
    segs = run(lines)
    (s,) = before = list(segs)
    stray = zigzag([20, 30, 25])[1]  # starts on a fractal that is not line 2's end
    with pytest.raises(kovra.内部故障, match="线段.添加虚线 不连续"):
        Seg.分析(lines + [stray], segs, K.Kovra配置())
    assert segs == before and segs[0] is s
    assert not issubclass(kovra.内部故障, Exception)


# ---------------------------------------------------------------------------
# 分割序列 and 查找贯穿伤


@pytest.mark.parametrize("p6, wound", [(-1, True), (0, False)])
def test_the_split_at_the_end_point_and_the_wound(p6, wound):
    # up segment ending at 16 (line 4); line 5 falls to p6: 伤 when below the start 0
    lines = zigzag([0, 10, 4, 12, 6, 16, p6])
    (s,) = run(lines)
    assert s.武 is lines[4].武
    front, back, third, hurt = Seg.分割序列(s)
    assert front == lines[:5] and back == lines[5:] and third == []
    assert hurt is (lines[5] if wound else None)


def test_the_split_of_a_segment_ending_on_its_last_line_has_no_second_part():
    lines = zigzag([0, 10, 4, 12])
    front, back, third, hurt = Seg.分割序列(L.创建线段(lines))
    assert (front, back, third, hurt) == (lines, [], [], None)


@pytest.mark.parametrize("sign", [1, -1], ids=["up", "down"])
@pytest.mark.parametrize("price, wound", [(-3, 3), (0, None)])
def test_the_piercing_line_is_searched_from_the_fourth_line_and_must_pass_strictly(sign, price, wound):
    # line 1 passes the start already but is one of the first three lines
    lines = zigzag([sign * x for x in [0, 10, -5, 20, price, 25]])
    got = Seg.查找贯穿伤(L.创建线段(lines))
    assert got is (None if wound is None else lines[wound])


def test_no_piercing_line_in_three_lines():
    assert Seg.查找贯穿伤(L.创建线段(zigzag([0, 10, -5, 20]))) is None


def hub(sign=1):
    """A stroke hub with the zone [6, 10] (or [-10, -6] mirrored)."""
    a, b, c = zigzag([sign * x for x in [10, 4, 12, 6]])
    return H.创建(a, b, c, 1)


# An up segment ending at 19, above the hub; its down lines are 1 (14..11), 3 (20..p4)
# and 5 (18..14). Lines 1 and 5 stay above the zone with a gap.
ABOVE = [0, 14, 11, 20, None, 18, 14, 19]


@pytest.mark.parametrize("sign", [1, -1], ids=["above", "below"])
@pytest.mark.parametrize("p4, third", [
    (12, [1, 3, 5]),  # all three stay clear: the run starts at line 1
    (9, [5]),         # line 3 reaches into the zone and stops the walk
])
def test_the_split_with_a_hub_collects_the_run_of_lines_that_stay_clear_of_it(sign, p4, third):
    lines = zigzag([sign * (p4 if x is None else x) for x in ABOVE])
    h = hub(sign)
    assert (h.高, h.低) == ((10, 6) if sign == 1 else (-6, -10))
    front, back, got, _ = Seg.分割序列(L.创建线段(lines), h)
    assert (front, back) == (lines, [])
    assert got == [lines[i] for i in third]
    assert h.本级_第三买卖线 is lines[third[0]]


@pytest.mark.parametrize("edge", [[0, 8, 4, 10], [20, 8, 14, 6]], ids=["at-high", "at-low"])
def test_an_end_on_the_hub_edge_is_inside_and_clears_the_third_line(edge):
    h = hub()
    lines = zigzag([12 if x is None else x for x in ABOVE])
    Seg.分割序列(L.创建线段(lines), h)
    assert h.本级_第三买卖线 is lines[1]
    _, _, got, _ = Seg.分割序列(L.创建线段(zigzag(edge)), h)
    assert got == [] and h.本级_第三买卖线 is None


def test_something_that_is_not_a_hub_counts_as_no_hub():
    lines = zigzag([12 if x is None else x for x in ABOVE])
    assert Seg.分割序列(L.创建线段(lines), "hub")[2] == []


# ---------------------------------------------------------------------------
# corrections


@pytest.mark.parametrize("p9, merged", [
    (17, True),   # the up line passes the 老阴 segment's start 16
    (16, False),  # reaching it is not enough
])
@MIRRORED
def test_gap_breakthrough_gives_the_old_segments_lines_back(sign, p9, merged):
    lines = zigzag([sign * x for x in MAIN[:9] + [p9]])
    segs = run(lines[:8])
    s0, s1 = segs
    run(lines, segs)
    if not merged:
        assert segs == [s0, s1] and s1.有效性
        assert [where(s, lines) for s in segs] == [at(sign, (0, 8, 0, 16)), at(sign, (5, 4, 16, 8))]
        return
    assert segs == [s0]
    assert s1.有效性 is False and s1.前一结束位置 is None
    assert where(s0, lines) == at(sign, (0, 9, 0, 17))
    # the line to 17 broke the top (12,6) (16,13) (15,8): lines 5-7 fold into one record
    left, mid, right = s0.特征序列
    assert right is None and (left.高, left.低) == ((12, 6) if sign == 1 else (-6, -12))
    (rec,) = mid.基础序列
    assert rec.文 is lines[5].文 and rec.武 is lines[7].武 and rec.有效性 is False


def test_gap_breakthrough_ignores_a_young_segment():
    # the same breakout after a segment that began without a gap
    lines = zigzag([0, 10, 4, 12, 6, 16, 9, 13, 7, 17])
    s0, s1 = run(lines)
    assert Seg.四象(s1) == "少阴"
    assert where(s1, lines) == (5, 4, 16, 7)


# Non-gap piercing: S1 (少阴, down from 16) is pierced by line 8 (7..17); lines 9-11 fall
# again with line 11 below line 9. S1's lines go back to S0, whose features fold at the
# line to 17 and then top out at (17,12) (15,10); S0 ends at 17 and lines 9-11 become S2.
PIERCE = [0, 10, 4, 12, 6, 16, 9, 13, 7, 17, 12, 15, 10]


@MIRRORED
def test_non_gap_piercing_merges_back_and_cuts_a_new_segment(sign):
    lines = zigzag([sign * x for x in PIERCE])
    segs = run(lines[:8], 线段_非缺口下穿刺=True)
    s1 = segs[1]
    run(lines, segs, 线段_非缺口下穿刺=True)
    s0, s2 = segs
    assert where(s0, lines) == at(sign, (0, 12, 0, 17))
    assert s0.短路修正 and Seg.特征序列状态(s0) == (True, True, True)
    assert s1.有效性 is False
    assert where(s2, lines) == at(sign, (9, 3, 17, 10))
    assert (s2.序号, s2.前一缺口, s2.前一结束位置, s2.短路修正) == (1, None, lines[11], False)
    left, mid, right = s2.特征序列
    assert left.基础序列 == [lines[10]] and mid is None and right is None


@pytest.mark.parametrize("prices, shape", [
    (PIERCE[:11], [(0, 8, 0, 16), (5, 5, 16, 7)]),          # two lines from the piercing one
    ([*PIERCE[:11], 16, 13, 14, 11],                        # six: line 11 stays inside line 9
     [(0, 8, 0, 16), (5, 9, 16, 7)]),
])
def test_non_gap_piercing_needs_exactly_four_lines_from_the_piercing_one(prices, shape):
    lines = zigzag(prices)
    segs = run(lines, 线段_非缺口下穿刺=True)
    assert [where(s, lines) for s in segs] == shape
    assert not any(s.短路修正 for s in segs)


@MIRRORED
def test_emergency_correction_after_a_gap_cuts_a_segment_from_the_lines_after_the_end(sign):
    lines = zigzag([sign * x for x in MAIN])
    s0, s1, s2, s3 = run(lines)
    assert [Seg.四象(s) for s in (s1, s2)] == (["老阴", "小阳"] if sign == 1 else ["老阳", "少阴"])
    assert where(s2, lines) == at(sign, (10, 6, 6, 12)) and s2.短路修正
    assert where(s3, lines) == at(sign, (13, 3, 12, 7))
    assert s3.基础序列 == s2.基础序列[3:]  # the two share lines 13-15
    assert (s3.序号, s3.前一缺口, s3.前一结束位置, s3.短路修正) == (3, None, lines[15], False)
    assert Seg.特征序列状态(s3) == (False, False, False)


@pytest.mark.parametrize("fields", [
    {"线段_缺口后紧急修正": False},
    {"线段_特征序列忽视老阴老阳": True},
], ids=["disabled", "old-features-ignored"])
def test_emergency_correction_is_off_when_disabled_or_old_features_are_ignored(fields):
    lines = zigzag(MAIN)
    segs = run(lines[:-1])  # S2 still open; its features are the same either way (小阳)
    run(lines, segs, **fields)
    assert [where(s, lines) for s in segs] == [(0, 8, 0, 16), (5, 8, 16, 6), (10, 6, 6, 12)]
    assert not any(s.短路修正 for s in segs)


def test_emergency_correction_looks_at_the_segment_before_in_the_list():
    # handed a list in which S2 follows the young S0, the rule does not apply
    lines = zigzag(MAIN)
    s0, _, s2 = run(lines[:-1])
    segs = [s0, s2]
    run(lines, segs)
    assert segs == [s0, s2]
    assert where(s2, lines) == (10, 6, 6, 12) and not s2.短路修正


# Correction: an up segment of nine lines whose lines after its end (20) are a move down
# (lines 3-5, the later down lines inside line 3) and a move up again (lines 6-8, line 8
# above line 6).
CORRECT = [0, 10, 4, 20, 10, 15, 11, 14, 12, 16]


@MIRRORED
def test_correction_cuts_two_segments_from_the_lines_after_the_end(sign):
    lines = zigzag([sign * x for x in CORRECT])
    s0, n1, n2 = run(lines, 线段_修正=True)
    assert where(s0, lines) == at(sign, (0, 9, 0, 20)) and s0.短路修正
    assert where(n1, lines) == at(sign, (3, 3, 20, 11)) and n1.短路修正
    assert where(n2, lines) == at(sign, (6, 3, 11, 16)) and not n2.短路修正
    assert [(s.序号, s.前一缺口) for s in (n1, n2)] == [(1, None), (2, None)]
    assert n1.前一结束位置 is lines[8] and n2.前一结束位置 is lines[5]
    assert Seg.特征序列状态(n1) == Seg.特征序列状态(n2) == (False, False, False)


@pytest.mark.parametrize("prices", [
    CORRECT[:9],                              # eight lines, five after the end
    [0, 10, 4, 20, 10, 15, 11, 13, 11, 14],   # six after the end, lines 6 and 8 not rising (逆)
    [0, 10, 4, 20, 10, 15, 11, 13, 11, 14, 12],  # seven after the end (lines 7 and 9 rise)
], ids=["eight-lines", "six-not-rising", "seven"])
def test_correction_needs_nine_lines_and_an_even_rising_tail(prices):
    lines = zigzag(prices)
    (s,) = run(lines, 线段_修正=True)
    assert where(s, lines) == (0, len(lines), 0, 20) and not s.短路修正


@pytest.mark.parametrize("prices, fields, shape", [
    (PIERCE, {}, [(0, 8, 0, 16), (5, 7, 16, 7)]),
    (CORRECT, {}, [(0, 9, 0, 20)]),
    (PIERCE, {"线段_修正": True}, [(0, 8, 0, 16), (5, 7, 16, 7)]),
    (CORRECT, {"线段_非缺口下穿刺": True}, [(0, 9, 0, 20)]),
], ids=["pierce-default", "correct-default", "pierce-other-rule", "correct-other-rule"])
def test_piercing_and_correction_change_nothing_unless_enabled(prices, fields, shape):
    lines = zigzag(prices)
    segs = run(lines, **fields)
    assert [where(s, lines) for s in segs] == shape
    assert not any(s.短路修正 for s in segs)


# An up segment from 2 to 9 whose lines fall far below its start without a top in its
# feature sequence; the top that finally forms has its middle element starting at 1,
# below the segment's start. The segment keeps its end at 9 (moving it to 1 would put
# the end of an up segment below its start, which the end-point check refuses), and the
# lines after 9 become the next segment, down to -7.
BEYOND_START = [2, 5, 4, 9, 6, 9, 5, 8, 7, 8, -3, -1, -5, 1, -5, -1, -7]


@MIRRORED
def test_a_feature_fractal_beyond_the_start_keeps_the_end_and_cuts_the_next_segment(sign, capfd, simple_log):
    lines = zigzag([sign * p for p in BEYOND_START])
    segs = []
    capfd.readouterr()
    for k in range(3, len(lines) + 1):
        run(lines[:k], segs)
    # the first segment keeps its lines up to its right feature element (line 15)
    assert [where(s, lines) for s in segs] == [at(sign, (0, 16, 2, 9)), at(sign, (5, 11, 9, -7))]
    first = segs[0]
    assert Seg.特征序列状态(first) == (True, True, True)
    assert sign * first.特征序列[1].文.分型特征值 == 1
    assert "特征分型越过起点, 保留结束点" in capfd.readouterr().err
