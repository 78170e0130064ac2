"""Bulk feeds from tables: every form of time and table gives the same analysis as feeding
bar by bar; the time rules (units, zones, naive times); rows checked before anything is
fed, with the first bad row named, or skipped and counted; subclasses that override the
intake still see every bar; progress and chunking."""

import re
from datetime import datetime, timezone
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import kovra
from kovra import frame

from series import btc_file_bars

N = 1200  # enough bars for strokes, hubs and segments


@pytest.fixture(scope="module")
def btc():
    rows = btc_file_bars()[:N]
    t, o, h, l, c, v = (np.array(col) for col in zip(*rows))
    return pd.DataFrame({"time": t.astype(np.int64), "open": o, "high": h, "low": l, "close": c, "volume": v})


def files_of(directory):
    return {p.name: p.read_bytes() for p in Path(directory).iterdir()}


@pytest.fixture(scope="module")
def reference(btc, tmp_path_factory):
    """The dump of a bar-by-bar feed through the public per-bar method."""
    obs = kovra.观察者("btc", 60)
    for row in btc.itertuples(index=False):
        obs.投喂原始数据(int(row.time), row.open, row.high, row.low, row.close, row.volume)
    return files_of(obs.测试_保存数据(str(tmp_path_factory.mktemp("ref"))))


def _seconds(df):
    return df["time"].to_numpy()


FORMS = {
    "int seconds": lambda df: df,
    "float seconds": lambda df: df.assign(time=df["time"].astype(float)),
    "milliseconds": lambda df: df.assign(time=df["time"] * 1000),
    "naive datetime64": lambda df: df.assign(time=pd.to_datetime(df["time"], unit="s")),
    "aware in another zone": lambda df: df.assign(
        time=pd.to_datetime(df["time"], unit="s", utc=True).dt.tz_convert("Asia/Shanghai")),
    "Timestamp objects": lambda df: df.assign(
        time=pd.Series([pd.Timestamp(int(t), unit="s", tz="UTC") for t in df["time"]], dtype=object)),
    "ISO text": lambda df: df.assign(time=pd.to_datetime(df["time"], unit="s", utc=True).astype(str)),
    "DatetimeIndex, upper-case names": lambda df: df.set_index(
        pd.DatetimeIndex(pd.to_datetime(df["time"], unit="s", utc=True))).drop(columns="time").rename(
        columns=str.upper),
    "separate date and time columns": lambda df: df.assign(
        Date=pd.to_datetime(df["time"], unit="s").dt.strftime("%Y-%m-%d"),
        Time=pd.to_datetime(df["time"], unit="s").dt.strftime("%H:%M:%S")).drop(columns="time"),
    "mapping of arrays": lambda df: {k: df[k].to_numpy() for k in df.columns},
    "structured array": lambda df: df.to_records(index=False),
    "(n, 6) array": lambda df: df.to_numpy(dtype=float),
}
UNITS = {"milliseconds": "ms"}


@pytest.mark.parametrize("form", FORMS)
def test_every_form_analyses_like_the_bar_by_bar_feed(btc, reference, form, tmp_path):
    obs = kovra.观察者("btc", 60)
    result = kovra.feed(obs, FORMS[form](btc), unit=UNITS.get(form, "s"), chunk=500)
    assert (result.rows, result.fed, result.skipped) == (N, N, 0)
    assert files_of(obs.测试_保存数据(str(tmp_path))) == reference


class Recording(kovra.观察者):
    def 增加原始K线(self, 普K):
        self.seen = getattr(self, "seen", 0) + 1
        super().增加原始K线(普K)


class Refusing(kovra.观察者):
    def 投喂原始数据(self, 时间戳, 开, 高, 低, 收, 量):
        if 时间戳 >= self.stop_at:
            raise RuntimeError("refused")
        super().投喂原始数据(时间戳, 开, 高, 低, 收, 量)


def test_a_subclass_that_overrides_the_intake_sees_every_bar(btc, reference, tmp_path):
    obs = Recording("btc", 60)
    kovra.feed(obs, btc)
    assert obs.seen == N
    assert files_of(obs.测试_保存数据(str(tmp_path))) == reference


def test_a_failure_inside_the_feed_names_the_row_and_keeps_the_bars_before(btc):
    obs = Refusing("btc", 60)
    obs.stop_at = int(btc["time"][700])
    with pytest.raises(RuntimeError, match=r"^row 700 \(time .*\): the analysis failed: refused"):
        kovra.feed(obs, btc, chunk=256)
    assert len(obs.普通K线序列) == 700


