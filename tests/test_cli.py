"""The command line: analyze prints the counts and last strokes and writes what it is asked
for; convert round-trips formats; config writes and shows files; every bad path, file,
row or option ends with one line on standard error and a non-zero exit code."""

import json
import shutil
import subprocess
import sys

import pandas as pd
import pytest

import kovra
from rich.console import Console

from kovra import cli
from kovra.cli import main, parse_period

from series import BTC, BTC_FILE, SPY


def run(capsys, *argv):
    code = main([str(a) for a in argv])
    captured = capsys.readouterr()
    return code, captured.out, captured.err


def test_analyze_prints_counts_and_the_last_strokes(capsys):
    code, out, err = run(capsys, "analyze", BTC_FILE, "--last", "2")
    obs = kovra.load(BTC_FILE)
    assert code == 0 and err == ""
    assert "btcusd · 60 s" in out and "3,000" in out
    assert f"│ strokes " in out and f"{len(obs.笔序列):,} │" in out
    assert "last 2 strokes" in out and f"│ {obs.笔序列[-1].序号} " in out


def test_analyze_writes_tables_and_a_dump(capsys, tmp_path):
    code, out, err = run(capsys, "analyze", SPY, "--tables", tmp_path / "tables", "--format", "csv",
                         "--dump", tmp_path / "dump", "--symbol", "spy", "--period", "1d")
    assert code == 0, err
    assert (tmp_path / "tables" / "strokes.csv").exists()
    dumps = list((tmp_path / "dump").iterdir())
    assert [d.name for d in dumps] == ["Natv_spy:86400_941414400_948844800"]


@pytest.mark.parametrize("argv, message", [
    (["analyze", "nowhere.csv"], "kovra: error: nowhere.csv: no such file"),
    (["analyze", "{bad}"], "kovra: error: row 2 (time 1970-01-01T00:03:00+00:00): high is below low"),
    (["analyze", "{spy}", "--config", "{junk}"], "not a configuration file"),
    (["analyze", "{spy}", "--config", "nothing.json"], "nothing.json: no such configuration file"),
    (["analyze", "{spy}", "--chart", "out.svg"], "--chart: out.svg must end in .html or .png"),
    (["analyze", "{spy}", "--format", "xlsx", "--tables", "t"], "--format: expected parquet or csv"),
    (["analyze", "{spy}", "--tz", "Nowhere/City"], "tz: unknown time zone 'Nowhere/City'"),
    (["convert", "{bad}", "out.nb"], "row 2 (time 1970-01-01T00:03:00+00:00): high is below low"),
    (["config", "show", "{junk}"], "not a configuration file"),
    (["analyze", "{spy}", "{bad}", "--symbol", "x"], "--symbol names one series"),
    (["analyze", "{spy}", "{bad}", "--chart", "c.html"], "with several inputs, name a folder for the charts"),
    (["analyze", "{empty}"], "no bar files in the folder"),
])
def test_errors_are_one_line_and_exit_1(capsys, tmp_path, monkeypatch, argv, message):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "bad.csv").write_text("time,open,high,low,close\n60,1,2,0.5,1\n120,1,2,0.5,1\n180,1,0.1,0.5,1\n")
    (tmp_path / "junk.json").write_text("[1, 2")
    (tmp_path / "empty").mkdir()
    names = {"{bad}": "bad.csv", "{junk}": "junk.json", "{spy}": str(SPY), "{empty}": "empty"}
    code, out, err = run(capsys, *(names.get(a, a) for a in argv))
    assert code == 1 and message in err and err.count("\n") == 1, err
    assert not (tmp_path / "out.nb").exists()


@pytest.mark.parametrize("argv", [["analyze", "x.csv", "--period", "fast"], ["analyze"], ["frobnicate"]])
def test_a_wrong_command_line_exits_2(capsys, argv):
    code, out, err = run(capsys, *argv)
    assert code == 2 and err


@pytest.mark.parametrize("text, seconds", [("300", 300), ("5m", 300), ("5min", 300), ("1h", 3600), ("1d", 86400),
                                           ("2w", 1209600)])
def test_periods(text, seconds):
    assert parse_period(text) == seconds


