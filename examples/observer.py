"""An observer over a bar file: raw bars in; merged bars, strokes, segments and hubs out.

Loads the bundled BTC/USD minute bars (see examples/data/SOURCES.md) into an observer,
which takes the symbol and timeframe from the file name, and prints how many raw and
merged bars it holds, how many merged bars carry each fractal mark, the last strokes,
the last stroke hubs, and the segments and segment hubs of each level. Run:  python examples/observer.py [path/to/{符号}-{周期}-{start}-{end}.nb]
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
    marks = Counter("None" if bar.分型 is None else str(bar.分型) for bar in merged)
    print("merged bars per mark: " + ", ".join(f"{mark} {n}" for mark, n in marks.most_common()))

    strokes, hubs = observer.笔序列, observer.笔_中枢序列
    print(f"fractals: {len(observer.分型序列)}, strokes: {len(strokes)}, stroke hubs: {len(hubs)}")
    print("last strokes:")
    for stroke in strokes[-3:]:
        print(f"  {stroke}  高={stroke.高} 低={stroke.低} 有效性={stroke.有效性}")
    print("last stroke hubs:")
    for hub in hubs[-2:]:
        print(f"  {hub.标识}#{hub.序号}: 高={hub.高} 低={hub.低}, {len(hub.基础序列)} strokes, {hub.当前状态()}")
    for level, (segments, segment_hubs) in enumerate(zip(observer.线段序列组, observer.中枢序列组)):
        print(f"level {level}: {len(segments)} segments, {len(segment_hubs)} segment hubs")
        for segment in segments[-2:]:
            print(f"  {segment}")


if __name__ == "__main__":
    main()
