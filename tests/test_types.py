"""Relations, fractal shapes and gaps, and the number-to-text rules they print with."""

import copy
import math
import os
import pickle
import struct
import subprocess
import sys
from types import SimpleNamespace

import pytest

import kovra
import kovra._kovra as K

D = K.相对方向
S = K.分型结构
NAN = float("nan")
INF = float("inf")


# ---------------------------------------------------------------- 相对方向

@pytest.mark.parametrize(
    "prev, nxt, expected",
    [
        ((10, 5), (10, 5), "同"),
        ((10, 5), (9, 6), "顺"),
        ((10, 5), (10, 6), "顺"),  # equal highs, higher later low: containment, not rising
        ((10, 5), (9, 5), "顺"),
        ((9, 6), (10, 5), "逆"),
        ((10, 5), (10, 4), "逆"),
        ((10, 5), (12, 7), "向上"),
        ((10, 5), (15, 11), "向上缺口"),
        ((10, 5), (12, 10), "衔接向上"),
        ((10, 5), (8, 3), "向下"),
        ((10, 5), (4, 1), "向下缺口"),
        ((10, 5), (5, 3), "衔接向下"),
        ((10, 5), (-1e300, -INF), "向下缺口"),
        ((5, 10), (6, 11), "向上缺口"),  # the relation does not check high above low
    ],
)
def test_relation_classification(prev, nxt, expected):
    assert D.分析(*prev, *nxt) is getattr(D, expected)


@pytest.mark.parametrize(
    "args, message",
    [
        ((NAN, 5, 10, 5), "无法识别的方向: 前(NaN,5), 后(10,5)"),
        ((10, 5.25, 0.1, NAN), "无法识别的方向: 前(10,5.25), 后(0.1,NaN)"),
    ],
)
def test_relation_with_nan_is_an_internal_failure(args, message):
    with pytest.raises(kovra.内部故障) as info:
        try:
            D.分析(*args)
        except Exception:  # pragma: no cover - must not be an ordinary exception
            pytest.fail("an internal failure was caught as Exception")
    assert str(info.value) == message


MEMBERS = ["向上", "向下", "向上缺口", "向下缺口", "衔接向上", "衔接向下", "顺", "逆", "同"]
FLIPS = ["向下", "向上", "向下缺口", "向上缺口", "衔接向下", "衔接向上", "逆", "顺", "同"]
#            up     down   contain gap    joined
PREDICATES = {
    "向上": (True, False, False, False, False),
    "向下": (False, True, False, False, False),
    "向上缺口": (True, False, False, True, False),
    "向下缺口": (False, True, False, True, False),
    "衔接向上": (True, False, False, False, True),
    "衔接向下": (False, True, False, False, True),
    "顺": (False, False, True, False, False),
    "逆": (False, False, True, False, False),
    "同": (False, False, True, False, False),
}


@pytest.mark.parametrize("code, name", list(enumerate(MEMBERS)))
def test_direction_member_protocol(code, name):
    member = getattr(D, name)
    assert list(D.__members__)[code] == name and D.__members__[name] is member
    assert str(member) == repr(member) == f"相对方向.{name}"
    assert hash(member) == code
    assert member.翻转() is getattr(D, FLIPS[code])
    assert (member.是否向上(), member.是否向下(), member.是否包含(), member.是否缺口(),
            member.是否衔接()) == PREDICATES[name]
    for restored in (pickle.loads(pickle.dumps(member, protocol=p)) for p in (3, 4, 5)):
        assert restored is member
    assert copy.copy(member) is member and copy.deepcopy(member) is member
    assert member.__reduce__() == (getattr, (D, name))


def test_members_are_shared_and_ordered_by_code():
    assert len(D.__members__) == 9 and len(S.__members__) == 5
    assert list(S.__members__) == ["上", "下", "顶", "底", "散"]
    assert D.向上 < D.向下 < D.同 and D.同 >= D.逆 and not (D.顺 > D.逆)
    assert sorted([D.同, D.向上, D.逆]) == [D.向上, D.逆, D.同]
    assert {D.向上: 1}[D.分析(2, 0, 3, 1)] == 1


