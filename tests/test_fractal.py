"""The fractal 分型: construction and its time check, the cached and live values under
分型模式, relations, strength, the MACD histogram test, the lookup in a merged
sequence, identity, text and __dict__."""

import csv
from pathlib import Path

import pytest

import kovra
import kovra._kovra as K

KK, F = K.KovraK线, K.分型
S = K.分型结构
SAMPLE = Path(__file__).parent / "data" / "btcusd_m1_sample.csv"


def bar(t, high, low, shape=None):
    b = K.K线(时间戳=t, 高=high, 低=low, 开盘价=low, 收盘价=high)
    return KK.创建KovraK(t, high, low, K.相对方向.向上, shape, 0, b)


@pytest.fixture
def three():
    """Rise then fall: (10,5) (12,7 top) (9,3)."""
    return bar(0, 10, 5), bar(60, 12, 7, S.顶), bar(120, 9, 3)


@pytest.fixture
def mode():
    """Sets 分型模式 for one test; the process-wide value comes back after."""
    old = K.get_分型模式()
    yield K.set_分型模式
    K.set_分型模式(old)


def feed(ranges, config=None):
    config = config or K.Kovra配置(计算指标=False)
    merged, raw, candidates = [], [], []
    for i, (high, low) in enumerate(ranges):
        b = K.K线(时间戳=60 * i, 高=high, 低=low, 开盘价=low, 收盘价=high)
        candidates.append(KK.分析(b, merged, raw, config)[1])
    return merged, candidates


# ---------------------------------------------------------------------------
# construction


def test_construction_keeps_the_bars_and_caches_the_middle(three, mode):
    mode(True)
    a, b, c = three
    f = F(左=a, 中=b, 右=c)
    assert f.左 is a and f.中 is b and f.右 is c
    assert (f.结构, f.时间戳, f.分型特征值) == (S.顶, 60, 12.0)
    assert (f._结构, f._时间戳, f._分型特征值) == (S.顶, 60, 12.0)
    lone = F(None, a, None)
    assert lone.左 is None and lone.右 is None
    assert lone.结构 is S.散 and lone._结构 is S.散  # no mark is stored as 散


@pytest.mark.parametrize(
    "times, message",
    [
        ((60, 60, 120), "分型时间戳断言失败: 左=60, 中=60, 右=120"),
        ((0, 120, 120), "分型时间戳断言失败: 左=0, 中=120, 右=120"),
        ((120, 60, 0), "分型时间戳断言失败: 左=120, 中=60, 右=0"),
    ],
)
def test_times_must_strictly_increase(times, message):
    a, b, c = (bar(t, 2, 1) for t in times)
    with pytest.raises(kovra.内部故障) as info:
        F(a, b, c)
    assert str(info.value) == message
    # with one neighbour missing nothing is checked
    assert F(c, b, None).左 is c and F(None, b, a).右 is a


# The bars are made inside the test: records created at collection stay alive in the
# test session's own objects until the interpreter exits.
@pytest.mark.parametrize(
    "args", [lambda: (None, None, None), lambda: (None, 1, None), lambda: (1, bar(0, 2, 1), None),
             lambda: (None, bar(0, 2, 1), "x")],
    ids=["no-middle", "int-middle", "int-left", "str-right"],
)
def test_construction_argument_types(args):
    with pytest.raises(TypeError):
        F(*args())


def test_subclassing_is_refused():
    with pytest.raises(TypeError):
        type("Sub", (F,), {})


# ---------------------------------------------------------------------------
# 分型模式: cached or live values


def test_mode_on_keeps_cached_values_mode_off_follows_the_middle_bar(mode):
    config = K.Kovra配置(计算指标=False)
    merged, raw = [], []

    def add(t, high, low):
        return KK.分析(K.K线(时间戳=t, 高=high, 低=low, 开盘价=low, 收盘价=high), merged, raw, config)[1]

    add(0, 10, 5)
    add(60, 12, 7)
    f = add(120, 14, 9)
    assert f.左 is merged[1] and f.中 is merged[2] and f.右 is None
    assert (f._结构, f._时间戳, f._分型特征值) == (S.顶, 120, 14.0)
    add(180, 15, 8)  # contains the newest bar: it widens and takes the new time
    add(240, 17, 11)  # a further rise re-marks it 上
    assert f.中.分型 is S.上 and (f.中.时间戳, f.中.分型特征值) == (180, 15.0)

    mode(True)
    assert (f.结构, f.时间戳, f.分型特征值) == (S.顶, 120, 14.0)
    assert str(f) == "顶<120, 14, None: False, None: True>"
    mode(False)
    assert K.get_分型模式() is False
    assert (f.结构, f.时间戳, f.分型特征值) == (S.上, 180, 15.0)
    assert str(f) == "上<180, 15, None: False, None: True>"
    assert f.__dict__["结构"] is S.上
    # the cached values never move
    assert (f._结构, f._时间戳, f._分型特征值) == (S.顶, 120, 14.0)


