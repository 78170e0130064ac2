"""The raw bar K线: fields, identity, text, __dict__, slicing, MACD area and the
next-bar generator."""

import json
import math
import os
import subprocess
import sys

import pytest

import kovra
import kovra._kovra as K

FIELDS = ["标识", "序号", "周期", "时间戳", "高", "低", "开盘价", "收盘价", "成交量"]


def bar(t, o=10.5, h=12.0, l=10.0, c=11.5, **kw):
    return K.K线(时间戳=t, 开盘价=o, 高=h, 低=l, 收盘价=c, **kw)


@pytest.fixture
def series():
    """Six bars one minute apart, 序号 matching their positions."""
    return [bar(60 * i, 10 + i, 11 + i, 9.5 + i, 10.5 + i, 序号=i) for i in range(6)]


# ---------------------------------------------------------------------------
# construction and fields


def test_defaults():
    k = K.K线()
    assert [getattr(k, f) for f in FIELDS] == ["bar", 0, 60, 0, 0.0, 0.0, 0.0, 0.0, 0.0]
    assert k.方向 is K.相对方向.向下
    assert k.macd is None and k.rsi is None and k.kdj is None
    assert str(k.指标) in ("指标容器(均线, 单值)", "指标容器(单值, 均线)")


def test_constructor_by_keyword_and_position():
    values = ["s", 3, 300, 1700000000, 12.0, 10.0, 10.5, 11.5, 7.25]
    by_position = K.K线(*values)
    by_keyword = K.K线(**dict(zip(FIELDS, values)))
    for k in (by_position, by_keyword):
        assert [getattr(k, f) for f in FIELDS] == values
    # ints are accepted for float fields; no price validation (high below low is fine)
    k = K.K线(高=1, 低=5)
    assert (k.高, k.低) == (1.0, 5.0) and isinstance(k.高, float)


@pytest.mark.parametrize(
    "kwargs",
    [{"序号": 1.5}, {"高": "1"}, {"标识": 3}, {"时间戳": None}, {"不存在": 1}],
    ids=["float-index", "str-price", "int-label", "none-time", "unknown"],
)
def test_constructor_rejects_wrong_types(kwargs):
    with pytest.raises(TypeError):
        K.K线(**kwargs)


def test_创建普K_takes_open_before_high_and_low():
    k = K.K线.创建普K("x", 1700000000, 10.5, 12.0, 10.0, 11.5, 100.0)
    assert (k.开盘价, k.高, k.低, k.收盘价, k.成交量) == (10.5, 12.0, 10.0, 11.5, 100.0)
    assert (k.标识, k.序号, k.周期, k.时间戳) == ("x", 0, 60, 1700000000)
    k = K.K线.创建普K("x", 5, 1, 2, 0.5, 1.5, 3, 序号=None, 周期=None)
    assert (k.序号, k.周期) == (0, 60)
    k = K.K线.创建普K("x", 5, 1, 2, 0.5, 1.5, 3, 序号=7, 周期=300)
    assert (k.序号, k.周期) == (7, 300)


@pytest.mark.parametrize(
    "open_, close, expected",
    [(1.0, 2.0, "向上"), (2.0, 1.0, "向下"), (1.0, 1.0, "向下"), (math.nan, 1.0, "向下"), (1.0, math.nan, "向下")],
)
def test_direction(open_, close, expected):
    assert K.K线(开盘价=open_, 收盘价=close).方向 is getattr(K.相对方向, expected)


def test_fields_are_read_only():
    k = K.K线()
    with pytest.raises(AttributeError):
        k.高 = 3.0


# ---------------------------------------------------------------------------
# identity


def test_identity_equality_and_hash():
    a, b = K.K线(), K.K线()
    assert a == a and not (a != a)
    assert a != b and not (a == b)
    assert hash(a) == hash(a) and hash(a) != -1
    assert len({a, b, a}) == 2
    assert a != 1 and a != "bar" and not (a == None)  # noqa: E711
    with pytest.raises(TypeError):
        a < b  # noqa: B015


def test_records_come_back_as_the_same_python_object(series):
    part = K.K线.截取(series, series[1], series[3])
    assert all(x is y for x, y in zip(part, series[1:4]))


def test_subclassing_is_refused():
    with pytest.raises(TypeError):
        type("Sub", (K.K线,), {})


# ---------------------------------------------------------------------------
# text and __dict__


