"""kovra.tables: every sequence of an observer as a DataFrame, checked row by row
against the records the observer hands out (read attribute by attribute in Python),
on the bundled 3,000-bar BTC/USD minute series."""

import math
import threading
from datetime import datetime, timezone

import numpy as np
import pandas as pd
import pytest

import kovra._kovra as K
from kovra import tables as T

from series import btc_file_bars, random_walk, observe

MA_CONFIG = {"均线_类型列表": ["SMA", "EMA"], "均线_周期列表": [5, 20]}


@pytest.fixture(scope="module")
def obs():
    return observe(btc_file_bars(), **MA_CONFIG)


def utc(seconds):
    return pd.Timestamp(datetime.fromtimestamp(seconds, timezone.utc))


def same(a, b):
    """Equal floats, NaN equal to NaN and to a missing value."""
    if b is None or (isinstance(b, float) and math.isnan(b)):
        return a is None or math.isnan(a)
    return a == b


def up_or_down(direction):
    assert direction.是否向上() or direction.是否向下(), direction
    return "up" if direction.是否向上() else "down"


# ---- lines --------------------------------------------------------------------------

LINES = {
    "strokes": (lambda o: T.strokes(o), lambda o: o.笔序列),
    **{f"segments_{i}": (lambda o, i=i: T.segments(o, i), lambda o, i=i: o.线段序列组[i]) for i in range(3)},
    **{f"extended_{i}": (lambda o, i=i: T.extended_segments(o, i), lambda o, i=i: o.扩展线段序列组[i])
       for i in range(3)},
    **{f"mixed_{i}": (lambda o, i=i: T.extended_segments(o, i, mixed=True), lambda o, i=i: o.混合扩展线段序列组[i])
       for i in range(3)},
}


@pytest.mark.parametrize("name", LINES)
def test_line_tables_hold_the_lines_records(obs, name):
    table, records = LINES[name]
    df, lines = table(obs), records(obs)
    assert list(df.columns) == list(T.LINE_COLUMNS)
    assert len(df) == len(lines)
    for row, x in zip(df.itertuples(index=False), lines):
        base = x.基础序列
        assert (row.index, row.level, row.valid, row.label) == (x.序号, x.级别, x.有效性, x.标识)
        assert (row.start, row.end) == (utc(x.文.时间戳), utc(x.武.时间戳))
        assert (row.start_price, row.end_price) == (x.文.分型特征值, x.武.分型特征值)
        assert (row.high, row.low) == (x.高, x.低)
        assert row.direction == up_or_down(x.方向)
        assert (row.line_count, row.first_line, row.last_line) == (
            (len(base), base[0].序号, base[-1].序号) if base else (0, -1, -1))


def test_the_series_has_lines_and_hubs_of_every_family(obs):
    """The row-by-row checks above and below compare something: every family has lines
    on level 0 and hubs somewhere, and the last stroke is still unconfirmed."""
    assert all(len(LINES[n][0](obs)) for n in ("strokes", "segments_0", "extended_0", "mixed_0"))
    assert all(len(T.hubs(obs, kind)) for kind in T.HUB_KINDS)
    assert not T.strokes(obs)["valid"].iloc[-1]


# ---- hubs ---------------------------------------------------------------------------

HUBS = {
    "stroke": lambda o, i: o.笔_中枢序列,
    "segment": lambda o, i: o.中枢序列组[i],
    "extended": lambda o, i: o.扩展中枢序列组[i],
    "mixed": lambda o, i: o.混合扩展中枢序列组[i],
}
STATES = {"中枢之上": "above", "中枢之下": "below", "中枢之中": "inside"}


@pytest.mark.parametrize("kind,level", [("stroke", 0)] + [(k, i) for k in ("segment", "extended", "mixed")
                                                          for i in range(3)])
def test_hub_tables_hold_the_hubs_records(obs, kind, level):
    df, records = T.hubs(obs, kind, level), HUBS[kind](obs, level)
    assert list(df.columns) == list(T.HUB_COLUMNS)
    assert len(df) == len(records)
    for row, h in zip(df.itertuples(index=False), records):
        lines = h.基础序列
        third = h.第三买卖线
        assert (row.index, row.label) == (h.序号, h.标识)
        assert row.lines == [x.序号 for x in lines]
        assert (row.line_count, row.first_line, row.last_line) == (len(lines), lines[0].序号, lines[-1].序号)
        assert row.level == lines[0].级别
        assert (row.start, row.end) == (utc(h.文.时间戳), utc(h.武.时间戳))
        assert (row.start_price, row.end_price) == (lines[0].文.分型特征值, lines[-1].武.分型特征值)
        assert (row.zone_high, row.zone_low, row.high, row.low) == (h.高, h.低, h.高高, h.低低)
        assert row.direction == up_or_down(h.方向)
        assert row.status == STATES[h.当前状态()]
        assert row.complete == h.完整性()
        assert row.third_line == (third.序号 if third is not None else -1)


