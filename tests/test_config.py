"""The configuration record: defaults, normalisation with its warnings, strict
conversion, and the dict, JSON and file forms."""

import copy
import json
import os
import pickle
import stat
import subprocess
import sys
import textwrap

import pytest

import kovra._kovra as K

Kovra配置 = K.Kovra配置

# The 74 fields in record order with their defaults.
DEFAULTS = {
    "标识": "bar",
    "KovraK合并替换": False,
    "笔内元素数量": 5,
    "笔内相同终点取舍": False,
    "笔内起始分型包含整笔": False,
    "笔内起始分型包含整笔_包括右": False,
    "笔内原始K线包含整笔": False,
    "笔次级成笔": False,
    "笔弱化": False,
    "笔弱化_原始数量": 3,
    "线段_非缺口下穿刺": False,
    "线段_特征序列忽视老阴老阳": False,
    "线段_缺口后紧急修正": True,
    "线段_修正": False,
    "线段内部中枢图显": True,
    "扩展线段_当下分析": False,
    "分析笔": True,
    "分析线段": True,
    "分析扩展线段": True,
    "分析笔中枢": True,
    "分析线段中枢": True,
    "手动终止": "",
    "计算指标": True,
    "计算BOLL": False,
    "指标计算方式": "收",
    "平滑异同移动平均线_快线周期": 13,
    "平滑异同移动平均线_慢线周期": 31,
    "平滑异同移动平均线_信号周期": 11,
    "MACD_参数列表": [],
    "相对强弱指数_周期": 13,
    "相对强弱指数_移动平均线周期": 13,
    "相对强弱指数_超买阈值": 75.0,
    "相对强弱指数_超卖阈值": 25.0,
    "RSI_周期列表": [],
    "随机指标_RSV周期": 13,
    "随机指标_K值平滑周期": 5,
    "随机指标_D值平滑周期": 5,
    "随机指标_超买阈值": 80.0,
    "随机指标_超卖阈值": 20.0,
    "KDJ_参数列表": [],
    "布林带_周期": 20,
    "布林带_标准差倍数": 2.0,
    "BOLL_参数列表": [],
    "均线_类型列表": [],
    "均线_周期列表": [],
    "图表展示": True,
    "推送K线": True,
    "推送笔": True,
    "推送线段": True,
    "推送中枢": True,
    "图表展示_笔": True,
    "图表展示_线段": True,
    "图表展示_扩展线段": True,
    "图表展示_扩展线段_线段": True,
    "图表展示_线段_线段": True,
    "图表展示_中枢_笔": True,
    "图表展示_中枢_线段": True,
    "图表展示_中枢_扩展线段": True,
    "图表展示_中枢_扩展线段_线段": True,
    "图表展示_中枢_线段_线段": True,
    "图表展示_中枢_线段内部": True,
    "买卖点偏移": 1,
    "买卖点激进识别": False,
    "买卖点与MACD柱强相关": False,
    "买卖点错过误差值": 0.01,
    "买卖点_指标模式": "配置",
    "买卖点_指标匹配_MACD": True,
    "买卖点_指标匹配_KDJ": True,
    "买卖点_指标匹配_RSI": True,
    "线段内部背驰_MACD": True,
    "线段内部背驰_斜率": True,
    "线段内部背驰_测度": True,
    "线段内部背驰_模式": "相对",
    "加载文件路径": "",
}
LIST_FIELDS = ["MACD_参数列表", "RSI_周期列表", "KDJ_参数列表", "BOLL_参数列表", "均线_类型列表", "均线_周期列表"]
# Fields that 不推送 switches off: the inner-hub display and fields 46-61.
QUIET_FIELDS = ["线段内部中枢图显"] + list(DEFAULTS)[45:61]
PRICE_MODES = ["开", "高", "低", "收", "高低均值", "高低收均值", "开高低收均值"]
FOUR_MODES = ["任意", "配置", "全量", "相对"]


def warning(field, expected, given, default):
    return f"[配置警告] {field}: 类型不匹配（需要 {expected}，收到 {given}），已使用默认值 {default}"


