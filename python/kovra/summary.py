"""A short readable summary of what an observer holds: how many strokes, segments per
level, extended segments and hubs it found, and the last few of each with dates (UTC)
and prices."""

from __future__ import annotations

from datetime import datetime, timezone
from typing import Any, Iterable, Sequence

__all__ = ["summary"]


def _when(fractal: Any) -> str:
    return datetime.fromtimestamp(fractal.时间戳, timezone.utc).strftime("%Y-%m-%d %H:%M")


def _price(x: float) -> str:
    return f"{x:.6g}"


def _counts(levels: Iterable[Sequence[Any]]) -> str:
    return ", ".join(str(len(level)) for level in levels) or "-"


def _line(x: Any) -> str:
    arrow = "↑" if str(x.方向).endswith("向上") else "↓"
    text = (f"  #{x.序号:<5} {arrow} {_when(x.文)} {_price(x.文.分型特征值):>9} → "
            f"{_when(x.武)} {_price(x.武.分型特征值):>9}")
    if len(x.基础序列) > 1:
        text += f"  ({len(x.基础序列)} lines)"
    return text if x.有效性 else text + "  (not confirmed)"


def _hub(h: Any) -> str:
    return (f"  #{h.序号:<5} zone {_price(h.低)} – {_price(h.高)}, {len(h.基础序列)} lines, "
            f"{_when(h.文)} → {_when(h.武)}, {h.当前状态()}")


def _section(title: str, items: Sequence[Any], show: Any, last: int) -> list[str]:
    if not items:
        return []
    return [f"last {min(last, len(items))} {title}:"] + [show(x) for x in items[-last:]]


def _bar_times(observer: Any) -> tuple[Sequence[int], int]:
    """The raw bars' times and the number of merged bars: read as columns from an
    observer (a long series' bars as objects cost far more than the rest)."""
    from ._kovra import 观察者

    if isinstance(observer, 观察者):
        from ._native import bar_columns, merged_bar_columns

        return bar_columns(observer, False)["time"], len(merged_bar_columns(observer)["time"])
    return [k.时间戳 for k in observer.普通K线序列], len(observer.KovraK线序列)


def summary(observer: Any, last: int = 3) -> str:
    """The summary as text: counts first, then the last `last` strokes, segments of
    level 0, extended segments of level 0 and the last hubs of each kind."""
    times, merged = _bar_times(observer)
    head = f"{observer.符号}:{observer.周期}: {len(times):,} bars, {merged:,} merged bars"
    if len(times):
        first = datetime.fromtimestamp(int(times[0]), timezone.utc).strftime("%Y-%m-%d %H:%M")
        end = datetime.fromtimestamp(int(times[-1]), timezone.utc).strftime("%Y-%m-%d %H:%M")
        head += f", {first} → {end} UTC"
    out = [
        head,
        f"strokes: {len(observer.笔序列)}, stroke hubs: {len(observer.笔_中枢序列)}",
        f"segments per level: {_counts(observer.线段序列组)}; hubs: {_counts(observer.中枢序列组)}",
        f"extended segments per level: {_counts(observer.扩展线段序列组)}; hubs: {_counts(observer.扩展中枢序列组)}",
        f"extended segments over segments per level: {_counts(observer.混合扩展线段序列组)}; "
        f"hubs: {_counts(observer.混合扩展中枢序列组)}",
    ]
    first_level = lambda group: group[0] if group else []
    out += _section("strokes", observer.笔序列, _line, last)
    out += _section("segments (level 0)", first_level(observer.线段序列组), _line, last)
    out += _section("extended segments (level 0)", first_level(observer.扩展线段序列组), _line, last)
    out += _section("stroke hubs", observer.笔_中枢序列, _hub, last)
    out += _section("segment hubs (level 0)", first_level(observer.中枢序列组), _hub, last)
    out += _section("extended hubs (level 0)", first_level(observer.扩展中枢序列组), _hub, last)
    return "\n".join(out)
