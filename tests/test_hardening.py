"""Hostile input and hostile timing at the observer's edges: a configuration replaced
while another thread feeds, bar numbers at the end of their range, bars the merge step
cannot take, paths that are not bar files, and level counts no memory can hold.
Whatever goes wrong must end in a clear exception and leave the observer as it was."""

import math
import os
import random
import struct
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import kovra
import kovra._kovra as K

from series import btc_bars

I64_MAX = 2**63 - 1
NAN, INF = math.nan, math.inf
LEVELS = ["线段分析层次", "扩展线段分析层次", "混合扩展线段分析层次"]
GROUPS = ["线段序列组", "中枢序列组", "扩展线段序列组", "扩展中枢序列组", "混合扩展线段序列组", "混合扩展中枢序列组"]


def feed(obs, rows):
    for row in rows:
        obs.投喂原始数据(*row)


def walk(n, seed):
    r = random.Random(seed)
    p, rows = 100.0, []
    for i in range(n):
        p += r.gauss(0, 1)
        rows.append((i * 60, p, p + abs(r.gauss(0, 1)), p - abs(r.gauss(0, 1)), p, 1.0))
    return rows


def state(obs):
    """Everything the bar pipeline grows, as plain values."""
    return (
        [(k.序号, k.时间戳, k.开盘价, k.高, k.低, k.收盘价, k.成交量) for k in obs.普通K线序列],
        [(str(k), k.分型特征值, k.原始起始序号, k.原始结束序号) for k in obs.KovraK线序列],
        [str(f) for f in obs.分型序列],
        [str(b) for b in obs.笔序列],
        [str(h) for h in obs.笔_中枢序列],
    )


# ---------------------------------------------------------------------------
# the attached configuration, replaced while another thread feeds


def test_replacing_the_configuration_while_another_thread_feeds_it():
    # Feeding converts an edited configuration with Python's json module, which lets the
    # other thread run, edit that object again and drop it by attaching a new one.
    obs = K.观察者("x", 60, K.Kovra配置())
    started, done = threading.Event(), threading.Event()
    bars, failures, attached = [], [], []

    def feeder():
        r = random.Random(1)
        p, t = 100.0, 0
        started.wait()
        try:
            while not done.is_set():
                p += r.gauss(0, 1)
                bars.append((t, p, p + 1, p - 1, p, 1.0))
                obs.投喂原始数据(*bars[-1])
                t += 60
        except BaseException as e:  # noqa: BLE001 - reported by the assertion below
            failures.append(e)

    def swapper():
        r = random.Random(2)
        started.set()
        try:
            for _ in range(1000):
                obs.配置.分析笔中枢 = r.random() < 0.5
                time.sleep(0)  # let the feeder start converting the edited object
                n = r.randint(3, 9)
                obs.配置 = K.Kovra配置(笔内元素数量=n)  # the observer holds the only reference
                attached.append(n)
        finally:
            done.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=feeder), threading.Thread(target=swapper)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(interval)

    assert failures == []
    assert len(obs.普通K线序列) == len(bars)
    assert (obs.配置.笔内元素数量, obs.配置.分析笔中枢) == (attached[-1], True)
    # The engine runs what is attached: fed again from scratch it matches an observer
    # built with that configuration.
    reference = K.观察者("x", 60, K.Kovra配置.from_dict(obs.配置.to_dict()))
    obs.重置基础序列()
    feed(obs, bars[:400])
    feed(reference, bars[:400])
    assert state(obs) == state(reference)


# ---------------------------------------------------------------------------
# bar numbers at the end of their range


def first_bar_numbered(n):
    obs = K.观察者("x", 60)
    obs.增加原始K线(K.K线("x", n, 60, 0, 2.0, 1.0, 1.5, 1.5, 1.0))  # the first keeps its own 序号
    return obs


@pytest.mark.parametrize("high, low", [(1.8, 1.2), (3.0, 2.5), (2.5, 0.5)], ids=["contained", "above", "containing"])
def test_no_bar_follows_the_largest_number(high, low):
    obs = first_bar_numbered(I64_MAX)
    before = state(obs)
    with pytest.raises(RuntimeError) as info:
        obs.增加原始K线(K.K线("x", 0, 60, 60, high, low, 1.5, 1.5, 1.0))
    assert str(info.value) == "[x] 算法异常: 序号已达上限: 9223372036854775807"
    assert state(obs) == before
    # an update of that bar keeps its number and goes in
    obs.增加原始K线(K.K线("x", 0, 60, 0, high, low, 1.5, 1.5, 1.0))
    assert [k.序号 for k in obs.普通K线序列] == [I64_MAX]
    assert [(k.原始起始序号, k.原始结束序号, k.高) for k in obs.KovraK线序列] == [(I64_MAX, I64_MAX, high)]


