"""The merged bar KovraK线: creation, the per-bar analysis with its list write-back,
time alignment, slicing, the readers, identity, text, and the invariants of a real
minute series run through the analysis."""

import csv
import gc
import math
import subprocess
import sys
import textwrap
import warnings
from pathlib import Path

import pytest

import kovra
import kovra._kovra as K

KK = K.KovraK线
UP, DOWN = K.相对方向.向上, K.相对方向.向下
SAMPLE = Path(__file__).parent / "data" / "btcusd_m1_sample.csv"
DICT_KEYS = ["序号", "时间戳", "高", "低", "方向", "周期", "标识", "分型特征值", "原始起始序号", "原始结束序号",
             "与MACD柱子匹配", "与RSI匹配", "与KDJ匹配"]


def raw(t, high, low, up=True, **kw):
    """A raw bar at time t; `up` decides its own direction."""
    return K.K线(时间戳=t, 高=high, 低=low, 开盘价=low if up else high, 收盘价=high if up else low, **kw)


def merged(t, high, low, shape=None, before=None, period=60, index=0):
    return KK.创建KovraK(t, high, low, UP, shape, index, raw(t, high, low, 周期=period), before)


class Feed:
    """Raw bars through KovraK线.分析 on two lists, as a caller without an observer would."""

    def __init__(self, **config):
        self.config = K.Kovra配置(计算指标=config.pop("计算指标", False), **config)
        self.merged, self.raw, self.statuses, self.candidates = [], [], [], []

    def __call__(self, t, high, low, up=True):
        status, candidate = KK.分析(raw(t, high, low, up), self.merged, self.raw, self.config)
        self.statuses.append(status)
        self.candidates.append(candidate)
        return status, candidate

    def all(self, ranges, step=60):
        for i, (high, low) in enumerate(ranges):
            self(i * step, high, low)
        return self


# ---------------------------------------------------------------------------
# construction


@pytest.mark.parametrize("args, kwargs", [((), {}), ((1, 2), {}), ((), {"时间戳": 1})])
def test_direct_construction_is_an_internal_failure(args, kwargs):
    with pytest.raises(kovra.内部故障, match="^not implemented: 使用 创建KovraK 创建$"):
        try:
            KK(*args, **kwargs)
        except Exception:  # pragma: no cover
            pytest.fail("caught by except Exception")


def test_创建KovraK_takes_fields_from_the_arguments_and_the_raw_bar():
    b = K.K线("src", 9, 300, 1000, 12.0, 7.0, 8.0, 11.0, 1.0)
    k = KK.创建KovraK(时间戳=1000, 高=12, 低=7, 方向=DOWN, 结构=K.分型结构.底, 原始序号=9, 普k=b)
    assert (k.序号, k.时间戳, k.高, k.低, k.周期, k.标识) == (0, 1000, 12.0, 7.0, 300, "src")
    assert (k.分型特征值, k.原始起始序号, k.原始结束序号) == (12.0, 9, 9)
    assert k.方向 is DOWN and k.分型 is K.分型结构.底
    assert k.标的K线 is b and k.买卖点信息 == set()
    assert KK.创建KovraK(0, 5, 5, UP, None, 0, b).分型 is None  # 高 == 低 is a range

    before = KK.创建KovraK(0, 10, 5, UP, None, 0, b)
    assert KK.创建KovraK(60, 12, 7, UP, K.分型结构.上, 1, b, before).序号 == 1
    assert KK.创建KovraK(60, 9, 3, UP, K.分型结构.下, 1, b, 之前=None).序号 == 0


