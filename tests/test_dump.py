"""Observer dumps: the directory "Natv_{符号}:{周期}_{first}_{last}" with one text file per
non-empty sequence plus the merged bars and fractals; the line formats (and 虚线.获取数据文本
on hand-built lines); a live feed of several versions per bar dumping like a feed of the
final versions; the Python dispatch; symbols that are data, never paths; and the
failures: a root that cannot be made, a file that cannot be written, a level count
beyond the levels present."""

import errno
import os
import re
from pathlib import Path
from urllib.parse import unquote

import pytest

import kovra
import kovra._kovra as K

from series import btc_file_bars, spy_lean_bars
from test_forming_bar import mixed, run, shrinking
from test_segment_rules import point, zigzag

FIXED = {"KovraK序列_数据文本.txt", "分型序列_数据文本.txt"}
LEVEL_FAMILIES = [("线段序列组", "中枢序列组", "线段分析层次"),
                  ("扩展线段序列组", "扩展中枢序列组", "扩展线段分析层次"),
                  ("混合扩展线段序列组", "混合扩展中枢序列组", "混合扩展线段分析层次")]


def files_of(directory):
    return {p.name: p.read_bytes() for p in Path(directory).iterdir()}


def observer(bars, symbol="x", period=60, **fields):
    obs = K.观察者(symbol, period, K.Kovra配置(**fields))
    for bar in bars:
        obs.投喂原始数据(*bar)
    return obs


# ---------------------------------------------------------------------------
# the line formats, as strict patterns

INT = r"-?\d+"
BOOL = r"(?:True|False)"
COMPACT = r"-?\d{1,6}(?:\.\d*[1-9])?(?:e[+-]\d\d)?"  # at most six integer digits, no trailing zero
SHORTEST = r"-?\d+(?:\.\d*[1-9])?"                     # "1", never "1.0"; never an exponent
SHAPE = r"(?:顶|底|上|下)"
LINE_DIR = r"相对方向\.(?:向上|向下)"
FRACTAL = rf"{SHAPE}<{INT}, {COMPACT}, None: {BOOL}, None: {BOOL}>"
ENDS = rf"文:\({INT},{COMPACT}\), 武:\({INT},{COMPACT}\)"
GAP = rf"缺口区间<{COMPACT} <=> {COMPACT}>"
STROKE = rf"笔\({INT}, {LINE_DIR}, {FRACTAL}, {FRACTAL}, 周期: {INT}, 数量: {INT}\)"


def many(x):
    return rf"\[(?:{x}(?:, {x})*)?\]"


def optional(x):
    return rf"(?:{x}|None)"


def segment_label(level):
    """"线段" for level 0, "线段<线段>" for level 1, ..."""
    return "线段" if level == 0 else f"线段<{segment_label(level - 1)}>"


def extended_label(level):
    """"扩展线段" over strokes (level 0), "扩展线段<扩展线段>" over level 0, ..."""
    return "扩展线段" if level == 0 else f"扩展线段<{extended_label(level - 1)}>"


def mixed_label(level):
    """The extended segments over the segments of `level`."""
    return f"扩展线段<{segment_label(level)}>"


def segment(label):
    """The display text of a segment or extended segment labelled `label`."""
    return (rf"{re.escape(label)}<{INT}, (?:老阳|老阴|小阳|少阴), {LINE_DIR}, {FRACTAL}, {FRACTAL}, "
            rf"数量: {INT}, 缺口: {optional(GAP)}, None>")


def hub(label, element):
    return rf"{label}\({COMPACT}, {COMPACT}, 元素数量: {INT}, {many(element)}, {FRACTAL} ===>>> {FRACTAL}\)"


STROKE_LINE = rf"笔, {INT}, 1, {ENDS}, {BOOL}"


