"""Hand-made lines over bars that carry real MACD values, for the tests of the MACD
measures, the divergence tests and the buy/sell judgement.

The bars follow a wave, so the histogram changes sign; the indicators are attached by
the calculator (bar by bar, as the observer does). Each bar is its own merged bar, and a
line runs between the fractals around two of them."""

import math

import kovra._kovra as K

S = K.分型结构


def wave_bars(n=60, period=16, amplitude=5.0, drift=0.0, label="w", damping=1.0):
    """Bars around a sine of the given period; the swing shrinks by `damping` per bar
    towards a floor of 1 when damping is below 1."""
    bars = []
    config = K.Kovra配置()
    for i in range(n):
        swing = amplitude if damping == 1.0 else amplitude * damping**i + 1.0
        mid = 100 + swing * math.sin(2 * math.pi * i / period) + drift * i
        b = K.K线(label, i, 60, 60 * i, mid + 0.5, mid - 0.5, mid - 0.2, mid + 0.2, 1.0)
        bars.append(b)
        K.指标计算器.计算并挂载(b, bars, config)
    return bars


def point(bar, shape):
    merged = K.KovraK线.创建KovraK(bar.时间戳, bar.高, bar.低, K.相对方向.向上, shape, bar.序号, bar)
    return K.分型(None, merged, None)


def line(bars, a, b, number=0):
    """A stroke from bar a to bar b: upward when b is higher than a."""
    up = bars[b].高 > bars[a].高
    s = K.虚线.创建笔(point(bars[a], S.底 if up else S.顶), point(bars[b], S.顶 if up else S.底))
    return K.虚线(number, "笔", s.文, s.武, 1) if number else s


def hist(bar):
    m = bar.macd
    return None if m is None else m.MACD柱


def bars_of(bars, ln):
    """The raw bars of a line, located by identity (empty when either end is absent)."""
    start, end = ln.文.中.标的K线, ln.武.中.标的K线
    i = next((p for p, b in enumerate(bars) if b is start), None)
    j = next((p for p, b in enumerate(bars) if b is end), None)
    if i is None or j is None:
        return []
    return bars[i : j + 1]