@pytest.mark.parametrize(
    "kwargs, text",
    [
        (dict(标识="s", 序号=3, 周期=300, 时间戳=1700000000, 高=12, 低=10, 开盘价=10.5, 收盘价=11.5),
         "s<3, 300, 相对方向.向上, 1700000000, 10.5, 12, 10, 11.5>"),
        ({}, "bar<0, 60, 相对方向.向下, 0, 0, 0, 0, 0>"),
        (dict(标识="btc", 序号=-1, 时间戳=-5, 高=1234567.0, 低=0.000012345, 开盘价=math.nan, 收盘价=-math.inf),
         "btc<-1, 60, 相对方向.向下, -5, nan, 1.23457e+06, 1.2345e-05, -inf>"),
    ],
    ids=["example", "defaults", "extremes"],
)
def test_text(kwargs, text):
    k = K.K线(**kwargs)
    assert str(k) == repr(k) == text


def test_dict_without_indicators():
    k = K.K线("s", 3, 300, 1700000000, 12.0, 10.0, 10.5, 11.5, 7.0)
    d = k.__dict__
    assert list(d) == FIELDS + ["方向", "指标"]
    assert [d[f] for f in FIELDS] == ["s", 3, 300, 1700000000, 12.0, 10.0, 10.5, 11.5, 7.0]
    assert d["方向"] is K.相对方向.向上
    assert isinstance(d["指标"], K.指标容器)
    assert list(vars(k)) == list(d) and k.__dict__ is not d  # a new dict on every access
    d["高"] = 99.0
    assert k.高 == 12.0
    with pytest.raises(AttributeError):
        k.__dict__ = {}


def _observer_bar():
    o = K.观察者("s", 60, K.Kovra配置(计算指标=False))
    for i in range(3):
        o.投喂原始数据(60 * i, 10.5, 12.0, 10.0, 11.5, 1.0)
    return o.普通K线序列[-1]


def _analysed_bar():
    merged, raw = [], []
    for i in range(3):
        K.KovraK线.分析(bar(60 * i), merged, raw, K.Kovra配置(计算指标=False))
    return raw[-1]


@pytest.mark.parametrize("make", [K.K线, _observer_bar, _analysed_bar], ids=["new", "observer", "分析"])
def test_a_bar_never_given_indicators_reads_as_a_new_container(make):
    k = make()
    c, new = k.指标, K.指标容器()
    assert (k.macd, k.rsi, k.kdj) == (None, None, None)
    assert c.keys() == new.keys() and str(c) == str(new) == "指标容器(均线, 单值)"
    assert [c.获取(n) for n in new.keys()] == [None, None, None, None, {}, {}]
    assert "macd" not in k.__dict__ and str(k.__dict__["指标"]) == str(new)
    assert K.K线.获取MACD([k], k, k) == {"阳": 0.0, "阴": 0.0, "合": 0.0, "总": 0.0}
    # the container handed out is the caller's own
    c.设置("macd", K.平滑异同移动平均线.首次计算(1.0, 0))
    assert k.macd is None and type(c.macd) is K.平滑异同移动平均线


def test_dict_and_properties_with_indicators(series):
    cfg = K.Kovra配置()
    for n in range(1, len(series) + 1):
        K.指标计算器.计算并挂载(series[n - 1], series[:n], cfg)
    k = series[-1]
    d = k.__dict__
    assert list(d) == FIELDS + ["方向", "macd", "rsi", "kdj", "指标"]
    assert str(d["macd"]) == str(k.macd) and str(d["rsi"]) == str(k.rsi) and str(d["kdj"]) == str(k.kdj)
    assert d["macd"].MACD柱 == k.macd.MACD柱
    assert {"macd", "rsi", "kdj", "boll"} <= set(k.指标.keys())
    # copies: changing what was read does not reach the bar
    copy = k.指标
    copy.设置("macd", series[0].macd)
    assert k.macd.时间戳 == str(k.时间戳) and copy.macd.时间戳 == str(series[0].时间戳)


# ---------------------------------------------------------------------------
# 截取


@pytest.mark.parametrize(
    "start, end, expected",
    [(1, 3, [1, 2, 3]), (2, 2, [2]), (0, 5, [0, 1, 2, 3, 4, 5])],
)
def test_slice_by_members(series, start, end, expected):
    part = K.K线.截取(series, series[start], series[end])
    assert part == [series[i] for i in expected]


def test_slice_accepts_stand_ins_with_the_same_time(series):
    part = K.K线.截取(tuple(series), bar(120), bar(240))
    assert part == series[2:5]