def segment_line(label, grade, element_label):
    """The dump line of a segment (模式 文武, inner hubs, links) or of an extended
    segment (模式 高低, no feature sequence, no inner hubs, no links) over lines
    labelled `element_label` ("笔" for strokes)."""
    element = STROKE if element_label == "笔" else segment(element_label)
    if label.startswith("扩展"):
        return (rf"{re.escape(label)}, {INT}, {grade}, {ENDS}, {BOOL}, {INT}, \(False, False, False\), "
                rf"\(前: {many(element)}, 后: \[\], 三: \[\], 伤: None\), "
                rf"实: \[\], 虚: \[\], 合: \[\], 高低, None, None, False")
    inner = {part: hub(rf"{re.escape(label)}_{INT}_{part}_中枢<{re.escape(element_label)}>", element)
             for part in "实虚合"}
    return (rf"{re.escape(label)}, {INT}, {grade}, {ENDS}, {BOOL}, {INT}, \({BOOL}, {BOOL}, {BOOL}\), "
            rf"\(前: {many(element)}, 后: {many(element)}, 三: \[\], 伤: {optional(element)}\), "
            rf"实: {many(inner['实'])}, 虚: {many(inner['虚'])}, 合: {many(inner['合'])}, "
            rf"文武, {optional(GAP)}, {optional(element)}, {BOOL}")


def hub_line(label, line):
    return rf"{re.escape(label)}, {INT}, {INT}, {ENDS}, {optional(line)}, {optional(line)}"


def merged_line(i):
    return (rf"KovraK, {i}, {INT}, RwLock \{{ data: (?:Some\({SHAPE}\)|None) \}}, "
            rf"相对方向\.(?:向上|向下|向上缺口|向下缺口|衔接向上|衔接向下|顺|逆|同), "
            rf"{SHORTEST}, {SHORTEST}, {INT}, {INT}")


def fractal_line(i):
    return rf"分型, {i}, {INT}, {SHAPE}, {SHORTEST}, {INT}, {SHORTEST}"


def family_levels(obs):
    """(lines, hubs, label, grade, element label) of every level, in dump order."""
    for i in range(obs.线段分析层次):
        yield (obs.线段序列组[i], obs.中枢序列组[i], segment_label(i), i + 2,
               "笔" if i == 0 else segment_label(i - 1))
    for i in range(obs.扩展线段分析层次):
        yield (obs.扩展线段序列组[i], obs.扩展中枢序列组[i], extended_label(i), i + 2,
               "笔" if i == 0 else extended_label(i - 1))
    for i in range(obs.混合扩展线段分析层次):
        yield (obs.混合扩展线段序列组[i], obs.混合扩展中枢序列组[i], mixed_label(i), i + 3, segment_label(i))


def sequences(obs):
    """(sequence, pattern of its lines) in dump order: strokes, stroke hubs, then each
    family's levels, lines before hubs."""
    out = [(obs.笔序列, STROKE_LINE), (obs.笔_中枢序列, hub_line("中枢<笔>", STROKE))]
    for lines, hubs, label, grade, element_label in family_levels(obs):
        out.append((lines, segment_line(label, grade, element_label)))
        out.append((hubs, hub_line(f"中枢<{label}>", segment(label))))
    return out


def lines_of(directory, name):
    data = (Path(directory) / name).read_bytes()
    assert data.endswith(b"\n") and not data.endswith(b"\n\n")
    return data.decode("utf-8")[:-1].split("\n")


# ---------------------------------------------------------------------------
# a fresh observer; the root as str, path-like or absent


@pytest.mark.parametrize("root_kind", ["str", "pathlike", "absent"])
def test_a_fresh_observer_dumps_the_two_fixed_files_holding_one_line_feed(tmp_path, monkeypatch, root_kind):
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    obs = K.观察者("btcusd", 300)
    root = {"str": str(tmp_path), "pathlike": tmp_path, "absent": None}[root_kind]
    directory = obs.测试_保存数据(root) if root is not None else obs.测试_保存数据()
    assert directory == str(tmp_path / "Natv_btcusd:300_0_0")
    assert files_of(directory) == {name: b"\n" for name in FIXED}


