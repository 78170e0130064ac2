"""Convert the first rows of a minute-bar CSV into a bar file.

The CSV has the header ``timestamp,open,high,low,close,volume`` (Unix seconds, UTC).
Each row becomes one 48-byte record of six big-endian IEEE-754 doubles in the order
时间戳, 开盘价, 高, 低, 收盘价, 成交量, with no header; the values are copied unchanged.
The file is named "{符号}-{周期}-{first ts}-{last ts}.nb", the form 观察者.读取数据文件
takes symbol and timeframe from.

Run:  python examples/make_bar_file.py BTCUSD_bitstamp_M1_20250107_20250203.csv [rows] [outdir]
(rows defaults to 3000, outdir to examples/data).
"""

from __future__ import annotations

import csv
import struct
import sys
from pathlib import Path

SYMBOL = "btcusd"
PERIOD = 60
RECORD = struct.Struct(">6d")


def convert(source: Path, rows: int, outdir: Path) -> Path:
    records, stamps = [], []
    with source.open(newline="") as f:
        reader = csv.reader(f)
        if next(reader) != ["timestamp", "open", "high", "low", "close", "volume"]:
            raise SystemExit(f"{source}: unexpected header")
        for row in reader:
            if len(records) == rows:
                break
            ts = int(row[0])
            if stamps and ts <= stamps[-1]:
                raise SystemExit(f"{source}: timestamps not increasing at {ts}")
            stamps.append(ts)
            records.append(RECORD.pack(float(ts), *map(float, row[1:6])))
    out = outdir / f"{SYMBOL}-{PERIOD}-{stamps[0]}-{stamps[-1]}.nb"
    out.write_bytes(b"".join(records))
    return out


def main() -> None:
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    outdir = Path(sys.argv[3]) if len(sys.argv) > 3 else Path(__file__).with_name("data")
    out = convert(Path(sys.argv[1]), rows, outdir)
    print(f"{out}: {out.stat().st_size // RECORD.size} bars")


if __name__ == "__main__":
    main()
