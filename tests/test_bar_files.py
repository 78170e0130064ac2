"""48-byte big-endian bar records and bar files."""

import errno
import math
import os
import struct
import subprocess
import sys

import pytest

import kovra._kovra as K

EXAMPLE = dict(时间戳=1631772074, 开盘价=1.5, 高=2.0, 低=1.0, 收盘价=1.75, 成交量=10.0)


def record(t, o, h, l, c, v):
    return struct.pack(">6d", t, o, h, l, c, v)


def test_bytes_layout_and_round_trip():
    k = K.K线(标识="ignored", 序号=9, 周期=60, **EXAMPLE)
    data = bytes(k)
    assert len(data) == 48
    assert data[:8] == bytes.fromhex("41d850b76a800000")
    assert data == record(1631772074, 1.5, 2.0, 1.0, 1.75, 10.0)
    back = K.K线.读取大端字节数组(data, 300, "x")
    assert (back.标识, back.序号, back.周期) == ("x", 0, 300)
    assert [getattr(back, f) for f in EXAMPLE] == list(EXAMPLE.values())
    assert back != k


@pytest.mark.parametrize("size", [0, 1, 47])
def test_short_input_gives_none(size):
    assert K.K线.读取大端字节数组(bytes(record(1, 2, 3, 4, 5, 6)[:size]), 60, "x") is None


def test_longer_input_reads_the_first_record():
    data = record(7, 1, 2, 0.5, 1.5, 3) + b"\xff\xfe"
    k = K.K线.读取大端字节数组(data, 60, "x")
    assert (k.时间戳, k.开盘价, k.高, k.低, k.收盘价, k.成交量) == (7, 1.0, 2.0, 0.5, 1.5, 3.0)


@pytest.mark.parametrize(
    "stored, expected",
    [
        (1.9e9 + 0.7, 1900000000),
        (-2.5, -2),
        (math.nan, 0),
        (1e300, 2**63 - 1),
        (2.0**63, 2**63 - 1),
        (-1e300, -(2**63)),
        (math.inf, 2**63 - 1),
    ],
)
def test_time_field_is_truncated_and_saturated(stored, expected):
    assert K.K线.读取大端字节数组(record(stored, 1, 1, 1, 1, 1), 60, "x").时间戳 == expected


def test_nan_prices_travel_unchanged():
    k = K.K线.读取大端字节数组(record(1, math.nan, math.inf, -math.inf, 0.0, -0.0), 60, "x")
    assert math.isnan(k.开盘价) and k.高 == math.inf and k.低 == -math.inf
    assert bytes(k)[8:] == record(1, math.nan, math.inf, -math.inf, 0.0, -0.0)[8:]


@pytest.mark.parametrize("data", [bytearray(48), memoryview(bytes(48)), "x" * 48, None])
def test_only_bytes_are_accepted(data):
    with pytest.raises(TypeError, match="字节组"):
        K.K线.读取大端字节数组(data, 60, "x")


# ---------------------------------------------------------------------------
# files


def bars(n):
    return [K.K线(时间戳=60 * i, 开盘价=i, 高=i + 1.5, 低=i - 0.5, 收盘价=i + 0.25, 成交量=i * 10) for i in range(n)]


def test_save_writes_records_back_to_back(tmp_path):
    path = tmp_path / "btcusd-60-0-240.dat"
    series = bars(5)
    assert K.K线.保存到DAT文件(str(path), series) is None
    data = path.read_bytes()
    assert data == b"".join(bytes(k) for k in series)
    again = [K.K线.读取大端字节数组(data[i : i + 48], 60, "btcusd") for i in range(0, len(data), 48)]
    assert [(k.时间戳, k.收盘价) for k in again] == [(k.时间戳, k.收盘价) for k in series]


def test_save_truncates_and_accepts_paths_and_tuples(tmp_path):
    path = tmp_path / "bars.nb"
    path.write_bytes(b"x" * 1000)
    K.K线.保存到DAT文件(path, tuple(bars(2)))
    assert path.stat().st_size == 96
    K.K线.保存到DAT文件(path, [])
    assert path.read_bytes() == b""


def test_save_into_a_missing_directory_raises_oserror(tmp_path):
    target = tmp_path / "missing" / "bars.dat"
    with pytest.raises(OSError) as err:
        K.K线.保存到DAT文件(str(target), bars(1))
    assert err.value.errno is not None and err.value.strerror == os.strerror(err.value.errno)
    assert not target.parent.exists()


@pytest.mark.skipif(os.geteuid() == 0, reason="root writes anywhere")
def test_save_to_a_read_only_file_raises_and_keeps_it(tmp_path):
    path = tmp_path / "ro.dat"
    path.write_bytes(b"keep")
    path.chmod(0o444)
    with pytest.raises(PermissionError):
        K.K线.保存到DAT文件(str(path), bars(2))
    assert path.read_bytes() == b"keep"


def test_save_refuses_non_bars(tmp_path):
    with pytest.raises(TypeError):
        K.K线.保存到DAT文件(str(tmp_path / "x.dat"), [K.K线(), 1])
    with pytest.raises(TypeError):
        K.K线.保存到DAT文件(str(tmp_path / "x.dat"), "abc")
    with pytest.raises(TypeError, match="None"):
        K.K线.保存到DAT文件(str(tmp_path / "x.dat"), [K.K线(), None])


def test_save_logs_the_path_to_standard_output(tmp_path, capfd, simple_log):
    path = tmp_path / "a.dat"
    K.K线.保存到DAT文件(str(path), bars(1))
    out, err = capfd.readouterr()
    assert out == f"保存到DAT文件: {path}\n" and err == ""


def test_save_is_silent_when_logging_is_off(tmp_path, capfd):
    mode = K.get_log_mode()
    K.set_log_mode("off")
    try:
        K.K线.保存到DAT文件(str(tmp_path / "a.dat"), bars(1))
    finally:
        K.set_log_mode(mode)
    assert capfd.readouterr() == ("", "")


def test_a_failed_write_keeps_the_bytes_already_written(tmp_path):
    # A file-size limit makes the write fail part-way (EFBIG); what went out stays.
    path = tmp_path / "limited.dat"
    script = (
        "import resource, signal, sys, kovra._kovra as K\n"
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))\n"
        "bars = [K.K线(时间戳=i, 收盘价=i) for i in range(5)]\n"
        "try:\n    K.K线.保存到DAT文件(sys.argv[1], bars)\n"
        "except OSError as e:\n    print(e.errno, e.filename == sys.argv[1])\n"
    )
    proc = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, timeout=120)
    assert proc.returncode == 0, proc.stderr.decode()
    assert proc.stdout.split() == [str(errno.EFBIG).encode(), b"True"]
    expected = b"".join(bytes(K.K线(时间戳=i, 收盘价=i)) for i in range(5))
    assert path.read_bytes() == expected[:100]
