"""Reading and writing bar tables: CSV (with or without a header, any separator,
compressed), Parquet and the 48-byte bar file round-trip; the bar-file reader agrees
with the engine's loader; ``load`` takes its symbol and period from what the file says;
bad paths and bad files fail with one message naming them and write nothing."""

import gzip
import os
import struct

import numpy as np
import pandas as pd
import pytest

import kovra
from kovra import io

from series import BTC_FILE, SPY, btc_file_bars


@pytest.fixture(scope="module")
def bars():
    rows = btc_file_bars()[:300]
    t, o, h, l, c, v = (np.array(col) for col in zip(*rows))
    return pd.DataFrame({"time": pd.to_datetime(t, unit="s", utc=True), "open": o, "high": h, "low": l,
                         "close": c, "volume": v})


@pytest.mark.parametrize("name", ["bars.csv", "bars.csv.gz", "bars.parquet", "bars.nb", "bars.dat"])
def test_every_format_round_trips(bars, tmp_path, name):
    path = io.write(bars, tmp_path / name)
    assert path.exists() and [p.name for p in tmp_path.iterdir()] == [name]
    pd.testing.assert_frame_equal(io.read(path), bars, check_dtype=False)


def test_the_bar_file_reader_agrees_with_the_engine_loader(tmp_path):
    obs = kovra.观察者.读取数据文件(str(BTC_FILE))
    table = io.read(BTC_FILE)
    raw = obs.普通K线序列
    assert len(table) == len(raw) == 3000
    assert table["time"].iloc[-1].timestamp() == raw[-1].时间戳
    assert list(table.iloc[7, 1:]) == [raw[7].开盘价, raw[7].高, raw[7].低, raw[7].收盘价, raw[7].成交量]


def test_bar_file_times_truncate_and_trailing_bytes_are_ignored(tmp_path):
    path = tmp_path / "x-60-0-1.nb"
    path.write_bytes(struct.pack(">6d", 1.9e9 + 0.7, 1, 2, 0.5, 1.5, 3) + b"\0\0\0\0")
    table = io.read(path)
    assert len(table) == 1 and table["time"].iloc[0].timestamp() == 1_900_000_000


@pytest.mark.parametrize("text, tz, first", [
    ("20170102 020000;1.05155;1.05197;1.05155;1.0519;0\n20170102 020100;1.0519;1.052;1.0518;1.0519;0\n",
     "Etc/GMT+5", "2017-01-02 07:00:00+00:00"),
    ("Date,Time,Open,High,Low,Close\n2020-01-02,09:30,1,2,0.5,1.5\n2020-01-02,09:31,1,2,0.5,1.5\n",
     None, "2020-01-02 09:30:00+00:00"),
    ("timestamp\topen\thigh\tlow\tclose\tvolume\n1736208060\t1\t2\t0.5\t1.5\t7\n", None,
     "2025-01-07 00:01:00+00:00"),
])
def test_csv_shapes_users_have(tmp_path, text, tz, first):
    path = tmp_path / "x.csv"
    path.write_text(text)
    table = io.read(path, tz=tz)
    assert str(table["time"].iloc[0]) == first
    assert list(table.columns) == ["time", "open", "high", "low", "close", "volume"]


def test_the_bundled_sample_loads_with_its_period_inferred():
    obs = kovra.load(SPY)
    assert (obs.符号, obs.周期, len(obs.普通K线序列)) == ("SPY_D_sample", 86400, 60)


def test_a_conventional_bar_file_name_gives_symbol_and_period():
    obs = kovra.load(BTC_FILE)
    assert (obs.符号, obs.周期, len(obs.普通K线序列)) == ("btcusd", 60, 3000)
    assert len(obs.笔序列) > 100


def test_load_options_reach_the_observer(bars):
    config = kovra.Kovra配置(平滑异同移动平均线_快线周期=12, 平滑异同移动平均线_慢线周期=26, 平滑异同移动平均线_信号周期=9)
    obs = kovra.load(bars, symbol="btc", period=60, config=config)
    assert (obs.符号, obs.周期) == ("btc", 60)
    assert obs.普通K线序列[-1].指标.macd is not None


def test_a_bad_row_in_a_file_is_named_and_no_observer_is_made(tmp_path):
    path = tmp_path / "x.csv"
    path.write_text("time,open,high,low,close\n60,1,2,0.5,1\n120,1,0.1,0.5,1\n")
    with pytest.raises(ValueError, match=r"^row 1 \(time 1970-01-01T00:02:00\+00:00\): high is below low$"):
        kovra.load(path)


@pytest.mark.parametrize("make, error, message", [
    (lambda d: d / "missing.csv", FileNotFoundError, "missing.csv: no such file"),
    (lambda d: d, IsADirectoryError, "is a directory"),
    (lambda d: d / "x.xlsx", ValueError, r"unknown file type '\.xlsx'"),
    (lambda d: d / "empty.csv", ValueError, "empty.csv: empty file"),
    (lambda d: d / "junk.parquet", ValueError, "junk.parquet: not a readable Parquet file"),
    (lambda d: d / "few.csv", ValueError, "the first line has 3 fields and names no columns"),
])
def test_unreadable_sources_name_the_path(tmp_path, make, error, message):
    (tmp_path / "x.xlsx").write_bytes(b"PK")
    (tmp_path / "empty.csv").write_text("")
    (tmp_path / "junk.parquet").write_bytes(b"not parquet")
    (tmp_path / "few.csv").write_text("1,2,3\n")
    with pytest.raises(error, match=message):
        kovra.load(make(tmp_path))


@pytest.mark.parametrize("options, error, message", [
    ({"period": 0}, ValueError, "period: expected a positive number of seconds, got 0"),
    ({"period": "60"}, ValueError, "period: expected a positive number"),
    ({"config": {"a": 1}}, TypeError, "config: expected a Kovra配置, got dict"),
    ({"symbol": 5}, TypeError, "symbol: expected a str, got int"),
])
def test_bad_load_options(bars, options, error, message):
    with pytest.raises(error, match=message):
        kovra.load(bars, **options)


def test_a_failed_write_leaves_no_file(bars, tmp_path, monkeypatch):
    target = tmp_path / "out.parquet"
    io.write(bars, target)
    before = target.read_bytes()

    def broken(*args, **kwargs):
        raise OSError("disk full")

    monkeypatch.setattr(os, "replace", broken)
    with pytest.raises(OSError, match="disk full"):
        io.write(bars.iloc[:5], target)
    assert target.read_bytes() == before and [p.name for p in tmp_path.iterdir()] == ["out.parquet"]


def test_the_conventional_name_never_makes_a_path():
    assert io.bar_file_name("a/b-c", 60, np.array([5, 9])) == "a_b_c-60-5-9.nb"
