"""Process-wide runtime settings: log mode and level, log output, wrapper-cache mode and
the two structure flags.

All of these are global to the process. Tests that change them in this process restore
them afterwards; whatever is fixed once per process (environment variables read at
import or at first use, the tracing formatter, the cache mode) is tested in a fresh
interpreter.
"""

import datetime as dt
import json
import os
import re
import subprocess
import sys
import textwrap

import pytest

import kovra._kovra as K

MESSAGE = "未匹配的关系 false, 相对方向.顺, 相对方向.向上"
TARGET = "kovra::types::fractal"
LEVEL_NAMES = ["trace", "debug", "info", "warn", "error", "off"]
MODE_ERROR = "无效日志模式，有效值: 'off', 'simple', 'tracing'"
CACHE_TWICE_ERROR = "缓存模式已初始化，请在创建任何观察者之前调用 set_cache_mode"
CACHE_VALUE_ERROR = "无效缓存模式，有效值: 'thread_local', 'global'"

ANSI = re.compile(r"\x1b\[[0-9;]*m")
TRACE_LINE = re.compile(r"^(?P<time>\S+) (?P<level>.{5}) (?P<target>\S+): (?P<message>.*)$")
RFC3339_MICROS_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}(Z|\+00:00)$")

ENV_KEYS = ("KOVRA_LOG_MODE", "KOVRA_LOG_FILTER", "KOVRA_CACHE_MODE", "NO_COLOR")


def level_error(level):
    return f"无效日志级别 '{level}'，有效值: trace, debug, info, warn, error, off"


def emit_warning():
    """Makes the engine log MESSAGE at level warn under TARGET (when logging is on)."""
    assert K.分型结构.分析(K.缺口(10, 5), K.缺口(9, 6), K.缺口(11, 7), 忽视顺序包含=True) is None


def classify(out_lines, err_lines):
    """Names what one emitted warning produced on the two streams.

    "none": nothing; "bare": the bare message on stderr; "line": one formatted
    tracing line on stdout. Anything else is returned verbatim so a failure shows it.
    """
    if not out_lines and not err_lines:
        return "none"
    if not out_lines and err_lines == [MESSAGE]:
        return "bare"
    if not err_lines and len(out_lines) == 1:
        m = TRACE_LINE.match(ANSI.sub("", out_lines[0]))
        if m and (m["level"], m["target"], m["message"]) == (" WARN", TARGET, MESSAGE):
            return "line"
    return repr((out_lines, err_lines))


def emitted(capfd):
    capfd.readouterr()
    emit_warning()
    captured = capfd.readouterr()
    return classify(captured.out.splitlines(), captured.err.splitlines())


@pytest.fixture(autouse=True)
def settings_restored():
    saved_mode, saved_level = K.get_log_mode(), K.get_log_level()
    saved_flags = K.get_分型模式(), K.get_扩展线段模式()
    K.set_log_level("info")
    K.set_log_mode("off")
    yield
    K.set_log_level(saved_level)
    K.set_log_mode(saved_mode)
    K.set_分型模式(saved_flags[0])
    K.set_扩展线段模式(saved_flags[1])


def run_fresh(script, **env_overrides):
    """Runs `script` in a fresh interpreter with a clean kovra environment."""
    env = {k: v for k, v in os.environ.items() if k not in ENV_KEYS}
    env.update(env_overrides)
    proc = subprocess.run(
        [sys.executable, "-c", script],
        env=env,
        capture_output=True,
        timeout=120,
    )
    out, err = proc.stdout.decode("utf-8"), proc.stderr.decode("utf-8")
    assert proc.returncode == 0, err
    return out, err


LOG_STEPS_SCRIPT = """
import os, sys
import kovra._kovra as K
for i, code in enumerate({steps!r}):
    exec(code)
    os.write(1, f"@@{{i}}\\n".encode())
    os.write(2, f"@@{{i}} {{K.get_log_mode()}} {{K.get_log_level()}}\\n".encode())
    K.分型结构.分析(K.缺口(10, 5), K.缺口(9, 6), K.缺口(11, 7), 忽视顺序包含=True)
"""


