"""Real bar series shared by the tests: (时间戳, 开, 高, 低, 收, 量) tuples.

The BTC/USD minute sample and the SPY daily sample are bundled; the 3,000-bar BTC/USD
bar file is the example data. The EUR/USD minute series of 2017H1 and the SPY hourly
series of 1998-2021 stay outside the repository (their redistribution terms are
unclear): `eurusd_bars` and `spy_hourly_bars` return None when the shared data folder is
not there."""

import calendar
import csv
import random
import gzip
import struct
import time
from datetime import datetime, timezone
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BTC = ROOT / "tests" / "data" / "btcusd_m1_sample.csv"
SPY = ROOT / "examples" / "data" / "SPY_D_sample.csv"
SPY_LEAN = ROOT / "tests" / "data" / "spy_d_1998_2021_lean.csv"
BTC_FILE = ROOT / "examples" / "data" / "btcusd-60-1736208060-1736388000.nb"
EURUSD = ROOT.parent / "shared" / "data" / "EURUSD_M1_2017H1_histdata.csv.gz"
SPY_HOURLY = ROOT.parent / "shared" / "data" / "SPY_H1_1998_2021_lean.csv"


def btc_bars(path=BTC):
    """Minute bars of a CSV with the columns timestamp, open, high, low, close, volume."""
    with path.open(newline="") as f:
        return [(int(r["timestamp"]), *(float(r[k]) for k in ("open", "high", "low", "close", "volume")))
                for r in csv.DictReader(f)]


def spy_bars():
    with SPY.open(newline="") as f:
        out = []
        for r in csv.DictReader(f):
            day = datetime.strptime(r["date"], "%Y-%m-%d").replace(tzinfo=timezone.utc)
            out.append((int(day.timestamp()), *(float(r[k]) for k in ("open", "high", "low", "close", "volume"))))
        return out


def _lean_bars(path):
    """Lines "YYYYMMDD HH:MM,o,h,l,c,v" with prices in units of 1/10,000 dollar."""
    out = []
    for line in path.read_text().splitlines():
        stamp, o, h, l, c, v = line.split(",")
        day = datetime.strptime(stamp, "%Y%m%d %H:%M").replace(tzinfo=timezone.utc)
        out.append((int(day.timestamp()), *(float(x) / 10_000 for x in (o, h, l, c)), float(v)))
    return out


def spy_lean_bars():
    """Daily bars of 1998-2021."""
    return _lean_bars(SPY_LEAN)


def spy_hourly_bars():
    """Hourly bars of 1998-2021 (40,832 bars), or None outside the shared setup."""
    return _lean_bars(SPY_HOURLY) if SPY_HOURLY.exists() else None


def btc_file_bars():
    return [(int(t), o, h, l, c, v) for t, o, h, l, c, v in struct.iter_unpack(">6d", BTC_FILE.read_bytes())]


def eurusd_bars(path=EURUSD):
    """HistData lines "YYYYMMDD HHMMSS;O;H;L;C;V", times in EST without daylight saving."""
    if not path.exists():
        return None
    rows = []
    with gzip.open(path, "rt") as f:
        for line in f:
            stamp, o, h, l, c, v = line.rstrip().split(";")
            t = calendar.timegm(time.strptime(stamp, "%Y%m%d %H%M%S")) + 5 * 3600
            rows.append((t, float(o), float(h), float(l), float(c), float(v)))
    return rows


def random_walk(seed, n, spike_at=None, spike=(1e6, -1e6)):
    """A generated minute series: a Gaussian random walk around 100 with bars of random
    width, open = close = the walk; bar `spike_at` gets the (high, low) of `spike`."""
    rng = random.Random(seed)
    p, out = 100.0, []
    for i in range(n):
        p += rng.gauss(0, 1)
        h, l = p + abs(rng.gauss(0, 1)), p - abs(rng.gauss(0, 1))
        if i == spike_at:
            h, l = spike
        out.append((i * 60, p, h, l, p, 1.0))
    return out


def observe(bars, **config):
    """A BTC/USD minute observer (configured by `config`) fed `bars` bar by bar."""
    import kovra._kovra as K

    obs = K.观察者("btcusd", 60, K.Kovra配置(**config))
    for bar in bars:
        obs.投喂原始数据(*bar)
    return obs