def test_members_compare_with_same_named_python_enum_members():
    import enum

    class Py(enum.Enum):
        向上 = 0
        顶 = 1

    assert D.向上 == Py.向上 and D.向下 != Py.向上
    assert S.顶 == Py.顶 and not (S.底 == Py.顶)
    assert D.向上 == SimpleNamespace(name="向上")
    assert D.向上 != SimpleNamespace(name=0)  # a name that is not a str is no match
    assert D.向上 != 0 and D.向上 != "向上" and D.向上 != S.上
    with pytest.raises(TypeError):
        D.向上 < Py.向上
    with pytest.raises(TypeError):
        D.向上 < S.上


@pytest.mark.parametrize("cls", [D, S])
def test_enumerations_have_no_constructor_and_are_final(cls):
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_random_choice_with_repetition_is_uniform_over_positions():
    # The same member twice in the choice doubles its weight: draws are by position.
    choice = [D.向上, D.向下, D.向上]
    draws = D.从序列中机选(9000, choice)
    assert len(draws) == 9000 and set(draws) <= {D.向上, D.向下}
    assert 5400 < draws.count(D.向上) < 6600  # expected 6000, sd about 45


def test_random_choice_without_repetition_draws_distinct_positions():
    choice = list(D.__members__.values())
    for _ in range(20):
        drawn = D.从序列中机选(4, tuple(choice), 可重复=False)
        assert len(set(drawn)) == 4 and set(drawn) <= set(choice)
    assert sorted(D.从序列中机选(9, choice, False)) == choice
    assert D.从序列中机选(2, [D.顺, D.顺], 可重复=False) == [D.顺, D.顺]
    seen_first = {D.从序列中机选(1, choice, False)[0] for _ in range(300)}
    assert len(seen_first) == 9


@pytest.mark.parametrize(
    "count, choice, repeat, expected",
    [(0, [D.向上], True, []), (5, [], True, []), (3, [], False, []), (0, [D.向上], False, [])],
)
def test_random_choice_empty_results(count, choice, repeat, expected):
    assert D.从序列中机选(count, choice, repeat) == expected


def test_random_choice_failures():
    with pytest.raises(kovra.内部故障, match="^数量超过可选方向数$"):
        D.从序列中机选(3, [D.向上, D.向下], 可重复=False)
    with pytest.raises(TypeError):
        D.从序列中机选(-1, [D.向上])
    with pytest.raises(TypeError):
        D.从序列中机选(2, "向上")  # a str is no sequence of members
    with pytest.raises(TypeError):
        D.从序列中机选(2, [D.向上, 1])


# ---------------------------------------------------------------- 分型结构

def iv(h, l):
    return SimpleNamespace(高=h, 低=l)


@pytest.mark.parametrize(
    "left, mid, right, reverse, ignore_forward, expected",
    [
        ((10, 5), (12, 7), (14, 9), False, False, "上"),
        ((14, 9), (12, 7), (10, 5), False, False, "下"),
        ((10, 5), (12, 7), (11, 6), False, False, "顶"),
        ((12, 7), (10, 5), (11, 6), False, False, "底"),
        ((10, 5), (12, 10), (15, 11), False, False, "上"),  # joined and gap steps count as rising
        ((10, 5), (12, 7), (13, 6), True, False, "上"),
        ((12, 7), (10, 5), (11, 4), True, False, "下"),
        ((12, 7), (13, 6), (14, 5), True, False, "散"),
        ((12, 7), (13, 6), (15, 8), True, False, "底"),
        ((12, 7), (13, 6), (10, 4), True, False, "顶"),
        ((10, 5), (12, 7), (13, 6), False, False, None),
        ((12, 7), (13, 6), (14, 5), False, False, None),
        ((10, 5), (10, 5), (12, 7), True, False, None),  # 同 never makes a shape
        ((10, 5), (9, 6), (11, 7), False, True, None),  # tolerated forward containment
        ((10, 5), (9, 6), (8, 7), True, True, None),
    ],
)
def test_fractal_shape(left, mid, right, reverse, ignore_forward, expected):
    result = S.分析(iv(*left), iv(*mid), iv(*right), reverse, ignore_forward)
    assert result is (None if expected is None else getattr(S, expected))


