"""The dashed line 虚线: construction and the two factories, direction, high and low,
continuity, the stroke-level end fractal, the bar ranges read from an observer, texts,
__dict__, identity and argument checking."""

import pytest

import kovra
import kovra._kovra as K

L, F = K.虚线, K.分型
S, D = K.分型结构, K.相对方向

# Raw bars (high, low), one minute apart. Raw 2 lies inside raw 1 and merges upward
# (merged 1 keeps raw 1 as its anchor); raw 5 contains raw 4 after a fall and merges
# downward (merged 3 spans raws 4-5 but stands on raw 5).
RANGES = [(10, 5), (12, 7), (11, 8), (9, 3), (8, 2), (8.5, 1), (11, 6), (13, 8), (10, 4), (12, 6), (11, 5)]
# The marks of merged bars 1..7 that those raw bars give.
SHAPES = [S.顶, S.下, S.底, S.上, S.顶, S.底, S.顶]


def feed(ranges, label="m"):
    obs = K.观察者("x", 60, 配置=K.Kovra配置(标识=label, 计算指标=False))
    for i, (h, l) in enumerate(ranges):
        mid = (h + l) / 2
        obs.投喂原始数据(60 * i, mid, h, l, mid, 1.0)
    return obs


def fractals(obs):
    """{i: the fractal around merged bar i} for every bar with two neighbours."""
    ks = obs.KovraK线序列
    return {i: F(ks[i - 1], ks[i], ks[i + 1]) for i in range(1, len(ks) - 1)}


@pytest.fixture
def obs():
    return feed(RANGES)


@pytest.fixture
def f(obs):
    fs = fractals(obs)
    assert [fs[i].结构 for i in range(1, 8)] == SHAPES
    return fs


@pytest.fixture
def zigzag():
    """Fractals 0..27 alternating top (even) and bottom (odd), and the 27 strokes
    between neighbours."""
    ranges = [(10 + i, 5 + i) if i % 2 == 0 else (13 + i, 8 + i) for i in range(30)]
    fs = fractals(feed(ranges))
    fs = [fs[i] for i in range(1, 29)]
    assert [x.结构 for x in fs[:2]] == [S.顶, S.底] and fs[-1].结构 is S.底
    return fs, [L.创建笔(a, b) for a, b in zip(fs, fs[1:])]


@pytest.fixture
def extended_mode():
    """Sets 扩展线段模式 for one test; the process-wide value comes back after."""
    old = K.get_扩展线段模式()
    yield K.set_扩展线段模式
    K.set_扩展线段模式(old)


# ---------------------------------------------------------------------------
# construction


def test_a_new_record_takes_the_given_values_and_empty_defaults(f):
    line = L(7, "扩展线段", f[1], f[3], 2, False)
    assert (line.序号, line.标识, line.级别, line.有效性) == (7, "扩展线段", 2, False)
    assert line.文 is f[1] and line.武 is f[3]
    assert line.模式 == "文武"
    assert line.短路修正 is False and line._特征序列_显示 is False
    assert line.确认K线 is None and line.前一缺口 is None and line.前一结束位置 is None
    assert line.基础序列 == [] and line.笔序列 == []
    assert line.特征序列 == [None, None, None]
    assert line.实_中枢序列 == [] and line.虚_中枢序列 == [] and line.合_中枢序列 == []
    assert L(0, "笔", f[1], f[3], 1).有效性 is True


def test_a_stroke_is_number_0_level_1(f):
    s = L.创建笔(f[3], f[5])
    assert (s.序号, s.标识, s.级别, s.有效性, s.模式) == (0, "笔", 1, True, "文武")
    assert s.文 is f[3] and s.武 is f[5]
    assert L.创建笔(f[3], f[5], 有效性=False).有效性 is False


@pytest.mark.parametrize("levels, label", [(1, "线段"), (2, "线段<线段>"), (3, "线段<线段<线段>>")])
def test_segments_of_segments_wrap_the_label_and_raise_the_level(zigzag, levels, label):
    _, lines = zigzag
    for _ in range(levels):
        lines = [L.创建线段(lines[i:i + 3]) for i in range(0, len(lines), 3)]
    seg = lines[0]
    assert (seg.标识, seg.级别, seg.序号, seg.有效性, seg.模式) == (label, levels + 1, 0, True, "文武")
    assert seg.特征序列 == [None, None, None] and seg.合_中枢序列 == []


