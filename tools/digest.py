"""SHA-256 digests of everything an observer builds, for checking that a change of the
engine leaves every result bit for bit as it was.

Each run feeds one real bar series into an observer with the default configuration,
bar by bar (or each bar in several versions of a still-forming bar, as a live feed
sends them), then hashes the text of every sequence: raw bars with their indicator
snapshot, merged bars, fractals, strokes, stroke hubs, and per level the segments,
extended segments and extended segments over segments, and the hubs of each. Lines are hashed with their lines' numbers, feature elements, gap, end
confirmation and inner hub lists; hubs with their third lines. One digest per
sequence is printed, so a mismatch names the sequence that differs.

Usage: python tools/digest.py [--data DIR] [--only NAME ...] [--lapped N] > digests.txt
Compare two outputs with diff. Runs whose data file is missing are skipped with a note.
"""

from __future__ import annotations

import argparse
import hashlib
import random
import struct
import sys
import time
from pathlib import Path

import kovra._kovra as K

# the series readers and the versions of a forming bar are the tests' own
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from series import _lean_bars as lean, btc_bars, eurusd_bars  # noqa: E402
from test_forming_bar import growing, mixed, shrinking  # noqa: E402

ROOT = Path(__file__).resolve().parents[1]
DEFAULT_DATA = ROOT.parent / "shared" / "data"
BAR_FILE = ROOT / "examples" / "data" / "btcusd-60-1736208060-1736388000.nb"


# ---- series ------------------------------------------------------------------------

def eurusd(data: Path):
    return eurusd_bars(data / "EURUSD_M1_2017H1_histdata.csv.gz")


def btc(data: Path):
    return btc_bars(data / "BTCUSD_bitstamp_M1_20250107_20250203.csv")


def spy_hourly(data: Path):
    return lean(data / "SPY_H1_1998_2021_lean.csv")


def spy_daily(data: Path):
    return lean(data / "SPY_D_1998_2021_lean.csv")


def lapped(n: int):
    """The benchmark series (bench/test_bench_observer.py): the bundled bar file run lap
    after lap, odd laps backwards in time."""
    rows = list(struct.iter_unpack(">6d", BAR_FILE.read_bytes()))
    first, last = int(rows[0][0]), int(rows[-1][0])
    span = last - first + 60
    out = []
    for lap in range(-(-n // len(rows))):
        base = lap * span
        if lap % 2 == 0:
            out.extend((int(t) + base, o, h, l, c, v) for t, o, h, l, c, v in rows)
        else:
            out.extend((first + base + last - int(t), c, h, l, o, v) for t, o, h, l, c, v in reversed(rows))
    return out[:n]


# ---- versions of a still-forming bar (tests/test_forming_bar.py) ---------------------

def all_kinds(bar, rng):
    return (growing, mixed, shrinking)[rng.randrange(3)](bar, rng)


# ---- texts -------------------------------------------------------------------------

def opt(x) -> str:
    return "None" if x is None else str(x)


_FIELDS: dict[type, list[str]] = {}


def value_text(v) -> str:
    """Every value field of an indicator value, floats in full (repr)."""
    if v is None or isinstance(v, dict):
        return repr(v)
    names = _FIELDS.get(type(v))
    if names is None:
        names = _FIELDS[type(v)] = [a for a in dir(v) if not a.startswith("_") and not callable(getattr(v, a))]
    return type(v).__name__ + "(" + ", ".join(f"{a}={getattr(v, a)!r}" for a in names) + ")"


def indicator_text(k) -> str:
    c = k.指标
    return "; ".join(f"{n}={value_text(c.获取(n))}" for n in c.keys())


def hub_text(h) -> str:
    return f"{h}|{h.序号}|{h.级别}|{opt(h.第三买卖线)}|{opt(h.本级_第三买卖线)}"


def line_text(s) -> str:
    parts = [str(s), str(s.有效性), str(s.短路修正), s.模式, str(s.高), str(s.低),
             ",".join(str(x.序号) for x in s.基础序列)]
    if not s.标识 == "笔":
        parts.append(";".join(opt(f) for f in s.特征序列))
        parts.append(opt(s.前一缺口))
        parts.append(opt(s.确认K线))
        parts.append("None" if s.前一结束位置 is None else str(s.前一结束位置.序号))
        for name in ("实_中枢序列", "虚_中枢序列", "合_中枢序列"):
            parts.append(name + ":" + ";".join(hub_text(h) for h in getattr(s, name)))
    return "|".join(parts)


def digests(obs) -> list[tuple[str, int, str]]:
    def one(name, items, text):
        h = hashlib.sha256()
        n = 0
        for x in items:
            h.update(text(x).encode())
            h.update(b"\n")
            n += 1
        return name, n, h.hexdigest()

    out = [
        one("raw", obs.普通K线序列, str),
        one("indicators", obs.普通K线序列, indicator_text),
        one("merged", obs.KovraK线序列, lambda k: f"{k}|{k.分型特征值}|{k.原始起始序号}|{k.原始结束序号}"),
        one("fractals", obs.分型序列, str),
        one("strokes", obs.笔序列, line_text),
        one("stroke_hubs", obs.笔_中枢序列, hub_text),
    ]
    for i, level in enumerate(obs.线段序列组):
        out.append(one(f"segments[{i}]", level, line_text))
    for i, level in enumerate(obs.中枢序列组):
        out.append(one(f"segment_hubs[{i}]", level, hub_text))
    for group, name in (("扩展线段序列组", "extended"), ("混合扩展线段序列组", "mixed")):
        for i, level in enumerate(getattr(obs, group)):
            out.append(one(f"{name}[{i}]", level, line_text))
    for group, name in (("扩展中枢序列组", "extended_hubs"), ("混合扩展中枢序列组", "mixed_hubs")):
        for i, level in enumerate(getattr(obs, group)):
            out.append(one(f"{name}[{i}]", level, hub_text))
    return out


def feed(bars, versions=None, seed=0):
    obs = K.观察者("x", 60, K.Kovra配置())
    push = obs.投喂原始数据
    rng = random.Random(seed)
    if versions is None:
        for bar in bars:
            push(*bar)
    else:
        for bar in bars:
            for v in versions(bar, rng):
                push(*v)
    return obs


RUNS = {
    "eurusd_m1": (eurusd, None),
    "btc_m1": (btc, None),
    "spy_h1": (spy_hourly, None),
    "spy_d1": (spy_daily, None),
    "btc_m1_versions": (btc, all_kinds),
    "spy_h1_versions": (spy_hourly, all_kinds),
}


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--data", type=Path, default=DEFAULT_DATA, help="the shared bar data folder")
    ap.add_argument("--only", nargs="*", choices=sorted(RUNS), help="these runs only")
    ap.add_argument("--lapped", type=int, default=0, metavar="N",
                    help="also the first N bars of the benchmark's lapped series")
    args = ap.parse_args()
    runs = [(name, RUNS[name]) for name in (args.only or RUNS)]
    for name, (load, versions) in runs:
        try:
            bars = load(args.data)
        except FileNotFoundError as e:
            print(f"# {name}: skipped, {e.filename} missing", file=sys.stderr)
            continue
        t0 = time.perf_counter()
        obs = feed(bars, versions)
        print(f"# {name}: {len(bars)} bars fed in {time.perf_counter() - t0:.1f}s", file=sys.stderr)
        for seq, n, d in digests(obs):
            print(f"{name} {seq} {n} {d}")
        sys.stdout.flush()
    if args.lapped:
        obs = feed(lapped(args.lapped))
        for seq, n, d in digests(obs):
            print(f"lapped_{args.lapped} {seq} {n} {d}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