def enum_warning(field, given, accepted, default):
    listed = "[" + ", ".join(f'"{v}"' for v in accepted) + "]"
    return f'[配置警告] {field}: "{given}" 不在有效值 {listed} 内，已使用默认值 "{default}"'


def display_order():
    names = [n for n in DEFAULTS if n not in LIST_FIELDS]
    at = names.index("布林带_标准差倍数") + 1
    return names[:at] + LIST_FIELDS + names[at:]


def stderr_lines(capfd):
    return capfd.readouterr().err.splitlines()


# ---- the record and its Python surface -----------------------------------------------


def test_defaults_are_the_74_fields_in_record_order():
    cfg = Kovra配置()
    d = cfg.to_dict()
    assert list(d) == list(DEFAULTS) and len(d) == 74
    assert d == DEFAULTS
    # Kinds too: 75.0 must stay a float and the switches real bools.
    assert {k: type(v) for k, v in d.items()} == {k: type(v) for k, v in DEFAULTS.items()}
    assert str(cfg) == repr(cfg) == "Kovra配置(74 fields)"


def test_attributes_read_the_value_map():
    cfg = Kovra配置()
    for name, value in DEFAULTS.items():
        assert getattr(cfg, name) == value
    # The same list object on every read.
    assert cfg.MACD_参数列表 is cfg.MACD_参数列表


def test_dir_is_the_field_names_in_utf8_byte_order():
    names = dir(Kovra配置())
    assert names == sorted(DEFAULTS, key=lambda n: n.encode("utf-8"))
    assert "to_dict" not in names and "对比" not in names


@pytest.mark.parametrize(
    "action",
    [
        lambda: Kovra配置(笔内元素数量=7, 不存在=1),
        lambda: Kovra配置().不存在,
        lambda: setattr(Kovra配置(), "不存在", 1),
    ],
    ids=["keyword", "get", "set"],
)
def test_unknown_names_raise_attribute_error(action):
    with pytest.raises(AttributeError) as info:
        action()
    assert str(info.value) == "Kovra配置 没有字段: 不存在"


def test_attributes_cannot_be_deleted_and_the_object_stays_usable():
    cfg = Kovra配置(笔内元素数量=9)
    for name in ("笔内元素数量", "不存在"):
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            delattr(cfg, name)
    assert cfg.笔内元素数量 == 9


def test_不推送_clears_the_display_and_push_switches_only():
    quiet = Kovra配置.不推送()
    expected = dict(DEFAULTS, **{name: False for name in QUIET_FIELDS})
    assert quiet.to_dict() == expected
    assert quiet.推送笔 is False and quiet.分析笔 is True
    assert len(QUIET_FIELDS) == 17 and QUIET_FIELDS[1] == "图表展示" and QUIET_FIELDS[-1] == "图表展示_中枢_线段内部"


@pytest.mark.parametrize(
    "duplicate",
    [copy.copy, copy.deepcopy, lambda c: pickle.loads(pickle.dumps(c))],
    ids=["copy", "deepcopy", "pickle"],
)
def test_copies_are_independent_equal_configurations(duplicate):
    cfg = Kovra配置(笔内元素数量=7, MACD_参数列表=[["A", 1, 2, 3]])
    twin = duplicate(cfg)
    assert twin is not cfg and twin.对比(cfg) == {} and twin.笔内元素数量 == 7
    assert twin.MACD_参数列表 is not cfg.MACD_参数列表
    twin.笔内元素数量 = 9
    assert cfg.笔内元素数量 == 7


# ---- normalisation: warnings and defaults ---------------------------------------------


