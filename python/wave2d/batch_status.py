"""What a batch's runs are at (done, running, failed, unfinished, pending) from
their folders, GNU parallel's job log and Slurm; the check before starting them.

Part of :mod:`wave2d.batch`, which re-exports every name.
"""

import dataclasses
import fcntl
import json
import os
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from contextlib import contextmanager
from pathlib import Path

from .batch_sweep import (
    DONE, FAILED, JOBLOG, LOCK, PENDING, read_manifest, run_dirs, RUNNING, SLURM_STATE, STATES, UNFINISHED)
from .check import check_directory
from .locks import LIVE, NOT_A_FILE, not_a_file_message, remove_dead_skip, run_lock
from .programs import default_check_exe


# ------------------------------------------------------------------ status --

def _last_line(path):
    try:
        lines = [l.strip() for l in Path(path).read_text(errors="replace").splitlines()]
    except OSError:
        return ""
    lines = [l for l in lines if l]
    return lines[-1] if lines else ""


def _error_line(path):
    try:
        lines = Path(path).read_text(errors="replace").splitlines()
    except OSError:
        return ""
    errors = [l.strip() for l in lines if l.startswith("Error")]
    return errors[-1] if errors else ""


def read_joblog(batch):
    """GNU parallel's job log: {seq: (exitval, signal, start time)} of each
    job's latest attempt (a resumed batch appends to the same log)."""
    path = Path(batch) / JOBLOG
    result = {}
    if not path.exists():
        return result
    with open(path) as f:
        next(f, None)
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) >= 9 and cols[0].isdigit():
                result[int(cols[0])] = (int(cols[6]), int(cols[7]), float(cols[2]))
    return result


def _active_runner(batch):
    """Start time of the local runner at work on the batch, or None.  The
    runner holds a lock on BATCH/.running, which holds its start time."""
    try:
        fd = os.open(Path(batch) / LOCK, os.O_RDONLY)
    except FileNotFoundError:
        return None
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        return float(os.read(fd, 64).decode() or 0.0)
    except OSError:    # no locks here (ENOLCK): no runner can hold the batch either
        return None
    else:
        return None
    finally:
        os.close(fd)


@contextmanager
def _runner_lock(batch):
    fd = os.open(Path(batch) / LOCK, os.O_RDWR | os.O_CREAT, 0o644)
    try:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            raise RuntimeError(f"a runner is already working on {batch}") from None
        os.ftruncate(fd, 0)
        os.write(fd, repr(time.time()).encode())
        yield
    finally:
        os.close(fd)


ACTIVE = ("RUNNING", "CONFIGURING", "COMPLETING")

def live_runs(batch):
    """Names of the runs without "done" whose simulator is alive."""
    return [d.name for d in run_dirs(batch)
            if not (d / "done").exists() and run_lock(d) == LIVE]


def status(batch, runner=True):
    """The state of every run: a list of dicts with name, state (done,
    running, failed, unfinished, pending) and, for failures, a line saying
    why (the last line of the run's output, or Slurm's state).

    done: "done" exists.  running: its simulator holds the lock on "skip"
    (wherever it runs), or Slurm lists its task as running, or the local
    runner started its job and it has not ended (a simulator still reading
    its inputs has no "skip" yet).  failed: its last attempt ended with a
    non-zero status (GNU parallel's job log, Slurm's job states); while a
    local runner is at work, only its own attempts count, since it retries
    the earlier failures; or its "skip" is a folder or another thing than
    a file, which no simulator makes and which keeps every run out.  unfinished: "skip" without "done" and no process
    holding it (an interrupted attempt).  pending: not started yet.  RUNNER
    false ignores the local runner (the caller holds the lock, before
    starting).
    """
    batch = Path(batch)
    manifest = read_manifest(batch)
    joblog = read_joblog(batch)
    since = _active_runner(batch) if runner else None
    slurm = _slurm_states(batch)
    result = []
    for seq, run in enumerate(manifest["runs"], start=1):
        d = batch / "runs" / run["name"]
        log = batch / "logs" / run["name"]
        entry = {"name": run["name"], "state": PENDING, "line": ""}
        task = slurm.get(seq - 1)
        exitval, sig, start = joblog.get(seq, (0, 0, 0.0))
        ended = since is None or start >= since
        if since is not None and start < since:
            exitval = sig = 0
        done = (d / "done").exists()
        lock = None if done else run_lock(d)
        if done:
            entry["state"] = DONE
        elif lock == LIVE:
            entry["state"] = RUNNING
        elif lock == NOT_A_FILE:
            entry["state"] = FAILED
            entry["line"] = not_a_file_message(d)
        elif task == "PENDING":
            entry["state"] = PENDING
        elif task in ACTIVE or (since is not None and not ended and _started_since(log, since)):
            entry["state"] = RUNNING
        elif (task is not None and task != "COMPLETED") or (task is None and (exitval or sig)):
            entry["state"] = FAILED
            entry["line"] = _failure_line(log, task)
        elif (d / "skip").exists():
            entry["state"] = UNFINISHED
        result.append(entry)
    return result


