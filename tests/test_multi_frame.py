"""The multi-timeframe analyzer: construction and per-period configurations, feeding
closed bars to each period's observer, failures that are logged and swallowed, the
observers handed to Python, the dump, and real series rolled up against bars built
independently here."""

import os
import threading

import pytest

import kovra
import kovra._kovra as K
from series import ROOT, btc_bars, spy_hourly_bars, spy_lean_bars

BTC_SHARED = ROOT.parent / "shared" / "data" / "BTCUSD_bitstamp_M1_20250107_20250203.csv"
FLAGS = ("图表展示", "推送K线", "推送笔", "推送线段")


def bar(t, period=60, h=2.0, l=0.5, o=1.0, c=1.5, v=1.0):
    return K.K线("btc", 0, period, t, h, l, o, c, v)


def raw(obs):
    return [(k.序号, k.周期, k.时间戳, k.开盘价, k.高, k.低, k.收盘价, k.成交量) for k in obs.普通K线序列]


def rolled_up(bars, period):
    """The bars of `period` built from (时间戳, 开, 高, 低, 收, 量) in time order, as
    (时间戳, 开, 高, 低, 收, 量), every interval that holds a bar in order of its start."""
    out = []
    for t, o, h, l, c, v in bars:
        start = t - t % period
        if out and out[-1][0] == start:
            s, o0, h0, l0, _, v0 = out[-1]
            out[-1] = (s, o0, max(h0, h), min(l0, l), c, v0 + v)
        else:
            out.append((start, o, h, l, c, v))
    return out


@pytest.fixture
def analyzer():
    return K.立体分析器("btc", [300, 60], K.Kovra配置(计算指标=False))


# ---------------------------------------------------------------------------
# construction


def test_periods_are_sorted_and_one_observer_serves_each_period():
    a = K.立体分析器("btc", (900, 60, 300, 900))
    assert a.周期组 == [60, 300, 900, 900]
    observers = a._单体分析器
    assert sorted(observers) == [60, 300, 900]
    assert all(type(o) is K.观察者 and (o.符号, o.周期) == ("btc", p) for p, o in observers.items())
    assert all(o.普通K线序列 == [] and o.基础KovraK序列 == [] for o in observers.values())


@pytest.mark.parametrize("periods", [[], [60]])
def test_fewer_than_two_periods_fail_at_construction(periods):
    with pytest.raises(kovra.内部故障, match=f"^立体分析器 周期组至少需要两个周期: 当前 {len(periods)} 个$"):
        K.立体分析器("btc", periods)


class Dict(dict):
    pass


@pytest.mark.parametrize(
    "kwargs",
    [
        dict(符号=1, 周期组=[60, 300]),
        dict(符号="btc", 周期组="60"),
        dict(符号="btc", 周期组=[60, "300"]),
        dict(符号="btc", 周期组=[60, 300], 配置={}),
        dict(符号="btc", 周期组=[60, 300], 配置组=[(60, K.Kovra配置())]),
        dict(符号="btc", 周期组=[60, 300], 配置组={"60": K.Kovra配置()}),
        dict(符号="btc", 周期组=[60, 300], 配置组={2**63: K.Kovra配置()}),
        dict(符号="btc", 周期组=[60, 300], 配置组={60: {"笔内元素数量": 7}}),
    ],
    ids=["symbol", "periods-text", "period-text", "config", "group-list", "group-key", "group-key-range",
         "group-value"],
)
def test_arguments_of_the_wrong_type_are_type_errors(kwargs):
    with pytest.raises(TypeError):
        K.立体分析器(**kwargs)


def test_each_period_runs_its_own_configuration_and_the_display_period_shows_everything():
    base = K.Kovra配置(计算指标=False, 图表展示=False, 推送笔=False, 标识="ignored")
    own = K.Kovra配置(笔内元素数量=7, 图表展示=False, 推送笔=False)
    a = K.立体分析器("btc", [900, 300, 60], base, Dict({900: own, 3600: own}))
    base.笔内元素数量 = 9  # read at construction only
    own.笔内元素数量 = 9
    configs = {p: o.配置 for p, o in a._单体分析器.items()}
    assert {p: c.标识 for p, c in configs.items()} == {60: "btc", 300: "btc", 900: "btc"}
    assert {p: c.笔内元素数量 for p, c in configs.items()} == {60: 5, 300: 5, 900: 7}
    assert {p: c.计算指标 for p, c in configs.items()} == {60: False, 300: False, 900: True}
    assert all(getattr(configs[300], f) for f in FLAGS)
    for p in (60, 900):
        assert [getattr(configs[p], f) for f in FLAGS] == [False, False, False, False]