def test_a_segment_keeps_its_lines_and_its_end_fractals(zigzag):
    fs, strokes = zigzag
    seg = L.创建线段(strokes[2:7])
    assert seg.文 is fs[2] and seg.武 is fs[7]
    assert seg.基础序列 == strokes[2:7]
    assert all(a is b for a, b in zip(seg.基础序列, strokes[2:7]))
    assert seg.笔序列 == seg.基础序列
    # every read is a new list: changing it leaves the record alone
    elements = seg.基础序列
    elements.clear()
    assert len(seg.基础序列) == 5 and seg.基础序列 is not seg.基础序列


@pytest.mark.parametrize(
    "count, message",
    [
        (0, "创建线段 虚线序列 数量 0 < 3"),
        (1, "创建线段 虚线序列 数量 1 < 3"),
        (2, "创建线段 虚线序列 数量 2 < 3"),
        (4, "创建线段 虚线序列 数量 4 不是单数!"),
        (6, "创建线段 虚线序列 数量 6 不是单数!"),
    ],
)
def test_a_segment_needs_an_odd_count_of_at_least_three(zigzag, count, message):
    _, strokes = zigzag
    with pytest.raises(kovra.内部故障) as info:
        L.创建线段(strokes[:count])
    assert str(info.value) == message


def test_a_segment_must_not_start_and_end_on_the_same_shape(zigzag):
    fs, strokes = zigzag
    lines = strokes[0:2] + [strokes[1]]  # top → bottom → top: the segment would run top → top
    with pytest.raises(kovra.内部故障) as info:
        L.创建线段(lines)
    assert str(info.value) == f"创建线段: 文.结构 == 武.结构 文={fs[0]}, 武={fs[2]}"


# ---------------------------------------------------------------------------
# direction, high and low


@pytest.mark.parametrize(
    "start, end, direction",
    [(1, 2, D.向下), (1, 3, D.向下), (3, 4, D.向上), (3, 5, D.向上), (6, 7, D.向上)],
    ids=["顶-下", "顶-底", "底-上", "底-顶", "底-顶 later"],
)
def test_direction_from_the_end_shapes(f, start, end, direction):
    assert L.创建笔(f[start], f[end]).方向 is direction


@pytest.mark.parametrize(
    "start, end, shapes",
    [(1, 5, "顶, 武.结构=顶"), (3, 6, "底, 武.结构=底"), (2, 3, "下, 武.结构=底"), (4, 5, "上, 武.结构=顶"),
     (3, 2, "底, 武.结构=下")],
)
def test_other_shape_pairs_have_no_direction(f, start, end, shapes):
    line = L.创建笔(f[start], f[end])
    message = "虚线 方向 无法识别: 文.结构=" + shapes
    for read in (lambda: line.方向, lambda: line.高, lambda: line.低, lambda: str(line)):
        with pytest.raises(kovra.内部故障) as info:
            read()
        assert str(info.value) == message


@pytest.mark.parametrize(
    "start, end, high, low",
    [
        (1, 3, 12, 1),  # downward: 文.中.高, 武.中.低
        (3, 5, 13, 1),  # upward: 武.中.高, 文.中.低
        (1, 2, 12, 3),  # to a 下 that is not yet a bottom
        (3, 4, 11, 1),  # to an 上 that is not yet a top
    ],
)
def test_high_and_low_follow_the_direction(f, start, end, high, low):
    line = L.创建笔(f[start], f[end])
    assert (line.高, line.低) == (high, low)


@pytest.mark.parametrize("flag", [True, False])
@pytest.mark.parametrize("label", ["扩展线段", "线段"])
def test_lines_in_mode_文武_use_the_direction_rule_even_when_extended(f, extended_mode, flag, label):
    extended_mode(flag)
    # top 1 → bottom 6 over three lines; the spanning rule would give (13, 1) here
    elements = [L(0, label, f[1], f[3], 2), L(1, label, f[3], f[5], 2), L(2, label, f[5], f[6], 2)]
    seg = L.创建线段(elements)
    assert seg.标识 == f"线段<{label}>" and seg.模式 == "文武"
    assert (seg.高, seg.低) == (12, 4)


# ---------------------------------------------------------------------------
# continuity and the stroke-level end