# ---- bars, merged bars, fractals ------------------------------------------------------

def test_bar_table_holds_prices_and_every_indicator(obs):
    df, raw = T.bars(obs), obs.普通K线序列
    assert list(df.columns[:7]) == ["time", "index", "open", "high", "low", "close", "volume"]
    assert len(df) == len(raw)
    for i in (0, 1, 25, 33, len(raw) // 2, len(raw) - 1):
        k, row = raw[i], df.iloc[i]
        assert row["time"] == utc(k.时间戳)
        assert tuple(row[["index", "open", "high", "low", "close", "volume"]]) == (
            k.序号, k.开盘价, k.高, k.低, k.收盘价, k.成交量)
        macd, rsi, kdj, boll = k.macd, k.rsi, k.kdj, k.指标["boll"]
        expected = {
            "macd_dif": macd.DIF, "macd_dea": macd.DEA, "macd_hist": macd.MACD柱,
            "rsi": rsi.RSI, "rsi_sma": rsi.RSI_SMA, "kdj_k": kdj.K, "kdj_d": kdj.D, "kdj_j": kdj.J,
            "boll_upper": boll.上轨, "boll_mid": boll.中轨, "boll_lower": boll.下轨,
            **{key.lower(): v for key, v in k.指标["均线"].items()},
        }
        assert set(expected) == set(df.columns[7:])
        for column, value in expected.items():
            assert same(row[column], value), (i, column)
    # early bars have no RSI yet: NaN, not 0
    assert df["rsi"].isna().iloc[0] and df["rsi"].notna().iloc[-1]


def test_bars_without_indicators_have_price_columns_only():
    obs = observe(btc_file_bars()[:200], 计算指标=False)
    assert list(T.bars(obs).columns) == ["time", "index", "open", "high", "low", "close", "volume"]


def test_merged_bar_and_fractal_tables_hold_their_records(obs):
    merged, fractals = T.merged_bars(obs), T.fractals(obs)
    for row, k in zip(merged.itertuples(index=False), obs.KovraK线序列):
        mark = k.分型
        assert (row.index, row.time, row.high, row.low, row.fractal_value, row.first_bar, row.last_bar) == (
            k.序号, utc(k.时间戳), k.高, k.低, k.分型特征值, k.原始起始序号, k.原始结束序号)
        assert row.direction == up_or_down(k.方向)
        expected = {"顶": "top", "底": "bottom", "上": "up", "下": "down", "散": "loose"}
        assert (pd.isna(row.mark) if mark is None else row.mark == expected[str(mark).split(".")[-1]])
    records = obs.分型序列
    assert len(fractals) == len(records) > 0
    strengths = {"强": "strong", "中": "medium", "弱": "weak", "未知": "unknown"}
    for row, f in zip(fractals.itertuples(index=False), records):
        assert (row.time, row.price, row.merged_bar, row.high, row.low) == (
            utc(f.时间戳), f.分型特征值, f.中.序号, f.中.高, f.中.低)
        assert row.kind == {"顶": "top", "底": "bottom"}[str(f.结构).split(".")[-1]]
        assert row.strength == strengths[f.强度]


# ---- the collection, empty observers, levels ------------------------------------------------

def test_tables_names_every_sequence_of_every_level(obs):
    names = list(T.tables(obs))
    assert names[:5] == ["bars", "merged_bars", "fractals", "strokes", "stroke_hubs"]
    assert set(names[5:]) == {f"{kind}_{i}" for i in range(3) for kind in (
        "segments", "segment_hubs", "extended_segments", "extended_hubs", "mixed_segments", "mixed_hubs")}


def test_tables_follow_the_level_counts_the_observer_was_reset_with():
    obs = K.观察者("x", 60, K.Kovra配置())
    obs.线段分析层次, obs.扩展线段分析层次, obs.混合扩展线段分析层次 = 1, 2, 0
    obs.重置基础序列()
    names = set(T.tables(obs))
    assert {"segments_0", "segment_hubs_0", "extended_segments_1", "extended_hubs_1"} <= names
    assert not names & {"segments_1", "extended_segments_2", "mixed_segments_0", "mixed_hubs_0"}
    with pytest.raises(ValueError, match="level 1 out of range: segments have only level 0"):
        T.segments(obs, 1)
    with pytest.raises(ValueError, match=r"level 0 out of range: hubs of mixed extended segments have .*none"):
        T.hubs(obs, "mixed", 0)


def test_empty_observer_gives_empty_tables_with_the_same_columns_and_dtypes(obs):
    full = T.tables(obs)
    empty = T.tables(K.观察者("btcusd", 60, K.Kovra配置(**MA_CONFIG)))
    assert empty.keys() == full.keys()
    for name, df in empty.items():
        assert df.empty, name
        reference = full[name]
        if name == "bars":  # no bar yet carries indicators: no indicator columns
            reference = reference.iloc[:, :7]
        assert list(df.columns) == list(reference.columns), name
        assert list(df.dtypes.astype(str)) == list(reference.dtypes.astype(str)), name


def test_times_are_utc_instants(obs):
    df = T.strokes(obs)
    assert str(df["start"].dtype) == "datetime64[s, UTC]"
    first = obs.笔序列[0]
    assert df["start"].iloc[0].timestamp() == first.文.时间戳
    assert df["start"].iloc[0].tzinfo is not None


# ---- bad input ------------------------------------------------------------------------------

@pytest.mark.parametrize("call,error,match", [
    (lambda o: T.hubs(o, "zigzag"), ValueError, "unknown kind 'zigzag'"),
    (lambda o: T.hubs(o, None), TypeError, "kind must be a str"),
    (lambda o: T.hubs(o, "stroke", 1), ValueError, "level 1 out of range: hubs of strokes have only level 0"),
    (lambda o: T.segments(o, 3), ValueError, r"level 3 out of range: segments have levels 0\.\.2"),
    (lambda o: T.extended_segments(o, -1), ValueError, "level -1 out of range: extended segments"),
    (lambda o: T.extended_segments(o, 5, mixed=True), ValueError, "level 5 out of range: mixed extended"),
    (lambda o: T.segments(o, "0"), TypeError, "level must be an integer, got str '0'"),
    (lambda o: T.segments(o, 1.0), TypeError, "level must be an integer, got float"),
    (lambda o: T.segments(o, True), TypeError, "level must be an integer, got True"),
    (lambda o: T.strokes(o.普通K线序列), TypeError, "expected a kovra.观察者, got list"),
    (lambda o: T.tables(None), TypeError, "expected a kovra.观察者, got NoneType"),
])
def test_bad_arguments_name_what_is_wrong(obs, call, error, match):
    with pytest.raises(error, match=match):
        call(obs)


# ---- reading while another thread feeds ----------------------------------------------------

def test_tables_read_while_another_thread_feeds_are_consistent():
    """Each table is read under one read lock: while bars go in on another thread, every
    stroke table read is a chain (each stroke starts where the one before it ended),
    numbered without gaps."""
    bars = random_walk(7, 6000)
    obs = K.观察者("x", 60, K.Kovra配置(计算指标=False))
    done = threading.Event()
    failures = []

    def feed():
        try:
            for bar in bars:
                obs.投喂原始数据(*bar)
        except BaseException as e:  # noqa: B036 - reported below
            failures.append(e)
        finally:
            done.set()

    thread = threading.Thread(target=feed)
    thread.start()
    reads = 0
    while not done.is_set() or reads == 0:
        df = T.strokes(obs)
        reads += 1
        if len(df) > 1:
            assert (df["index"].diff().iloc[1:] == 1).all()
            assert (df["start"].iloc[1:].to_numpy() == df["end"].iloc[:-1].to_numpy()).all()
            assert (df["start_price"].iloc[1:].to_numpy() == df["end_price"].iloc[:-1].to_numpy()).all()
        T.hubs(obs, "stroke")
    thread.join()
    assert not failures
    assert reads > 1
    assert len(T.strokes(obs)) == len(obs.笔序列)


def test_columns_own_their_memory():
    """The arrays stay valid after the observer is gone (they are copies, not views of
    the engine's records)."""
    obs = observe(btc_file_bars()[:600])
    df = T.strokes(obs)
    expected = [x.文.分型特征值 for x in obs.笔序列]
    del obs
    import gc
    gc.collect()
    junk = [np.full(1000, 7.0) for _ in range(100)]  # reuse freed memory
    assert df["start_price"].tolist() == expected
    assert junk[0][0] == 7.0
