"""An observer over a bar file: raw bars in, merged bars and their marks out.

Loads the bundled BTC/USD minute bars (see examples/data/SOURCES.md) into an observer,
which takes the symbol and timeframe from the file name, and prints how many raw and
merged bars it holds, the last few merged bars and how many merged bars carry each
fractal mark. Run:  python examples/observer.py [path/to/{符号}-{周期}-{start}-{end}.nb]
"""

from __future__ import annotations

import sys
from collections import Counter
from pathlib import Path

import kovra

SAMPLE = Path(__file__).with_name("data") / "btcusd-60-1736208060-1736388000.nb"


def main() -> None:
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else SAMPLE
    observer = kovra.观察者.读取数据文件(path)
    merged = observer.KovraK线序列

    print(f"{observer.标识} from {path.name}")
    print(f"raw bars: {len(observer.普通K线序列)}, merged bars: {len(merged)}")
    print("last merged bars:")
    for bar in merged[-5:]:
        print(f"  {bar}")
    marks = Counter("None" if bar.分型 is None else str(bar.分型) for bar in merged)
    print("merged bars per mark: " + ", ".join(f"{mark} {n}" for mark, n in marks.most_common()))


if __name__ == "__main__":
    main()
