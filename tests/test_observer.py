"""The observer's intake: construction and subclassing, the configuration it runs
with, the bar pipeline and its failures, reset and level counts, and bar-file loading."""

import math
import struct
import threading
import time

import pytest

import kovra
import kovra._kovra as K

GROUPS = ["线段序列组", "中枢序列组", "扩展线段序列组", "扩展中枢序列组", "混合扩展线段序列组", "混合扩展中枢序列组"]
LATER_SEQUENCES = ["分型序列", "笔序列", "笔_中枢序列", "线段序列", "中枢序列", "扩展线段序列", "扩展中枢序列",
                   "扩展线段序列_线段", "扩展中枢序列_线段", "线段_线段序列", "线段_中枢序列",
                   "扩展线段序列_扩展线段", "扩展中枢序列_扩展线段"]


def feed(obs, ranges, start=0, step=60):
    """One bar per (high, low), open = close = the midpoint, one `step` apart."""
    for i, (h, l) in enumerate(ranges):
        mid = (h + l) / 2
        obs.投喂原始数据(start + step * i, mid, h, l, mid, 1.0)


def record(t, o, h, l, c, v=1.0):
    return struct.pack(">6d", t, o, h, l, c, v)


# ---------------------------------------------------------------------------
# construction


def test_a_new_observer_is_empty_with_three_levels_per_group():
    obs = K.观察者("btcusd", 300)
    assert (obs.符号, obs.周期, obs.标识) == ("btcusd", 300, "btcusd:300")
    assert obs.观察员 is obs
    assert obs.当前K线 is None and obs.当前KovraK is None
    assert obs.普通K线序列 == [] and obs.KovraK线序列 == [] and obs.基础KovraK序列 == []
    for name in GROUPS:
        assert getattr(obs, name) == [[], [], []]
    for name in LATER_SEQUENCES:
        assert getattr(obs, name) == []
    assert (obs.线段分析层次, obs.扩展线段分析层次, obs.混合扩展线段分析层次) == (3, 3, 3)


@pytest.mark.parametrize(
    "make",
    [
        lambda cfg: K.观察者(符号="x", 周期=60, 配置=cfg),
        lambda cfg: K.观察者("x", 60, 123, cfg),
        lambda cfg: K.观察者("x", 60, "ignored", cfg, K.Kovra配置(标识="second")),
        lambda cfg: K.观察者("x", 周期=60, 配置=cfg),
    ],
    ids=["keywords", "after-other-positionals", "first-of-two", "mixed"],
)
def test_the_configuration_is_found_by_keyword_or_as_the_first_config_positional(make):
    obs = make(K.Kovra配置(标识="chosen"))
    obs.投喂原始数据(0, 1, 2, 0.5, 1.5, 1)
    assert obs.当前K线.标识 == "chosen"


def test_without_a_configuration_the_default_is_used():
    obs = K.观察者("x", 60, 123)
    obs.投喂原始数据(0, 1, 2, 0.5, 1.5, 1)
    assert obs.当前K线.标识 == "bar"  # the default 标识, not the symbol
    assert obs.当前K线.macd is not None


@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        ((), {}, TypeError, "缺少参数: 符号"),
        (("x",), {}, TypeError, "缺少参数: 周期"),
        ((), {"周期": 60}, TypeError, "缺少参数: 符号"),
        ((5, 60), {}, TypeError, None),
        (("x", "60"), {}, TypeError, None),
        (("x", 60.0), {}, TypeError, None),
        (("x", 2**63), {}, TypeError, None),
        (("x", 60), {"配置": {"标识": "y"}}, TypeError, None),
    ],
    ids=["nothing", "no-period", "no-symbol", "int-symbol", "str-period", "float-period", "period-overflow",
         "dict-config"],
)
def test_construction_errors(args, kwargs, error, message):
    with pytest.raises(error) as info:
        K.观察者(*args, **kwargs)
    if message is not None:
        assert str(info.value) == message


def test_a_configuration_that_cannot_be_converted_fails_construction():
    cfg = K.Kovra配置()
    with pytest.raises(ValueError):
        cfg.笔内元素数量 = 5.5
    with pytest.raises(ValueError, match="^配置转换失败: "):
        K.观察者("x", 60, 配置=cfg)


# ---------------------------------------------------------------------------
# configuration


def test_the_construction_configuration_is_copied_not_attached():
    cfg = K.Kovra配置()
    obs = K.观察者("x", 60, cfg)
    cfg.计算指标 = False
    obs.投喂原始数据(0, 1, 2, 0.5, 1.5, 1)
    assert obs.当前K线.macd is not None
    assert obs.配置 is not cfg