@pytest.mark.parametrize(
    "left, mid, right, message",
    [
        ((10, 5), (9, 6), (11, 7), "顺序包含 左中相对方向"),
        ((10, 5), (9, 6), (8, 7), "顺序包含 左中相对方向"),
        ((10, 5), (12, 7), (11, 8), "顺序包含 中右相对方向"),
    ],
)
def test_fractal_shape_refuses_forward_containment(left, mid, right, message):
    with pytest.raises(kovra.内部故障) as info:
        S.分析(iv(*left), iv(*mid), iv(*right), 可以逆序包含=True)
    assert str(info.value) == message


def test_unmatched_shape_logs_a_warning(simple_log, capfd):
    assert S.分析(iv(12, 7), iv(13, 6), iv(14, 5)) is None
    assert S.分析(iv(10, 5), iv(9, 6), iv(11, 7), 可以逆序包含=True, 忽视顺序包含=True) is None
    out, err = capfd.readouterr()
    assert out == ""
    assert err == (
        "未匹配的关系 false, 相对方向.逆, 相对方向.逆\n"
        "未匹配的关系 true, 相对方向.顺, 相对方向.向上\n"
    )


def test_fractal_shape_reads_any_object_with_high_and_low():
    gaps = [K.缺口(10, 5), K.缺口(12, 7), K.缺口(11, 6)]
    assert S.分析(*gaps) is S.顶
    assert S.分析(iv(10, 5), iv(12, 7), iv(True, 0.5)) is S.顶  # ints and bools are numbers
    with pytest.raises(AttributeError):
        S.分析(iv(10, 5), SimpleNamespace(高=12), iv(11, 6))
    with pytest.raises(TypeError):
        S.分析(iv(10, 5), iv("12", 7), iv(11, 6))
    assert str(S.顶) == repr(S.顶) == "顶" and hash(S.散) == 4


# ---------------------------------------------------------------- 缺口

def test_gap_construction_and_fields():
    g = K.缺口(10, 5)
    assert (g.高, g.低) == (10.0, 5.0) and isinstance(g.高, float)
    assert str(g) == repr(g) == "缺口区间<5 <=> 10>"
    g.低 = 20  # writes are stored as given, not re-validated
    assert g.低 == 20.0 and str(g) == "缺口区间<20 <=> 10>"


@pytest.mark.parametrize(
    "high, low, message",
    [
        (5, 5, "缺口高必须大于低: 高=5, 低=5"),
        (1.5, 2.25, "缺口高必须大于低: 高=1.5, 低=2.25"),
        (1e-7, 1e22, "缺口高必须大于低: 高=0.0000001, 低=10000000000000000000000"),
        (-0.0, 0.0, "缺口高必须大于低: 高=-0, 低=0"),
        (0.1 + 0.2, 0.30000000000000004, "缺口高必须大于低: 高=0.30000000000000004, 低=0.30000000000000004"),
    ],
)
def test_gap_refuses_high_not_above_low(high, low, message):
    with pytest.raises(ValueError) as info:
        K.缺口(high, low)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "high, low, message",
    [(NAN, 5, "缺口高必须大于低: 高=NaN, 低=5"), (5, NAN, "缺口高必须大于低: 高=5, 低=NaN")],
)
def test_gap_with_nan_edge_is_an_internal_failure(high, low, message):
    with pytest.raises(kovra.内部故障) as info:
        K.缺口(high, low)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "start, end, ratio, expected",
    [
        (0, 10, 0.15, (6.5, 3.5)),
        (10, 0, 0.15, (6.5, 3.5)),
        (0, 10, 0.6, (10, 0)),
        (0, 10, 0.5, (10, 0)),
        (0, 10, -0.1, (6, 4)),
        (0, 10, -0.6, None),
        (-4, 4, 0.25, (2, -2)),
    ],
)
def test_centred_interval(start, end, ratio, expected):
    got = K.缺口.居中截取区间(start, end, ratio)
    if expected is None:
        assert got is None
    else:
        assert (got.高, got.低) == pytest.approx(expected)


