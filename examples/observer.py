"""The whole analysis over a bar file: raw bars in; merged bars, fractals, strokes,
segments at three levels, extended segments and hubs of every kind out.

Loads the bundled BTC/USD minute bars (see examples/data/SOURCES.md) into an observer,
which takes the symbol and timeframe from the file name, prints a short summary (how
many of each structure, the last few with their dates and prices), and writes the
text dump of every sequence to a directory under the system's temporary directory (or
under the directory given second). Run:

    python examples/observer.py [path/to/{符号}-{周期}-{start}-{end}.nb [dump root]]
"""

from __future__ import annotations

import sys
from collections import Counter
from pathlib import Path

import kovra

SAMPLE = Path(__file__).with_name("data") / "btcusd-60-1736208060-1736388000.nb"


def main() -> None:
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else SAMPLE
    root = sys.argv[2] if len(sys.argv) > 2 else None
    observer = kovra.观察者.读取数据文件(path)

    print(f"{observer.标识} from {path.name}")
    print(kovra.summary(observer))
    marks = Counter("None" if bar.分型 is None else str(bar.分型) for bar in observer.KovraK线序列)
    print("merged bars per mark: " + ", ".join(f"{mark} {n}" for mark, n in marks.most_common()))
    directory = observer.测试_保存数据(root)
    files = sorted(p.name for p in Path(directory).iterdir()) if directory else []
    print(f"dump: {len(files)} files in {directory}")


if __name__ == "__main__":
    main()