def _started_since(log, since):
    """The job writing LOG was started at SINCE or later (its shell creates
    the log as it starts the simulator)."""
    try:
        return log.stat().st_mtime >= since
    except FileNotFoundError:
        return False


# Slurm's states of a task ended by Slurm rather than by its run.
SLURM_ENDINGS = ("CANCELLED", "TIMEOUT", "OUT_OF_MEMORY", "NODE_FAIL", "PREEMPTED",
                 "BOOT_FAIL", "DEADLINE")


def _failure_line(log, task):
    """Why a run failed: the last line of its log that starts with "Error"
    (the simulator's warnings, on standard error, may come after it in the
    log), else its last line; Slurm's state first when Slurm ended it."""
    line = _error_line(log) or _last_line(log)
    if task in SLURM_ENDINGS:
        return f"Slurm {task}" + (f" (last output: {line})" if line else "")
    return line


def counts(states):
    c = {s: 0 for s in STATES}
    for e in states:
        c[e["state"]] += 1
    return c


def progress_line(states):
    c = counts(states)
    return (f"{c[DONE]}/{len(states)} done, {c[RUNNING]} running, "
            f"{c[FAILED]} failed, {c[UNFINISHED]} unfinished, {c[PENDING]} pending")


def report(batch, out=None):
    """Prints the progress line, then one line per failed or unfinished run
    (on OUT, default standard output).  Returns the states."""
    out = out or sys.stdout
    states = status(batch)
    print(progress_line(states), file=out)
    for e in states:
        if e["state"] == FAILED:
            print(f"failed {e['name']}: {e['line']}", file=out)
        elif e["state"] == UNFINISHED:
            print(f"unfinished {e['name']}: skip without done (interrupted)", file=out)
    return states


def _clear_stale(batch, runner=True):
    """Before a rerun: a run with "skip" but no "done" whose simulator is
    dead was interrupted; its "skip" goes so the engines may start it again.
    A live run's "skip" always stays.  RUNNER false: the caller holds the
    batch lock for a run that has not started yet."""
    for e in status(batch, runner):
        if e["state"] in (UNFINISHED, FAILED):
            remove_dead_skip(Path(batch) / "runs" / e["name"])


def missing(batch):
    """Indices (manifest order, from 0) of the runs without "done"."""
    return [i for i, d in enumerate(run_dirs(batch)) if not (d / "done").exists()]


# ------------------------------------------------------------ the check --

class Refused(ValueError):
    """Runs that the check refuses: nothing of the batch was started."""


@dataclasses.dataclass
class Checked:
    """What wave2d-check says of one run directory: its exit status (0
    clean, 2 warnings, 1 the run would stop on an error), its warnings (the
    warning line and its fix), the error it would stop on, and the step
    count it prints."""
    name: str
    status: int
    warnings: list
    error: str
    steps: int = None


def check_run(run_dir, check_exe=None):
    """Runs wave2d-check on one run directory (from the current directory,
    where the engines start the runs) and returns a Checked: its warnings
    and error worded as the check's text mode words them, one line each.  A
    check tool that prints no report (it crashed) refuses the run with
    what it said."""
    check_exe = check_exe or default_check_exe()
    run_dir = Path(run_dir)
    try:
        report = check_directory(run_dir, check_exe)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise RuntimeError(f"cannot run the check tool {check_exe}: {error} "
                           "(build it, set WAVE2D_CHECK_EXE, or skip the check)") from None
    except ValueError as error:
        return Checked(run_dir.name, 1, [], str(error))
    error = report.error_line()
    if report.status not in (0, 2) and not error:
        error = f"wave2d-check ended with status {report.status}"
    return Checked(run_dir.name, report.status, report.warning_lines(), error, report.steps)


def check_batch(batch, names=None, check_exe=None, exe=None):
    """wave2d-check on the runs NAMES of a batch (default: every run), a few
    at a time: {name: Checked}."""
    batch = Path(batch)
    if names is None:
        names = [r["name"] for r in read_manifest(batch)["runs"]]
    check_exe = check_exe or default_check_exe(exe)
    with ThreadPoolExecutor(max_workers=max(1, os.cpu_count() or 1)) as pool:
        checked = pool.map(lambda n: check_run(batch / "runs" / n, check_exe), names)
        return {c.name: c for c in checked}


