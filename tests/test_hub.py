"""The hub 中枢: construction and the base test, derived values, the incremental
analysis with its in-place list write-back and repairs, the search, completeness,
current state, texts, __dict__, identity, the copy-on-write third-line write and
argument checking."""

import gc

import pytest

import kovra
import kovra._kovra as K
from series import btc_bars

H, L, F = K.中枢, K.虚线, K.分型
S, D = K.分型结构, K.相对方向


def point(top, price, i):
    """A turning point at `price`: a top's middle bar spans [price - 0.5, price], a
    bottom's [price, price + 0.5], so a line between two points spans their prices."""
    high, low = (price, price - 0.5) if top else (price + 0.5, price)
    raw = K.K线("x", i, 60, 60 * i, high, low, low, high, 1.0)
    bar = K.KovraK线.创建KovraK(60 * i, high, low, D.向上, S.顶 if top else S.底, i, raw)
    return F(None, bar, None)


def zigzag(prices, first=0, label="笔"):
    """Chained lines through the turning points, numbered from `first`; the first point
    is a top when the second price is lower."""
    top = prices[1] < prices[0]
    points = []
    for i, p in enumerate(prices):
        points.append(point(top, p, i))
        top = not top
    level = 1 if label == "笔" else 2
    return [L(first + i, label, a, b, level) for i, (a, b) in enumerate(zip(points, points[1:]))]


