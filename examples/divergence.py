"""Divergence and trading significance at the ends of the last strokes and segments.

Loads a bar file into an observer (the bundled BTC/USD minute bars by default, see
examples/data/SOURCES.md), then lists, for the last strokes and the last segments of
each level: the line with its dates (UTC) and prices, whether it diverges against the
previous line of its direction (the MACD area, slope and measure tests, and the mode the
configuration names), where it could have stopped before and diverged there, and what
买卖意义 says about its end. Run:

    python examples/divergence.py [path/to/{符号}-{周期}-{start}-{end}.nb [how many]]
"""

from __future__ import annotations

import sys
from datetime import datetime, timezone
from pathlib import Path

import kovra

SAMPLE = Path(__file__).with_name("data") / "btcusd-60-1736208060-1736388000.nb"
B = kovra.背驰分析


def when(fractal) -> str:
    return datetime.fromtimestamp(fractal.时间戳, timezone.utc).strftime("%Y-%m-%d %H:%M")


def describe(line) -> str:
    arrow = "↑" if line.方向 is kovra.相对方向.向上 else "↓"
    return (f"#{line.序号:<4} {arrow} {when(line.文)} {line.文.分型特征值:>10.6g} → "
            f"{when(line.武)} {line.武.分型特征值:>10.6g}")


def divergence(entering, leaving, observer) -> str:
    if entering is None:
        return "no earlier line"
    config = observer.配置
    tests = {
        "MACD": B.MACD背驰_OBS(entering, leaving, observer),
        "斜率": B.斜率背驰(entering, leaving),
        "测度": B.测度背驰(entering, leaving),
    }
    shown = " ".join(f"{name}:{'yes' if hit else 'no'}" for name, hit in tests.items())
    mode = config.线段内部背驰_模式
    return f"vs #{entering.序号}: {shown}; {mode}: {'yes' if B.背驰模式_OBS(entering, leaving, observer, config, mode) else 'no'}"


def report(title: str, lines: list, observer, last: int) -> None:
    if not lines:
        return
    print(f"last {min(last, len(lines))} {title}:")
    stroke = lines[0].标识 == "笔"
    for i in range(max(0, len(lines) - last), len(lines)):
        line = lines[i]
        entering = lines[i - 2] if i >= 2 else None
        history = (kovra.笔 if stroke else kovra.线段).是否背驰过(line, observer)
        significant, why = kovra.虚线.买卖意义(line, observer)
        print(f"  {describe(line)}")
        print(f"      divergence {divergence(entering, line, observer)}")
        stops = ", ".join(f"{datetime.fromtimestamp(k.时间戳, timezone.utc):%m-%d %H:%M}" for k in history) or "none"
        print(f"      diverged at earlier stops: {stops}")
        print(f"      买卖意义: {'yes' if significant else 'no'}{f' ({why})' if why else ''}")


def main() -> None:
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else SAMPLE
    last = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    observer = kovra.观察者.读取数据文件(path)
    print(f"{observer.标识} from {path.name}: {len(observer.普通K线序列):,} bars")
    report("strokes", observer.笔序列, observer, last)
    for level, segments in enumerate(observer.线段序列组):
        report(f"segments (level {level})", segments, observer, last)


if __name__ == "__main__":
    main()