@pytest.mark.parametrize("on", [True, False])
def test_an_unmarked_middle_reads_as_散_in_both_modes(mode, on):
    mode(on)
    f = F(bar(0, 10, 5), bar(60, 12, 7), bar(120, 9, 3))
    assert f.结构 is S.散 and f.强度 == "未知" and f.与MACD柱子分型匹配 is False


# ---------------------------------------------------------------------------
# relations, strength, MACD


def test_relations(three):
    a, b, c = three
    assert F(a, b, c).关系组 == (K.相对方向.向上, K.相对方向.向下, K.相对方向.向下)
    assert F(bar(0, 10, 5), bar(60, 9, 6), bar(120, 11, 4)).关系组 == (K.相对方向.顺, K.相对方向.逆, K.相对方向.逆)
    assert F(None, b, c).关系组 is None and F(a, b, None).关系组 is None and F(None, b, None).关系组 is None


@pytest.mark.parametrize(
    "shape, right, strength",
    [
        (S.底, (12, 7), "强"),
        (S.底, (9, 6), "中"),
        (S.底, (11, 4), "中"),
        (S.底, (10, 5), "中"),
        (S.底, (9, 3), "弱"),
        (S.顶, (9, 3), "强"),
        (S.顶, (9, 6), "中"),
        (S.顶, (12, 7), "弱"),
        (S.上, (12, 7), "未知"),
        (S.散, (12, 7), "未知"),
    ],
)
def test_strength_compares_the_right_bar_with_the_left(shape, right, strength, mode):
    mode(True)
    f = F(bar(0, 10, 5), bar(60, 20, 1, shape), bar(120, *right))
    assert f.强度 == strength
    assert F(None, f.中, f.右).强度 == "未知" and F(f.左, f.中, None).强度 == "未知"


def test_macd_match_without_indicators_or_neighbours_is_false(three, mode):
    mode(True)
    a, b, c = three
    assert F(a, b, c).与MACD柱子分型匹配 is False  # no MACD on the representative bars
    assert F(None, b, c).与MACD柱子分型匹配 is False


def sample_merged():
    with SAMPLE.open(newline="") as f:
        rows = list(csv.DictReader(f))
    merged, raw = [], []
    config = K.Kovra配置()
    for i, r in enumerate(rows):
        b = K.K线("BTCUSD", i, 60, int(r["timestamp"]), float(r["high"]), float(r["low"]), float(r["open"]),
                  float(r["close"]), float(r["volume"]))
        KK.分析(b, merged, raw, config)
    return merged


def test_macd_match_over_a_real_series(mode):
    mode(True)
    merged = sample_merged()
    outcomes = {}
    for k in merged:
        f = F.从KovraK序列中获取分型(merged, k)
        l, m, r = (None if x is None else x.标的K线.macd.MACD柱 for x in (f.左, f.中, f.右))
        if f.左 is None or f.右 is None or f.结构 not in (S.顶, S.底):
            expected = False
        elif f.结构 is S.底:
            expected = l > m and r > m
        else:
            expected = m > l and m > r
        assert f.与MACD柱子分型匹配 is expected, f
        outcomes.setdefault(f.结构, set()).add(expected)
    assert outcomes[S.顶] == {True, False} and outcomes[S.底] == {True, False}


# ---------------------------------------------------------------------------
# lookup in a merged sequence


def test_lookup_builds_the_fractal_around_the_bar():
    merged, _ = feed([(10, 5), (12, 7), (9, 3), (11, 4)])
    first = F.从KovraK序列中获取分型(merged, merged[0])
    assert first.左 is None and first.中 is merged[0] and first.右 is merged[1]
    mid = F.从KovraK序列中获取分型(K线序列=tuple(merged), 中=merged[1])
    assert (mid.左, mid.中, mid.右) == tuple(merged[:3]) and mid.结构 is S.顶
    last = F.从KovraK序列中获取分型(merged, merged[-1])
    assert last.左 is merged[-2] and last.右 is None
    assert F.从KovraK序列中获取分型(merged, bar(60, 12, 7)) is None
    assert F.从KovraK序列中获取分型([], merged[0]) is None
    # a bar whose 序号 names a position holding another bar is found where it is
    earlier = bar(-60, 1, 0)
    f = F.从KovraK序列中获取分型([earlier, merged[0], merged[1]], merged[0])
    assert f.左 is earlier and f.中 is merged[0] and f.右 is merged[1]


