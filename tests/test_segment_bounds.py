"""Segment analysis on long feeds stays within a CPU-time cap (in a subprocess, as the
stroke bounds are checked): a level at which no segment can start must not search the
whole history again each time its input changes."""

from test_stroke_bounds import run_capped

# A triangle wave of period 20 bars: every stroke spans exactly the same prices, so no
# three strokes can start a segment (the first and third are equal, not a move). Each
# stroke change used to search all strokes again for a first segment: the quarters of
# 100,000 bars took 1.8, 5.7, 9.3 and 13.2 CPU-seconds; they take 0.03 s each now.
TRIANGLE = """
    def tri(i):
        k = i % 20
        return 100.0 + (k if k < 10 else 20 - k)
    bars = [(i * 60, tri(i), tri(i) + 0.5, tri(i) - 0.5, tri(i), 1.0) for i in range(100_000)]
"""


def test_a_level_where_no_segment_can_start_does_not_search_the_history_again():
    got = run_capped(TRIANGLE + """
    import json
    import kovra._kovra as K
    o = K.观察者("s", 60, K.Kovra配置(计算指标=False, 分析笔中枢=False))
    for bar in bars:
        o.投喂原始数据(*bar)
    print(json.dumps({"strokes": len(o.笔序列), "segments": [len(x) for x in o.线段序列组]}))
    """, cpu_seconds=4)
    assert got["strokes"] > 9_000 and got["segments"] == [0, 0, 0]