def test_the_configuration_property_attaches_one_object():
    obs = K.观察者("x", 60, K.Kovra配置(标识="a"))
    first = obs.配置
    assert first is obs.配置 and first.标识 == "a"
    replacement = K.Kovra配置(标识="b", 计算指标=False)
    obs.配置 = replacement
    assert obs.配置 is replacement
    obs.投喂原始数据(0, 1, 2, 0.5, 1.5, 1)
    assert obs.当前K线.标识 == "b" and obs.当前K线.macd is None
    with pytest.raises(TypeError):
        obs.配置 = {"标识": "c"}
    assert obs.配置 is replacement


def test_edits_to_the_attached_configuration_reach_the_public_intake_only():
    obs = K.观察者("x", 60)
    obs.配置.计算指标 = False
    obs._增加原始K线(K.K线(时间戳=0, 高=2, 低=1, 开盘价=1.5, 收盘价=1.5))
    assert obs.当前K线.macd is not None  # not synced yet
    obs.增加原始K线(K.K线(时间戳=60, 高=2, 低=1, 开盘价=1.5, 收盘价=1.5))
    assert obs.当前K线.macd is None
    obs.配置.计算指标 = True
    obs.投喂原始数据(120, 1.5, 2, 1, 1.5, 1)  # goes through 增加原始K线
    assert obs.当前K线.macd is not None


def test_an_unconvertible_edit_is_dropped_and_the_old_configuration_stays():
    obs = K.观察者("x", 60, K.Kovra配置(标识="kept"))
    cfg = obs.配置
    with pytest.raises(ValueError):
        cfg.笔内元素数量 = 5.5
    obs.投喂原始数据(0, 1, 2, 0.5, 1.5, 1)  # no error: the failed conversion is discarded
    assert obs.当前K线.标识 == "kept"
    cfg.笔内元素数量 = 5
    cfg.标识 = "fixed"
    obs.投喂原始数据(60, 1, 2, 0.5, 1.5, 1)
    assert obs.当前K线.标识 == "fixed"


# ---------------------------------------------------------------------------
# the bar pipeline


def test_bars_are_copied_numbered_and_labelled_by_the_configuration():
    obs = K.观察者("sym", 300, K.Kovra配置(标识="cfg"))
    mine = K.K线(标识="mine", 序号=7, 周期=300, 时间戳=0, 高=2, 低=1, 开盘价=1.2, 收盘价=1.8)
    obs.增加原始K线(mine)
    feed(obs, [(3, 2), (4, 3)], start=300, step=300)
    bars = obs.普通K线序列
    assert [k.序号 for k in bars] == [7, 8, 9]  # the first keeps its own 序号
    assert {k.标识 for k in bars} == {"cfg"}
    assert [k.周期 for k in bars] == [300, 300, 300]
    assert bars[0] is not mine and bars[0] != mine
    assert (mine.标识, mine.序号, mine.macd) == ("mine", 7, None)  # the caller's bar is untouched
    assert obs.当前K线 is obs.当前K线 is bars[-1]


def test_an_equal_time_replaces_the_last_bar_and_keeps_its_number():
    obs = K.观察者("x", 60)
    feed(obs, [(10, 5), (12, 7)])
    before = obs.当前K线
    obs.投喂原始数据(60, 9, 13, 7, 12, 2.0)
    bars = obs.普通K线序列
    assert len(bars) == 2 and bars[-1] is not before
    assert (bars[-1].序号, bars[-1].高, bars[-1].成交量) == (1, 13.0, 2.0)


def test_an_older_bar_fails_and_the_observer_stays_usable():
    obs = K.观察者("btc", 60)
    feed(obs, [(10, 5), (12, 7), (11, 6)])
    with pytest.raises(RuntimeError) as info:
        obs.投喂原始数据(60, 9, 11.5, 6.5, 9, 1)
    assert str(info.value) == "[btc] 算法异常: 时序错误: 之前=120, 当前=60"
    assert len(obs.普通K线序列) == 3
    obs.投喂原始数据(180, 9, 14, 8, 13, 1)
    assert len(obs.普通K线序列) == 4 and obs.当前K线.序号 == 3