@pytest.mark.parametrize(
    "field, value, message",
    [
        ("笔内元素数量", "7", warning("笔内元素数量", "数值", "字符串", 5)),
        ("笔内元素数量", True, warning("笔内元素数量", "数值", "布尔", 5)),
        ("线段_修正", 1, warning("线段_修正", "布尔", "数值", "false")),
        ("分析笔", [1], warning("分析笔", "布尔", "数组", "true")),
        ("标识", 5, warning("标识", "字符串", "数值", '"bar"')),
        ("相对强弱指数_超买阈值", "x", warning("相对强弱指数_超买阈值", "数值", "字符串", "75.0")),
        ("买卖点错过误差值", [], warning("买卖点错过误差值", "数值", "数组", "0.01")),
        ("MACD_参数列表", {"a": 1}, warning("MACD_参数列表", "数组", "字典", "[]")),
        ("均线_周期列表", (), None),  # a tuple is a JSON array: accepted
        ("指标计算方式", "close", enum_warning("指标计算方式", "close", PRICE_MODES, "收")),
        ("指标计算方式", 1, warning("指标计算方式", "字符串", "数值", '"收"')),
        ("买卖点_指标模式", "相对 ", enum_warning("买卖点_指标模式", "相对 ", FOUR_MODES, "配置")),
        ("线段内部背驰_模式", "", enum_warning("线段内部背驰_模式", "", FOUR_MODES, "相对")),
    ],
)
def test_values_of_the_wrong_kind_fall_back_to_the_default(simple_log, capfd, field, value, message):
    cfg = Kovra配置(**{field: value})
    assert getattr(cfg, field) == DEFAULTS[field]
    assert stderr_lines(capfd) == ([message] if message else [])


def test_warnings_come_in_utf8_byte_order_of_the_field_names(simple_log, capfd):
    Kovra配置(笔内元素数量="x", 标识=1, KovraK合并替换=0, 指标计算方式="y")
    fields = [line.split(":")[0].removeprefix("[配置警告] ") for line in stderr_lines(capfd)]
    assert fields == sorted(fields, key=lambda n: n.encode("utf-8"))
    assert fields == ["KovraK合并替换", "指标计算方式", "标识", "笔内元素数量"]


def test_warnings_are_silent_when_logging_is_off(capfd):
    mode = K.get_log_mode()
    K.set_log_mode("off")
    try:
        cfg = Kovra配置(笔内元素数量="7")
    finally:
        K.set_log_mode(mode)
    assert cfg.笔内元素数量 == 5
    assert capfd.readouterr() == ("", "")


def test_warnings_are_events_of_the_config_target_in_tracing_mode():
    code = "import kovra._kovra as K; K.Kovra配置(指标计算方式='close')"
    env = dict(os.environ, KOVRA_LOG_MODE="tracing", NO_COLOR="1")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)
    assert out.returncode == 0, out.stderr
    (line,) = out.stdout.splitlines()
    assert " WARN kovra::config_py: [配置警告] 指标计算方式: \"close\" 不在有效值 " in line


@pytest.mark.parametrize("mode", PRICE_MODES)
def test_every_price_mode_is_accepted(mode):
    assert Kovra配置(指标计算方式=mode).指标计算方式 == mode


@pytest.mark.parametrize("field", ["买卖点_指标模式", "线段内部背驰_模式"])
@pytest.mark.parametrize("mode", FOUR_MODES)
def test_every_four_valued_mode_is_accepted(field, mode):
    assert getattr(Kovra配置(**{field: mode}), field) == mode


@pytest.mark.parametrize(
    "field, value, read_back",
    [
        ("布林带_标准差倍数", 3, 3.0),  # an int is a number; the map is rebuilt from the record
        ("买卖点错过误差值", 2**70, float(2**70)),
        ("笔内元素数量", -7, -7),
        ("标识", "日线\x00测试", "日线\x00测试"),
        ("MACD_参数列表", [("A", 1, 2, 3), ["B", 4, 5, 6]], [["A", 1, 2, 3], ["B", 4, 5, 6]]),
        ("RSI_周期列表", [["r", 6]], [["r", 6]]),
        ("KDJ_参数列表", [["k", 9, 3, 3]], [["k", 9, 3, 3]]),
        ("BOLL_参数列表", [["b", 20, 2]], [["b", 20, 2.0]]),
        ("均线_类型列表", ["SMA", "EMA", "sma"], ["SMA", "EMA", "sma"]),
        ("均线_周期列表", [5, 0, 60], [5, 0, 60]),
    ],
)
def test_accepted_values_read_back_in_their_record_form(field, value, read_back):
    got = getattr(Kovra配置(**{field: value}), field)
    assert got == read_back and type(got) is type(read_back)
    if isinstance(read_back, list) and read_back and isinstance(read_back[0], list):
        assert [type(x) for x in got[0]] == [type(x) for x in read_back[0]]