def test_a_plain_subclass_takes_the_engine_loop(btc):
    class Plain(kovra.观察者):
        pass

    assert frame._native_ok(Plain("x", 60)) and not frame._native_ok(Recording("x", 60))


# ---- times ------------------------------------------------------------------------

@pytest.mark.parametrize("times, options, expected", [
    (pd.Series(["2024-03-10 01:30:00"]), {"tz": "America/New_York"}, [1710052200]),
    (pd.Series(["2024-03-10 01:30:00"]), {}, [1710034200]),
    (pd.Series(["2024-03-10T01:30:00+08:00", "2024-03-10T01:31:00Z"]), {}, [1710005400, 1710034260]),
    (np.array([1_700_000_000_000_000], dtype=np.int64), {"unit": "us"}, [1_700_000_000]),
    (pd.Series([-60, 0]), {}, [-60, 0]),
])
def test_times_become_unix_seconds(times, options, expected):
    bars = frame.bars_from({"time": times, "open": 1.0, "high": 1.0, "low": 1.0, "close": 1.0}, **options)
    assert bars.time.tolist() == expected and (bars.bad == "").all()


@pytest.mark.parametrize("times, options, reason", [
    (pd.Series(["2024-03-10 02:30:00"]), {"tz": "America/New_York"}, "time is missing, not a date, or does not exist"),
    (pd.Series(["not a date"]), {}, "time is missing, not a date"),
    (pd.Series([1.5]), {}, "time is not a whole number"),
    (pd.Series([1_700_000_000_500]), {"unit": "ms"}, "time is not a whole second"),
    (pd.Series(pd.to_datetime(["2024-01-01 00:00:00.25"])), {}, "time is not a whole second"),
])
def test_times_that_are_no_bar_time_are_bad_rows(times, options, reason):
    bars = frame.bars_from({"time": times, "open": 1.0, "high": 1.0, "low": 1.0, "close": 1.0}, **options)
    assert bars.bad[0].startswith(reason)


@pytest.mark.parametrize("data, options, message", [
    ({"time": [1_700_000_000_000], "open": 1, "high": 1, "low": 1, "close": 1}, {}, "look like milliseconds"),
    ({"time": [1], "open": 1, "high": 1, "low": 1, "close": 1}, {"unit": "minutes"}, "unit: expected one of"),
    ({"time": ["2024-01-01"], "open": 1, "high": 1, "low": 1, "close": 1}, {"tz": "Mars/Olympus"},
     "tz: unknown time zone 'Mars/Olympus'"),
    ({"when": [1], "open": 1, "high": 1, "low": 1, "close": 1}, {}, "no time column"),
    ({"time": [1], "open": 1, "hi": 1, "lo": 1, "close": 1}, {}, "missing columns high, low"),
])
def test_tables_that_cannot_be_read_as_bars_fail_whole(data, options, message):
    with pytest.raises(ValueError, match=message):
        frame.bars_from(pd.DataFrame(data), **options)


def test_other_objects_are_refused():
    with pytest.raises(TypeError, match="bars must be a DataFrame"):
        frame.bars_from([1, 2, 3])


# ---- bad rows -----------------------------------------------------------------------

def _edit(df, row, **values):
    df = df.copy()
    for k, v in values.items():
        df.loc[row, k] = v
    return df


BAD_ROWS = [
    ({"high": np.nan}, "high is not a finite number"),
    ({"close": np.inf}, "close is not a finite number"),
    ({"open": "n/a"}, "open is not a finite number"),
    ({"high": 1.0}, "high is below low"),
    ({"volume": -1.0}, "volume is negative"),
    ({"time": 1_736_208_000}, "time goes backwards"),
]


@pytest.mark.parametrize("change, reason", BAD_ROWS)
def test_the_first_bad_row_is_named_and_nothing_is_fed(btc, change, reason):
    df = btc.astype({"open": object}) if change.get("open") == "n/a" else btc
    bad = _edit(df, 40, **change)
    obs = kovra.观察者("btc", 60)
    when = datetime.fromtimestamp(int(btc["time"][40]), timezone.utc).isoformat()
    if "time" in change:
        when = datetime.fromtimestamp(change["time"], timezone.utc).isoformat()
    with pytest.raises(ValueError, match=rf"^row 40 \(time {re.escape(when)}\): {reason}"):
        kovra.feed(obs, bad)
    assert len(obs.普通K线序列) == 0