def split_sections(text):
    headers, sections = [], []
    for line in text.splitlines():
        if line.startswith("@@"):
            headers.append(line[2:])
            sections.append([])
        else:
            assert sections, f"output before the first step: {line!r}"
            sections[-1].append(line)
    return headers, sections


def run_log_steps(steps, **env):
    """Runs each code text in a fresh interpreter, emits the warning after each one and
    returns, per step, (what was written, log mode, log level) as seen after the code."""
    out, err = run_fresh(LOG_STEPS_SCRIPT.format(steps=list(steps)), **env)
    _, out_sections = split_sections(out)
    err_headers, err_sections = split_sections(err)
    assert len(out_sections) == len(err_sections) == len(steps)
    results = []
    for header, out_lines, err_lines in zip(err_headers, out_sections, err_sections):
        _, mode, level = header.split(" ")
        results.append((classify(out_lines, err_lines), mode, level))
    return results


# ---------------------------------------------------------------------------
# fresh process


def test_fresh_process_defaults():
    out, err = run_fresh(
        textwrap.dedent(
            """
            import json
            import kovra._kovra as K
            K.分型结构.分析(K.缺口(10, 5), K.缺口(9, 6), K.缺口(11, 7), 忽视顺序包含=True)
            print(json.dumps([K.get_log_mode(), K.get_log_level(), K.get_cache_mode(),
                              K.get_分型模式(), K.get_扩展线段模式()]))
            """
        )
    )
    assert json.loads(out) == ["off", "info", "thread_local", True, True]
    assert err == ""


@pytest.mark.parametrize(
    "value, kind, mode",
    [
        ("1", "bare", "simple"),
        ("on", "bare", "simple"),
        ("debug", "bare", "simple"),
        ("simple", "bare", "simple"),
        ("2", "line", "tracing"),
        ("tracing", "line", "tracing"),
        ("off", "none", "off"),
        ("SIMPLE", "none", "off"),
        ("3", "none", "off"),
        ("", "none", "off"),
    ],
)
def test_log_mode_from_environment_at_import(value, kind, mode):
    # "debug" selects the simple mode; it is not a level, so the level stays "info".
    assert run_log_steps([""], KOVRA_LOG_MODE=value) == [(kind, mode, "info")]


# ---------------------------------------------------------------------------
# log mode and level in this process


@pytest.mark.parametrize(
    "text, mode, kind",
    [
        ("0", "off", "none"),
        ("off", "off", "none"),
        ("1", "simple", "bare"),
        ("on", "simple", "bare"),
        ("simple", "simple", "bare"),
    ],
)
def test_set_log_mode(capfd, text, mode, kind):
    K.set_log_mode("off" if mode == "simple" else "simple")
    K.set_log_mode(text)
    assert K.get_log_mode() == mode
    assert K.get_log_level() == "info"
    assert emitted(capfd) == kind


@pytest.mark.parametrize(
    "text", ["verbose", "debug", "OFF", "Simple", "TRACING", "tracing ", " off", "", "3", "none"]
)
def test_set_log_mode_rejects_unknown_text(capfd, text):
    K.set_log_mode("simple")
    with pytest.raises(ValueError) as excinfo:
        K.set_log_mode(text)
    assert str(excinfo.value) == MODE_ERROR
    assert K.get_log_mode() == "simple"
    assert emitted(capfd) == "bare"


@pytest.mark.parametrize("level", LEVEL_NAMES)
def test_set_log_level_in_off_mode(capfd, level):
    # Any level but "off" turns messages on; with the mode "off" they are written
    # directly, as in simple mode, while the mode still reads "off".
    K.set_log_level(level)
    assert K.get_log_level() == level
    assert K.get_log_mode() == "off"
    assert emitted(capfd) == ("none" if level == "off" else "bare")


def test_off_mode_disables_again_after_level_enabled_it(capfd):
    K.set_log_level("debug")
    assert emitted(capfd) == "bare"
    K.set_log_mode("off")
    assert emitted(capfd) == "none"
    assert K.get_log_level() == "debug"


@pytest.mark.parametrize(
    "level", ["WARN", "Info", "warning", "err", "fatal", "none", "2", " info", "info ", ""]
)
def test_set_log_level_rejects_unknown_text(capfd, level):
    K.set_log_level("error")
    K.set_log_mode("off")  # level stored as "error", logging disabled
    with pytest.raises(ValueError) as excinfo:
        K.set_log_level(level)
    assert str(excinfo.value) == level_error(level)
    assert K.get_log_level() == "error"
    assert emitted(capfd) == "none"  # a rejected level does not switch logging on