def test_an_existing_directory_is_reused_and_its_files_replaced(tmp_path):
    directory = tmp_path / "Natv_btcusd:300_0_0"
    directory.mkdir()
    (directory / "分型序列_数据文本.txt").write_text("old")
    (directory / "other.txt").write_text("kept")
    assert K.观察者("btcusd", 300).测试_保存数据(tmp_path) == str(directory)
    assert files_of(directory) == {"KovraK序列_数据文本.txt": b"\n", "分型序列_数据文本.txt": b"\n",
                                   "other.txt": b"kept"}


# ---------------------------------------------------------------------------
# a dump after a real series


@pytest.mark.parametrize("bars", [spy_lean_bars, btc_file_bars])
def test_every_line_of_every_file_has_its_format_and_shows_its_record(tmp_path, bars, capfd, simple_log):
    series = bars()
    obs = observer(series, "spy", 86400, 分析线段中枢=True)
    capfd.readouterr()
    directory = obs.测试_保存数据(tmp_path)
    assert directory == str(tmp_path / f"Natv_spy:86400_{series[0][0]}_{series[-1][0]}")
    assert capfd.readouterr().err == f"全部数据拆分保存完成，目录：{directory}\n"

    expected = set(FIXED)
    for seq, pattern in sequences(obs):
        if not seq:
            continue
        name = seq[0].标识 + ".txt"
        expected.add(name)
        got = lines_of(directory, name)
        assert got == [x.获取数据文本() for x in seq]
        for line in got:
            assert re.fullmatch(pattern, line), (name, line)
    assert set(os.listdir(directory)) == expected
    # the series is long enough to reach segment hubs, inner hubs and gaps, extended
    # segments and their hubs, and extended segments over segments
    assert obs.中枢序列组[0] and any(s.合_中枢序列 and s.前一缺口 for s in obs.线段序列组[0])
    assert {"扩展线段.txt", "中枢<扩展线段>.txt", "扩展线段<线段>.txt"} <= expected

    merged = lines_of(directory, "KovraK序列_数据文本.txt")
    assert len(merged) == len(obs.KovraK线序列)
    for i, (line, k) in enumerate(zip(merged, obs.KovraK线序列)):
        assert re.fullmatch(merged_line(i), line), line
        _, number, time, mark, direction, high, low, first, last = line.split(", ")
        assert (int(number), int(time), float(high), float(low), int(first), int(last)) == (
            k.序号, k.时间戳, k.高, k.低, k.原始起始序号, k.原始结束序号)
        assert mark == ("RwLock { data: None }" if k.分型 is None else f"RwLock {{ data: Some({k.分型}) }}")
        assert direction == str(k.方向)

    fractals = lines_of(directory, "分型序列_数据文本.txt")
    assert len(fractals) == len(obs.分型序列)
    for i, (line, f) in enumerate(zip(fractals, obs.分型序列)):
        assert re.fullmatch(fractal_line(i), line), line
        _, _, time, shape, value, middle_time, middle_low = line.split(", ")
        assert (int(time), shape, float(value), int(middle_time), float(middle_low)) == (
            f.时间戳, str(f._结构), f._分型特征值, f.中.时间戳, f.中.低)


@pytest.mark.parametrize("bars, versions, now", [(spy_lean_bars, mixed, False), (btc_file_bars, shrinking, False),
                                                 (spy_lean_bars, mixed, True)])
def test_a_live_feed_dumps_like_a_feed_of_the_final_versions(tmp_path, bars, versions, now):
    config = K.Kovra配置(分析线段中枢=True, 扩展线段_当下分析=now)
    live = run(bars(), config, versions).测试_保存数据(tmp_path / "live")
    final = run(bars(), config).测试_保存数据(tmp_path / "final")
    assert Path(live).name == Path(final).name
    assert files_of(live) == files_of(final)
    assert len(files_of(final)) > 4


# ---------------------------------------------------------------------------
# dispatch through Python


class Named(K.观察者):
    def _测试_保存数据(self, root=None):
        return f"named:{root}"


class Wrapped(K.观察者):
    def _测试_保存数据(self, root=None):
        return "wrapped:" + super()._测试_保存数据(root)