def test_the_smallest_number_is_followed_normally():
    obs = first_bar_numbered(-(2**63))
    feed(obs, [(60, 2, 3, 2.5, 2, 1), (120, 2, 2.8, 2.6, 2, 1)])
    assert [k.序号 for k in obs.普通K线序列] == [-(2**63), -(2**63) + 1, -(2**63) + 2]
    assert obs.KovraK线序列[-1].原始结束序号 == -(2**63) + 2


def test_the_merge_step_on_caller_lists_refuses_a_number_past_the_largest():
    raw_list, merged_list = [], []
    KK = K.KovraK线
    KK.分析(K.K线(序号=I64_MAX, 时间戳=0, 高=2, 低=1), merged_list, raw_list, K.Kovra配置())
    before = [str(k) for k in merged_list], list(raw_list)
    with pytest.raises(kovra.内部故障, match="^序号已达上限: 9223372036854775807$"):
        KK.分析(K.K线(时间戳=60, 高=1.8, 低=1.2), merged_list, raw_list, K.Kovra配置())
    assert ([str(k) for k in merged_list], list(raw_list)) == before


@pytest.mark.parametrize(
    "fields, message",
    [
        (dict(序号=I64_MAX), "序号已达上限: 9223372036854775807"),
        (dict(时间戳=I64_MAX - 30, 周期=60), "时间戳超出范围: 9223372036854775777 + 60"),
        (dict(时间戳=-(2**63) + 10, 周期=-60), "时间戳超出范围: -9223372036854775798 + -60"),
    ],
    ids=["number", "time", "negative-time"],
)
def test_no_generated_bar_past_the_end_of_the_range(fields, message):
    bar = K.K线(高=12, 低=10, 开盘价=10.5, 收盘价=11.5, **fields)
    with pytest.raises(ValueError) as info:
        bar.根据当前K线生成新K线(0, 居中=True)
    assert str(info.value) == message


# ---------------------------------------------------------------------------
# bars the merge step cannot take

START = [(0, 10, 12, 8, 10, 1), (60, 11, 13, 9, 11, 1)]
# contained in the second merged bar (and in any bar with an infinite edge), then out
LATER = [(240, 11, 12.5, 9.5, 11, 1), (300, 11, 12.6, 9.6, 11, 1), (360, 14, 15, 13.5, 14, 1),
         (420, 9, 10, 7, 8, 1)]


@pytest.mark.parametrize(
    "taken, refused, message",
    [
        ([], (120, 10, NAN, 9, 10, 1), "无法识别的方向: 前(13,9), 后(NaN,9)"),
        ([], (120, 10, 12, NAN, 10, 1), "无法识别的方向: 前(13,9), 后(12,NaN)"),
        ([], (120, 15, 14, 16, 15, 1), "KovraK高必须>=低: 高=14, 低=16"),
        ([], (120, 10, 9.5, 12, 10, 1), "KovraK高必须>=低: 高=9.5, 低=12"),
        ([(120, 10, INF, 9, 10, 1)], (180, 10, NAN, 9, 10, 1), "无法识别的方向: 前(inf,9), 后(NaN,9)"),
        ([(120, 10, INF, -INF, 10, 1)], (180, 10, 12, NAN, 10, 1), "无法识别的方向: 前(inf,9), 后(12,NaN)"),
        ([(120, 10, INF, -INF, 10, 1)], (180, 10, -INF, INF, 10, 1), "KovraK高必须>=低: 高=-inf, 低=inf"),
    ],
    ids=["nan-high", "nan-low", "inverted-above", "inverted-inside", "nan-after-infinite-high",
         "nan-after-infinite-range", "inverted-infinite"],
)
def test_a_refused_bar_changes_nothing_and_later_bars_go_in(taken, refused, message):
    obs = K.观察者("x", 60)
    feed(obs, START + taken)
    before = state(obs)
    with pytest.raises(RuntimeError) as info:
        obs.投喂原始数据(*refused)
    assert str(info.value) == "[x] 算法异常: " + message
    assert state(obs) == before
    feed(obs, LATER)
    reference = K.观察者("x", 60)
    feed(reference, START + taken + LATER)
    assert state(obs) == state(reference)


@pytest.mark.parametrize(
    "refused",
    [(NAN, 1.0), (1.0, NAN), (1.0, 3.0), "older"],
    ids=["nan-high", "nan-low", "inverted", "older"],
)
def test_a_refused_version_of_the_forming_bar_keeps_the_version_before_it(refused):
    # Enough bars for strokes, so that the forming bar's versions change the stages too.
    bars = btc_bars()[:300]
    t, o, h, l, c, v = bars[-1]
    first = (t, o, h + (h - l), l - (h - l), c, v)
    obs = K.观察者("x", 60, K.Kovra配置(计算指标=False))
    feed(obs, bars[:-1] + [first])
    before = state(obs)
    assert before[3], "the fixture should hold strokes"
    bad = (bars[-2][0], o, h, l, c, v) if refused == "older" else (t, o, *refused, c, v)
    with pytest.raises(RuntimeError):
        obs.投喂原始数据(*bad)
    assert state(obs) == before
    obs.投喂原始数据(*bars[-1])
    reference = K.观察者("x", 60, K.Kovra配置(计算指标=False))
    feed(reference, bars)
    assert state(obs) == state(reference)