def test_continuity_needs_the_same_label_and_the_very_same_fractal(zigzag):
    fs, strokes = zigzag
    a, b, c = strokes[:3]
    assert a.之后是(b) and b.之前是(a)
    assert b.之后是(c) and c.之前是(b)
    assert not a.之后是(c) and not c.之前是(a)
    assert not b.之后是(a) and not a.之前是(b)
    # the same label but a fractal equal in value, not the same record
    twin = F(fs[1].左, fs[1].中, fs[1].右)
    assert not a.之后是(L.创建笔(twin, fs[2]))
    # the same fractal but another label
    assert not a.之后是(L(0, "线段", fs[1], fs[4], 2))
    assert L(0, "线段", fs[0], fs[1], 2).之后是(L(0, "线段", fs[1], fs[4], 2))


def test_the_stroke_level_end_descends_through_the_last_lines(zigzag):
    fs, strokes = zigzag
    assert L.获取_武(strokes[4]) is fs[5]
    segs = [L.创建线段(strokes[i:i + 3]) for i in range(0, 9, 3)]
    assert L.获取_武(segs[1]) is fs[6]
    assert L.获取_武(L.创建线段(segs)) is fs[9]


def test_the_stroke_level_end_of_a_segment_without_lines_fails(f):
    empty = L(0, "线段", f[1], f[3], 2)
    with pytest.raises(kovra.内部故障) as info:
        L.获取_武(empty)
    assert str(info.value).startswith("获取_武: ")


# ---------------------------------------------------------------------------
# bar ranges from an observer


def test_merged_bars_from_start_to_end_by_identity(obs, f):
    ks = obs.KovraK线序列
    line = L.创建笔(f[3], f[5])
    got = line.获取KovraK序列(obs)
    assert len(got) == 3 and all(a is b for a, b in zip(got, ks[3:6]))
    assert L.创建笔(f[1], f[2]).获取KovraK序列(obs) == ks[1:3]


def test_merged_bars_are_empty_when_an_end_is_missing_or_reversed(obs, f):
    other = fractals(feed(RANGES))
    assert L.创建笔(other[3], other[5]).获取KovraK序列(obs) == []  # equal bars, other records
    assert L.创建笔(f[3], other[5]).获取KovraK序列(obs) == []
    assert L(0, "笔", f[5], f[3], 1).获取KovraK序列(obs) == []  # 文 after 武


@pytest.fixture
def warnings_seen(capfd, simple_log):
    """The warning lines the engine writes during the test (log mode simple)."""
    capfd.readouterr()
    return lambda: [x for x in capfd.readouterr().err.splitlines() if x]


FALLBACK = "[警告]虚线.获取普K序列 <指针查找失败时回退到序号方式>"


def test_raw_bars_from_the_anchor_bars_by_identity(obs, f, warnings_seen):
    raw = obs.普通K线序列
    got = L.创建笔(f[3], f[5]).获取普K序列(obs)
    # merged 3 stands on raw 5 (its containing bar), merged 5 on raw 7
    assert len(got) == 3 and all(a is b for a, b in zip(got, raw[5:8]))
    assert L.创建笔(f[1], f[3]).获取普K序列(obs) == raw[1:6]
    assert warnings_seen() == []


def test_raw_bars_fall_back_to_the_number_range_with_a_warning(obs, warnings_seen):
    raw = obs.普通K线序列
    copies = fractals(feed(RANGES))  # the same bars, other records
    got = L.创建笔(copies[3], copies[5]).获取普K序列(obs)
    # from merged 3's first raw number (4), not from its anchor (5), to merged 5's last
    assert len(got) == 4 and all(a is b for a, b in zip(got, raw[4:8]))
    assert warnings_seen() == [FALLBACK]


def test_raw_bars_are_empty_when_the_fallback_range_does_not_fit(obs, f, warnings_seen):
    copies = fractals(feed(RANGES))
    # numbers 1..5 past the end of a list of three raw bars
    assert L.创建笔(copies[1], copies[3]).获取普K序列(feed(RANGES[:3])) == []
    assert warnings_seen() == [FALLBACK]
    # 文 after 武: found by identity but reversed, and reversed by number too (7..5)
    assert L(0, "笔", f[5], f[3], 1).获取普K序列(obs) == []
    assert warnings_seen() == [FALLBACK]


# ---------------------------------------------------------------------------
# texts and __dict__


def test_stroke_text(f):
    s = L.创建笔(f[1], f[3])
    text = f"笔(0, 相对方向.向下, {f[1]}, {f[3]}, 周期: 60, 数量: 3)"
    assert str(s) == repr(s) == text
    up = L(12, "笔", f[3], f[7], 1)
    assert str(up) == f"笔(12, 相对方向.向上, {f[3]}, {f[7]}, 周期: 60, 数量: 5)"