# ---- strict conversion ------------------------------------------------------------


@pytest.mark.parametrize(
    "field, value",
    [
        ("笔内元素数量", 5.5),
        ("笔内元素数量", 5.0),
        ("笔内元素数量", 2**64),
        ("笔内元素数量", None),
        ("标识", None),
        ("分析笔", None),
        ("MACD_参数列表", [["A", 1, 2]]),
        ("MACD_参数列表", [["A", 1, 2, 3.5]]),
        ("MACD_参数列表", [[1, 2, 3, 4]]),
        ("MACD_参数列表", ["A"]),
        ("RSI_周期列表", [["r", "6"]]),
        ("KDJ_参数列表", [["k", 9, 3, 3, 3]]),
        ("BOLL_参数列表", [["b", 20, "2"]]),
        ("均线_类型列表", [5]),
        ("均线_周期列表", [-1]),
        ("均线_周期列表", [5.0]),
    ],
)
def test_unconvertible_values_raise_value_error(field, value):
    with pytest.raises(ValueError, match="^配置转换失败: ") as info:
        Kovra配置(**{field: value})
    assert field in str(info.value)


def test_a_failed_assignment_keeps_the_value_and_every_use_raises_until_fixed(tmp_path):
    cfg = Kovra配置(标识="x")
    with pytest.raises(ValueError, match="^配置转换失败: ") as first:
        cfg.笔内元素数量 = 5.5
    assert cfg.笔内元素数量 == 5.5 and cfg.标识 == "x"
    target = tmp_path / "c.json"
    for use in (cfg.to_json, lambda: cfg.保存配置(target)):
        with pytest.raises(ValueError) as again:
            use()
        assert str(again.value) == str(first.value)
    assert not target.exists()
    cfg.笔内元素数量 = 8
    assert json.loads(cfg.to_json())["笔内元素数量"] == 8


def test_an_assignment_replaces_the_whole_record():
    cfg = Kovra配置(线段_修正=True)
    cfg.线段_修正 = 1  # wrong kind: back to the default, not the previous value
    assert cfg.线段_修正 is False
    cfg.布林带_标准差倍数 = 3
    assert cfg.布林带_标准差倍数 == 3.0 and isinstance(cfg.布林带_标准差倍数, float)


@pytest.mark.parametrize("build", [lambda v: Kovra配置(标识=v), lambda v: setattr(Kovra配置(), "标识", v)])
def test_values_json_cannot_write_raise_its_type_error(build):
    with pytest.raises(TypeError):
        build({1, 2})