@pytest.mark.parametrize(
    "high, low, before, message",
    [
        (math.nan, 2, None, "KovraK高/低不能为NaN: 高=NaN, 低=2"),
        (1.5, math.nan, None, "KovraK高/低不能为NaN: 高=1.5, 低=NaN"),
        (1, 2.25, None, "KovraK高必须>=低: 高=1, 低=2.25"),
        (9, 6, (10, 5),
         "创建KovraK 包含关系: 顺\n  之前: bar<0, None, 60, 相对方向.向上, 0, 10, 5>\n"
         "  当前: bar<1, None, 60, 相对方向.向上, 60, 9, 6>"),
        (11, 4, (10, 5),
         "创建KovraK 包含关系: 逆\n  之前: bar<0, None, 60, 相对方向.向上, 0, 10, 5>\n"
         "  当前: bar<1, None, 60, 相对方向.向上, 60, 11, 4>"),
        (10, 5, (10, 5),
         "创建KovraK 包含关系: 同\n  之前: bar<0, None, 60, 相对方向.向上, 0, 10, 5>\n"
         "  当前: bar<1, None, 60, 相对方向.向上, 60, 10, 5>"),
    ],
    ids=["nan-high", "nan-low", "high-below-low", "contained", "containing", "same"],
)
def test_创建KovraK_failures(high, low, before, message):
    prev = merged(0, *before) if before else None
    with pytest.raises(kovra.内部故障) as info:
        KK.创建KovraK(60, high, low, UP, None, 1, raw(60, 1, 0), prev)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "kwargs",
    [{"普k": None}, {"方向": 0}, {"结构": "顶"}, {"之前": raw(0, 1, 0)}, {"时间戳": 1.5}],
    ids=["no-raw-bar", "int-direction", "str-shape", "bar-as-predecessor", "float-time"],
)
def test_创建KovraK_argument_types(kwargs):
    args = dict(时间戳=0, 高=2.0, 低=1.0, 方向=UP, 结构=None, 原始序号=0, 普k=raw(0, 2, 1))
    with pytest.raises(TypeError):
        KK.创建KovraK(**{**args, **kwargs})


# ---------------------------------------------------------------------------
# the per-bar analysis


def test_first_bar_is_新建_on_a_copy_labelled_by_the_configuration():
    f = Feed(标识="cfg")
    b = K.K线("x", 5, 300, 600, 10.0, 5.0, 9.0, 9.0)
    assert KK.分析(b, f.merged, f.raw, f.config) == ("新建", None)
    (k,) = f.merged
    (copy,) = f.raw
    assert copy is not b and copy.标识 == "cfg" and b.标识 == "x"
    assert (copy.序号, copy.时间戳, copy.高, copy.周期) == (5, 600, 10.0, 300)
    assert (k.序号, k.原始起始序号, k.原始结束序号, k.分型特征值, k.分型) == (0, 5, 5, 10.0, None)
    assert k.方向 is DOWN and k.标识 == "cfg" and k.周期 == 300 and k.标的K线 is copy


@pytest.mark.parametrize(
    "ranges, statuses, last, representative",
    [
        ([(10, 5), (12, 7)], ["新建", "创建"], (12, 7), 1),
        ([(10, 5), (8, 3)], ["新建", "创建"], (8, 3), 1),
        # contained: upward merge, time and representative stay
        ([(10, 5), (12, 7), (11, 8)], ["新建", "创建", "兼并"], (12, 8), 1),
        # containing after a fall: downward merge, time and representative move
        ([(12, 7), (10, 5), (11, 4)], ["新建", "创建", "兼并"], (10, 4), 2),
        # identical range: not 顺, so time and representative move
        ([(12, 7), (10, 5), (10, 5)], ["新建", "创建", "兼并"], (10, 5), 2),
        # no predecessor: merge upward
        ([(10, 5), (11, 4)], ["新建", "兼并"], (11, 5), 1),
        ([(10, 5), (9, 6)], ["新建", "兼并"], (10, 6), 0),
    ],
    ids=["rise", "fall", "contained-up", "containing-down", "identical", "first-contained", "first-contains"],
)
def test_merge_statuses_ranges_and_representative(ranges, statuses, last, representative):
    f = Feed().all(ranges)
    assert f.statuses == statuses
    k = f.merged[-1]
    assert (k.高, k.低) == last
    assert k.标的K线 is f.raw[representative] and k.时间戳 == f.raw[representative].时间戳
    assert k.原始结束序号 == len(ranges) - 1 and k.序号 == len(f.merged) - 1
    if statuses[-1] == "创建":
        assert k.分型 is (K.分型结构.上 if last[0] > ranges[0][0] else K.分型结构.下)


def test_direction_follows_the_latest_raw_bar():
    f = Feed()
    f(0, 10, 5, up=True)
    assert f.merged[0].方向 is UP
    f(60, 9, 6, up=False)
    assert f.merged[0].方向 is DOWN


def test_same_time_update_merges_again_as_if_the_old_version_was_never_seen():
    f = Feed().all([(10, 5), (12, 7), (13, 6)])
    assert f.merged[1].时间戳 == 120 and (f.merged[1].高, f.merged[1].低) == (13, 7)
    old, rep = f.raw[2], f.raw[1]
    assert f(120, 11, 8) == ("兼并", None)
    assert len(f.raw) == 3 and f.raw[2] is not old and f.raw[2].序号 == 2
    # the old version's (13, 6) is taken back: (12, 7) is folded with (11, 8) alone
    k = f.merged[1]
    assert len(f.merged) == 2 and (k.高, k.低) == (12, 8)
    assert k.原始结束序号 == 2 and k.时间戳 == 60 and k.标的K线 is rep