def test_convert_round_trips_and_names_bar_files(capsys, tmp_path):
    code, _, err = run(capsys, "convert", BTC_FILE, tmp_path / "btc.parquet")
    assert code == 0, err
    code, out, err = run(capsys, "convert", tmp_path / "btc.parquet", tmp_path)
    assert code == 0, err
    assert (tmp_path / "btc-60-1736208060-1736388000.nb").read_bytes() == BTC_FILE.read_bytes()


def test_config_write_then_show_only_changes(capsys, tmp_path):
    path = tmp_path / "k.json"
    assert run(capsys, "config", "write", path)[0] == 0
    assert run(capsys, "config", "write", path)[0] == 1  # exists
    data = json.loads(path.read_text(encoding="utf-8"))
    assert data == json.loads(kovra.Kovra配置().to_json())
    data["平滑异同移动平均线_快线周期"] = 12
    path.write_text(json.dumps(data, ensure_ascii=False), encoding="utf-8")
    code, out, err = run(capsys, "config", "show", path, "--changed")
    assert code == 0 and "平滑异同移动平均线_快线周期" in out and "线段分析层次" not in out
    code, out, err = run(capsys, "analyze", SPY, "--config", path)
    assert code == 0, err


def test_python_dash_m_runs_the_command_line():
    done = subprocess.run([sys.executable, "-m", "kovra", "analyze", str(SPY), "--last", "1"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0 and "SPY_D_sample" in done.stdout


def test_tables_written_as_parquet_read_back(capsys, tmp_path):
    pytest.importorskip("pyarrow")
    code, _, err = run(capsys, "analyze", SPY, "--tables", tmp_path)
    assert code == 0, err
    strokes = pd.read_parquet(tmp_path / "strokes.parquet")
    assert len(strokes) == len(kovra.load(SPY).笔序列)


@pytest.mark.parametrize("where", ["--workers", "--scheduler"])
def test_analyze_several_inputs_prints_a_row_per_series(capsys, tmp_path, monkeypatch, where, request):
    """A folder and files: one row per series with its counts, or its error, the same on
    local workers and on a Dask cluster; the tables of each series in its own folder;
    exit code 1 and one line on standard error when a series failed."""
    monkeypatch.setattr(cli, "out", Console(width=500))
    folder = tmp_path / "bars"
    folder.mkdir()
    for source in (BTC_FILE, SPY):
        shutil.copy(source, folder / source.name)
    (tmp_path / "bad.csv").write_text("time,open,high,low,close\n60,1,2,0.5,1\n120,1,2,0.5,1\n180,1,0.1,0.5,1\n")
    option = ["--workers", "2"] if where == "--workers" else [
        "--scheduler", request.getfixturevalue("dask_client").scheduler.address]
    code, out, err = run(capsys, "analyze", folder, BTC, tmp_path / "bad.csv", tmp_path / "nowhere.csv",
                         "--tables", tmp_path / "tables", "--format", "csv", *option)
    assert code == 1 and err == "kovra: error: 2 of 5 series failed\n", err
    rows = {line.split("│")[1].strip(): [c.strip() for c in line.split("│")[2:-1]]
            for line in out.splitlines() if line.startswith("│")}
    assert list(rows) == ["SPY_D_sample", "btcusd", "btcusd_m1_sample", "bad", "nowhere"]
    for name, source in (("SPY_D_sample", SPY), ("btcusd", BTC_FILE), ("btcusd_m1_sample", BTC)):
        obs = kovra.load(source)
        assert rows[name] == [f"{n:,}" for n in (len(obs.普通K线序列), len(obs.笔序列), len(obs.线段序列组[0]),
                                                 len(obs.笔_中枢序列), len(obs.中枢序列组[0]))] + [""]
    assert rows["bad"][-1].endswith("bad.csv: row 2 (time 1970-01-01T00:03:00+00:00): high is below low")
    assert rows["nowhere"][:-1] == [""] * 5 and rows["nowhere"][-1].endswith("nowhere.csv: no such file")
    assert sorted(p.name for p in (tmp_path / "tables").iterdir()) == ["SPY_D_sample", "btcusd", "btcusd_m1_sample"]
    strokes = pd.read_csv(tmp_path / "tables" / "btcusd" / "strokes.csv")
    assert len(strokes) == int(rows["btcusd"][1].replace(",", ""))