def test_a_value_map_in_a_reference_cycle_is_collected():
    code = textwrap.dedent(
        """
        import gc, kovra._kovra as K
        cfg = K.Kovra配置()
        try:
            cfg.MACD_参数列表 = [cfg]  # not JSON: stays in the map, a cycle through it
        except TypeError:
            pass
        del cfg
        gc.collect()
        print("ok")
        """
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.stdout == "ok\n" and "leak" not in out.stderr, out.stderr


# ---- dict and JSON forms ------------------------------------------------------------


def test_to_dict_is_a_new_dict_that_shares_no_list():
    cfg = Kovra配置(均线_周期列表=[5], MACD_参数列表=[["A", 1, 2, 3]])
    d = cfg.to_dict()
    assert d is not cfg.to_dict()
    d["均线_周期列表"].append(10)
    d["MACD_参数列表"][0][1] = 99
    d["笔内元素数量"] = 1
    assert cfg.均线_周期列表 == [5] and cfg.MACD_参数列表 == [["A", 1, 2, 3]] and cfg.笔内元素数量 == 5


def test_to_json_is_json_dumps_of_to_dict():
    cfg = Kovra配置(标识="日线", 相对强弱指数_超卖阈值=0.1, BOLL_参数列表=[["b", 20, 2.5]])
    text = cfg.to_json()
    assert text == json.dumps(cfg.to_dict())
    assert text.isascii() and "\\u65e5\\u7ebf" in text and not text.endswith("\n")
    assert json.loads(text) == cfg.to_dict()


@pytest.mark.parametrize("text", ["{}", '{"unknown": [1, {"x": null}]}'])
def test_from_json_fills_missing_fields_with_defaults(text):
    cfg = Kovra配置.from_json(text)
    assert cfg.to_dict() == DEFAULTS and cfg.对比(Kovra配置()) == {}


def test_from_json_normalises_like_the_constructor(simple_log, capfd):
    cfg = Kovra配置.from_json('{"笔内元素数量": "7", "布林带_周期": 30}')
    assert (cfg.笔内元素数量, cfg.布林带_周期) == (5, 30)
    assert stderr_lines(capfd) == [warning("笔内元素数量", "数值", "字符串", 5)]


@pytest.mark.parametrize(
    "text, exc",
    [
        ("not json", json.JSONDecodeError),
        ("[1, 2]", TypeError),
        ('"text"', TypeError),
        ('{"笔内元素数量": 5.0}', ValueError),
        ('{"笔内元素数量": null}', ValueError),
    ],
)
def test_from_json_errors(text, exc):
    with pytest.raises(exc):
        Kovra配置.from_json(text)


def test_from_dict_ignores_unknown_keys():
    cfg = Kovra配置.from_dict({"笔内元素数量": 7, "unknown": 1})
    assert cfg.笔内元素数量 == 7 and cfg.to_dict() == dict(DEFAULTS, 笔内元素数量=7)


@pytest.mark.parametrize("data", [[("笔内元素数量", 7)], {1: 7}, {"笔内元素数量": 7, ("x",): 1}, None])
def test_from_dict_refuses_non_dicts_and_non_str_keys(data):
    with pytest.raises(TypeError):
        Kovra配置.from_dict(data)


def test_model_copy_writes_the_update_over_a_copy(simple_log, capfd):
    cfg = Kovra配置(笔内元素数量=7)
    same = cfg.model_copy()
    assert same is not cfg and same.对比(cfg) == {}
    changed = cfg.model_copy({"指标计算方式": "x", "布林带_周期": 30, "unknown": 1})
    assert changed.指标计算方式 == "收" and changed.布林带_周期 == 30 and changed.笔内元素数量 == 7
    assert cfg.布林带_周期 == 20
    assert stderr_lines(capfd) == [enum_warning("指标计算方式", "x", PRICE_MODES, "收")]
    with pytest.raises(TypeError):
        cfg.model_copy([("布林带_周期", 30)])


def test_对比_lists_differences_in_display_order_with_the_other_values():
    assert Kovra配置(笔内元素数量=7).对比(Kovra配置()) == {"笔内元素数量": 5}
    a = Kovra配置()
    assert a.对比(a) == {}
    b = Kovra配置(均线_周期列表=[5], 图表展示=False, 布林带_标准差倍数=3.0, 标识="x")
    diff = a.对比(b)
    assert diff == {"标识": "x", "布林带_标准差倍数": 3.0, "均线_周期列表": [5], "图表展示": False}
    assert list(diff) == [n for n in display_order() if n in diff]
    assert list(diff) == ["标识", "布林带_标准差倍数", "均线_周期列表", "图表展示"]
    with pytest.raises(TypeError):
        a.对比(a.to_dict())


@pytest.mark.parametrize(
    "template, original, expected",
    [
        ({"a": 1, "b": 2}, {"b": 3, "c": 4}, {"a": 1, "b": 3}),
        ({"b": 2, "a": 1}, {"a": None}, {"b": 2, "a": None}),
        ({}, {"a": 1}, {}),
        ([("a", 1)], {"a": 2}, {}),
        (None, {}, {}),
    ],
)
def test_按序号重组字典_follows_the_template(template, original, expected):
    got = Kovra配置.按序号重组字典(template, original)
    assert got == expected and list(got) == list(expected)


def test_按序号重组字典_needs_a_dict_to_draw_from():
    with pytest.raises(TypeError):
        Kovra配置.按序号重组字典({"a": 1}, [("a", 2)])


# ---- files ---------------------------------------------------------------------------


def changed_config():
    return Kovra配置(
        标识="日线", 笔内元素数量=7, 相对强弱指数_超买阈值=70.5, 指标计算方式="高低均值",
        MACD_参数列表=[["A", 1, 2, 3]], BOLL_参数列表=[["b", 20, 2.5]], 均线_类型列表=["SMA"], 均线_周期列表=[5],
    )


def test_save_and_load_round_trip_through_the_default_file(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    cfg = changed_config()
    assert cfg.保存配置() is None
    saved = tmp_path / "Kovra配置.json"
    assert saved.read_bytes() == cfg.to_json().encode("ascii")
    loaded = Kovra配置.加载配置()
    assert loaded.对比(cfg) == {} and cfg.对比(loaded) == {}
    assert os.listdir(tmp_path) == ["Kovra配置.json"]  # no temporary file left behind


def test_save_replaces_a_file_and_keeps_its_permissions(tmp_path):
    target = tmp_path / "c.json"
    target.write_text("old content that is longer than the new one" * 100)
    target.chmod(0o640)
    Kovra配置().保存配置(target)  # a PathLike works as well as a str
    assert Kovra配置.加载配置(str(target)).对比(Kovra配置()) == {}
    assert stat.S_IMODE(target.stat().st_mode) == 0o640


def test_a_failed_save_leaves_the_old_file_and_no_stray_file(tmp_path):
    target = tmp_path / "c.json"
    changed_config().保存配置(target)
    before = target.read_bytes()
    broken = Kovra配置()
    with pytest.raises(ValueError):
        broken.MACD_参数列表 = [["A"]]
    with pytest.raises(ValueError):
        broken.保存配置(target)
    blocker = tmp_path / "dir"
    blocker.mkdir()
    with pytest.raises(OSError):
        Kovra配置().保存配置(blocker)  # renaming a file over a directory fails
    assert target.read_bytes() == before
    assert sorted(os.listdir(tmp_path)) == ["c.json", "dir"] and os.listdir(blocker) == []


@pytest.mark.parametrize(
    "setup, exc",
    [
        (lambda p: None, FileNotFoundError),
        (lambda p: p.mkdir(), IsADirectoryError),
        (lambda p: p.write_bytes(b'{"\xff": 1}'), OSError),
        (lambda p: p.write_text("[1]"), TypeError),
        (lambda p: p.write_text("{"), json.JSONDecodeError),
    ],
    ids=["missing", "directory", "not-utf8", "not-an-object", "not-json"],
)
def test_load_errors(tmp_path, setup, exc):
    path = tmp_path / "c.json"
    setup(path)
    with pytest.raises(exc) as info:
        Kovra配置.加载配置(path)
    if issubclass(exc, OSError):
        assert info.value.filename == str(path) and info.value.strerror


@pytest.mark.parametrize("make", [lambda tmp: "/dev/zero", lambda tmp: os.mkfifo(tmp / "c.json") or tmp / "c.json"],
                         ids=["endless-device", "fifo-without-writer"])
def test_loading_refuses_what_is_not_a_regular_file_at_once(tmp_path, make):
    # Neither read until memory runs out nor wait for a writer.
    with pytest.raises(OSError, match="not a regular file"):
        Kovra配置.加载配置(make(tmp_path))


def test_save_into_a_missing_directory_is_an_os_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        Kovra配置().保存配置(tmp_path / "missing" / "c.json")
    assert os.listdir(tmp_path) == []
