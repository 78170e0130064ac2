"""Buy/sell points: the type enumeration (members, sides, text, equality with text and
named enumerations, hash, pickling), the point record and its derived measures, the
per-type factories and 生成买卖点, and the indicator agreement tests on merged bars."""

import enum
import os
import pickle
import subprocess
import sys

import pytest

import kovra._kovra as K
from measure_lines import point, wave_bars
from series import btc_bars

T = K.买卖点类型
S = K.分型结构
V = K.虚线

NAMES = ["一买", "一卖", "二买", "二卖", "三买", "三卖", "T1买", "T1卖", "T1P买", "T1P卖",
         "T2买", "T2卖", "T2S买", "T2S卖", "T3A买", "T3A卖", "T3B买", "T3B卖"]


# ---- 买卖点类型 ----------------------------------------------------------------------


def test_members_in_code_order_with_their_sides_and_texts():
    assert list(T.__members__) == NAMES
    for code, name in enumerate(NAMES):
        m = T.__members__[name]
        assert getattr(T, name) is m
        assert str(m) == repr(m) == name
        assert (m.是买点, m.是卖点) == (code % 2 == 0, code % 2 == 1)
        assert ("买" in name) is m.是买点
    with pytest.raises(TypeError):
        T()


def test_equality_with_text_members_and_named_enumerations():
    class Named(enum.Enum):
        三买 = 1
        三卖 = 2

    assert T.三买 == "三买" and T.三买 != "三卖" and not (T.三买 != "三买")
    assert T.三买 == T.三买 and T.三买 != T.三卖
    assert T.三买 == Named.三买 and T.三买 != Named.三卖
    assert (T.一买 == 0) is False and T.一买 != None  # noqa: E711
    assert T.一买.__eq__(1) is NotImplemented
    for op in ("__lt__", "__le__", "__gt__", "__ge__"):
        assert getattr(T.一买, op)(T.一卖) is NotImplemented
    with pytest.raises(TypeError):
        T.一买 < T.一卖


def test_hash_is_siphash_of_the_name_and_the_same_in_every_process():
    # with PYTHONHASHSEED=0 Python hashes bytes with SipHash-1-3 under the zero key
    code = "import kovra._kovra as K; print([hash(m) for m in K.买卖点类型.__members__.values()]);" \
           "print([hash(n.encode() + b'\\xff') for n in K.买卖点类型.__members__])"
    runs = [subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True,
                           env=os.environ | {"PYTHONHASHSEED": seed}).stdout.splitlines() for seed in ("0", "1")]
    assert runs[0][0] == runs[0][1] == runs[1][0]
    assert [hash(m) for m in T.__members__.values()] == eval(runs[0][0])
    assert len(set(eval(runs[0][0]))) == 18 and {T.三买: 1}[T.三买] == 1


@pytest.mark.parametrize("name", NAMES)
def test_pickling_gives_back_the_member_itself(name):
    m = getattr(T, name)
    assert pickle.loads(pickle.dumps(m)) is m
    assert m.__reduce__() == (getattr, (T, name))


# ---- 基础买卖点 and 买卖点 ------------------------------------------------------------


@pytest.fixture(scope="module")
def bars():
    return wave_bars(n=30)


def test_constructed_point_and_its_measures(bars):
    F = point(bars[12], S.底)
    k = bars[20]
    p = K.基础买卖点(T.三买, k, F, "note", 1.5)
    assert (p.类型, p.当前K线, p.买卖点分型, p.买卖点K线) == (T.三买, k, F, F.中)
    assert p.备注 == "note" and p.破位值 == 1.5
    assert p.偏移 == k.序号 - F.中.序号 == 20  # raw-bar number minus merged-bar number
    assert (p.失效偏移, p.有效性, p.失效K线, p.终结K线, p.结构) == (-1, False, None, None, None)
    assert p.与MACD柱子匹配 is F.中.与MACD柱子匹配 and p.与MACD柱子分型匹配 is F.与MACD柱子分型匹配
    assert p.__dict__ == {"备注": "note", "类型": T.三买, "破位值": 1.5, "偏移": 20, "失效偏移": -1, "有效性": False,
                          "与MACD柱子匹配": p.与MACD柱子匹配, "与MACD柱子分型匹配": p.与MACD柱子分型匹配}
    assert list(p.__dict__) == ["备注", "类型", "破位值", "偏移", "失效偏移", "有效性", "与MACD柱子匹配", "与MACD柱子分型匹配"]
    assert vars(K.基础买卖点)["__dict__"].__doc__ == "pandas 兼容 — 返回关键标量字段构成的字典"
    assert str(p) == repr(p) == f"三买<{F.中}, 20, -1>"
    p.备注 = "changed"
    assert p.备注 == "changed"
    with pytest.raises(TypeError, match="value"):
        p.备注 = 3
    assert p != K.基础买卖点(T.三买, k, F, "changed", 1.5) and p == p  # identity


@pytest.mark.parametrize(
    "bad",
    [
        lambda k, F: K.基础买卖点("三买", k, F, "n", 1.0),
        lambda k, F: K.基础买卖点(T.一买, None, F, "n", 1.0),
        lambda k, F: K.基础买卖点(T.一买, k, None, "n", 1.0),
        lambda k, F: K.基础买卖点(T.一买, k, F, None, 1.0),
        lambda k, F: K.基础买卖点(T.一买, k, F, "n", "1.5"),
        lambda k, F: K.基础买卖点(T.一买, F.中, F, "n", 1.0),
    ],
)
def test_constructor_argument_errors(bars, bad):
    with pytest.raises(TypeError):
        bad(bars[3], point(bars[2], S.底))