@pytest.mark.parametrize("change, reason", BAD_ROWS)
def test_skipping_feeds_the_good_rows_and_counts_the_bad(btc, change, reason):
    df = btc.astype({"open": object}) if change.get("open") == "n/a" else btc
    obs = kovra.观察者("btc", 60)
    result = kovra.feed(obs, _edit(df, 40, **change)[:100], errors="skip")
    assert (result.fed, result.skipped) == (99, 1)
    assert len(result.reasons) == 1
    assert next(iter(result.reasons)).startswith(reason) and result.first_skipped.startswith("row 40")
    assert len(obs.普通K线序列) == 99


def test_a_row_skipped_for_going_backwards_does_not_move_the_mark(btc):
    df = btc[:10].copy()
    df.loc[5, "time"] = df["time"][1]
    df.loc[6, "high"] = np.nan  # skipped too: its time must not count either
    df.loc[7, "time"] = df["time"][6]
    obs = kovra.观察者("btc", 60)
    result = kovra.feed(obs, df, errors="skip")
    assert result.reasons == {"time goes backwards": 1, "high is not a finite number": 1}
    assert [b.时间戳 for b in obs.普通K线序列] == [df["time"][i] for i in (0, 1, 2, 3, 4, 7, 8, 9)]


def test_a_feed_continues_an_observer_and_refuses_rows_before_its_last_bar(btc):
    obs = kovra.观察者("btc", 60)
    kovra.feed(obs, btc[:100])
    with pytest.raises(ValueError, match=r"^row 0 .*time is before the observer's last bar"):
        kovra.feed(obs, btc[50:150].reset_index(drop=True))
    assert len(obs.普通K线序列) == 100
    kovra.feed(obs, btc[99:150])  # an equal time is a new version of the last bar
    assert len(obs.普通K线序列) == 150


def test_equal_times_are_versions_of_one_bar(btc):
    df = pd.concat([btc[:5], btc[4:5].assign(close=btc["close"][4] + 1)], ignore_index=True)
    obs = kovra.观察者("btc", 60)
    kovra.feed(obs, df)
    assert len(obs.普通K线序列) == 5 and obs.普通K线序列[-1].收盘价 == btc["close"][4] + 1


def test_the_grid_check_is_asked_for(btc):
    df = _edit(btc[:50], 7, time=btc["time"][7] + 30)
    kovra.feed(kovra.观察者("btc", 60), df)
    with pytest.raises(ValueError, match=r"^row 7 .*: time is not on the 60-second grid"):
        kovra.feed(kovra.观察者("btc", 60), df, on_grid=True)


@pytest.mark.parametrize("options, message", [
    ({"errors": "ignore"}, "errors: expected 'raise' or 'skip'"),
    ({"chunk": 0}, "chunk: must be at least 1"),
])
def test_bad_options(btc, options, message):
    with pytest.raises(ValueError, match=message):
        kovra.feed(kovra.观察者("btc", 60), btc[:5], **options)


def test_progress_is_reported_per_chunk_and_ends_complete(btc):
    seen = []
    kovra.feed(kovra.观察者("btc", 60), btc, chunk=500, progress=lambda done, total: seen.append((done, total)))
    assert seen == [(500, N), (1000, N), (N, N)]


@pytest.mark.parametrize("times, period", [
    ([0, 60, 120, 180, 3600, 3660], 60),
    ([0, 86400, 172800, 3 * 86400 + 86400 * 2, 6 * 86400], 86400),  # weekends
    ([0, 0, 300, 300, 600], 300),  # versions of a bar
])
def test_the_period_is_the_most_common_step(times, period):
    assert kovra.infer_period(times) == period


def test_no_period_from_a_single_time():
    with pytest.raises(ValueError, match="fewer than two distinct bar times"):
        kovra.infer_period([5, 5])


def test_other_threads_run_while_the_engine_feeds():
    """The interpreter lock is released for the engine loop: a reader thread sees the
    observer part-way through a single chunk."""
    import threading

    n = 30_000
    t = 1_700_000_000 + 60 * np.arange(n, dtype=np.int64)
    price = 100 + np.sin(np.arange(n) / 7.0) * 5
    table = {"time": t, "open": price, "high": price + 1, "low": price - 1, "close": price}
    obs = kovra.观察者("x", 60)
    seen = set()
    worker = threading.Thread(target=kovra.feed, args=(obs, table), kwargs={"chunk": n})
    worker.start()
    while worker.is_alive():
        bar = obs.当前K线
        if bar is not None:
            seen.add(bar.序号)
    worker.join()
    assert len(obs.普通K线序列) == n
    assert any(0 < s < n - 1 for s in seen), sorted(seen)[:5]
