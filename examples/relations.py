"""Relations and fractal shapes of a short real bar series.

Reads daily SPY bars from the bundled sample and prints, for each bar, its relation to
the bar before (相对方向) and the shape (分型结构) that the last three bars form.
Run:  python examples/relations.py [path/to/bars.csv]
"""

from __future__ import annotations

import csv
import sys
from pathlib import Path

import kovra

SAMPLE = Path(__file__).with_name("data") / "SPY_D_sample.csv"


class Bar:
    """The two fields that the shape analysis reads."""

    def __init__(self, day: str, high: float, low: float) -> None:
        self.day, self.高, self.低 = day, high, low


def read_bars(path: Path) -> list[Bar]:
    with path.open(newline="") as f:
        return [Bar(row["date"], float(row["high"]), float(row["low"])) for row in csv.DictReader(f)]


def main(argv: list[str]) -> int:
    bars = read_bars(Path(argv[1]) if len(argv) > 1 else SAMPLE)
    kovra.set_log_mode("off")  # unmatched shapes are expected here; keep the output clean
    counts: dict[str, int] = {}
    for i, bar in enumerate(bars):
        if i == 0:
            print(f"{bar.day}  {bar.高:>10.4f} {bar.低:>10.4f}")
            continue
        prev = bars[i - 1]
        rel = kovra.相对方向.分析(prev.高, prev.低, bar.高, bar.低)
        shape = None
        if i >= 2:
            shape = kovra.分型结构.分析(bars[i - 2], prev, bar, 可以逆序包含=True, 忽视顺序包含=True)
        counts[str(rel)] = counts.get(str(rel), 0) + 1
        print(f"{bar.day}  {bar.高:>10.4f} {bar.低:>10.4f}  {rel!s:<14} {shape if shape else ''}")
    print()
    print("关系统计: " + ", ".join(f"{name} {n}" for name, n in sorted(counts.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
