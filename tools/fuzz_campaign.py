#!/usr/bin/env python3
"""A long fuzz campaign over the observer: many generated bar streams, each checked with
the invariants of tests/fuzz_support.py.

    python tools/fuzz_campaign.py --bars 10_000_000 --jobs 2
    python tools/fuzz_campaign.py --seconds 3600 --out /tmp/fz
    python tools/fuzz_campaign.py --replay fuzz-failures/refused-valid-bar/seed-123.json

Each case is drawn from one seed: a configuration from the valid values and a stream of
up to --max-bars bars (random walks of several volatilities, monotone runs, flat and
zigzag stretches, with hostile bars and versions of the forming bar mixed in at a rate
drawn per case). Cases run in worker processes, --jobs at a time; a worker runs under an
address-space cap (--mem-limit, RLIMIT_AS) so a runaway allocation ends as bad_alloc,
and a case that runs past --case-timeout or kills its worker is recorded as such. The
campaign stops when --bars intake calls have been made or --seconds have passed.

Every failing case is kept under --out (default fuzz-failures/) as
<kind>/seed-<seed>.json (the case, the configuration, the seed and the failure) and a
stand-alone .py script; the first --shrink-per-kind cases of each kind are then shrunk
(events removed while the same failure remains) into <kind>/seed-<seed>.min.json and
.min.py. The summary names the cases, bars, failures by kind, the slowest single calls
and the largest resident-memory growth.

The workers import kovra from their environment, so another build is checked by
putting it first on PYTHONPATH (for an address-sanitizer build also set LD_PRELOAD; the
address-space cap is then left off, as the sanitizer maps terabytes of shadow memory).
"""

from __future__ import annotations

import argparse
import json
import math
import os
import queue
import random
import re
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))

import fuzz_support as F  # noqa: E402

SIZES = [50, 300, 1000, 3000]
TOP = 10


# ---------------------------------------------------------------------------
# cases