def test_centred_interval_default_ratio_and_zero_width():
    g = K.缺口.居中截取区间(起点=0, 终点=10)
    assert (g.高, g.低) == (6.5, 3.5)
    for args in [(3, 3), (0, 10, 0.0)]:
        with pytest.raises(kovra.内部故障, match="^缺口高必须大于低: 高="):
            K.缺口.居中截取区间(*args)


def test_gap_ordering_is_lexicographic_on_high_then_low():
    a, b, c = K.缺口(10, 5), K.缺口(10, 6), K.缺口(11, 1)
    assert a < b < c and a <= K.缺口(10, 5) <= b and c > b >= a
    assert a == K.缺口(10, 5) and a != b
    assert sorted([c, b, a]) == [a, b, c]
    assert (a == (10, 5)) is False and a != "x"
    with pytest.raises(TypeError):
        a < 3


def test_gap_pickles_to_an_equal_new_gap():
    g = K.缺口(2.0, 1.0)
    back = pickle.loads(pickle.dumps(g))
    assert back is not g and (back.高, back.低) == (2.0, 1.0)
    assert g.__reduce__() == (K.缺口, (2.0, 1.0))


def test_gap_hash_is_siphash13_of_its_edges():
    # CPython hashes bytes with SipHash-1-3; with PYTHONHASHSEED=0 its key is all zeros,
    # which is exactly the gap hash over the edges' little-endian bit patterns.
    cases = [(10, 5), (2.0, 1.0), (1e300, -0.0), (0.1, -INF), (NAN, 1.0)]
    code = (
        "import struct, kovra._kovra as K\n"
        f"for h, l in {cases!r}:\n"
        "    g = K.缺口(2, 1); g.高, g.低 = h, l\n"
        "    print(hash(g) == hash(struct.pack('<dd', h, l)))\n"
    ).replace("nan", "float('nan')").replace("-inf", "float('-inf')")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True,
                         env=dict(os.environ, PYTHONHASHSEED="0"))
    assert out.stdout.split() == ["True"] * len(cases)
    assert hash(K.缺口(10, 5)) == hash(K.缺口(10, 5)) != hash(K.缺口(9, 5))
    assert hash(K.缺口(10, 5)) == -4526077029379006761


# ---------------------------------------------------------------- compact number format

@pytest.mark.parametrize(
    "x, text",
    [
        (0.5, "0.5"),
        (1.5, "1.5"),
        (100, "100"),
        (1234567, "1.23457e+06"),
        (-0.0000123, "-1.23e-05"),
        (0.0000123, "1.23e-05"),
        (15000000, "1.5e+07"),
        (1e100, "1e+100"),
        (123456.7, "123457"),
        (100000, "100000"),
        (12345.678, "12345.7"),
        (0.000123456789, "0.000123457"),
        (999999.7, "1000000"),
        (99999960, "10e+07"),
        (-2.5e-300, "-2.5e-300"),
        (0.0, "0"),
        (-0.0, "0"),
        (NAN, "nan"),
        (INF, "inf"),
        (-INF, "-inf"),
        (1.0000049, "1"),
        (0.125, "0.125"),
        (1.05, "1.05"),
    ],
)
def test_compact_number_format(x, text):
    g = K.缺口(1, 0)
    g.低 = x
    assert str(g) == f"缺口区间<{text} <=> 1>"