def preflight(batch, names, strict=False, check_exe=None, exe=None, out=None):
    """Checks the runs NAMES before they are started.  Raises Refused,
    naming each run and the check's message, when one would stop on an
    error, or (STRICT) has a warning, or, in an FMC, would take another
    number of steps than the other runs (its traces could not be gathered).
    Warnings are listed on OUT (default standard error).  Returns the
    checks."""
    out = out or sys.stderr
    batch = Path(batch)
    if not names:
        return {}
    fmc = read_manifest(batch)["kind"] == "fmc"
    # An FMC's runs are compared with each other: every run is read then.
    checked = check_batch(batch, None if fmc else names, check_exe, exe)
    refused = {}
    for name in names:
        c = checked[name]
        if c.status not in (0, 2):
            refused[name] = [c.error]
        elif strict and c.warnings:
            refused[name] = list(c.warnings)
    if fmc:
        steps = [c.steps for c in checked.values() if c.steps is not None]
        if steps:
            usual = max(set(steps), key=steps.count)
            for name in names:
                c = checked[name]
                if c.status in (0, 2) and c.steps is not None and c.steps != usual:
                    why = f"{c.steps} step{'' if c.steps == 1 else 's'} where the other runs of the FMC have {usual}"
                    refused[name] = [why] + [w for w in c.warnings if w not in refused.get(name, [])]
    if not strict:
        _list_warnings(batch, names, checked, out)
    if refused:
        raise Refused(f"{len(refused)} of {len(names)} runs refused by wave2d-check, nothing "
                      "started:\n  " + "\n  ".join(f"{n}: " + "; ".join(why)
                                                   for n, why in refused.items()))
    return checked


def _list_warnings(batch, names, checked, out):
    """One line per warning; a warning that several runs share (the
    template's own) once, with the runs that have it."""
    groups = {}
    for name in names:
        run_dir = str(Path(batch) / "runs" / name)
        for w in checked[name].warnings:
            groups.setdefault(w.replace(run_dir + "/", "RUN/"), []).append(name)
    for text, runs in groups.items():
        who = ", ".join(runs) if len(runs) <= 3 else f"{len(runs)} runs ({runs[0]} to {runs[-1]})"
        if len(runs) == 1:
            text = text.replace("RUN/", f"{Path(batch) / 'runs' / runs[0]}/")
        print(f"{who}: {text}", file=out)


def _slurm_jobs(batch):
    """The job arrays submitted for the batch: job id, task indices and
    submission time of each, oldest first."""
    try:
        return json.loads((Path(batch) / SLURM_STATE).read_text())
    except FileNotFoundError:
        return []


ENDED = "ENDED"   # a task Slurm no longer reports, whose run wrote its output


def _slurm_states(batch):
    """{task index: Slurm state} over the batch's job arrays, the latest
    submission of a task winning: sacct where accounting is on, else
    scontrol, which forgets finished jobs after MinJobAge seconds.  A task
    forgotten that way is ENDED when its run wrote output after the
    submission."""
    jobs = _slurm_jobs(batch)
    if not jobs or not shutil.which("scontrol"):
        return {}
    states = {}
    for record in jobs:
        known = _sacct(record["job"]) or _scontrol(record["job"])
        names = read_manifest(batch)["runs"] if not known else None
        for task in record["tasks"]:
            if task in known:
                states[task] = known[task]
            elif names is not None:
                log = Path(batch) / "logs" / names[task]["name"]
                if log.exists() and log.stat().st_mtime >= record["submitted"]:
                    states[task] = ENDED
                else:
                    states.pop(task, None)
    return states


def _sacct(job):
    try:
        out = subprocess.run(["sacct", "-n", "-P", "-X", "-j", job, "-o", "JobID,State"],
                             capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return {}
    if out.returncode != 0:
        return {}
    states = {}
    for line in out.stdout.splitlines():
        jobid, _, state = line.partition("|")
        if "_" in jobid and jobid.split("_")[1].isdigit():
            states[int(jobid.split("_")[1])] = state.split()[0]
    return states


def _scontrol(job):
    try:
        out = subprocess.run(["scontrol", "-o", "show", "job", job],
                             capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return {}
    states = {}
    for line in out.stdout.splitlines():
        fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
        task, state = fields.get("ArrayTaskId", ""), fields.get("JobState", "")
        if task.isdigit():
            states[int(task)] = state
        elif task and state:
            # Pending tasks still grouped: "3-7" or "3,5,7-9%2".
            for group in task.split("%")[0].split(","):
                lo, _, hi = group.partition("-")
                for i in range(int(lo), int(hi or lo) + 1):
                    states[i] = state
    return states