def test_合并替换_reports_替换_with_identical_values():
    ranges = [(10, 5), (12, 7), (11, 8), (13, 6), (9, 2), (9.5, 3), (9.2, 3.5)]
    plain, replace = Feed().all(ranges), Feed(KovraK合并替换=True).all(ranges)
    assert "兼并" in plain.statuses
    assert replace.statuses == ["替换" if s == "兼并" else s for s in plain.statuses]
    assert [k.__dict__ for k in replace.merged] == [k.__dict__ for k in plain.merged]


def test_rise_then_fall_gives_a_complete_top_then_a_provisional_bottom():
    f = Feed()
    assert [f(0, 10, 5)[1], f(60, 12, 7)[1]] == [None, None]
    _, top = f(120, 9, 3)
    a, b, c = f.merged
    assert top.左 is a and top.中 is b and top.右 is c
    assert top.结构 is K.分型结构.顶 and (top.时间戳, top.分型特征值) == (60, 12.0)
    assert b.分型 is K.分型结构.顶 and b.分型特征值 == 12.0
    assert c.分型 is K.分型结构.底 and c.分型特征值 == 3.0
    _, fall = f(180, 8, 2)
    assert fall.左 is c and fall.中 is f.merged[3] and fall.右 is None
    assert c.分型 is K.分型结构.下 and f.merged[3].分型 is K.分型结构.底
    assert top.结构 is K.分型结构.顶  # built earlier, it keeps what it cached


def test_lists_are_refilled_in_place_with_the_same_objects():
    f = Feed()
    merged_list, raw_list = f.merged, f.raw
    f(0, 10, 5)
    before = (list(f.merged), list(f.raw))
    f(60, 12, 7)
    assert f.merged is merged_list and f.raw is raw_list
    assert f.merged[0] is before[0][0] and f.raw[0] is before[1][0]
    second = f.merged[1]
    f(120, 11, 8)  # merged into the second bar in place
    assert f.merged[1] is second and (second.高, second.低) == (12, 8)
    assert len(f.merged) == 2 and len(f.raw) == 3


def test_records_in_the_lists_may_come_from_创建KovraK():
    b = K.K线(序号=0, 时间戳=0, 高=10, 低=5)
    seed = KK.创建KovraK(0, 10, 5, UP, None, 0, b)
    merged_list, raw_list = [seed], [b]
    assert KK.分析(raw(60, 12, 7), merged_list, raw_list, K.Kovra配置())[0] == "创建"
    assert merged_list[0] is seed and raw_list[0] is b
    assert merged_list[1].序号 == 1 and raw_list[1].序号 == 1 and merged_list[1].分型 is K.分型结构.上


@pytest.mark.parametrize(
    "ranges, bar, message",
    [
        ([(10, 5), (12, 7)], (30, 20, 15), "时序错误: 之前=60, 当前=30"),
        ([(10, 5)], (60, math.nan, 5), "无法识别的方向: 前(10,5), 后(NaN,5)"),
        ([(10, 5)], (60, 12, 13), "KovraK高必须>=低: 高=12, 低=13"),
        ([], (0, 1, 2), "KovraK高必须>=低: 高=1, 低=2"),
    ],
    ids=["older", "nan-high", "new-bar-high-below-low", "first-high-below-low"],
)
def test_failure_leaves_both_lists_as_they_were(ranges, bar, message):
    f = Feed().all(ranges)
    merged_before, raw_before = list(f.merged), list(f.raw)
    texts = [str(k) for k in f.merged]
    with pytest.raises(kovra.内部故障) as info:
        f(*bar)
    assert str(info.value) == message
    assert len(f.merged) == len(merged_before) and all(x is y for x, y in zip(f.merged, merged_before))
    assert len(f.raw) == len(raw_before) and all(x is y for x, y in zip(f.raw, raw_before))
    assert [str(k) for k in f.merged] == texts


