"""Indicators on a short real bar series.

Reads daily SPY bars from the bundled sample, attaches MACD, RSI, KDJ, Bollinger bands
and two moving averages to every bar with the indicator calculator, prints the last
few bars with their values, and round-trips the series through a 48-byte-record bar
file. Run:  python examples/indicators.py [path/to/bars.csv]
"""

from __future__ import annotations

import csv
import sys
import tempfile
from datetime import datetime, timezone
from pathlib import Path

import kovra

SAMPLE = Path(__file__).with_name("data") / "SPY_D_sample.csv"
DAY = 86400


def read_bars(path: Path) -> list[kovra.K线]:
    bars = []
    with path.open(newline="") as f:
        for i, row in enumerate(csv.DictReader(f)):
            day = datetime.strptime(row["date"], "%Y-%m-%d").replace(tzinfo=timezone.utc)
            bars.append(kovra.K线.创建普K("SPY", int(day.timestamp()), float(row["open"]), float(row["high"]),
                                         float(row["low"]), float(row["close"]), float(row["volume"]),
                                         序号=i, 周期=DAY))
    return bars


def show(v: float | None) -> str:
    return "-" if v is None else f"{v:8.3f}"


def main() -> None:
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else SAMPLE
    bars = read_bars(path)
    config = kovra.Kovra配置(均线_类型列表=["SMA", "EMA"], 均线_周期列表=[5, 20])
    for n in range(1, len(bars) + 1):
        kovra.指标计算器.计算并挂载(bars[n - 1], bars[:n], config)

    print(f"{len(bars)} bars from {path.name}; the last five:")
    print(f"{'date':10} {'close':>8} {'MACD柱':>8} {'RSI':>8} {'K':>8} {'上轨':>8} {'SMA_5':>8} {'EMA_20':>8}")
    for k in bars[-5:]:
        day = datetime.fromtimestamp(k.时间戳, timezone.utc).strftime("%Y-%m-%d")
        ma = k.指标["均线"]
        print(f"{day:10} {k.收盘价:8.3f} {show(k.macd.MACD柱)} {show(k.rsi.RSI)} {show(k.kdj.K)} "
              f"{show(k.指标.boll.上轨)} {show(ma['SMA_5'])} {show(ma['EMA_20'])}")
    area = kovra.K线.获取MACD(bars, bars[0], bars[-1])
    print(f"MACD histogram area over the series: 阳 {area['阳']:.3f}, 阴 {area['阴']:.3f}")

    with tempfile.TemporaryDirectory() as tmp:
        file = Path(tmp) / f"SPY-{DAY}-{bars[0].时间戳}-{bars[-1].时间戳}.dat"
        kovra.K线.保存到DAT文件(str(file), bars)
        data = file.read_bytes()
        back = [kovra.K线.读取大端字节数组(data[i:i + 48], DAY, "SPY") for i in range(0, len(data), 48)]
        same = all((a.时间戳, a.开盘价, a.高, a.低, a.收盘价, a.成交量) == (b.时间戳, b.开盘价, b.高, b.低, b.收盘价, b.成交量)
                   for a, b in zip(bars, back))
        print(f"bar file {file.name}: {len(data)} bytes, {len(back)} bars read back, identical: {same}")


if __name__ == "__main__":
    main()