@pytest.mark.parametrize(
    "start, end, message",
    [
        (lambda s: s[3], lambda s: s[1], "始 排序在 终 之后"),
        (lambda s: bar(1), lambda s: s[1], "始 不在序列中"),
        (lambda s: s[1], lambda s: bar(1), "终 不在序列中"),
        (lambda s: bar(1), lambda s: bar(2), "始 不在序列中"),
    ],
    ids=["reversed", "start-missing", "end-missing", "both-missing"],
)
def test_slice_errors(series, start, end, message):
    with pytest.raises(ValueError) as err:
        K.K线.截取(series, start(series), end(series))
    assert str(err.value) == message


@pytest.mark.parametrize("sequence", ["abc", [None], [K.K线(), None], [1]], ids=["str", "none", "bar-none", "int"])
@pytest.mark.parametrize("call", [K.K线.截取, K.K线.获取MACD], ids=["截取", "获取MACD"])
def test_bar_sequences_refuse_other_elements(call, sequence):
    with pytest.raises(TypeError):
        call(sequence, K.K线(), K.K线())


# ---------------------------------------------------------------------------
# 获取MACD


def test_macd_area_over_bars_without_macd(series):
    zero = {"阳": 0.0, "阴": 0.0, "合": 0.0, "总": 0.0}
    assert K.K线.获取MACD(series, series[0], series[5]) == zero
    # 终 immediately before 始: an empty range
    assert K.K线.获取MACD(series, series[3], series[2]) == zero


def test_macd_area_sums_the_histogram():
    cfg = K.Kovra配置()
    bars = [bar(60 * i, o=1.0, c=p, 序号=i) for i, p in enumerate([10, 12, 11, 9, 8, 10, 13])]
    for n in range(1, len(bars) + 1):
        K.指标计算器.计算并挂载(bars[n - 1], bars[:n], cfg)
    values = [b.macd.MACD柱 for b in bars[1:6]]
    pos = sum(v for v in values if v >= 0)
    neg = sum(v for v in values if v < 0)
    assert pos > 0 and neg < 0
    area = K.K线.获取MACD(bars, bars[1], bars[5])
    assert area == {"阳": pos, "阴": neg, "合": pos + neg, "总": pos + abs(neg)}


@pytest.mark.parametrize(
    "start, end, message",
    [
        (lambda s: K.K线(), lambda s: s[1], "获取MACD: 始K线不在序列中"),
        (lambda s: s[1], lambda s: K.K线(), "获取MACD: 终K线不在序列中"),
        (lambda s: K.K线(), lambda s: K.K线(), "获取MACD: 始K线不在序列中"),
        # a bar with the same time is no stand-in here: only the record itself counts
        (lambda s: bar(60), lambda s: s[2], "获取MACD: 始K线不在序列中"),
    ],
    ids=["start-missing", "end-missing", "both-missing", "same-time-is-not-enough"],
)
def test_macd_area_needs_the_records_themselves(series, start, end, message):
    with pytest.raises(kovra.内部故障) as err:
        K.K线.获取MACD(series, start(series), end(series))
    assert str(err.value) == message


def test_macd_area_refuses_a_range_running_backwards(series):
    with pytest.raises(kovra.内部故障):
        K.K线.获取MACD(series, series[4], series[2])


def test_macd_area_locates_bars_whose_index_does_not_match(series):
    shuffled = [series[5], series[0], series[3]]  # 序号 no longer positions
    assert K.K线.获取MACD(shuffled, series[0], series[3])["总"] == 0.0


# ---------------------------------------------------------------------------
# 根据当前K线生成新K线


@pytest.fixture
def current():
    return K.K线("s", 3, 300, 1700000000, 12.0, 10.0, 10.5, 11.5, 5.0)


@pytest.mark.parametrize(
    "direction, high, low",
    [
        (0, 13.0, 11.0), (1, 11.0, 9.0), (2, 15.0, 13.0), (3, 9.0, 7.0), (4, 14.0, 12.0), (5, 10.0, 8.0),
        (K.相对方向.向上, 13.0, 11.0), (K.相对方向.衔接向下, 10.0, 8.0),
        (K.相对方向.顺, 12.0, 10.0), (K.相对方向.逆, 12.0, 10.0), (K.相对方向.同, 12.0, 10.0),
        (True, 11.0, 9.0),  # bool is an int: code 1
    ],
)
def test_generated_bar_centred(current, direction, high, low):
    k = current.根据当前K线生成新K线(direction, 居中=True)
    assert (k.高, k.低) == (high, low)
    assert (k.标识, k.序号, k.周期, k.时间戳) == ("s", 4, 300, 1700000300)
    assert low <= k.开盘价 <= high and low <= k.收盘价 <= high
    # one decimal in the current prices: the new prices keep one decimal
    for p in (k.开盘价, k.收盘价):
        assert round(p, 1) == p
    assert 0.0 <= k.成交量 < 998.0
    assert k.macd is None and k != current