@pytest.mark.parametrize(
    "merged_list, raw_list, exc, message",
    [
        ((), [], TypeError, None),
        ([], (), TypeError, None),
        ([], [None], TypeError, "普K序列 的元素必须是 K线，收到 NoneType"),
        ([None], [], TypeError, "KovraK序列 的元素必须是 KovraK线，收到 NoneType"),
        ([raw(0, 1, 0)], [], TypeError, "KovraK序列 的元素必须是 KovraK线，收到 K线"),
        ([], [1], TypeError, "普K序列 的元素必须是 K线，收到 int"),
    ],
    ids=["tuple-merged", "tuple-raw", "none-raw", "none-merged", "bar-in-merged", "int-in-raw"],
)
def test_analysis_argument_errors_change_no_list(merged_list, raw_list, exc, message):
    snapshot = (list(merged_list), list(raw_list))
    with pytest.raises(exc) as info:
        KK.分析(raw(0, 2, 1), merged_list, raw_list, K.Kovra配置())
    if message:
        assert str(info.value) == message
    assert (list(merged_list), list(raw_list)) == snapshot


def test_analysis_refuses_one_list_for_both_and_a_missing_configuration():
    same = []
    with pytest.raises(ValueError, match="不能是同一个列表"):
        KK.分析(raw(0, 2, 1), same, same, K.Kovra配置())
    assert same == []
    with pytest.raises(TypeError):
        KK.分析(raw(0, 2, 1), [], [], None)
    with pytest.raises(TypeError):
        KK.分析(None, [], [], K.Kovra配置())


@pytest.mark.parametrize("compute", [True, False])
def test_indicators_attach_to_the_copy_only_when_configured(compute):
    f = Feed(计算指标=compute)
    b = raw(0, 10, 5)
    KK.分析(b, f.merged, f.raw, f.config)
    assert (f.raw[0].macd is not None) is compute
    assert b.macd is None


# ---------------------------------------------------------------------------
# time alignment and slicing


@pytest.mark.parametrize(
    "base, expected",
    [
        ([], 600),
        # finer base: a bar inside [600, 900] with the same value, scanning from the end
        ([(540, 10.0, 60), (610, 10.0, 60), (900, 10.0, 60), (960, 10.0, 60)], 900),
        ([(610, 10.0, 60), (900, 10.5, 60)], 610),
        ([(610, 9.0, 60), (900, 10.5, 60)], 600),
        # as coarse or coarser: a bar whose own window holds 600
        ([(300, 10.0, 300), (500, 10.0, 300), (660, 10.0, 300)], 500),
        ([(200, 10.0, 300)], 600),
        ([(300, 10.0, 1800)], 300),
    ],
    ids=["empty", "finer", "finer-value", "finer-none", "coarse", "coarse-outside", "coarser"],
)
def test_时间戳对齐(base, expected):
    k = merged(600, 10, 5, period=300)
    bars = [merged(t, v, v - 1, period=p) for t, v, p in base]
    assert KK.时间戳对齐(bars, k) == expected
    assert KK.时间戳对齐(tuple(bars), k线=k) == expected


@pytest.fixture
def series():
    out = [merged(0, 10, 5)]
    for i, (h, l) in enumerate([(12, 7), (9, 3), (11, 4)], start=1):
        out.append(merged(60 * i, h, l, before=out[-1], index=i))
    return out


def test_截取_by_members_and_stand_ins(series):
    part = KK.截取(series, series[1], series[2])
    assert len(part) == 2 and part[0] is series[1] and part[1] is series[2]
    assert KK.截取(tuple(series), merged(60, 1, 0), series[3]) == series[1:]


@pytest.mark.parametrize(
    "start, end, message",
    [(7, 1, "始 不在序列中"), (1, 7, "终 不在序列中"), (2, 1, "始 排序在 终 之后")],
)
def test_截取_errors(series, start, end, message):
    pick = lambda i: series[i] if i < len(series) else merged(999, 1, 0)  # noqa: E731
    with pytest.raises(ValueError, match=f"^{message}$"):
        KK.截取(series, pick(start), pick(end))


@pytest.mark.parametrize("sequence", ["abc", [None], [1]], ids=["str", "none", "int"])
@pytest.mark.parametrize("call", ["截取", "时间戳对齐"])
def test_sequences_refuse_other_elements(call, sequence):
    k = merged(0, 2, 1)
    with pytest.raises(TypeError):
        if call == "截取":
            KK.截取(sequence, k, k)
        else:
            KK.时间戳对齐(sequence, k)


# ---------------------------------------------------------------------------
# readers