def test_simple_mode_writes_bare_lines_to_stderr(capfd):
    K.set_log_mode("simple")
    capfd.readouterr()
    emit_warning()
    emit_warning()
    captured = capfd.readouterr()
    assert captured.err == f"{MESSAGE}\n{MESSAGE}\n"
    assert captured.out == ""


@pytest.mark.parametrize("level", LEVEL_NAMES)
def test_simple_mode_does_not_filter_by_level(capfd, level):
    K.set_log_mode("simple")
    K.set_log_level(level)
    assert K.get_log_mode() == "simple"
    assert emitted(capfd) == ("none" if level == "off" else "bare")
    K.set_log_level("warn")
    assert emitted(capfd) == "bare"


# ---------------------------------------------------------------------------
# tracing mode (the formatter is installed once per process: fresh interpreters)


@pytest.mark.parametrize(
    "no_color, coloured",
    [(None, True), ("", True), ("1", False)],
    ids=["unset", "empty", "set"],
)
def test_tracing_line_layout(no_color, coloured):
    script = textwrap.dedent(
        """
        import json, os, time
        import kovra._kovra as K
        K.set_log_mode("tracing")
        before = time.time()
        K.分型结构.分析(K.缺口(10, 5), K.缺口(9, 6), K.缺口(11, 7), 忽视顺序包含=True)
        after = time.time()
        os.write(2, json.dumps([before, after, K.get_log_mode()]).encode())
        """
    )
    env = {} if no_color is None else {"NO_COLOR": no_color}
    out, err = run_fresh(script, **env)
    before, after, mode = json.loads(err)
    assert mode == "tracing"

    lines = out.splitlines()
    assert len(lines) == 1 and out.endswith("\n"), out
    assert ("\x1b[" in lines[0]) == coloured
    m = TRACE_LINE.match(ANSI.sub("", lines[0]))
    assert m, lines[0]
    assert m["level"] == " WARN"
    assert m["target"] == TARGET
    assert m["message"] == MESSAGE
    assert RFC3339_MICROS_UTC.match(m["time"]), m["time"]
    stamp = dt.datetime.fromisoformat(m["time"].replace("Z", "+00:00"))
    assert stamp.utcoffset() == dt.timedelta(0)
    assert before - 1e-3 <= stamp.timestamp() <= after + 1e-3


@pytest.mark.parametrize(
    "env, steps",
    [
        pytest.param(
            {},
            [
                # the stored level does not become the formatter's filter at install
                ("K.set_log_level('error')", "bare", "off", "error"),
                ("K.set_log_mode('tracing')", "line", "tracing", "error"),
                # once installed, set_log_level replaces the filter
                ("K.set_log_level('error')", "none", "tracing", "error"),
                ("K.set_log_level('warn')", "line", "tracing", "warn"),
                ("K.set_log_level('trace')", "line", "tracing", "trace"),
                ("K.set_log_level('off')", "none", "tracing", "off"),
                ("K.set_log_level('info')", "line", "tracing", "info"),
            ],
            id="initial-info",
        ),
        pytest.param(
            {"KOVRA_LOG_FILTER": "error"},
            [
                ("K.set_log_level('debug')", "bare", "off", "debug"),
                ("K.set_log_mode('tracing')", "none", "tracing", "debug"),
                ("K.set_log_level('debug')", "line", "tracing", "debug"),
            ],
            id="filter-env-error",
        ),
        pytest.param(
            {"KOVRA_LOG_FILTER": "off"},
            [
                ("K.set_log_mode('tracing')", "none", "tracing", "info"),
                ("K.set_log_level('warn')", "line", "tracing", "warn"),
            ],
            id="filter-env-off",
        ),
        pytest.param(
            {"KOVRA_LOG_FILTER": "no-such-level"},
            [("K.set_log_mode('tracing')", "line", "tracing", "info")],
            id="filter-env-invalid",
        ),
        pytest.param(
            {"KOVRA_LOG_MODE": "tracing", "KOVRA_LOG_FILTER": "error"},
            [
                ("", "none", "tracing", "info"),
                ("K.set_log_level('warn')", "line", "tracing", "warn"),
            ],
            id="installed-at-import",
        ),
        pytest.param(
            {},
            [
                ("K.set_log_mode('2')", "line", "tracing", "info"),
                # the formatter stays installed but is no longer used
                ("K.set_log_mode('simple')", "bare", "simple", "info"),
                ("K.set_log_level('error')", "bare", "simple", "error"),
                # switching back does not reinstall it: the filter is still "error"
                ("K.set_log_mode('tracing')", "none", "tracing", "error"),
                ("K.set_log_mode('off')", "none", "off", "error"),
                # "off" re-enabled by a level writes directly, not through the formatter
                ("K.set_log_level('warn')", "bare", "off", "warn"),
                ("K.set_log_mode('on')", "bare", "simple", "warn"),
                ("K.set_log_mode('tracing')", "line", "tracing", "warn"),
            ],
            id="mode-switching",
        ),
    ],
)
def test_tracing_level_filter(env, steps):
    expected = [(kind, mode, level) for _, kind, mode, level in steps]
    assert run_log_steps([code for code, *_ in steps], **env) == expected