def test_the_public_method_runs_a_subclass_override(tmp_path):
    obs = Named("x", 60)
    assert obs.测试_保存数据() == "named:None"
    assert obs.测试_保存数据("r") == obs.测试_保存数据(root="r") == "named:r"
    assert Wrapped("x", 60).测试_保存数据(tmp_path) == f"wrapped:{tmp_path / 'Natv_x:60_0_0'}"


def test_a_root_that_is_no_path_raises_type_error():
    with pytest.raises(TypeError):
        K.观察者("x", 60).测试_保存数据(5)


# ---------------------------------------------------------------------------
# symbols are data, never paths


def zigzag_bars():
    """Minute bars up and down in turn, long enough for a few strokes."""
    out = []
    for i in range(60):
        p = 100 + (i % 12 if (i // 12) % 2 == 0 else 12 - i % 12)
        out.append((60 * i, p, p + 1, p - 1, p, 1.0))
    return out


@pytest.mark.parametrize("symbol, encoded", [
    ("btcusd", "btcusd"),
    ("../../escape", "..%2F..%2Fescape"),
    ("/abs", "%2Fabs"),
    ("a\\b", "a%5Cb"),
    ("a\0b", "a%00b"),
    ("%2F", "%252F"),
    (".", "."),
    ("..", ".."),
])
def test_a_symbol_names_one_directory_inside_the_root(tmp_path, symbol, encoded):
    root = tmp_path / "root"
    root.mkdir()
    bars = zigzag_bars()
    name = f"Natv_{encoded}:60_0_{bars[-1][0]}"
    directory = Path(observer(bars, symbol).测试_保存数据(root))
    assert directory == root / name and os.listdir(root) == [name]
    assert unquote(encoded) == symbol  # the encoding is reversible
    assert {p.parent for p in directory.rglob("*")} == {directory}
    assert "笔.txt" in os.listdir(directory)
    assert os.listdir(tmp_path) == ["root"]


# ---------------------------------------------------------------------------
# failures


@pytest.mark.parametrize("under, reason", [
    ("file/sub", errno.ENOTDIR),  # a root under a regular file
    ("a\0b", errno.EINVAL),       # a NUL byte: the system would cut the path there
])
def test_a_root_that_cannot_be_made_logs_the_failure_and_gives_an_empty_text(tmp_path, capfd, simple_log,
                                                                                under, reason):
    (tmp_path / "file").write_text("")
    root = f"{tmp_path}/{under}"
    assert K.观察者("x", 60).测试_保存数据(root) == ""
    shown = f"{root}/Natv_x:60_0_0".replace("\0", "\\x00")
    assert capfd.readouterr().err == f"创建目录失败: {shown} -> {os.strerror(reason)}\n"
    assert os.listdir(tmp_path) == ["file"]


def test_a_file_that_cannot_be_written_is_skipped_and_the_others_written(tmp_path, capfd, simple_log):
    obs = observer(spy_lean_bars(), 分析线段中枢=True)
    clean = Path(obs.测试_保存数据(tmp_path / "clean"))
    blocked = tmp_path / "blocked" / clean.name
    (blocked / "笔.txt").mkdir(parents=True)  # a directory where the first file goes
    capfd.readouterr()
    assert obs.测试_保存数据(tmp_path / "blocked") == str(blocked)
    assert capfd.readouterr().err == (f"保存文件失败: {blocked / '笔.txt'} -> {os.strerror(errno.EISDIR)}\n"
                                      f"全部数据拆分保存完成，目录：{blocked}\n")
    # every other file as in a clean dump, and no temporary file left behind
    assert not any((blocked / "笔.txt").iterdir())
    expected = files_of(clean)
    del expected["笔.txt"]
    assert {p.name: p.read_bytes() for p in blocked.iterdir() if p.is_file()} == expected


def test_a_level_count_beyond_the_levels_present_stops_at_that_level(tmp_path):
    obs = observer(spy_lean_bars(), 分析线段中枢=True)
    obs.线段分析层次 = 4  # the groups keep their three levels until the next reset
    with pytest.raises(kovra.内部故障, match="层次越界: 索引 3, 层数 3"):
        obs.测试_保存数据(tmp_path)
    (directory,) = tmp_path.iterdir()
    names = {s[0].标识 + ".txt" for s in [obs.笔序列, obs.笔_中枢序列, *obs.线段序列组, *obs.中枢序列组] if s}
    assert set(os.listdir(directory)) == names  # written before the missing level; nothing after it


# ---------------------------------------------------------------------------
# 虚线.获取数据文本 on hand-built lines


@pytest.mark.parametrize("start, end, valid, text", [
    (10, 30, True, "笔, 0, 1, 文:(0,10), 武:(60,30), True"),
    # the compact number format: six significant digits, exponents outside -4..5
    (1234567.5, 0.00001234, False, "笔, 0, 1, 文:(0,1.23457e+06), 武:(60,1.234e-05), False"),
    (-0.5, 250000, True, "笔, 0, 1, 文:(0,-0.5), 武:(60,250000), True"),
])
def test_the_stroke_text(start, end, valid, text):
    a, b = point(start > end, start, 0), point(start < end, end, 1)
    assert K.虚线.创建笔(a, b, valid).获取数据文本() == text


def show(xs):
    return "[" + ", ".join(str(x) for x in xs) + "]"


def segments(prices):
    lines, segs = zigzag(prices), []
    K.线段.分析(lines, segs, K.Kovra配置())
    return lines, segs


def test_the_segment_text_shows_the_split_feature_slots_inner_hubs_and_links():
    lines, (s0, s1) = segments([0, 10, 4, 12, 6, 16, 13, 15, 8])
    real, = s0.实_中枢序列
    first, second = s0.合_中枢序列
    assert real.基础序列 == first.基础序列 == lines[1:5] and second.基础序列 == lines[5:8]
    # s0 ends at 16 (the end of line 4): 前 = lines 0-4, 后 = lines 5-7, which stay above
    # its start (no 伤)
    assert s0.获取数据文本() == (
        f"线段, 0, 2, 文:(0,0), 武:(300,16), True, 8, (True, True, True), "
        f"(前: {show(lines[:5])}, 后: {show(lines[5:])}, 三: [], 伤: None), "
        f"实: [{real}], 虚: [], 合: [{first}, {second}], 文武, None, None, False")
    # s1 runs down from 16 after a gap between s0's first two features, and keeps the
    # line s0 ended at
    assert s1.前一结束位置 is lines[7]
    assert s1.获取数据文本() == (
        f"线段, 1, 2, 文:(300,16), 武:(480,8), True, 3, (True, False, False), "
        f"(前: {show(lines[5:])}, 后: [], 三: [], 伤: None), "
        f"实: [], 虚: [], 合: [], 文武, 缺口区间<12 <=> 16>, {lines[7]}, False")


def test_the_segment_text_names_the_first_line_after_the_end_when_it_passes_the_start():
    # an up segment from -6 (line 2) to 3 (line 4); line 5 then falls to -9
    lines, (seg,) = segments([0, 3, -6, 1, -5, 3, -9, -8])
    whole, = seg.合_中枢序列
    assert whole.基础序列 == lines[3:6]
    assert seg.获取数据文本() == (
        f"线段, 0, 2, 文:(120,-6), 武:(300,3), True, 5, (True, True, False), "
        f"(前: {show(lines[2:5])}, 后: {show(lines[5:7])}, 三: [], 伤: {lines[5]}), "
        f"实: [], 虚: [], 合: [{whole}], 文武, None, None, False")
    # a segment just made: no feature slot, every line before its end
    assert K.虚线.创建线段(lines[:3]).获取数据文本() == (
        f"线段, 0, 2, 文:(0,0), 武:(180,1), True, 3, (False, False, False), "
        f"(前: {show(lines[:3])}, 后: [], 三: [], 伤: None), 实: [], 虚: [], 合: [], 文武, None, None, False")