def test_mirror_is_a_new_record_with_the_same_fields(series):
    k = series[2]
    k.买卖点信息.add("python-only")
    m = k.镜像
    assert m is not k and m != k and k.镜像 is not m
    assert m.__dict__ == k.__dict__ and str(m) == str(k)
    assert m.标的K线 is k.标的K线
    assert m.买卖点信息 == set()  # the record's own set, not the wrapper's Python set


def test_买卖点信息_is_one_python_set_per_wrapper():
    k = merged(0, 2, 1)
    s = k.买卖点信息
    assert type(s) is set and s == set() and k.买卖点信息 is s
    s.add("一买")
    assert k.买卖点信息 == {"一买"}
    # the set lives with the wrapper: once the wrapper is gone, a new one starts afresh
    holder = K.分型(None, k, None)
    del k, s
    gc.collect()
    again = holder.中
    assert again.买卖点信息 == set()
    assert holder.中 is again


def test_dict_keys_and_values(series):
    plain = series[0]
    d = plain.__dict__
    assert list(d) == DICT_KEYS
    assert all(d[key] == getattr(plain, key) for key in DICT_KEYS)
    assert d["方向"] is UP and d is not plain.__dict__
    f = Feed().all([(10, 5), (12, 7), (9, 3)])
    d = f.merged[1].__dict__
    assert list(d) == DICT_KEYS + ["分型"] and d["分型"] is K.分型结构.顶


@pytest.mark.parametrize(
    "high, low, shape, text",
    [
        (12, 7, None, "bar<0, None, 60, 相对方向.向上, 600, 12, 7>"),
        (1234567.0, 0.000012345, K.分型结构.顶, "bar<0, 顶, 60, 相对方向.向上, 600, 1.23457e+06, 1.2345e-05>"),
        (10.5, 10.5, K.分型结构.散, "bar<0, 散, 60, 相对方向.向上, 600, 10.5, 10.5>"),
    ],
)
def test_text(high, low, shape, text):
    k = merged(600, high, low, shape)
    assert str(k) == repr(k) == text


def test_identity_equality_and_hash():
    f = Feed().all([(10, 5), (12, 7), (9, 3)])
    a, b = f.merged[0], f.merged[1]
    assert f.candidates[-1].左 is a and f.candidates[-1].左 == a
    assert a != b and not (a == b) and len({a, b, a}) == 2
    assert hash(a) == hash(f.candidates[-1].左) and hash(a) != -1
    assert a != a.标的K线 and a != 1 and not (a == None)  # noqa: E711
    with pytest.raises(TypeError):
        a < b  # noqa: B015


@pytest.mark.parametrize("name", DICT_KEYS + ["分型", "标的K线", "镜像", "买卖点信息"])
def test_properties_are_read_only(name):
    with pytest.raises(AttributeError):
        setattr(merged(0, 2, 1), name, 1)


@pytest.mark.parametrize("name", ["序号", "__dict__", "买卖点信息", "标的K线", "镜像", "与MACD柱子匹配", "__str__"])
def test_an_uninitialised_instance_refuses_reads(name):
    bare = KK.__new__(KK)
    with warnings.catch_warnings(), pytest.raises(TypeError):
        warnings.simplefilter("ignore")
        value = getattr(bare, name)
        if callable(value):
            value()