# ---------------------------------------------------------------------------
# feeding


def test_observers_receive_only_closed_bars_of_their_own_period(analyzer):
    for t in (0, 60, 120):
        analyzer.投喂K线(bar(t))
    observers = analyzer._单体分析器
    assert raw(observers[60]) == [(0, 60, 0, 1, 2, 0.5, 1.5, 1), (1, 60, 60, 1, 2, 0.5, 1.5, 1)]
    assert {k.标识 for k in observers[60].普通K线序列} == {"btc"}
    assert observers[300].普通K线序列 == []
    analyzer.投喂K线(bar(300, h=3, v=2))
    assert raw(observers[300]) == [(0, 300, 0, 1, 2, 0.5, 1.5, 3)]


def test_a_bar_of_another_period_fails_and_changes_nothing(analyzer):
    analyzer.投喂K线(bar(0))
    with pytest.raises(kovra.内部故障, match="^立体分析器.投喂K线 周期不匹配 300 != 60$"):
        analyzer.投喂K线(bar(60, period=300))
    with pytest.raises(TypeError):
        analyzer.投喂K线(None)
    # the 60-second bar at 0 is still open: the next bar extends it
    analyzer.投喂K线(bar(30, h=5))
    analyzer.投喂K线(bar(60))
    assert raw(analyzer._单体分析器[60]) == [(0, 60, 0, 1, 5, 0.5, 1.5, 2)]


def test_a_period_of_zero_makes_every_feed_fail_before_anything_changes():
    a = K.立体分析器("btc", [60, 0, -60])
    for _ in range(2):
        with pytest.raises(kovra.内部故障, match="^_对齐时间戳: 周期不能为0$"):
            a.投喂K线(bar(10, period=-60))
    assert all(o.普通K线序列 == [] for o in a._单体分析器.values())


def test_an_observers_failure_is_logged_and_later_bars_still_arrive(analyzer, simple_log, capfd):
    for t in (600, 660, 120):  # 120 closes 660 and opens an earlier minute
        analyzer.投喂K线(bar(t))
    capfd.readouterr()
    analyzer.投喂K线(bar(180))  # closes 120: older than 660
    assert capfd.readouterr().err == "K线合成器 事件回调 异常: 时序错误: 之前=660, 当前=120\n"
    for t in (720, 780):
        analyzer.投喂K线(bar(t))
    assert [k[2] for k in raw(analyzer._单体分析器[60])] == [600, 660, 720]


def test_a_reader_on_another_thread_sees_the_observer_grow_while_the_analyzer_feeds(analyzer):
    obs = analyzer._单体分析器[60]
    n = 20_000
    done = threading.Event()
    seen = []

    def feed():
        try:
            for i in range(n):
                analyzer.投喂K线(bar(60 * i, h=2 + i % 7, l=0.1 * (i % 5)))
        finally:
            done.set()

    t = threading.Thread(target=feed)
    t.start()
    while not done.is_set():
        seen.append(len(obs.普通K线序列))
    t.join()
    assert seen == sorted(seen) and len(obs.普通K线序列) == n - 1


# ---------------------------------------------------------------------------
# the observers handed to Python


def test_observers_are_new_objects_on_every_read_sharing_the_analyzers_records(analyzer):
    for t in range(0, 1800, 60):
        analyzer.投喂K线(bar(t, h=2 + t % 7, l=0.1 * (t % 5)))
    first, second = analyzer._单体分析器, analyzer._单体分析器
    assert first is not second and first[60] is not second[60]
    assert all(x is y for x, y in zip(first[60].普通K线序列, second[60].普通K线序列, strict=True))
    # feeding one of them feeds the analyzer's observer
    first[300].投喂原始数据(3600, 1, 2, 0.5, 1.5, 1)
    assert second[300].当前K线.时间戳 == 3600
    # the observers outlive the analyzer
    del analyzer, second
    assert len(first[60].普通K线序列) == 29


# ---------------------------------------------------------------------------
# the dump


def dump_names(path):
    return sorted(p.name for p in path.iterdir())


def test_the_dump_holds_one_observer_dump_per_distinct_period(tmp_path):
    a = K.立体分析器("btc", [60, 300, 300], K.Kovra配置(计算指标=False))
    for t in range(120, 1320, 60):
        a.投喂K线(bar(t))
    assert a.测试_保存数据(tmp_path) is None
    assert dump_names(tmp_path) == ["NatvM_btc:60_120_1200"]
    assert dump_names(tmp_path / "NatvM_btc:60_120_1200") == ["Natv_btc:300_0_900", "Natv_btc:60_120_1200"]
    with pytest.raises(TypeError):
        a.测试_保存数据()  # the root must be passed, None included