def test_lookup_applies_the_time_check():
    out_of_order = [bar(120, 2, 1), bar(60, 2, 1), bar(180, 2, 1)]
    with pytest.raises(kovra.内部故障, match="^分型时间戳断言失败: 左=120, 中=60, 右=180$"):
        F.从KovraK序列中获取分型(out_of_order, out_of_order[1])


@pytest.mark.parametrize("sequence", ["abc", [None], [1]], ids=["str", "none", "int"])
def test_lookup_refuses_other_sequences(sequence):
    with pytest.raises(TypeError):
        F.从KovraK序列中获取分型(sequence, bar(0, 2, 1))


# ---------------------------------------------------------------------------
# identity, 判断分型, 向序列中添加


def test_identity(three):
    a, b, c = three
    f, g = F(a, b, c), F(a, b, c)
    assert f == f and not (f != f) and f != g and not (f == g)
    assert hash(f) == hash(f) and len({f, g, f}) == 2
    assert f != b and f != 1 and not (f == None)  # noqa: E711
    with pytest.raises(TypeError):
        f < g  # noqa: B015


def test_candidates_are_the_records_the_engine_returns():
    merged, candidates = feed([(10, 5), (12, 7), (9, 3)])
    f = candidates[-1]
    assert f.中 is merged[1] and f.左 is merged[0] and f.右 is merged[2]
    holder = []
    F.向序列中添加(holder, f)
    assert holder[0] is f


def test_判断分型_is_record_identity(three):
    a, b, c = three
    f, g = F(a, b, c), F(a, b, c)
    assert F.判断分型(f, f) is True
    assert F.判断分型(f, g) is False
    assert F.判断分型(左=f, 右=f, 模式="任何文本") is True
    with pytest.raises(TypeError):
        F.判断分型(f, f, 1)
    with pytest.raises(TypeError):
        F.判断分型(f, b)


def test_向序列中添加_only_appends(three):
    a, b, c = three
    top, top2 = F(a, b, c), F(a, b, c)
    sequence = []
    assert F.向序列中添加(sequence, top) is None
    F.向序列中添加(分型序列=sequence, 当前分型=top2)  # same shape twice: no check here
    assert sequence == [top, top2]

    class Recorder:
        def __init__(self):
            self.seen = []

        def append(self, x):
            self.seen.append(x)

    r = Recorder()
    F.向序列中添加(r, top)
    assert r.seen == [top]
    with pytest.raises(AttributeError):
        F.向序列中添加(object(), top)
    with pytest.raises(TypeError):
        F.向序列中添加(sequence, b)
    assert len(sequence) == 2


# ---------------------------------------------------------------------------
# text and __dict__


@pytest.mark.parametrize(
    "left, right, text",
    [
        (False, False, "散<60, 12.5, None: True, None: True>"),
        (True, False, "散<60, 12.5, None: False, None: True>"),
        (False, True, "散<60, 12.5, None: True, None: False>"),
        (True, True, "散<60, 12.5, None: False, None: False>"),
    ],
)
def test_text(left, right, text):
    f = F(bar(0, 1, 0) if left else None, bar(60, 12.5, 1), bar(120, 1, 0) if right else None)
    assert str(f) == repr(f) == text


def test_text_numbers_are_compact(mode):
    mode(True)
    assert str(F(None, bar(5, 0.000012345, 0.00001, S.底), None)) == "底<5, 1.2345e-05, None: True, None: True>"


def test_dict_keys_follow_the_present_bars(three, mode):
    mode(True)
    a, b, c = three
    full = F(a, b, c).__dict__
    assert list(full) == ["结构", "时间戳", "分型特征值", "强度", "与MACD柱子分型匹配", "左", "中", "右", "关系组"]
    assert full["结构"] is S.顶 and full["左"] is a and full["中"] is b and full["右"] is c
    assert (full["时间戳"], full["分型特征值"], full["强度"], full["与MACD柱子分型匹配"]) == (60, 12.0, "强", False)
    assert full["关系组"] == (K.相对方向.向上, K.相对方向.向下, K.相对方向.向下)
    assert list(F(None, b, c).__dict__) == ["结构", "时间戳", "分型特征值", "强度", "与MACD柱子分型匹配", "中", "右"]
    assert list(F(a, b, None).__dict__) == ["结构", "时间戳", "分型特征值", "强度", "与MACD柱子分型匹配", "左", "中"]


@pytest.mark.parametrize("name", ["左", "中", "右", "结构", "时间戳", "分型特征值", "_结构", "关系组", "强度"])
def test_properties_are_read_only(three, name):
    with pytest.raises(AttributeError):
        setattr(F(*three), name, None)