def campaign_case(seed, max_bars, kinds=F.HOSTILE_KINDS):
    """The case of one seed: its size class first, then everything else."""
    rng = random.Random(seed)
    cap = rng.choice([s for s in SIZES if s <= max_bars] or [max_bars])
    return F.draw_case(F.RandomSource(rng), cap, min_bars=cap // 2, hostile_kinds=kinds)


def hostile_kinds(text):
    kinds = [k for k in text.split(",") if k]
    unknown = set(kinds) - set(F.HOSTILE_KINDS)
    if unknown:
        raise argparse.ArgumentTypeError(f"unknown kinds {sorted(unknown)}; known: {','.join(F.HOSTILE_KINDS)}")
    return kinds


def signature(kind, message):
    """Failures of one cause share a signature: the kind and, for a refusal or an escaped
    exception, the engine's message without its numbers."""
    if kind in ("refused-valid-bar", "bad_alloc", "wrong-exception") or kind.startswith(("escaped:", "static:")):
        text = re.sub(r"^\w+Error: ", "", message)
        text = re.sub(r"^\[[^\]]*\] ", "", text)
        text = re.split(r"[-\d(]|NaN|nan|inf", text, maxsplit=1)[0].strip(" :=,")
        return f"{kind}: {text}" if text else kind
    return kind


def slug(text):
    return re.sub(r"[^\w.-]+", "_", text).strip("_")[:80] or "failure"


def checkpoint_every(case):
    return max(10, len(case["events"]) // 30)


# ---------------------------------------------------------------------------
# the worker: runs cases sent as JSON lines, answers with JSON lines


def run_one(case, bar_time_limit):
    stats, versions = F.Stats(), F.Stats()
    rss0 = F.rss_bytes()
    result = {"failure": None}
    try:
        F.run_case(case, bar_time_limit=bar_time_limit, checkpoint_every=checkpoint_every(case), stats=stats)
        F.check_versions(case, bar_time_limit=bar_time_limit, stats=versions)
    except F.FuzzFailure as f:
        result["failure"] = {"kind": f.kind, "message": f.message[:4000], "event": f.event}
    result["calls"] = stats.calls + versions.calls
    result["refused"] = stats.refused
    worst = max((stats.worst + ("run",), versions.worst + ("versions",)), key=lambda w: w[0])
    result["worst"] = list(worst)
    result["rss_growth"] = F.rss_bytes() - rss0
    result["events"] = len(case["events"])
    return result


def worker_main(args):
    import resource

    protocol = os.fdopen(os.dup(1), "w", buffering=1)
    os.dup2(2, 1)  # anything the engine logs to stdout goes with stderr
    capped = False
    if args.mem_limit and not F.sanitizer_loaded():
        resource.setrlimit(resource.RLIMIT_AS, (args.mem_limit, resource.getrlimit(resource.RLIMIT_AS)[1]))
        capped = True
    import kovra

    protocol.write(json.dumps({"ready": True, "kovra": kovra.__file__, "capped": capped, "rss": F.rss_bytes()}) + "\n")
    for line in sys.stdin:
        task = json.loads(line)
        case = task["case"] if "case" in task else campaign_case(task["seed"], args.max_bars, args.hostile_kinds)
        result = run_one(case, args.bar_time_limit)
        if result["failure"]:
            result["case"] = case  # as this worker drew it
        result["id"] = task["id"]
        result["rss"] = F.rss_bytes()
        protocol.write(json.dumps(result) + "\n")


class Worker:
    """One worker process; a reader thread turns its answers into queue items."""

    def __init__(self, number, args, answers, log_dir):
        self.number = number
        self.log = open(Path(log_dir) / f"worker-{number}.log", "w+b")
        cmd = [sys.executable, os.path.abspath(__file__), "--worker", "--max-bars", str(args.max_bars),
               "--hostile-kinds", ",".join(args.hostile_kinds),
               "--bar-time-limit", str(args.bar_time_limit), "--mem-limit", str(args.mem_limit / 2**30)]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, text=True,
                                     bufsize=1)
        self.task = None
        self.deadline = None
        self.cases = 0
        self.start_rss = None
        threading.Thread(target=self._read, args=(answers,), daemon=True).start()

    def _read(self, answers):
        for line in self.proc.stdout:
            answers.put((self, json.loads(line)))
        self.proc.wait()
        answers.put((self, None))

    def send(self, task, timeout):
        self.task = task
        self.deadline = time.monotonic() + timeout
        self.proc.stdin.write(json.dumps(task, allow_nan=True) + "\n")
        self.proc.stdin.flush()

    def log_tail(self, n=4000):
        self.log.flush()
        self.log.seek(0, os.SEEK_END)
        size = self.log.tell()
        self.log.seek(max(0, size - n))
        return self.log.read().decode("utf-8", "replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.log.close()


def death_message(worker):
    code = worker.proc.wait()
    how = f"signal {-code}" if code < 0 else f"exit status {code}"
    tail = worker.log_tail().strip().splitlines()[-12:]
    return how, "\n".join(tail)


class Pool:
    """Worker processes; run(tasks, jobs) yields (task, answer) pairs, restarting a worker
    that dies, runs out of time, fails a case or has run --restart-every cases."""

    def __init__(self, args, log_dir):
        self.args, self.log_dir = args, log_dir
        self.answers = queue.Queue()
        self.workers = []  # alive
        self.spare = []  # alive and idle
        self.started = 0
        self.kovra = None
        self.drift = []  # (resident-memory growth over a worker's life, cases it ran)

    def _spawn(self):
        self.started += 1
        w = Worker(self.started, self.args, self.answers, self.log_dir)
        self.workers.append(w)
        return w

    def _retire(self, w, rss=None):
        if rss is not None and w.start_rss is not None and w.cases:
            self.drift.append((rss - w.start_rss, w.cases))
        self.workers.remove(w)
        if w in self.spare:
            self.spare.remove(w)
        w.stop()

    def _lost(self, task, kind, message):
        return task, {"failure": {"kind": kind, "message": message, "event": None}, "calls": 0,
                      "worst": [0.0, None, "run"], "rss_growth": 0, "events": None}

    def run(self, tasks, jobs, timeout):
        tasks = iter(tasks)
        busy = set()
        exhausted = False
        while True:
            while len(busy) < jobs and not exhausted:
                task = next(tasks, None)
                if task is None:
                    exhausted = True
                    break
                w = self.spare.pop() if self.spare else self._spawn()
                w.send(task, timeout)
                busy.add(w)
            if not busy:
                return
            wait = max(0.05, min(w.deadline for w in busy) - time.monotonic())
            try:
                w, answer = self.answers.get(timeout=wait)
            except queue.Empty:
                for w in [w for w in busy if time.monotonic() > w.deadline]:
                    busy.discard(w)
                    self._retire(w)
                    yield self._lost(w.task, "timeout", f"no answer in {timeout:.0f} s")
                continue
            if w not in busy:
                if answer is not None and answer.get("ready") and w in self.workers:
                    w.start_rss = answer["rss"]
                continue  # or a late line from a worker already retired
            if answer is not None and answer.get("ready"):
                self.kovra = answer["kovra"], answer["capped"]
                w.start_rss = answer["rss"]
                continue
            busy.discard(w)
            if answer is None:
                how, tail = death_message(w)
                self._retire(w)
                yield self._lost(w.task, f"crash:{how}", tail)
                continue
            w.cases += 1
            if answer["failure"] or w.cases >= self.args.restart_every:
                self._retire(w, answer.get("rss"))  # a failed case may leave a half-made allocation behind
            else:
                self.spare.append(w)
            yield w.task, answer

    def close(self):
        for w in list(self.workers):
            self._retire(w)


# ---------------------------------------------------------------------------
# shrinking


def truncate_to(case, event):
    events = case["events"][: event + 1] if event is not None else case["events"]
    return dict(case, events=events)


def shrink(case, same_failure, seconds):
    """Remove chunks of events, then configuration fields, while `same_failure(case)`
    holds; returns the smallest case found within `seconds`."""
    end = time.monotonic() + seconds
    events = list(case["events"])
    config = dict(case["config"])

    def still(evs, cfg):
        return time.monotonic() < end and same_failure({"config": cfg, "events": evs})

    n = 2
    while len(events) >= 2 and time.monotonic() < end:
        chunk = math.ceil(len(events) / n)
        for i in range(n):
            candidate = events[: i * chunk] + events[(i + 1) * chunk:]
            if candidate and still(candidate, config):
                events = candidate
                n = max(n - 1, 2)
                break
        else:
            if n >= len(events):
                break
            n = min(len(events), n * 2)
    for key in list(config):
        trial = {k: v for k, v in config.items() if k != key}
        if still(events, trial):
            config = trial
    return {"config": config, "events": events}


# ---------------------------------------------------------------------------
# the campaign


class Record:
    def __init__(self):
        self.cases = 0
        self.calls = 0
        self.refused = 0
        self.failures = {}  # signature -> list of (seed, path)
        self.slowest = []  # (seconds, seed, event, phase)
        self.rss = []  # (growth, seed, events)

    def add(self, seed, answer):
        self.cases += 1
        self.calls += answer.get("calls", 0)
        self.refused += answer.get("refused", 0)
        seconds, event, phase = answer["worst"]
        self.slowest = sorted(self.slowest + [(seconds, seed, event, phase)], reverse=True)[:TOP]
        self.rss = sorted(self.rss + [(answer["rss_growth"], seed, answer.get("events"))], reverse=True)[:TOP]


def save_failure(out, seed, case, failure, suffix=""):
    sig = signature(failure["kind"], failure["message"])
    folder = out / slug(sig)
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / f"seed-{seed}{suffix}.json"
    path.write_text(json.dumps({"seed": seed, "signature": sig, "failure": failure, "case": case},
                               ensure_ascii=False, indent=1, allow_nan=True))
    f = F.FuzzFailure(failure["kind"], failure["message"].splitlines()[0] if failure["message"] else "",
                      failure["event"])
    path.with_suffix(".py").write_text(F.case_script(case, f))
    return sig, path


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--bars", type=lambda s: int(s.replace("_", "")), default=10_000_000,
                   help="stop after this many intake calls (default 10_000_000)")
    p.add_argument("--seconds", type=float, default=None, help="stop after this many seconds")
    p.add_argument("--jobs", type=int, default=2, help="worker processes (default 2)")
    p.add_argument("--seed", type=int, default=None, help="first seed (default: drawn from the clock)")
    p.add_argument("--max-bars", type=int, default=3000, help="largest stream (default 3000 bars)")
    p.add_argument("--hostile-kinds", type=hostile_kinds, default=list(F.HOSTILE_KINDS), metavar="K,K,...",
                   help="hostile bar kinds to draw from (default all: " + ",".join(F.HOSTILE_KINDS) + ")")
    p.add_argument("--out", type=Path, default=ROOT / "fuzz-failures", help="reproducer folder")
    p.add_argument("--mem-limit", type=lambda s: int(float(s) * 2**30), default=2 * 2**30,
                   help="address-space cap per worker in GiB (default 2; 0: none)")
    p.add_argument("--case-timeout", type=float, default=120.0, help="seconds per case (default 120)")
    p.add_argument("--bar-time-limit", type=float, default=1.0, help="seconds for one intake call (default 1)")
    p.add_argument("--restart-every", type=int, default=200, help="cases per worker before a fresh one")
    p.add_argument("--shrink-per-kind", type=int, default=3, help="failing cases shrunk per kind (default 3)")
    p.add_argument("--shrink-seconds", type=float, default=120.0, help="time to shrink one case (default 120)")
    p.add_argument("--replay", type=Path, help="run one reproducer file in this process and report")
    p.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    args = p.parse_args(argv)
    if args.worker:
        return worker_main(args)
    if args.replay:
        return replay(args)
    return campaign(args)


def replay(args):
    data = json.loads(args.replay.read_text())
    case = data.get("case", data)
    result = run_one(case, args.bar_time_limit)
    print(json.dumps(result, ensure_ascii=False, indent=1))
    return 1 if result["failure"] else 0


def campaign(args):
    out = args.out
    out.mkdir(parents=True, exist_ok=True)
    seed0 = args.seed if args.seed is not None else int(time.time() * 1000) % 10**9
    started = time.monotonic()
    record = Record()
    log_dir = tempfile.mkdtemp(prefix="kovra-fuzz-")
    pool = Pool(args, log_dir)
    first_failures = {}  # signature -> [(seed, case, failure)]
    next_seed = [seed0]

    def tasks():
        while record.calls < args.bars and (args.seconds is None or time.monotonic() - started < args.seconds):
            seed = next_seed[0]
            next_seed[0] += 1
            yield {"id": seed, "seed": seed}

    last_report = time.monotonic()
    print(f"campaign from seed {seed0}, {args.jobs} jobs, budget {args.bars:,} bars"
          + (f" / {args.seconds:.0f} s" if args.seconds else "") + f", failures to {out}", flush=True)
    try:
        for task, answer in pool.run(tasks(), args.jobs, args.case_timeout):
            seed = task["seed"]
            record.add(seed, answer)
            failure = answer["failure"]
            if failure:
                case = answer.get("case") or campaign_case(seed, args.max_bars, args.hostile_kinds)
                sig, path = save_failure(out, seed, case, failure)
                record.failures.setdefault(sig, []).append((seed, str(path)))
                first_failures.setdefault(sig, []).append((seed, case, failure))
                print(f"  seed {seed}: {sig} (event {failure['event']}) -> {path}", flush=True)
            if time.monotonic() - last_report > 30:
                last_report = time.monotonic()
                el = last_report - started
                print(f"  {el:6.0f} s: {record.cases} cases, {record.calls:,} bars ({record.calls / el:,.0f}/s), "
                      f"{sum(map(len, record.failures.values()))} failures", flush=True)
    except KeyboardInterrupt:
        print("interrupted: summary of the cases so far", flush=True)
    finally:
        pool.close()
    elapsed = time.monotonic() - started

    shrunk = {}
    if args.shrink_per_kind and first_failures:
        shrunk = shrink_failures(args, out, first_failures, log_dir)
    summary(args, record, pool, elapsed, shrunk, seed0, next_seed[0] - 1)
    return 1 if record.failures else 0


def shrink_failures(args, out, first_failures, log_dir):
    """Shrink the first cases of each kind, one worker per case at a time."""
    shrunk = {}
    jobs = [(sig, seed, case, failure) for sig, items in first_failures.items()
            for seed, case, failure in items[: args.shrink_per_kind]]
    print(f"shrinking {len(jobs)} failing cases (up to {args.shrink_seconds:.0f} s each)", flush=True)
    lock = threading.Lock()

    def shrink_job(sig, seed, case, failure):
        pool = Pool(args, log_dir)
        counter = [0]

        def same_failure(candidate):
            counter[0] += 1
            task = {"id": counter[0], "case": candidate}
            for _, answer in pool.run([task], 1, args.case_timeout):
                f = answer["failure"]
                return f is not None and signature(f["kind"], f["message"]) == sig
            return False

        try:
            small = truncate_to(case, failure["event"])
            if not same_failure(small):
                small = case
            small = shrink(small, same_failure, args.shrink_seconds)
            last = None
            for _, answer in pool.run([{"id": -1, "case": small}], 1, args.case_timeout):
                last = answer["failure"]
            if last is None or signature(last["kind"], last["message"]) != sig:
                return  # flaky: the shrunk case does not fail alike any more
            _, path = save_failure(out, seed, small, last, suffix=".min")
            with lock:
                shrunk.setdefault(sig, []).append((len(small["events"]), str(path)))
        finally:
            pool.close()

    threads = []
    for job in jobs:
        while sum(t.is_alive() for t in threads) >= args.jobs:
            time.sleep(0.1)
        t = threading.Thread(target=shrink_job, args=job)
        t.start()
        threads.append(t)
    for t in threads:
        t.join()
    return shrunk


def summary(args, record, pool, elapsed, shrunk, seed0, seed1):
    lines = ["", "=" * 72, "kovra fuzz campaign"]
    if pool.kovra:
        path, capped = pool.kovra
        lines.append(f"kovra: {path} (address space cap: {'%.1f GiB' % (args.mem_limit / 2**30) if capped else 'none'})")
    lines.append(f"seeds {seed0}..{seed1}: {record.cases} cases, {record.calls:,} bars in {elapsed:.0f} s "
                 f"({record.calls / max(elapsed, 1e-9):,.0f} bars/s over {args.jobs} jobs), "
                 f"{record.refused:,} bars refused as expected")
    total = sum(map(len, record.failures.values()))
    lines.append(f"failures: {total} cases in {len(record.failures)} kinds")
    for sig, items in sorted(record.failures.items(), key=lambda kv: -len(kv[1])):
        lines.append(f"  {len(items):5d}  {sig}")
        lines.append(f"         first: seed {items[0][0]} -> {items[0][1]}")
        for n, path in sorted(shrunk.get(sig, [])):
            lines.append(f"         shrunk to {n} events -> {path}")
    lines.append("slowest single calls (seconds, seed, event, phase):")
    for seconds, seed, event, phase in record.slowest:
        lines.append(f"  {seconds:9.4f}  seed {seed}  event {event}  {phase}")
    lines.append("largest resident-memory growth in one case (MiB, seed, events):")
    for growth, seed, events in record.rss[:5]:
        lines.append(f"  {growth / 2**20:9.1f}  seed {seed}  {events} events")
    if pool.drift:
        worst = max(pool.drift)
        lines.append(f"worker resident-memory drift: at most {worst[0] / 2**20:.1f} MiB over {worst[1]} cases "
                     f"({len(pool.drift)} workers measured)")
    print("\n".join(lines), flush=True)
    (args.out / "summary.txt").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