@pytest.mark.parametrize(
    "ranges, message",
    [
        ([(1, 2)], "KovraK高必须>=低: 高=1, 低=2"),
        ([(10, 5), (math.nan, 6)], "无法识别的方向: 前(10,5), 后(NaN,6)"),
        ([(10, 5), (12, math.nan)], "无法识别的方向: 前(10,5), 后(12,NaN)"),
        ([(math.nan, 1)], "KovraK高/低不能为NaN: 高=NaN, 低=1"),
        ([(10, 5), (20, 15), (23, 24)], "KovraK高必须>=低: 高=23, 低=24"),
    ],
    ids=["first-inverted", "nan-high", "nan-low", "first-nan", "inverted-new-bar"],
)
def test_bad_prices_fail_before_the_raw_bar_is_appended(ranges, message):
    obs = K.观察者("x", 60)
    feed(obs, ranges[:-1])
    merged = len(obs.KovraK线序列)
    with pytest.raises(RuntimeError) as info:
        feed(obs, ranges[-1:], start=60 * (len(ranges) - 1))
    assert str(info.value) == "[x] 算法异常: " + message
    assert len(obs.普通K线序列) == len(ranges) - 1
    assert len(obs.KovraK线序列) == merged


def test_the_stop_time_discards_later_bars():
    obs = K.观察者("x", 60, K.Kovra配置(手动终止="1970-01-01 00:02:00"))
    feed(obs, [(10, 5), (12, 7), (14, 9), (16, 11), (18, 13)])
    assert [k.时间戳 for k in obs.普通K线序列] == [0, 60, 120]  # 120 is the stop time itself
    assert len(obs.KovraK线序列) == 3


@pytest.mark.parametrize("text", ["", "not a time", "2024-13-01"])
def test_an_empty_or_unparsable_stop_time_means_none(text):
    obs = K.观察者("x", 60, K.Kovra配置(手动终止=text))
    feed(obs, [(10, 5), (12, 7), (14, 9)])
    assert len(obs.普通K线序列) == 3


def test_with_strokes_off_only_raw_and_merged_bars_grow():
    obs = K.观察者("x", 60, K.Kovra配置(分析笔=False))
    feed(obs, [(10, 5), (12, 7), (14, 9), (11, 6), (9, 4), (12, 8)])
    assert len(obs.普通K线序列) == 6 and len(obs.KovraK线序列) >= 3
    for name in LATER_SEQUENCES:
        assert getattr(obs, name) == []


def test_two_observers_fed_the_same_bars_agree():
    ranges = [(10, 5), (12, 7), (11, 8), (9, 4), (13, 6), (15, 9), (14, 10), (12, 8)]
    a, b = K.观察者("a", 60), K.观察者("b", 60)
    feed(a, ranges)
    feed(b, ranges)
    assert [str(k) for k in a.KovraK线序列] == [str(k) for k in b.KovraK线序列]


# ---------------------------------------------------------------------------
# dispatch through Python


class Recording(K.观察者):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.seen = []
        self.resets = 0

    def 增加原始K线(self, 普K):
        self.seen.append(普K.时间戳)
        super().增加原始K线(普K)

    def _重置基础序列(self):
        self.resets += 1
        super()._重置基础序列()


def test_a_subclass_sees_every_fed_bar_and_every_reset():
    obs = Recording("x", 60, K.Kovra配置(计算指标=False))
    assert isinstance(obs, K.观察者) and obs.seen == []
    feed(obs, [(10, 5), (12, 7), (11, 6)])
    assert obs.seen == [0, 60, 120] and len(obs.普通K线序列) == 3
    obs.重置基础序列()
    assert obs.resets == 1 and obs.普通K线序列 == []


def test_overriding_the_private_intake_does_not_intercept_the_public_one():
    calls = []

    class Private(K.观察者):
        def _增加原始K线(self, 普K):
            calls.append(普K)

    obs = Private("x", 60)
    feed(obs, [(10, 5), (12, 7)])
    assert calls == [] and len(obs.普通K线序列) == 2


def test_a_subclass_may_refuse_bars():
    class OnlyEven(K.观察者):
        def 增加原始K线(self, 普K):
            if 普K.时间戳 % 120 == 0:
                super().增加原始K线(普K)

    obs = OnlyEven("x", 60)
    feed(obs, [(10, 5), (12, 7), (14, 9), (16, 11)])
    assert [k.时间戳 for k in obs.普通K线序列] == [0, 120]


def test_subclasses_of_final_classes_are_refused_but_the_observer_is_open():
    with pytest.raises(TypeError):
        type("Sub", (K.K线,), {})
    assert issubclass(Recording, K.观察者)