def test_the_base_class_can_be_subclassed_and_the_point_class_cannot(bars):
    class Mine(K.基础买卖点):
        def side(self):
            return "buy" if self.类型.是买点 else "sell"

    p = Mine(T.二卖, bars[5], point(bars[4], S.顶), "x", 0.0)
    assert p.side() == "sell" and p.偏移 == 5 and isinstance(p, K.基础买卖点)
    with pytest.raises(TypeError):
        type("Sub", (K.买卖点,), {})
    with pytest.raises(TypeError):
        K.买卖点(T.一买, bars[5], point(bars[4], S.顶), "x", 0.0)


@pytest.mark.parametrize("factory, name", [(n + "点", n) for n in NAMES])
def test_each_factory_builds_its_type(bars, factory, name):
    F = point(bars[10], S.底)
    p = getattr(K.买卖点, factory)(F, bars[17], "any", "note", 2.5)
    assert type(p) is K.买卖点 and isinstance(p, K.基础买卖点)
    assert p.类型 is getattr(T, name) and p.备注 == "note" and p.破位值 == 2.5
    assert p.偏移 == 17 and p.失效偏移 == -1 and p.有效性 is False and "结构" not in p.__dict__


def test_factory_arguments_are_checked(bars):
    F = point(bars[10], S.底)
    with pytest.raises(TypeError, match="中枢破位值"):
        K.买卖点.二卖点(F, bars[17], "x", "n", "1.5")
    with pytest.raises(TypeError, match="当前K线"):
        K.买卖点.二卖点(F, F.中, "x", "n", 1.5)
    with pytest.raises(TypeError):
        K.买卖点.二卖点(F, bars[17], 3, "n", 1.5)  # 标识 must be text


@pytest.mark.parametrize(
    "kind, shape, expected",
    [
        ("T1", S.底, "T1买"), ("T1", S.顶, "T1卖"), ("一", S.下, "一买"), ("二", S.上, "二卖"),
        ("三", S.底, "三买"), ("T1P", S.散, "T1P卖"), ("T2", S.底, "T2买"), ("T2S", S.顶, "T2S卖"),
        ("T3A", S.下, "T3A买"), ("T3B", S.顶, "T3B卖"), ("四", S.顶, "一买"), ("t1", S.底, "一买"), ("", S.散, "一买"),
    ],
)
def test_generated_points_by_kind_and_side(bars, kind, shape, expected):
    F = point(bars[8], shape)
    current = K.KovraK线.创建KovraK(bars[15].时间戳, bars[15].高, bars[15].低, K.相对方向.向上, None, 15, bars[15])
    p = K.买卖点.生成买卖点(特征="笔", 序号=kind, 级别="1", 买卖点分型=F, 当前KovraK=current)
    assert p.类型 is getattr(T, expected)
    side = "买" if shape in (S.底, S.下) else "卖"
    assert p.备注 == f"笔_1{kind}{side}"
    assert p.偏移 == current.序号 - F.中.序号 and p.当前K线 is bars[15]
    assert p.破位值 == F.分型特征值


def test_generated_point_argument_errors(bars):
    F = point(bars[8], S.底)
    with pytest.raises(TypeError, match="当前KovraK"):
        K.买卖点.生成买卖点("笔", "T1", "1", F, bars[15])


# ---- indicator agreement on merged bars --------------------------------------------


@pytest.fixture(scope="module")
def merged():
    obs = K.观察者("btc", 60, K.Kovra配置())
    for row in btc_bars():
        obs.投喂原始数据(*row)
    return [k for k in obs.KovraK线序列 if k.分型 is not None]


def elementary(k):
    return k.与MACD柱子匹配, k.与KDJ匹配, k.与RSI匹配


def test_agreement_tests_combine_the_three_elementary_tests(merged):
    seen = set()
    for k in merged:
        m, j, r = elementary(k)
        seen.add((m, j, r))
        assert V.买卖点任意匹配(k) is (m or j or r)
        assert V.买卖点全量匹配(k) is (m and j and r)
        assert V.买卖点相对匹配(KovraK=k) is (m + j + r >= 2)
    assert len(seen) >= 6  # the series reaches most combinations


@pytest.mark.parametrize(
    "switches",
    [(True, True, True), (True, False, False), (False, True, True), (False, False, True), (False, False, False)],
)
def test_configured_agreement_follows_the_switches(merged, switches):
    cfg = K.Kovra配置(买卖点_指标匹配_MACD=switches[0], 买卖点_指标匹配_KDJ=switches[1], 买卖点_指标匹配_RSI=switches[2])
    for k in merged:
        picked = [e for e, on in zip(elementary(k), switches) if on]
        assert V.买卖点配置匹配(k, cfg) is (bool(picked) and all(picked))
        assert V.KovraK买卖点模式("配置", k, cfg) is V.买卖点配置匹配(k, cfg)


def test_mode_names_choose_the_combination(merged):
    cfg = K.Kovra配置()
    for k in merged[:200]:
        assert V.KovraK买卖点模式("全量", k, cfg) is V.买卖点全量匹配(k)
        assert V.KovraK买卖点模式("任意", k, cfg) is V.买卖点任意匹配(k)
        assert V.KovraK买卖点模式("相对", k, cfg) is V.买卖点相对匹配(k)
        for other in ("任意 ", "", "总", "ALL"):
            assert V.KovraK买卖点模式(other, k, cfg) is False
    with pytest.raises(TypeError):
        V.KovraK买卖点模式("任意", merged[0], None)
    with pytest.raises(TypeError):
        V.买卖点任意匹配(merged[0].标的K线)