@pytest.mark.parametrize(
    "direction, exc, message",
    [
        (6, ValueError, "无效方向: 6"),
        (-1, ValueError, "无效方向: -1"),
        (10**30, ValueError, f"无效方向: {10**30}"),
        (1.0, TypeError, "方向 必须是 相对方向 或 int (0-5)"),
        ("向上", TypeError, "方向 必须是 相对方向 或 int (0-5)"),
        (None, TypeError, "方向 必须是 相对方向 或 int (0-5)"),
        (K.分型结构.顶, TypeError, "方向 必须是 相对方向 或 int (0-5)"),
    ],
)
def test_generated_bar_direction_errors(current, direction, exc, message):
    with pytest.raises(exc) as err:
        current.根据当前K线生成新K线(direction)
    assert str(err.value) == message


def test_generated_bar_random_offsets_are_whole_numbers_in_range():
    k = K.K线(高=200.0, 低=100.0, 开盘价=150.0, 收盘价=160.0)  # d = 100
    for _ in range(200):
        up = k.根据当前K线生成新K线(0)
        a = up.高 - 200.0
        assert a == int(a) and 12 <= a < 88 and up.低 - 100.0 == a
        gap = k.根据当前K线生成新K线(3)
        b = 200.0 - gap.高
        assert b == int(b) and 112 <= b < 188
        assert up.低 <= up.开盘价 <= up.高 and up.低 <= up.收盘价 <= up.高


def test_generated_bar_small_range_keeps_high_and_low():
    k = K.K线(高=1.5, 低=0.5, 开盘价=1.0, 收盘价=1.25)  # d = 1 < 1 / 0.883: near offset 0
    for code in (0, 1):
        new = k.根据当前K线生成新K线(code)
        assert (new.高, new.低) == (1.5, 0.5)


def test_generated_bar_survives_nan_prices():
    k = K.K线(高=math.nan, 低=1.0, 开盘价=1.0, 收盘价=1.0)
    new = k.根据当前K线生成新K线(0)
    assert math.isnan(new.高) and new.序号 == 1


# ---------------------------------------------------------------------------
# wrapper-cache mode


def test_first_bar_fixes_the_cache_mode():
    script = (
        "import json, kovra._kovra as K\n"
        "K.K线()\n"
        "try:\n    K.set_cache_mode('global'); r = 'ok'\n"
        "except RuntimeError as e:\n    r = str(e)\n"
        "print(json.dumps([r, K.get_cache_mode()]))\n"
    )
    env = {k: v for k, v in os.environ.items() if not k.startswith("KOVRA_")}
    proc = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, timeout=120)
    assert proc.returncode == 0, proc.stderr.decode()
    assert json.loads(proc.stdout) == ["缓存模式已初始化，请在创建任何观察者之前调用 set_cache_mode", "thread_local"]


# ---------------------------------------------------------------------------
# readers on another thread


def test_readers_see_a_snapshot_before_or_after_the_calculator():
    import threading

    cfg = K.Kovra配置(均线_类型列表=["SMA"], 均线_周期列表=[3])
    bars = [bar(60 * i, 10.0, 11.0 + i % 3, 9.0, 10.5, 序号=i) for i in range(400)]
    seen, done = [], threading.Event()

    def read():
        while not done.is_set():
            for k in bars[::7]:
                c = k.指标
                seen.append((c.获取("macd") is None, c.获取("boll") is None, c["均线"] == {}))

    reader = threading.Thread(target=read)
    reader.start()
    try:
        for n in range(1, len(bars) + 1):
            K.指标计算器.计算并挂载(bars[n - 1], bars[:n], cfg)
    finally:
        done.set()
        reader.join()
    assert seen and all(s in ((True, True, True), (False, False, False)) for s in seen)
    assert all(k.指标["均线"] and k.macd is not None for k in bars)