# ---------------------------------------------------------------------------
# reset and level counts


def test_reset_empties_the_sequences_and_applies_the_level_counts():
    obs = K.观察者("x", 60, K.Kovra配置(标识="kept"))
    feed(obs, [(10, 5), (12, 7), (11, 6)])
    obs.线段分析层次 = 5
    obs.扩展线段分析层次 = 1
    assert len(obs.线段序列组) == 3  # nothing changes until the reset
    obs.重置基础序列()
    assert obs.普通K线序列 == [] and obs.KovraK线序列 == [] and obs.当前K线 is None
    assert [len(getattr(obs, g)) for g in GROUPS] == [5, 5, 1, 1, 3, 3]
    assert obs.线段分析层次 == 5
    feed(obs, [(10, 5)], start=1000)
    assert (obs.当前K线.标识, obs.当前K线.序号, obs.符号) == ("kept", 0, "x")


def test_missing_levels_end_with_the_internal_failure():
    obs = K.观察者("x", 60)
    obs.扩展线段分析层次 = 1
    obs.线段分析层次 = 0
    obs.重置基础序列()
    with pytest.raises(kovra.内部故障):
        obs.线段序列
    with pytest.raises(kovra.内部故障):
        obs.扩展线段序列_扩展线段
    assert obs.扩展线段序列 == []


@pytest.mark.parametrize("value", [-1, 1.5, "3", None])
def test_level_counts_must_be_non_negative_integers(value):
    obs = K.观察者("x", 60)
    with pytest.raises(TypeError):
        obs.线段分析层次 = value
    assert obs.线段分析层次 == 3


# ---------------------------------------------------------------------------
# threads


def test_feeding_releases_the_interpreter_lock_for_readers_on_other_threads():
    obs = K.观察者("x", 60, K.Kovra配置(计算指标=False))
    done = threading.Event()
    seen = []

    def reader():
        while not done.is_set():
            last = obs.当前K线
            seen.append(-1 if last is None else last.序号)

    def wait_for(pred):  # a loaded machine may leave the reader unscheduled for a while
        deadline = time.monotonic() + 10
        while not pred() and time.monotonic() < deadline:
            time.sleep(0.001)

    t = threading.Thread(target=reader)
    t.start()
    try:
        for i in range(5000):
            h = 10 + (i % 7)
            obs.投喂原始数据(60 * i, h - 1, h, h - 2, h - 1, 1)
            if i == 2500:
                wait_for(lambda: seen and seen[-1] >= 0)
        wait_for(lambda: seen and seen[-1] == 4999)
    finally:
        done.set()
        t.join()
    assert seen == sorted(seen) and len(set(seen)) > 1
    assert len(obs.普通K线序列) == 5000