@pytest.mark.parametrize(
    "make, title",
    [
        (lambda f: L.创建笔(f[1], f[3]), "m:60:笔:0"),
        (lambda f: L(42, "扩展线段", f[3], f[5], 3), "m:60:扩展线段:42"),
    ],
)
def test_chart_title(f, make, title):
    line = make(f)
    assert line.图表标题 == title and line.__dict__["图表标题"] == title


def test_dict_holds_the_key_fields_in_order(f):
    line = L(5, "线段", f[3], f[5], 2, False)
    d = line.__dict__
    assert list(d) == ["标识", "序号", "级别", "有效性", "模式", "短路修正", "图表标题", "文_时间戳", "武_时间戳"]
    assert d == {"标识": "线段", "序号": 5, "级别": 2, "有效性": False, "模式": "文武", "短路修正": False,
                 "图表标题": "m:60:线段:5", "文_时间戳": f[3].时间戳, "武_时间戳": f[5].时间戳}
    assert (d["文_时间戳"], d["武_时间戳"]) == (300, 420)
    d["序号"] = 9
    assert line.序号 == 5 and line.__dict__ is not d
    with pytest.raises(AttributeError):
        line.__dict__ = {}


# ---------------------------------------------------------------------------
# identity, the one settable flag, argument checking


def test_equality_and_hash_are_identity_of_the_record(zigzag):
    fs, strokes = zigzag
    seg = L.创建线段(strokes[:3])
    first = seg.基础序列[0]
    assert first is strokes[0]
    assert first == strokes[0] and hash(first) == hash(strokes[0])
    twin = L.创建笔(fs[0], fs[1])  # the same fields, another record
    assert twin != strokes[0] and not (twin == strokes[0])
    assert strokes[0] != fs[0] and not (strokes[0] == None)  # noqa: E711
    assert {strokes[0], first, twin} == {strokes[0], twin}
    with pytest.raises(TypeError):
        strokes[0] < strokes[1]  # noqa: B015


def test_the_feature_display_flag_is_the_one_settable_field(zigzag):
    _, strokes = zigzag
    seg = L.创建线段(strokes[:3])
    seg.基础序列[1]._特征序列_显示 = True
    assert strokes[1]._特征序列_显示 is True and strokes[0]._特征序列_显示 is False
    strokes[1]._特征序列_显示 = False
    assert seg.基础序列[1]._特征序列_显示 is False
    with pytest.raises(TypeError):
        strokes[1]._特征序列_显示 = "yes"


@pytest.mark.parametrize(
    "name",
    ["序号", "级别", "标识", "模式", "图表标题", "文", "武", "方向", "高", "低", "有效性", "短路修正", "确认K线",
     "前一缺口", "前一结束位置", "基础序列", "笔序列", "特征序列", "实_中枢序列", "虚_中枢序列", "合_中枢序列"],
)
def test_other_properties_are_read_only(zigzag, name):
    _, strokes = zigzag
    with pytest.raises(AttributeError):
        setattr(strokes[0], name, None)


def test_the_class_is_final():
    with pytest.raises(TypeError):
        type("Sub", (L,), {})


@pytest.mark.parametrize(
    "call",
    [
        lambda f, s, o: L(0, "笔", None, f[3], 1),
        lambda f, s, o: L("0", "笔", f[1], f[3], 1),
        lambda f, s, o: L(0, 1, f[1], f[3], 1),
        lambda f, s, o: L(0, "笔", f[1], f[3].中, 1),
        lambda f, s, o: L.创建笔(f[1], None),
        lambda f, s, o: L.创建笔(f[1], f[3], 有效性="yes"),
        lambda f, s, o: L.创建线段("abc"),
        lambda f, s, o: L.创建线段(None),
        lambda f, s, o: L.创建线段([s, None, s]),
        lambda f, s, o: L.创建线段([s, f[1], s]),
        lambda f, s, o: L.获取_武(None),
        lambda f, s, o: s.之前是(None),
        lambda f, s, o: s.之后是(f[3]),
        lambda f, s, o: s.获取普K序列(None),
        lambda f, s, o: s.获取KovraK序列(o.KovraK线序列),
    ],
)
def test_wrong_argument_types_raise_type_error(obs, f, call):
    with pytest.raises(TypeError):
        call(f, L.创建笔(f[1], f[3]), obs)