# ---------------------------------------------------------------------------
# loading: only regular files are read, block by block


def record(t, o, h, l, c, v=1.0):
    return struct.pack(">6d", t, o, h, l, c, v)


class Counting(K.观察者):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.seen = 0

    def 增加原始K线(self, 普K):
        self.seen += 1
        super().增加原始K线(普K)


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda tmp: "/dev/zero", "read file: not a regular file"),
        (lambda tmp: str(tmp), "read file: Is a directory"),
    ],
    ids=["device", "directory"],
)
@pytest.mark.parametrize("cls", [K.观察者, Counting], ids=["observer", "subclass"])
def test_loading_refuses_what_is_not_a_regular_file(tmp_path, make, message, cls):
    obs = cls("x", 60)
    feed(obs, START)
    with pytest.raises(ValueError) as info:
        obs.加载本地数据(make(tmp_path))
    assert str(info.value) == message
    assert obs.普通K线序列 == []  # the reset came first


def test_loading_a_fifo_returns_at_once_with_the_error(tmp_path):
    fifo = tmp_path / "x-60-0-60.nb"
    os.mkfifo(fifo)
    obs = K.观察者("x", 60)
    outcome = []

    def load():
        try:
            obs.加载本地数据(str(fifo))
            outcome.append(None)
        except BaseException as e:  # noqa: BLE001 - checked below
            outcome.append(e)

    t = threading.Thread(target=load, daemon=True)
    t.start()
    t.join(30)
    if t.is_alive():
        # a reader blocked in open() waits for a writer: give it one, then fail
        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        os.close(fd)
        t.join()
        pytest.fail("加载本地数据 blocked on a FIFO")
    assert isinstance(outcome[0], ValueError) and str(outcome[0]) == "read file: not a regular file"


@pytest.mark.parametrize("cls", [K.观察者, Counting], ids=["observer", "subclass"])
def test_a_file_longer_than_one_block_loads_every_record(tmp_path, cls):
    rows = walk(25_000, seed=4)  # 1.2 MB of records, more than one block
    path = tmp_path / "x-60-0-1.nb"
    path.write_bytes(b"".join(record(*r) for r in rows) + b"\1\2\3")
    obs = cls("x", 60, K.Kovra配置(计算指标=False, 分析笔=False))
    obs.加载本地数据(str(path))
    bars = obs.普通K线序列
    assert len(bars) == len(rows)
    assert [(k.时间戳, k.开盘价, k.高, k.低, k.收盘价, k.成交量) for k in bars] == rows
    assert cls is K.观察者 or obs.seen == len(rows)


# ---------------------------------------------------------------------------
# level counts


@pytest.mark.parametrize("count", [2**40, 2**64 - 1])
@pytest.mark.parametrize("name", LEVELS)
def test_a_level_count_no_memory_can_hold_is_refused_before_anything_changes(name, count):
    obs = K.观察者("x", 60, K.Kovra配置(计算指标=False))
    feed(obs, btc_bars()[:200])
    before = state(obs)
    setattr(obs, name, count)
    for call in (obs.重置基础序列, obs.静态重新分析):
        with pytest.raises(ValueError, match="^分析层次过大: "):
            call()
        assert state(obs) == before
        assert [len(getattr(obs, g)) for g in GROUPS] == [3] * 6
    setattr(obs, name, 4)
    obs.重置基础序列()
    assert obs.普通K线序列 == [] and len(getattr(obs, GROUPS[2 * LEVELS.index(name)])) == 4


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the address sanitizer maps more address space than the limit allows")
def test_running_out_of_memory_in_a_reset_changes_nothing():
    # A level count the machine could hold but the process may not: the allocation
    # fails, and the observer keeps its bars and its levels.
    code = textwrap.dedent("""
        import resource, sys
        sys.path.insert(0, sys.argv[1])
        import kovra._kovra as K
        from series import btc_bars
        obs = K.观察者("x", 60, K.Kovra配置(计算指标=False))
        for row in btc_bars()[:200]:
            obs.投喂原始数据(*row)
        before = len(obs.普通K线序列), len(obs.笔序列)
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, hard))
        obs.线段分析层次 = 10**8
        try:
            obs.重置基础序列()
        except (MemoryError, ValueError) as e:
            print(type(e).__name__)
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        assert (len(obs.普通K线序列), len(obs.笔序列)) == before
        assert [len(g) for g in (obs.线段序列组, obs.中枢序列组)] == [3, 3]
        print("ok")
    """)
    here = os.path.dirname(os.path.abspath(__file__))
    out = subprocess.run([sys.executable, "-c", code, here], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() in (["MemoryError", "ok"], ["ValueError", "ok"])