def test_observers_on_several_threads_work_independently():
    ranges = [(10 + (i * 7) % 11, 5 + (i * 7) % 11) for i in range(3000)]
    results = {}

    def run(name):
        obs = K.观察者(name, 60)
        feed(obs, ranges)
        results[name] = [str(k) for k in obs.KovraK线序列]

    threads = [threading.Thread(target=run, args=(f"o{i}",)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len({tuple(v) for v in results.values()}) == 1


# ---------------------------------------------------------------------------
# loading bar files


@pytest.fixture
def bar_file(tmp_path):
    path = tmp_path / "btcusd-60-0-240.nb"
    rows = [(0, 7.5, 10, 5, 7.5), (60, 9.5, 12, 7, 9.5), (120, 8.5, 11, 6, 8.5), (180, 7, 9, 5, 6)]
    path.write_bytes(b"".join(record(*r) for r in rows))
    return path


def test_loading_resets_and_feeds_every_record(bar_file):
    obs = Recording("other", 300)
    feed(obs, [(1, 0)], start=10**6)
    obs.加载本地数据(str(bar_file))
    assert obs.resets == 1 and obs.seen == [10**6, 0, 60, 120, 180]
    bars = obs.普通K线序列
    assert [(k.时间戳, k.开盘价, k.高, k.低, k.收盘价, k.成交量) for k in bars][1] == (60, 9.5, 12, 7, 9.5, 1.0)
    assert [k.序号 for k in bars] == [0, 1, 2, 3] and {k.周期 for k in bars} == {300}


def test_trailing_bytes_of_a_bar_file_are_ignored(tmp_path):
    path = tmp_path / "x-60-0-60.nb"
    path.write_bytes(record(0, 1, 2, 0.5, 1.5) + record(60, 1.5, 3, 1, 2.5) + b"\0\1\2\3")
    assert path.stat().st_size == 100
    obs = K.观察者.读取数据文件(str(path))
    assert [k.时间戳 for k in obs.普通K线序列] == [0, 60]


def test_a_bar_file_loads_into_a_new_observer_named_by_the_file(bar_file):
    obs = K.观察者.读取数据文件(bar_file, K.Kovra配置(标识="cfg", 计算指标=False))
    assert type(obs) is K.观察者
    assert (obs.符号, obs.周期, obs.标识) == ("btcusd", 60, "btcusd:60")
    assert len(obs.普通K线序列) == 4 and obs.当前K线.标识 == "cfg" and obs.当前K线.macd is None


def test_a_subclass_loading_a_file_sees_every_bar(bar_file):
    obs = Recording.读取数据文件(str(bar_file))
    assert type(obs) is Recording
    assert obs.seen == [0, 60, 120, 180] and obs.resets == 1


def test_loading_into_an_existing_observer_renames_it_and_uses_the_default_configuration(bar_file):
    obs = K.观察者("old", 5, K.Kovra配置(标识="mine", 计算指标=False))
    assert K.观察者.读取数据文件(str(bar_file), 观察员=obs) is obs
    assert (obs.标识, obs.当前K线.标识) == ("btcusd:60", "bar")
    assert obs.当前K线.macd is not None


def test_loading_fails_when_the_class_does_not_make_an_observer(bar_file):
    class NotAnObserver(K.观察者):
        def __new__(cls, *args, **kwargs):
            return 5

    with pytest.raises(TypeError, match="^failed to create 观察者$"):
        NotAnObserver.读取数据文件(str(bar_file))


@pytest.mark.parametrize(
    "name, message",
    [
        ("a-b-c.nb", "invalid filename format: a-b-c.nb"),
        ("btc-x5-1-2.nb", "parse period: invalid digit found in string"),
        ("btc--1-2.nb", "parse period: cannot parse integer from empty string"),
        ("btc-+-1-2.nb", "parse period: invalid digit found in string"),
        ("btc-99999999999999999999-1-2.nb", "parse period: number too large to fit in target type"),
        ("..", "invalid filename"),
        ("", "invalid filename"),
    ],
)
def test_file_names_that_break_the_convention(tmp_path, name, message):
    with pytest.raises(ValueError) as info:
        K.观察者.读取数据文件(str(tmp_path / name) if name else "")
    assert str(info.value) == message


def test_a_signed_period_parses(tmp_path):
    path = tmp_path / "eth-+300-1-2.nb"
    path.write_bytes(record(0, 1, 2, 0.5, 1.5))
    assert K.观察者.读取数据文件(str(path)).周期 == 300


def test_an_unreadable_file_raises_after_the_reset(tmp_path):
    obs = Recording("x", 60)
    feed(obs, [(10, 5)])
    with pytest.raises(ValueError, match="^read file: ") as info:
        obs.加载本地数据(str(tmp_path / "missing-60-1-2.nb"))
    assert "No such file" in str(info.value)
    assert obs.resets == 1 and obs.普通K线序列 == []
    with pytest.raises(ValueError, match="^read file: "):
        K.观察者.读取数据文件(str(tmp_path / "missing-60-1-2.nb"))


def test_a_pipeline_failure_stops_loading_and_keeps_the_bars_before_it(tmp_path):
    path = tmp_path / "x-60-0-180.nb"
    path.write_bytes(record(0, 1, 2, 0.5, 1.5) + record(60, 1, 3, 1, 2) + record(30, 1, 2, 1, 1) + record(180, 1, 2, 1, 1))
    obs = K.观察者("x", 60)
    with pytest.raises(RuntimeError, match="时序错误: 之前=60, 当前=30"):
        obs.加载本地数据(str(path))
    assert [k.时间戳 for k in obs.普通K线序列] == [0, 60]


@pytest.mark.parametrize("name", ["..-60-1-2.nb", "a%2F..-60-1-2.nb", "evil-60-1-2.nb"])
def test_the_symbol_from_a_file_name_is_one_path_component(tmp_path, name):
    sub = tmp_path / "d"
    sub.mkdir()
    path = sub / ".." / name
    path.write_bytes(record(0, 1, 2, 0.5, 1.5))
    obs = K.观察者.读取数据文件(str(path))
    assert obs.符号 == name.split("-")[0]
    assert "/" not in obs.符号 and "\\" not in obs.符号