def replace_end(line, price):
    """A new record for the last line: same start, a new end at `price`."""
    return L(line.序号, line.标识, line.文, point(line.方向 is D.向上, price, line.武.中.时间戳 // 60), line.级别)


def analyse(lines, hubs=None, skip_head=True):
    hubs = [] if hubs is None else hubs
    H.分析(lines, hubs, skip_head)
    return hubs


def observed(bars=None):
    """An observer fed with the BTC sample (or `bars`); its stroke hub list is not empty."""
    obs = K.观察者("x", 60, 配置=K.Kovra配置(计算指标=False))
    for bar in btc_bars() if bars is None else bars:
        obs.投喂原始数据(*bar)
    assert obs.笔_中枢序列
    return obs


def shape(lines, hub):
    """(positions of the hub's lines, position of its third line or None, 序号, 级别)."""
    pos = {id(x): i for i, x in enumerate(lines)}
    third = hub.第三买卖线
    return ([pos.get(id(x)) for x in hub.基础序列], None if third is None else pos.get(id(third)),
            hub.序号, hub.级别)


# Down into a hub of lines 1-5 (zone [15, 25]); line 6 leaves it with a gap and lines
# 6-8 form the next hub (zone [35, 40]), which line 9 extends.
TWO_HUBS = [40, 10, 30, 15, 25, 18, 40, 32, 45, 35, 44]


@pytest.fixture
def lines():
    return zigzag(TWO_HUBS)


@pytest.fixture
def hub(lines):
    """A stroke hub over lines 1-3 (zone [15, 25])."""
    return H.创建(lines[1], lines[2], lines[3], 1)


# ---------------------------------------------------------------------------
# construction and the base test


@pytest.mark.parametrize("prices, expected", [
    ([10, 30, 15, 25], True),      # third inside the first
    ([20, 10, 30, 19.99], True),   # one tick of overlap
    ([20, 10, 30, 20], False),     # third starts where the first ends: joined
    ([20, 10, 30, 25], False),     # gap above
    ([10, 30, 5, 8], False),       # gap below
], ids=["inside", "one-tick", "joined", "gap-up", "gap-down"])
def test_the_base_test_wants_chained_lines_whose_first_and_third_overlap(prices, expected):
    a, b, c = zigzag(prices)
    assert H.基础检查(a, b, c) is expected


def test_the_base_test_chains_by_the_shared_fractal_and_the_label():
    a, b, c = zigzag([10, 30, 15, 25])
    loose = L(2, "笔", point(False, 15, 2), c.武, 1)  # equal values, another record
    assert not H.基础检查(a, b, loose)
    assert not H.基础检查(a, zigzag([10, 30, 15, 25], label="线段")[1], c)


def test_creation_labels_after_the_middle_line_and_refuses_lines_that_fail_the_base_test(lines):
    h = H.创建(lines[1], lines[2], lines[3], 7)
    assert (h.序号, h.级别, h.标识) == (0, 7, "中枢<笔>")
    assert h.基础序列 == lines[1:4]
    assert h.第三买卖线 is None and h.本级_第三买卖线 is None
    assert H.创建(lines[1], lines[2], lines[3], 1, "内部").标识 == "内部中枢<笔>"
    segs = zigzag([10, 30, 15, 25], label="线段")
    assert H.创建(*segs, 2).标识 == "中枢<线段>"
    with pytest.raises(kovra.内部故障, match="^中枢.创建 基础检查失败$"):
        H.创建(lines[2], lines[3], lines[1], 1)


def test_the_constructor_keeps_at_most_three_lines(lines):
    h = H(4, "x", 2, lines[:5])
    assert (h.序号, h.标识, h.级别) == (4, "x", 2)
    assert h.基础序列 == lines[:3]
    short = H(0, "x", 1, lines[:1])
    assert short.基础序列 == lines[:1]
    with pytest.raises(kovra.内部故障):
        short.高
    with pytest.raises(TypeError):
        H(0, "x", 1, [lines[0], None, lines[2]])
    with pytest.raises(TypeError):
        H(0, "x", 1, [lines[0], "笔", lines[2]])


# ---------------------------------------------------------------------------
# derived values


def test_the_zone_stays_with_the_first_three_lines_while_extremes_follow_all(lines, hub):
    assert (hub.高, hub.低, hub.高高, hub.低低) == (25, 15, 30, 10)
    assert hub.方向 is D.向下  # its first line goes up, so the move into it came down
    grown = analyse(lines)[0]
    assert grown.基础序列 == lines[1:6]
    assert (grown.高, grown.低, grown.高高, grown.低低) == (25, 15, 40, 10)
    assert grown.文 is lines[1].文 and grown.武 is lines[5].武
    assert grown.离开段 is lines[5]


def test_the_sequence_read_adds_the_third_line_and_lists_are_fresh(lines):
    first = analyse(lines)[0]
    assert first.第三买卖线 is lines[6]
    assert first.获取序列() == lines[1:7]
    read = first.基础序列
    read.clear()
    assert first.基础序列 == lines[1:6]
    assert H.创建(lines[1], lines[2], lines[3], 1).获取序列() == lines[1:4]


def test_reads_that_need_lines_fail_on_a_hub_without_them(lines):
    two, empty = H(0, "x", 1, lines[:2]), H(0, "x", 1, [])
    for read in (lambda h: h.高, lambda h: h.低, str, repr, lambda h: h.当前状态(), lambda h: h.__dict__):
        with pytest.raises(kovra.内部故障):
            read(two)
    for read in (lambda h: h.方向, lambda h: h.文, lambda h: h.武, lambda h: h.离开段, lambda h: h.完整性()):
        with pytest.raises(kovra.内部故障):
            read(empty)
    assert (empty.高高, empty.低低) == (0.0, 0.0)
    assert two.获取序列() == lines[:2]


@pytest.mark.parametrize("end, state", [
    (40, "中枢之上"), (25.6, "中枢之上"), (25.5, "中枢之中"),  # top bar [p - 0.5, p]: joined at 25
    (20, "中枢之中"),
])
def test_current_state_compares_the_leaving_line_end_bar_with_the_zone(end, state):
    ls = zigzag([10, 30, 15, 25, 12, end])
    h = H.创建(ls[0], ls[1], ls[2], 1)
    hs = [h]
    H.分析(ls, hs)
    assert hs == [h] and h.离开段 is ls[4]
    assert h.当前状态() == state


@pytest.mark.parametrize("end, state", [(14.5, "中枢之中"), (14, "中枢之下")])
def test_current_state_below_the_zone(end, state):
    ls = zigzag([10, 30, 15, 25, end])
    hs = analyse(ls, skip_head=False)
    assert hs[0].离开段 is ls[3]
    assert hs[0].当前状态() == state


def test_completeness_of_a_stroke_hub_is_its_third_line_and_other_hubs_read_the_leaving_line(lines):
    first, second = analyse(lines)
    assert first.完整性() is True and second.完整性() is False
    assert second.完整性("虚") is False
    segs = H.创建(*zigzag([10, 30, 15, 25], label="线段"), 2)
    # a segment's inner-hub lists are empty until segments are analysed
    assert segs.完整性() is False and segs.完整性("实") is False


# ---------------------------------------------------------------------------
# the analysis


def test_analysis_extends_records_the_third_line_and_starts_the_next_hub(lines):
    hubs = analyse(lines)
    assert [shape(lines, h) for h in hubs] == [
        ([1, 2, 3, 4, 5], 6, 0, 1),   # the first hub takes its middle line's level
        ([6, 7, 8, 9], None, 1, 0),   # later hubs come from the search: level 0
    ]


def test_numbering_past_the_int64_bound_fails_and_leaves_the_list(lines):
    # The next hub would be numbered one past the last: no wrap-around.
    last = H(2**63 - 1, "中枢<笔>", 1, lines[1:4])
    hubs = [last]
    with pytest.raises(kovra.内部故障, match="^序号已达上限: 9223372036854775807$"):
        H.分析(lines, hubs)
    assert hubs == [last]


@pytest.mark.parametrize("prices, skip_head, first", [
    ([10, 30, 15, 25, 18], True, 1),
    ([10, 30, 15, 25, 18], False, 0),
    ([100, 80, 90, 60, 75, 65, 72], True, 3),    # a down line lower than the one two before
    ([100, 80, 105, 60, 75, 65, 72], True, 2),   # a down line containing the one two before
    ([100, 120, 110, 140, 125, 135, 128], True, 3),  # an up line higher than the one two before
    ([10, 30, 15], False, None),                 # fewer than three lines
], ids=["skip-head", "head-allowed", "falling", "containing", "rising", "too-few"])
def test_where_the_first_hub_may_start(prices, skip_head, first):
    ls = zigzag(prices)
    hubs = analyse(ls, skip_head=skip_head)
    assert (ls.index(hubs[0].基础序列[0]) if hubs else None) == first


def test_a_line_numbered_zero_never_starts_a_hub_when_the_head_is_skipped():
    ls = zigzag([40, 10, 30, 15, 25, 18], first=-1)
    assert ls.index(analyse(ls)[0].基础序列[0]) == 2


@pytest.mark.parametrize("end, lines_in, third", [
    (25, [1, 2, 3, 4, 5, 6], None),   # low exactly at the upper edge: inside
    (25.01, [1, 2, 3, 4, 5], 6),      # just above: leaves with a gap
])
def test_a_line_touching_the_zone_edge_extends_the_hub(end, lines_in, third):
    ls = zigzag([40, 10, 30, 15, 25, 18, 40, end])
    assert shape(ls, analyse(ls)[0])[:2] == (lines_in, third)


def test_lines_back_in_the_zone_after_the_third_line_do_not_extend_the_hub():
    ls = zigzag([40, 10, 30, 15, 25, 18, 40, 32, 45, 20])
    first = analyse(ls)[0]
    assert shape(ls, first) == ([1, 2, 3, 4, 5], 6, 0, 1)


def test_the_list_is_rewritten_in_place_with_the_old_hubs_first(lines):
    hubs = analyse(lines[:8])
    assert len(hubs) == 1
    first = hubs[0]
    same = hubs
    H.分析(lines, hubs)
    assert hubs is same and hubs[0] is first and len(hubs) == 2
    # fewer than three lines: the same list object, emptied
    H.分析(lines[:2], hubs)
    assert hubs is same and hubs == []


def test_the_write_back_goes_through_the_lists_own_clear_and_extend(lines):
    class Recording(list):
        def __init__(self):
            super().__init__()
            self.calls = []

        def clear(self):
            self.calls.append("clear")
            super().clear()

        def extend(self, items):
            self.calls.append("extend")
            super().extend(items)

    hubs = Recording()
    H.分析(lines, hubs)
    assert hubs.calls == ["clear", "extend"] and len(hubs) == 2


def test_repairs_after_the_last_stroke_changed(lines):
    # The next hub's third line is replaced so that its lines no longer overlap: it is
    # dropped and the scan goes on from the hub before it.
    ls = lines[:9]
    hubs = analyse(ls)
    first, second = hubs
    assert shape(ls, second) == ([6, 7, 8], None, 1, 0)
    ls[8] = replace_end(ls[8], 42)
    H.分析(ls, hubs)
    assert hubs == [first] and shape(ls, first) == ([1, 2, 3, 4, 5], 6, 0, 1)
    # Lines gone from the list shorten the hub to the prefix still there (its third
    # line goes with them); the lines after that prefix extend it again.
    ls = ls[:4] + [L(4, "笔", ls[3].武, point(False, 12, 5), 1)]
    H.分析(ls, hubs)
    assert hubs == [first] and shape(ls, first) == ([1, 2, 3, 4], None, 0, 1)
    # Too few lines left: the hub is removed, and nothing else qualifies.
    H.分析(ls[:3], hubs)
    assert hubs == []


@pytest.mark.parametrize("kept", [0, 1, 2])
def test_fewer_than_three_lines_drop_every_hub_and_its_third_lines(lines, kept):
    # No hub stands on fewer than three lines: the hubs rest on lines taken back.
    ls = lines[:9]
    hubs = analyse(ls)
    assert len(hubs) == 2 and hubs[0].第三买卖线 is not None
    old = list(hubs)
    H.分析(ls[:kept], hubs)
    assert hubs == [] and all(h.第三买卖线 is None for h in old)


def test_a_third_line_that_comes_back_into_the_zone_is_absorbed():
    ls = zigzag([40, 10, 30, 15, 25, 18, 40, 32])
    hubs = analyse(ls)
    assert shape(ls, hubs[0]) == ([1, 2, 3, 4, 5], 6, 0, 1)
    ls[6] = replace_end(ls[6], 20)
    H.分析(ls, hubs)
    assert shape(ls, hubs[0]) == ([1, 2, 3, 4, 5, 6], None, 0, 1)


def test_an_inside_line_that_does_not_continue_the_hub_is_an_internal_failure():
    ls = zigzag([10, 30, 15, 25, 18])
    ls[3] = L(3, "笔", point(True, 25, 3), ls[3].武, 1)
    with pytest.raises(kovra.内部故障, match=r"^中枢延伸: 不连续 笔\(2, .*\), 笔\(3, .*\)$"):
        H.分析(ls, [], False)


@pytest.mark.parametrize("call, message", [
    (lambda ls: H.分析(ls, [H.创建(ls[1], ls[2], ls[3], 1), "中枢"]), "中枢序列"),
    (lambda ls: H.分析(ls, [None]), "中枢序列"),
    (lambda ls: H.分析(ls, (H.创建(ls[1], ls[2], ls[3], 1),)), None),
    (lambda ls: H.分析(ls + [None], []), "虚线序列"),
    (lambda ls: H.分析(ls + ["笔"], []), None),
    (lambda ls: H.从序列中获取中枢(ls, "向上", ""), None),
    (lambda ls: H.从序列中获取中枢([None] + ls, D.向上, ""), "虚线序列"),
    (lambda ls: H.基础检查(ls[0], ls[1], None), None),
], ids=["non-hub-element", "none-hub", "tuple-list", "none-line", "non-line", "direction-text", "none-in-search",
        "none-in-base-test"])
def test_wrong_argument_types_raise_type_error_before_any_work(lines, call, message):
    with pytest.raises(TypeError, match=message):
        call(lines)


def test_a_list_with_a_foreign_element_is_left_untouched(lines):
    hubs = analyse(lines[:5])
    assert hubs[0].基础序列 == lines[1:5]  # the full lines would extend it by line 5
    hubs.append(1)
    with pytest.raises(TypeError):
        H.分析(lines, hubs)
    assert hubs[1] == 1 and hubs[0].基础序列 == lines[1:5]


# ---------------------------------------------------------------------------
# the search


def test_the_search_returns_the_first_hub_running_the_given_way_at_level_zero():
    ls = zigzag([10, 30, 15, 25, 18, 40])
    up = H.从序列中获取中枢(ls, D.向上, "s")
    assert up.基础序列 == ls[0:3] and (up.级别, up.标识) == (0, "s中枢<笔>")
    assert H.从序列中获取中枢(ls, D.向下, "").基础序列 == ls[1:4]
    assert H.从序列中获取中枢(ls[:2], D.向上, "") is None
    stairs = zigzag([100, 80, 110, 105, 130, 125])  # no down line overlaps the one after next
    assert H.从序列中获取中枢(stairs, D.向下, "") is None


# ---------------------------------------------------------------------------
# texts, __dict__ and identity


def test_display_text_chart_title_and_dump_text():
    ls = zigzag([10, 30, 15, 25.5])
    h = H.创建(*ls, 1)
    body = ", ".join(str(x) for x in ls)
    assert str(h) == repr(h) == f"中枢<笔>(25.5, 15, 元素数量: 3, [{body}], {h.文} ===>>> {h.武})"
    assert h.图表标题 == "x:60:中枢<笔>:0"
    # the stored fractal values are the middle bars' highs: 10.5 for the bottom bar [10, 10.5]
    assert h.获取数据文本() == "中枢<笔>, 0, 1, 文:(0,10.5), 武:(180,25.5), None, None"
    h.设置第三买卖线(ls[1])
    assert h.获取数据文本() == f"中枢<笔>, 0, 1, 文:(0,10.5), 武:(180,25.5), {ls[1]}, None"


def test_dict_holds_the_key_fields_in_order(lines):
    first = analyse(lines)[0]
    d = first.__dict__
    assert list(d) == ["序号", "标识", "级别", "图表标题", "方向", "高", "低", "高高", "低低", "当前状态"]
    assert d == {"序号": 0, "标识": "中枢<笔>", "级别": 1, "图表标题": "x:60:中枢<笔>:0", "方向": D.向下,
                 "高": 25, "低": 15, "高高": 40, "低低": 10, "当前状态": "中枢之上"}
    assert first.__dict__ is not d


def test_identity_equality_and_hashing(lines):
    a = H.创建(lines[1], lines[2], lines[3], 1)
    b = H.创建(lines[1], lines[2], lines[3], 1)
    hubs = [a]
    H.分析(lines, hubs)
    assert hubs[0] is a
    assert a == hubs[0] and hash(a) == hash(hubs[0])
    assert a != b and not (a == b)
    assert a != "中枢<笔>" and (a == 1) is False
    with pytest.raises(TypeError):
        a < b


def test_reads_of_one_engine_hub_give_one_object_while_it_lives():
    obs = observed()
    a, b = obs.笔_中枢序列, obs.笔_中枢序列
    assert all(x is y for x, y in zip(a, b)) and len(a) == len(b)
    assert [hash(x) for x in a] == [hash(x) for x in b]
    text = str(a[-1])
    del a, b
    gc.collect()
    again = obs.笔_中枢序列[-1]
    assert str(again) == text and obs.笔_中枢序列[-1] is again


def test_hub_objects_that_died_are_read_again_as_fresh_objects(lines):
    # Records and objects are freed and reallocated over and over, so addresses come
    # back: a read must never find an object that is gone.
    obs = observed()
    for _ in range(50):
        hubs = analyse(lines)
        assert [shape(lines, h) for h in hubs] == [([1, 2, 3, 4, 5], 6, 0, 1), ([6, 7, 8, 9], None, 1, 0)]
        own = obs.笔_中枢序列[-1]
        own.设置第三买卖线(lines[0])
        assert own.第三买卖线 is lines[0] and obs.笔_中枢序列[-1] != own
        del hubs, own
    assert all(h.第三买卖线 is not lines[0] for h in obs.笔_中枢序列)


# ---------------------------------------------------------------------------
# the third line written from Python


def test_a_hub_only_python_holds_is_changed_in_place(lines):
    first = analyse(lines)[0]
    alias = first
    first.设置第三买卖线(lines[9])
    assert alias.第三买卖线 is lines[9]
    assert first.获取序列() == lines[1:6] + [lines[9]]
    h = H(0, "x", 1, lines[1:4])
    h.设置第三买卖线(lines[0])  # no check that the line follows the hub
    assert h.第三买卖线 is lines[0]


def test_a_hub_python_alone_holds_keeps_its_identity_through_the_write(lines):
    h = H(0, "x", 1, lines[1:4])
    first = analyse(lines)[0]
    for hub, line in ((h, lines[5]), (first, lines[9])):
        key = hash(hub)
        held = {hub}
        hub.设置第三买卖线(line)
        assert hash(hub) == key and hub in held and hub.第三买卖线 is line


@pytest.mark.parametrize("k", [0, -1], ids=["earlier-hub", "last-hub"])
def test_a_write_to_a_hub_the_observer_shares_moves_the_object_to_a_copy(k):
    obs = observed()
    own = obs.笔_中枢序列[k]
    third, base, text = own.第三买卖线, own.基础序列, own.获取数据文本()
    line = obs.笔序列[0]
    own.设置第三买卖线(line)
    assert own.第三买卖线 is line and own.基础序列 == base
    shared = obs.笔_中枢序列[k]
    assert shared is not own and shared != own and not (shared == own)
    assert shared.第三买卖线 is third and shared.获取数据文本() == text
    assert (own.序号, own.标识, own.级别) == (shared.序号, shared.标识, shared.级别)
    # Each object stays itself, the copy too when it comes back from the engine (an
    # analysis over the strokes it rests on keeps it first in the list); the copy is
    # Python's alone now, so the next write is in place.
    assert obs.笔_中枢序列[k] is shared
    hubs = [own]
    H.分析(obs.笔序列, hubs)
    assert hubs[0] is own
    key = hash(own)
    own.设置第三买卖线(obs.笔序列[1])
    assert hash(own) == key and own.第三买卖线 is obs.笔序列[1]
    assert shared.第三买卖线 is third


def test_the_observer_keeps_updating_its_hub_and_not_the_copy():
    bars = btc_bars()
    obs = observed(bars[:100])
    own = obs.笔_中枢序列[0]
    base = own.基础序列
    assert own.第三买卖线 is not None
    line = obs.笔序列[0]
    own.设置第三买卖线(line)
    for bar in bars[100:]:
        obs.投喂原始数据(*bar)
    shared = obs.笔_中枢序列[0]
    assert len(shared.基础序列) > len(base) and shared.第三买卖线 not in (None, line)
    assert own.基础序列 == base and own.第三买卖线 is line


def test_once_the_observer_is_gone_the_write_is_in_place():
    obs = observed()
    last = obs.笔_中枢序列[-1]
    other = obs.笔序列[0]
    del obs
    key = hash(last)
    last.设置第三买卖线(other)
    assert last.第三买卖线 is other and hash(last) == key