# ---------------------------------------------------------------------------
# wrapper-cache mode (a once-only cell: fresh interpreters)

CACHE_SCRIPT = """
import json
import kovra._kovra as K

def attempt(text):
    try:
        K.set_cache_mode(text)
    except Exception as e:
        return [type(e).__name__, str(e)]
    return ["ok", K.get_cache_mode()]

result = {{"initial": K.get_cache_mode()}}
result["invalid"] = [attempt(t) for t in {invalid!r}]
result["after_invalid"] = K.get_cache_mode()
result["first"] = attempt({first!r})
result["again"] = [attempt(t) for t in ["thread_local", "local", "global"]]
result["final"] = K.get_cache_mode()
print(json.dumps(result))
"""

INVALID_CACHE_TEXTS = ["GLOBAL", "Local", "threadlocal", "thread-local", "", " global", "off"]


@pytest.mark.parametrize(
    "first, mode, env",
    [
        ("thread_local", "thread_local", {}),
        ("local", "thread_local", {}),
        ("global", "global", {}),
        # the variable is read only at first use, which set_cache_mode pre-empts
        ("thread_local", "thread_local", {"KOVRA_CACHE_MODE": "global"}),
    ],
    ids=["thread_local", "local", "global", "env-global-overridden"],
)
def test_cache_mode_is_fixed_once(first, mode, env):
    out, _ = run_fresh(CACHE_SCRIPT.format(invalid=INVALID_CACHE_TEXTS, first=first), **env)
    assert json.loads(out) == {
        "initial": "thread_local",
        "invalid": [["ValueError", CACHE_VALUE_ERROR]] * len(INVALID_CACHE_TEXTS),
        "after_invalid": "thread_local",
        "first": ["ok", mode],
        "again": [["RuntimeError", CACHE_TWICE_ERROR]] * 3,
        "final": mode,
    }


# ---------------------------------------------------------------------------
# structure flags

FLAGS = [("get_分型模式", "set_分型模式"), ("get_扩展线段模式", "set_扩展线段模式")]
FLAG_IDS = ["分型模式", "扩展线段模式"]


@pytest.mark.parametrize("flag, other", [(FLAGS[0], FLAGS[1]), (FLAGS[1], FLAGS[0])], ids=FLAG_IDS)
def test_flag_round_trip(flag, other):
    get, set_ = (getattr(K, name) for name in flag)
    get_other = getattr(K, other[0])
    before_other = get_other()
    set_(False)
    assert get() is False
    assert get_other() is before_other
    set_(value=True)
    assert get() is True
    set_(value=False)
    assert get() is False
    assert get_other() is before_other


@pytest.mark.parametrize("value", [1, 0, None, "True", 1.0, [True]], ids=repr)
@pytest.mark.parametrize("flag", FLAGS, ids=FLAG_IDS)
def test_flag_requires_bool(flag, value):
    get, set_ = (getattr(K, name) for name in flag)
    set_(False)
    with pytest.raises(TypeError):
        set_(value)
    assert get() is False