def test_interpreter_exit_releases_the_set_cache():
    code = textwrap.dedent(
        """
        import kovra._kovra as K
        b = K.K线(高=2, 低=1)
        k = K.KovraK线.创建KovraK(0, 2.0, 1.0, K.相对方向.向上, None, 0, b)
        k.买卖点信息.add('x')
        kept = [k, k.镜像, k.镜像.买卖点信息]
        print('ok')
        """
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.returncode == 0 and out.stdout == "ok\n", out.stderr
    assert "leak" not in out.stderr, out.stderr


# ---------------------------------------------------------------------------
# a real minute series


def sample_bars():
    with SAMPLE.open(newline="") as f:
        return [
            K.K线("BTCUSD", i, 60, int(r["timestamp"]), float(r["high"]), float(r["low"]), float(r["open"]),
                  float(r["close"]), float(r["volume"]))
            for i, r in enumerate(csv.DictReader(f))
        ]


@pytest.fixture(scope="module")
def analysed():
    """The sample through the analysis; for every step also the merged tail after it."""
    config = K.Kovra配置(标识="btc")
    merged_list, raw_list, results, tails = [], [], [], []
    for b in sample_bars():
        results.append(KK.分析(b, merged_list, raw_list, config))
        tails.append(merged_list[-3:])
    return merged_list, raw_list, results, tails


def test_series_merged_bars_never_contain_each_other(analysed):
    merged_list, raw_list, _, _ = analysed
    assert len(merged_list) > 50 and len(raw_list) == 300
    for a, b in zip(merged_list, merged_list[1:]):
        r = K.相对方向.分析(a.高, a.低, b.高, b.低)
        assert r.是否向上() or r.是否向下(), (a, b)
    assert all(k.高 >= k.低 for k in merged_list)


def test_series_numbers_chain_without_gaps(analysed):
    merged_list, raw_list, _, _ = analysed
    assert [k.序号 for k in merged_list] == list(range(len(merged_list)))
    assert [b.序号 for b in raw_list] == list(range(len(raw_list)))
    assert merged_list[0].原始起始序号 == 0 and merged_list[-1].原始结束序号 == len(raw_list) - 1
    for a, b in zip(merged_list, merged_list[1:]):
        assert b.原始起始序号 == a.原始结束序号 + 1
    for k in merged_list:
        rep = k.标的K线
        assert k.原始起始序号 <= rep.序号 <= k.原始结束序号 and rep is raw_list[rep.序号]
        assert k.时间戳 == rep.时间戳 and k.标识 == "btc"


def test_series_statuses(analysed):
    merged_list, _, results, tails = analysed
    statuses = [s for s, _ in results]
    assert statuses[0] == "新建" and set(statuses[1:]) == {"创建", "兼并"}
    assert statuses.count("新建") + statuses.count("创建") == len(merged_list)
    # a candidate from the step on which a third merged bar exists, and on every later one
    first = next(i for i, tail in enumerate(tails) if len(tail) == 3)
    assert all(c is None for _, c in results[:first]) and all(c is not None for _, c in results[first:])


def test_series_marks_match_the_final_shapes(analysed):
    merged_list, _, _, _ = analysed
    for left, mid, right in zip(merged_list, merged_list[1:], merged_list[2:]):
        shape = K.分型结构.分析(left, mid, right)
        assert mid.分型 is shape
        assert mid.分型特征值 == (mid.高 if shape in (K.分型结构.上, K.分型结构.顶) else mid.低)
    last = merged_list[-1]
    assert last.分型 in (K.分型结构.顶, K.分型结构.底)
    assert last.分型特征值 == (last.高 if last.分型 is K.分型结构.顶 else last.低)


def test_series_candidates_sit_on_the_newest_bars(analysed):
    _, _, results, tails = analysed
    complete = provisional = 0
    for (_, c), tail in zip(results, tails):
        if c is None:
            continue
        if c.右 is None:
            provisional += 1
            assert (c.左, c.中) == (tail[1], tail[2]) and c.结构 in (K.分型结构.顶, K.分型结构.底)
        else:
            complete += 1
            assert (c.左, c.中, c.右) == tuple(tail)
    assert complete and provisional


def test_series_indicator_matches_agree_with_the_representative_bar(analysed):
    merged_list, _, _, _ = analysed
    up = (K.分型结构.上, K.分型结构.顶)
    down = (K.分型结构.下, K.分型结构.底)
    seen = set()
    for k in merged_list:
        rep, shape = k.标的K线, k.分型
        sign = 1 if shape in up else -1 if shape in down else 0
        bar, rsi, kdj = rep.macd.MACD柱, rep.rsi, rep.kdj

        def agrees(a, b):
            return a is not None and b is not None and sign * (a - b) > 0

        assert k.与MACD柱子匹配 == agrees(bar, 0.0)
        assert k.与RSI匹配 == agrees(rsi.RSI, rsi.RSI_SMA)
        assert k.与KDJ匹配 == agrees(kdj.K, kdj.D)
        seen.add((k.与MACD柱子匹配, k.与RSI匹配, k.与KDJ匹配))
    assert len(seen) > 2  # both outcomes occur


@pytest.mark.parametrize("replace", [False, True])
def test_series_fed_twice_gives_the_same_result(analysed, replace):
    merged_list, _, results, _ = analysed
    config = K.Kovra配置(标识="btc", KovraK合并替换=replace)
    again, raw_again, statuses = [], [], []
    for b in sample_bars():
        statuses.append(KK.分析(b, again, raw_again, config))
    expected = [("替换" if s == "兼并" and replace else s) for s, _ in results]
    assert [s for s, _ in statuses] == expected
    assert [k.__dict__ for k in again] == [k.__dict__ for k in merged_list]
    assert [str(c) for _, c in statuses] == [str(c) for _, c in results]