@pytest.mark.parametrize("data_dir", ["set", "empty", "unset"])
def test_without_a_root_the_dump_goes_to_kovra_data_dir_or_the_temporary_directory(tmp_path, monkeypatch, data_dir):
    data, temp = tmp_path / "data", tmp_path / "temp"
    data.mkdir(), temp.mkdir()
    monkeypatch.setenv("TMPDIR", str(temp))
    if data_dir == "unset":
        monkeypatch.delenv("KOVRA_DATA_DIR", raising=False)
    else:
        monkeypatch.setenv("KOVRA_DATA_DIR", str(data) if data_dir == "set" else "")
    monkeypatch.chdir(tmp_path)
    K.立体分析器("btc", [60, 300]).测试_保存数据(None)
    where = data if data_dir == "set" else temp  # an empty variable would mean the working directory
    assert [p for p in tmp_path.rglob("NatvM_*")] == [where / "NatvM_btc:60_0_0"]


def test_a_symbol_never_leaves_the_dump_root(tmp_path):
    root = tmp_path / "root"
    a = K.立体分析器("../../x/y\\z%", [60, 300])
    a.测试_保存数据(root)
    assert [p.name for p in tmp_path.iterdir()] == ["root"]
    assert dump_names(root) == ["NatvM_..%2F..%2Fx%2Fy%5Cz%25:60_0_0"]


def test_a_directory_that_cannot_be_made_is_logged_and_nothing_is_written(tmp_path, simple_log, capfd):
    blocker = tmp_path / "file"
    blocker.write_text("")
    assert K.立体分析器("btc", [60, 300]).测试_保存数据(blocker) is None
    err = capfd.readouterr().err
    assert err.startswith(f"创建目录失败: {blocker / 'NatvM_btc:60_0_0'} -> ") and err.count("\n") == 1
    assert dump_names(tmp_path) == ["file"]


# ---------------------------------------------------------------------------
# real series


def test_a_minute_series_rolled_up_to_four_periods_matches_an_independent_roll_up():
    bars = btc_bars(BTC_SHARED) if BTC_SHARED.exists() else btc_bars()
    periods = [60, 300, 900, 3600]
    a = K.立体分析器("btc", periods)
    for t, o, h, l, c, v in bars:
        a.投喂K线(K.K线("btc", 0, 60, t, h, l, o, c, v))
    observers = a._单体分析器
    for p in periods:
        expected = rolled_up(bars, p)[:-1]  # the last interval is still open
        got = raw(observers[p])
        assert [(n, q) for n, q, *_ in got] == [(n, p) for n in range(len(expected))]
        assert [tuple(x[2:]) for x in got] == [(t, o, h, l, c, v) for t, o, h, l, c, v in expected], p
    # the analysis of each period is the one an observer of its own gives the same bars
    for p in (300, 3600):
        alone = K.观察者("btc", p, K.Kovra配置(标识="btc"))
        for t, o, h, l, c, v in rolled_up(bars, p)[:-1]:
            alone.投喂原始数据(t, o, h, l, c, v)
        for name in ("KovraK线序列", "笔序列", "笔_中枢序列", "线段序列", "中枢序列"):
            assert [str(x) for x in getattr(observers[p], name)] == [str(x) for x in getattr(alone, name)], (p, name)
    assert len(observers[300].笔序列) > 100 or not BTC_SHARED.exists()


def test_hourly_bars_roll_up_into_the_daily_series():
    hourly = spy_hourly_bars()
    if hourly is None:
        pytest.skip("the shared SPY hourly series is not present")
    daily = spy_lean_bars()
    a = K.立体分析器("spy", [86400, 3600], K.Kovra配置(计算指标=False))
    for t, o, h, l, c, v in hourly:
        a.投喂K线(K.K线("spy", 0, 3600, t, h, l, o, c, v))
    observers = a._单体分析器
    assert len(observers[3600].普通K线序列) == len(hourly) - 1
    # every day but the last, which stays open
    got = [x[2:] for x in raw(observers[86400])]
    assert len(got) == len(daily) - 1 == 5848
    assert got == [tuple(d) for d in daily[:-1]]
    assert [k.序号 for k in observers[86400].普通K线序列] == list(range(len(got)))
