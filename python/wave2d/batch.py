"""Many runs of the simulator: parameter sweeps and full matrix capture (FMC).

A batch is a folder:

    BATCH/batch.json       the manifest: kind, template, runs and their parameters
    BATCH/runs.txt         the run names, one a line, in manifest order (the job list)
    BATCH/runs/NAME/       one run directory per run
    BATCH/logs/NAME        the console output of the run's last attempt
    BATCH/parallel.joblog  GNU parallel's job log (one line per finished attempt)
    BATCH/slurm.sh         the Slurm job-array script, BATCH/slurm.json its job ids

Every run directory asks the simulator for its "skip" and "done" markers, so a
run is done when "done" exists, taken when "skip" exists, and the engines
(GNU parallel, Slurm) only ever start ``wave2d DIR/`` on directories without
"done".  A simulator holds an exclusive flock on its "skip" for as long as it
lives: a "skip" whose lock can be taken belongs to a run that died, one whose
lock is held to a live run, which is never started a second time.  Nothing
here schedules jobs itself.  Before starting runs, every run directory is
read by wave2d-check, and runs it refuses are not started.
"""

import csv
import dataclasses
import fcntl
import itertools
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from contextlib import contextmanager
from pathlib import Path

import numpy as np

from . import io as _io
from .geometry import element_positions  # noqa: F401  (part of this module's interface)
from .locks import DEAD, LIVE, NOT_A_FILE, not_a_file_message, remove_dead_skip, run_lock  # noqa: F401
from .programs import default_check_exe, default_exe  # noqa: F401

MANIFEST = "batch.json"
RUN_LIST = "runs.txt"
JOBLOG = "parallel.joblog"
SLURM_SCRIPT = "slurm.sh"
SLURM_STATE = "slurm.json"
LOCK = ".running"

DONE, RUNNING, FAILED, UNFINISHED, PENDING = (
    "done", "running", "failed", "unfinished", "pending")
STATES = (DONE, RUNNING, FAILED, UNFINISHED, PENDING)


# ---------------------------------------------------------------- manifest --

def read_manifest(batch):
    with open(Path(batch) / MANIFEST) as f:
        return json.load(f)


def _write_manifest(batch, manifest):
    batch = Path(batch)
    with open(batch / MANIFEST, "w") as f:
        json.dump(manifest, f, indent=1)
    with open(batch / RUN_LIST, "w") as f:
        f.writelines(run["name"] + "\n" for run in manifest["runs"])
    # The same table as CSV, for a spreadsheet or a shell loop.
    names = sorted({k for run in manifest["runs"] for k in run["params"]})
    with open(batch / "batch.csv", "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["name"] + names)
        for run in manifest["runs"]:
            w.writerow([run["name"]] + [run["params"].get(k, "") for k in names])


def run_dirs(batch):
    """The run directories of a batch, in manifest order."""
    batch = Path(batch)
    return [batch / "runs" / run["name"] for run in read_manifest(batch)["runs"]]


def _new_batch(template, batch):
    template, batch = Path(template), Path(batch)
    params = _io.read_params(template)
    if (batch / MANIFEST).exists():
        raise FileExistsError(f"{batch} already holds a batch")
    (batch / "runs").mkdir(parents=True, exist_ok=True)
    (batch / "logs").mkdir(exist_ok=True)
    return template, batch, params


def _copy_run(template, run_dir, params):
    """A run directory: the template's files, with PARAMS as its parameter
    file and the batch markers switched on."""
    shutil.copytree(template, run_dir, ignore=shutil.ignore_patterns(
        "skip", "done", "*.rcv2D", "*.snp2D", "*.ver", "Parametres.ini2D"))
    params = params.copy()
    params.set("Is skip file created", 1)
    params.set("Is done file created", 1)
    params.write(run_dir / "Parameters.ini2D")


def sweep_points(values, mode="product"):
    """The points of a sweep: VALUES maps a name to a list of values; "product"
    takes every combination, "zip" takes the lists side by side."""
    names = list(values)
    lists = [list(values[n]) for n in names]
    if mode == "product":
        combos = itertools.product(*lists)
    elif mode == "zip":
        if len({len(v) for v in lists}) > 1:
            raise ValueError("zip sweep: lists of different lengths")
        combos = zip(*lists)
    else:
        raise ValueError(f"unknown sweep mode {mode!r}")
    return [dict(zip(names, c)) for c in combos]


def expand_sweep(template, batch, keys=None, variables=None, mode="product",
                 make_map=None):
    """One run directory per point of a sweep.

    KEYS maps parameter-file keys (e.g. "Simulation Length") to lists of
    values written into each run's parameter file; VARIABLES maps free names
    (e.g. "radius") to lists of values for MAKE_MAP only.  MAKE_MAP, when
    given, is called as make_map(point) for every point and returns the map
    of that run (a wave2d.maps.MapMaker or an (X, Y) array of material
    indices), written as the run's Geometry.map2D.  Returns the manifest.
    """
    template, batch, params = _new_batch(template, batch)
    keys, variables = dict(keys or {}), dict(variables or {})
    points = sweep_points({**keys, **variables}, mode)
    runs = []
    width = len(str(max(len(points) - 1, 0)))
    for n, point in enumerate(points):
        name = f"run{n:0{width}d}"
        run_params = params.copy()
        for key in keys:
            run_params.set(key, point[key])
        run_dir = batch / "runs" / name
        _copy_run(template, run_dir, run_params)
        if make_map is not None:
            m = make_map(point)
            if hasattr(m, "write"):
                m.write(run_dir / "Geometry.map2D")
            else:
                _io.write_map(run_dir / "Geometry.map2D", m)
        runs.append({"name": name, "params": point})
    manifest = {"kind": "sweep", "template": str(template.resolve()),
                "keys": list(keys), "variables": list(variables), "runs": runs}
    _write_manifest(batch, manifest)
    return manifest


GEOMETRY = ("orientation", "position1", "position2", "n_elements", "pitch", "element_width")


def fmc_emitters(params, components=None):
    """The emitting arrays that an FMC fires element by element: every
    emitter array of PARAMS, or those driving COMPONENTS (e.g. ["T11",
    "T22"], the pair of a pressure source).  They must lie on the same
    elements."""
    wanted = None if not components else {_io.component_name(c) for c in components}
    emitters = [e for e in params.emitters if wanted is None or e.component in wanted]
    if not emitters:
        raise ValueError("no emitting array to fire")
    shapes = {tuple(getattr(e, f) for f in GEOMETRY) for e in emitters}
    if len(shapes) > 1:
        found = ", ".join(f"{e.component} at ({e.position1}, {e.position2})" for e in emitters)
        raise ValueError(f"emitting arrays on different elements ({found}); "
                         "name the components to fire")
    return emitters


def single_element(emitter, k):
    """Element K of an emitting array as an array of its own: the same
    signal and cells, uniform weight, no focusing and no steering."""
    step = k * emitter.pitch
    along_y = emitter.orientation in ("1", "X")
    return dataclasses.replace(
        emitter, n_elements=1, apodisation=0, focus=0, steering_angle=0.0, velocity=0.0,
        position1=emitter.position1 + (0 if along_y else step),
        position2=emitter.position2 + (step if along_y else 0))


def expand_fmc(template, batch, components=None, receiver="fmc", receiver_component=None):
    """One run directory per element of the template's emitting array: run k
    fires element k alone (of every array in COMPONENTS, default all, which
    must share their elements), and a receiver array named RECEIVER on the
    same elements records on every element.  It samples RECEIVER_COMPONENT
    (default: the last fired component in the order T11, T22, T12, V1, V2,
    so Tyy for a T11 + T22 pressure source) and is added to the template's
    receivers unless one of that name is there.  Returns the manifest."""
    template, batch, params = _new_batch(template, batch)
    if isinstance(components, str):
        components = [components]
    fired = fmc_emitters(params, components)
    first = fired[0]
    sampled = _io.component_name(receiver_component or fired[-1].component)
    receivers = params.receivers
    if not any(r.name == receiver and r.component == sampled for r in receivers):
        receivers.append(_io.ReceiverArray(
            sampled, receiver, first.orientation, 0, first.position1,
            first.position2, first.n_elements, first.pitch, first.element_width))
        params.set_receivers(receivers)
    others = [e for e in params.emitters if e not in fired]
    runs = []
    width = len(str(max(first.n_elements - 1, 0)))
    for k in range(first.n_elements):
        name = f"tx{k:0{width}d}"
        run_params = params.copy()
        run_params.set_emitters(others + [single_element(e, k) for e in fired])
        _copy_run(template, batch / "runs" / name, run_params)
        runs.append({"name": name, "params": {"element": k}})
    # The pulse peaks at its centre sample: the time origin of the echoes.
    centre = int(first.delay / params.dt) * params.dt if first.signal_type > 0 else 0.0
    manifest = {"kind": "fmc", "template": str(template.resolve()),
                "array": dataclasses.asdict(first),
                "fired": [e.component for e in fired],
                "receiver": receiver, "receiver_component": sampled,
                "pulse_centre": centre, "runs": runs}
    _write_manifest(batch, manifest)
    return manifest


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
    where the engines start the runs) and returns a Checked."""
    check_exe = check_exe or default_check_exe()
    run_dir = Path(run_dir)
    try:
        out = subprocess.run([check_exe, str(run_dir).rstrip("/") + "/"], capture_output=True,
                             text=True, errors="replace", timeout=300)
    except OSError as error:
        raise RuntimeError(f"cannot run the check tool {check_exe}: {error} "
                           "(build it, set WAVE2D_CHECK_EXE, or skip the check)") from None
    lines = out.stdout.splitlines()
    warnings, error = [], ""
    for k, line in enumerate(lines):
        if ": warning: " in line:
            text = line.strip()
            if k + 1 < len(lines) and lines[k + 1].lstrip().startswith("fix:"):
                text += " " + lines[k + 1].strip()
            warnings.append(text)
    if out.returncode not in (0, 2):
        start = next((k for k, l in enumerate(lines) if l.startswith("The run would stop")), None)
        tail = lines[start:] if start is not None else [l for l in lines if l.strip()][-1:]
        error = " ".join(l.strip() for l in tail if l.strip()) or out.stderr.strip() or \
            f"wave2d-check ended with status {out.returncode}"
    steps = next((int(m.group(1)) for m in map(re.compile(r"^Steps\s+(\d+)").match, lines) if m), None)
    return Checked(run_dir.name, out.returncode, warnings, error, steps)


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


# ------------------------------------------------------------ GNU parallel --

# A job finding "skip" leaves the run to the process that holds it; it exits
# with this status, so that GNU parallel retries it on the next resume.
TAKEN = 75


def _job_command(batch, exe, threads):
    """The shell command of a job: nothing for a done run, nothing for a run
    that another process holds (its log stays), else the simulator, its
    output (standard output and error) in logs/NAME."""
    batch = Path(batch).resolve()
    run = shlex.quote(str(batch / "runs")) + "/{}"
    log = shlex.quote(str(batch / "logs")) + "/{}"
    return (f"test -e {run}/done && exit 0; test -e {run}/skip && exit {TAKEN}; "
            f"OMP_NUM_THREADS={threads} exec {shlex.quote(exe)} {run}/ > {log} 2>&1")


def parallel_command(batch, jobs=None, threads=1, sshlogin=None, exe=None,
                     extra=()):
    """The GNU parallel command line of a batch (a list for subprocess).

    JOBS jobs at a time on each host (default: one per core divided by
    THREADS); THREADS sets OMP_NUM_THREADS of every run.  SSHLOGIN, a list
    such as [":", "4/node2", "node3"], spreads the jobs over hosts by ssh;
    the batch folder and the simulator must then be at the same paths on
    every host (a shared file system).  The job log makes the command
    resumable: --resume-failed starts only the jobs that have not succeeded.
    """
    batch = Path(batch).resolve()
    exe = str(Path(exe or default_exe()).resolve())
    if jobs is None:
        jobs = f"{max(1, 100 // max(1, threads))}%" if threads > 1 else "100%"
    cmd = ["parallel", "--will-cite", "--jobs", str(jobs),
           "--joblog", str(batch / JOBLOG), "--resume-failed"]
    for login in sshlogin or []:
        cmd += ["--sshlogin", login]
    cmd += list(extra)
    cmd += [_job_command(batch, exe, threads), "::::", str(batch / RUN_LIST)]
    return cmd


class Interrupted(KeyboardInterrupt):
    """The runner was stopped by SIGNUM (SIGINT, SIGTERM or SIGHUP) after it
    ended the jobs it had started."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


@contextmanager
def _stop_signals():
    """SIGINT, SIGTERM and SIGHUP raise Interrupted while the runner waits
    (in the main thread only: elsewhere Python cannot catch signals)."""
    import threading
    if threading.current_thread() is not threading.main_thread():
        yield
        return

    def stop(signum, frame):
        raise Interrupted(signum)

    saved = {s: signal.signal(s, stop) for s in STOP_SIGNALS}
    try:
        yield
    finally:
        for s, handler in saved.items():
            signal.signal(s, handler)


def _die_with_parent():
    """In the child before exec: SIGTERM when the runner dies, however it
    dies (Linux's parent-death signal), so GNU parallel then ends its jobs."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)   # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def _children_groups(pid):
    """Process groups of the children of PID (GNU parallel gives each job
    a process group of its own)."""
    groups = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == pid:
            groups.add(int(fields[2]))
    groups.discard(os.getpgrp())
    return groups


def _end_groups(groups, grace=2.0):
    """SIGTERM to each process group still there, SIGKILL after GRACE s."""
    def alive(g):
        try:
            os.killpg(g, 0)
            return True
        except (ProcessLookupError, PermissionError):
            return False

    def send(signum):
        for g in left:
            try:
                os.killpg(g, signum)
            except ProcessLookupError:
                pass
    left = [g for g in groups if alive(g)]
    send(signal.SIGTERM)
    deadline = time.monotonic() + grace
    while left and time.monotonic() < deadline:
        time.sleep(0.05)
        left = [g for g in left if alive(g)]
    send(signal.SIGKILL)


def run_parallel(batch, jobs=None, threads=1, sshlogin=None, exe=None,
                 progress=True, interval=2.0, check=True, strict=False):
    """Runs every missing run of the batch with GNU parallel and waits.

    First every run to start is read by wave2d-check (CHECK false skips
    it): runs that would stop on an error (with STRICT, runs with warnings
    too; in an FMC, runs of another step count) are named in a Refused
    error and nothing starts; warnings are listed on standard error.  Done
    runs are skipped; interrupted ones (skip without done, no live
    simulator) are started again; failed ones are retried; live ones (a
    simulator holds their lock, such as the orphans of a runner killed with
    SIGKILL) are never started again: the runner waits for them.  A
    progress line is printed whenever the counts change, on PROGRESS (True:
    standard output; None: silent).  SIGINT, SIGTERM or SIGHUP end GNU
    parallel and the process groups of its jobs, then raise Interrupted.
    Returns the final status (see status())."""
    batch = Path(batch)
    progress = _stream(progress)
    stopped = None
    with _runner_lock(batch), _stop_signals():
        _clear_stale(batch, runner=False)
        if check:
            names = [r["name"] for r in read_manifest(batch)["runs"]]
            todo = [names[i] for i in missing(batch)]
            live = set(live_runs(batch))
            preflight(batch, [n for n in todo if n not in live], strict, exe=exe)
        cmd = parallel_command(batch, jobs, threads, sshlogin, exe)
        proc = None
        groups = set()
        try:
            proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    start_new_session=True, preexec_fn=_die_with_parent)

            def finished():
                # GNU parallel has ended, and no run of the batch is alive
                # (orphans of an earlier runner end on their own).
                if proc.poll() is None:
                    return None
                return None if live_runs(batch) else True

            _watch(batch, finished, progress, interval, proc)
        except Interrupted as stop:
            if proc is not None and proc.poll() is None:
                # GNU parallel ends its jobs (each in a process group of its
                # own) on SIGTERM; the groups still there after it are ended too.
                groups = _children_groups(proc.pid)
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
                _end_groups(groups)
            stopped = stop
    # The state once the runner's lock is released: its runs ended.
    if stopped is not None:
        if progress:
            print(f"interrupted ({signal.Signals(stopped.signum).name}): the same command "
                  "resumes the batch", file=progress, flush=True)
            report(batch, progress)
        raise stopped
    return report(batch, progress) if progress else status(batch)


def _stream(progress):
    return sys.stdout if progress is True else progress


def _watch(batch, finished, progress, interval, proc=None):
    """Prints the progress line when it changes, every INTERVAL seconds,
    until FINISHED() is not None; the wait ends early when PROC ends."""
    last = None
    while finished() is None:
        if progress:
            line = progress_line(status(batch))
            if line != last:
                print(line, file=progress, flush=True)
                last = line
        if proc is not None and proc.poll() is None:
            try:
                proc.wait(timeout=interval)
            except subprocess.TimeoutExpired:
                pass
        else:
            time.sleep(interval)


# ------------------------------------------------------------------- Slurm --

def slurm_script(batch, indices=None, threads=1, exe=None, limit=None,
                 options=()):
    """The text of a Slurm job-array script: task i runs the i-th line of
    runs.txt unless that run is done.  INDICES restricts the array to those
    tasks (default: every run); LIMIT caps the tasks running at once;
    OPTIONS are extra "#SBATCH" options such as "--partition=short"."""
    batch = Path(batch).resolve()
    exe = str(Path(exe or default_exe()).resolve())
    if indices is None:
        indices = range(len(read_manifest(batch)["runs"]))
    tasks = _index_ranges(indices) + (f"%{limit}" if limit else "")
    lines = [
        "#!/bin/bash",
        f"#SBATCH --job-name=wave2d-{batch.name}",
        f"#SBATCH --array={tasks}",
        "#SBATCH --ntasks=1",
        f"#SBATCH --cpus-per-task={threads}",
        "#SBATCH --no-requeue",
        f"#SBATCH --output={batch}/logs/slurm-%A_%a.out",
    ]
    lines += [f"#SBATCH {o}" for o in options]
    q = shlex.quote
    lines += [
        f"export OMP_NUM_THREADS={threads}",
        f'name=$(sed -n "$((SLURM_ARRAY_TASK_ID + 1))p" {q(str(batch / RUN_LIST))})',
        f'dir={q(str(batch / "runs"))}/"$name"',
        f'log={q(str(batch / "logs"))}/"$name"',
        'test -e "$dir/done" && exit 0',
        # Another process holds the run: leave it and its log alone.
        f'test -e "$dir/skip" && {{ echo "$name: skip exists, another process runs it"; exit {TAKEN}; }}',
        f'{q(exe)} "$dir/" > "$log" 2>&1',
        "status=$?",
        'cat "$log"',
        "exit $status",
        "",
    ]
    return "\n".join(lines)


def _index_ranges(indices):
    indices = sorted(set(indices))
    parts = []
    for _, group in itertools.groupby(enumerate(indices), lambda p: p[1] - p[0]):
        g = [v for _, v in group]
        parts.append(str(g[0]) if len(g) == 1 else f"{g[0]}-{g[-1]}")
    return ",".join(parts)


def submit_slurm(batch, threads=1, exe=None, limit=None, options=(), check=True,
                 strict=False):
    """Writes BATCH/slurm.sh for the runs still missing and submits it with
    sbatch.  Runs whose simulator is alive (it holds the lock on "skip") are
    left out; the others are first read by wave2d-check as in
    run_parallel() (CHECK, STRICT).  Returns the job id, or None when no run
    is left to start."""
    batch = Path(batch)
    # Under the runner's lock, like run_parallel(): no other runner of this
    # host clears stale markers or starts runs meanwhile.
    with _runner_lock(batch):
        _clear_stale(batch, runner=False)
        live = set(live_runs(batch))
        names = [r["name"] for r in read_manifest(batch)["runs"]]
        todo = [i for i in missing(batch) if names[i] not in live]
        if not todo:
            return None
        if check:
            preflight(batch, [names[i] for i in todo], strict, exe=exe)
        script = batch / SLURM_SCRIPT
        script.write_text(slurm_script(batch, todo, threads, exe, limit, options))
        out = subprocess.run(["sbatch", "--parsable", str(script)], check=True,
                             capture_output=True, text=True).stdout
        job = out.strip().split(";")[0]
        jobs = _slurm_jobs(batch)
        jobs.append({"job": job, "tasks": todo, "submitted": time.time()})
        (batch / SLURM_STATE).write_text(json.dumps(jobs))
        return job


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


def wait_slurm(batch, progress=True, interval=2.0, timeout=None):
    """Waits until no task of the batch's job arrays is pending or running,
    printing progress lines on PROGRESS (True: standard output; None:
    silent).  Returns the final status."""
    progress = _stream(progress)
    t0 = time.monotonic()

    def finished():
        active = any(s == "PENDING" or s in ACTIVE for s in _slurm_states(batch).values())
        if active and timeout is not None and time.monotonic() - t0 > timeout:
            raise TimeoutError(f"Slurm jobs of {batch} still active")
        return None if active else True

    _watch(batch, finished, progress, interval)
    return report(batch, progress) if progress else status(batch)


# ------------------------------------------------------------------ gather --

def gather(batch, out=None, receiver=None, component=None, pad=False):
    """Collects the receiver traces of every run into one array.

    A sweep gives data[run, trace, time] (every element of the chosen
    receiver array), an FMC gives data[transmitter, receiver, time].  Every
    run must hold the same number of samples, all finite: a ValueError names
    the runs that do not.  PAD true accepts runs of different lengths, the
    shorter ones ending in NaN (values that are not finite are still
    refused).  Also
    returned: time (µs), positions (x, y of each trace's element centre, mm),
    names, and for a sweep one array per swept name (param_NAME).  OUT, a
    ".npz" or ".h5" path, saves them.  RECEIVER and COMPONENT pick the
    receiver file NAME_COMPONENT.rcv2D (default: the FMC array, or the only
    receiver file of the runs).  Every run must be done."""
    batch = Path(batch)
    manifest = read_manifest(batch)
    dirs = run_dirs(batch)
    unfinished = [d.name for d in dirs if not (d / "done").exists()]
    if unfinished:
        raise RuntimeError(f"{len(unfinished)} runs not done: {', '.join(unfinished[:5])}")
    if manifest["kind"] == "fmc":
        receiver = receiver or manifest["receiver"]
        component = component or manifest["receiver_component"]
    path = _receiver_file(dirs[0], receiver, component)
    traces, infos = [], []
    for d in dirs:
        data, info = _io.read_receiver(d / path.name)
        traces.append(data)
        infos.append(info)
    if len({i.period for i in infos}) > 1:
        raise ValueError("the runs sample their receivers at different periods; "
                         "gather them one by one with wave2d.io.read_receiver")
    names = [d.name for d in dirs]
    bad = [f"{n} ({int(np.size(t) - np.isfinite(t).sum())} values)"
           for n, t in zip(names, traces) if not np.isfinite(t).all()]
    if bad:
        raise ValueError(f"{path.name}: values that are not finite in {len(bad)} runs: "
                         + ", ".join(bad) + "; the run blew up or read a bad input: "
                         "run wave2d-check on it")
    lengths = [i.n_samples for i in infos]
    usual = max(set(lengths), key=lambda k: (lengths.count(k), k))   # a tie: the longer
    odd = [f"{n} ({k})" for n, k in zip(names, lengths) if k != usual]
    if odd and not pad:
        raise ValueError(f"{path.name}: {len(odd)} runs do not hold the {usual} samples of the "
                         f"others: {', '.join(odd)}; check their parameter files with "
                         "wave2d-check, or gather with --pad (pad=True) to end the shorter "
                         "ones in NaN")
    # With PAD, runs of different lengths: the shorter ones end in NaN.
    info = max(infos, key=lambda i: i.n_samples)
    stacked = np.full((len(traces), traces[0].shape[0], info.n_samples), np.nan)
    for k, t in enumerate(traces):
        stacked[k, :, :t.shape[1]] = t
    result = {"data": stacked, "time": info.times(),
              "positions": element_positions(info),
              "names": np.array([r["name"] for r in manifest["runs"]]),
              "kind": np.array(manifest["kind"]),
              "receiver": np.array(path.name)}
    if manifest["kind"] == "fmc":
        result["pulse_centre"] = np.array(manifest["pulse_centre"])
        # The medium, for outlines on images (every run shares the map).
        result["materials"] = _io.read_map(_io.find_map(dirs[0]))
        result["h"] = np.array(info.h)
    else:
        for k in manifest["keys"] + manifest["variables"]:
            result["param_" + _safe(k)] = np.array([r["params"][k] for r in manifest["runs"]])
    if out is not None:
        save(out, result)
    return result


def _safe(name):
    return "".join(c if c.isalnum() else "_" for c in name.strip())


def _receiver_file(run_dir, receiver, component):
    files = sorted(run_dir.glob("*.rcv2D"))
    if receiver:
        files = [f for f in files if f.name.rsplit("_", 1)[0] == receiver]
    if component:
        files = [f for f in files if f.name.endswith(f"_{_io.component_name(component)}.rcv2D")]
    if len(files) != 1:
        found = ", ".join(f.name for f in files) or "none"
        raise ValueError(f"{len(files)} receiver files match in {run_dir} ({found}); "
                         "name the receiver and its component")
    return files[0]


def save(path, arrays):
    """Saves a dict of arrays as .npz (NumPy) or .h5/.hdf5 (HDF5)."""
    path = Path(path)
    if path.suffix in (".h5", ".hdf5"):
        import h5py
        with h5py.File(path, "w") as f:
            for k, v in arrays.items():
                v = np.asarray(v)
                f[k] = v.astype("S") if v.dtype.kind == "U" else v
    else:
        np.savez(path, **arrays)


def load(path):
    """Reads back a file written by save(): a dict of arrays."""
    path = Path(path)
    if path.suffix in (".h5", ".hdf5"):
        import h5py
        with h5py.File(path, "r") as f:
            out = {k: f[k][()] for k in f}
        return {k: (v.astype("U") if getattr(v, "dtype", None) is not None and v.dtype.kind == "S" else v)
                for k, v in out.items()}
    with np.load(path) as f:
        return {k: f[k] for k in f.files}


# ------------------------------------------------------------ command line --

def _value(text):
    for convert in (int, float):
        try:
            return convert(text)
        except ValueError:
            pass
    return text


def _assignment(text):
    name, sep, values = text.partition("=")
    if not sep or not name.strip():
        raise ValueError(f"expected NAME=V1,V2,...: {text!r}")
    return name, [_value(v) for v in values.split(",")]


def _load_map_maker(path):
    import importlib.util
    loader = importlib.util.spec_from_file_location("wave2d_batch_maps", path)
    module = importlib.util.module_from_spec(loader)
    loader.loader.exec_module(module)
    return module.make_map


def _range(text):
    start, stop, step = (float(v) for v in text.split(":"))
    return np.arange(start, stop + step / 2, step)


def add_parser(subparsers):
    """Registers the "batch" subcommand and its actions."""
    p = subparsers.add_parser(
        "batch", help="many runs: sweeps and FMC on GNU parallel or Slurm",
        description="Sweeps and full matrix capture: expand a template run "
                    "directory into many runs, run them with GNU parallel or a "
                    "Slurm job array, follow them, gather their traces, image an FMC.")
    sub = p.add_subparsers(dest="action", required=True)

    s = sub.add_parser("sweep", help="one run per point of a sweep")
    s.add_argument("template")
    s.add_argument("batch")
    s.add_argument("--set", action="append", default=[], metavar="KEY=V1,V2",
                   help="a parameter-file key and its values (repeatable)")
    s.add_argument("--var", action="append", default=[], metavar="NAME=V1,V2",
                   help="a variable of the map maker and its values (repeatable)")
    s.add_argument("--map", metavar="FILE.py",
                   help="Python file defining make_map(point), returning a "
                        "wave2d.maps.MapMaker or an (X, Y) material array")
    s.add_argument("--zip", action="store_true",
                   help="take the lists side by side instead of every combination")
    s.set_defaults(func=_cmd_sweep)

    f = sub.add_parser("fmc", help="one run per element of the emitting array")
    f.add_argument("template")
    f.add_argument("batch")
    f.add_argument("--component", action="append",
                   help="field of the emitting arrays to fire (T11, T22, T12, V1, V2; "
                        "repeatable; default: every emitting array)")
    f.add_argument("--receiver", default="fmc", help="name of the receiving array (default %(default)s)")
    f.add_argument("--receiver-component",
                   help="field it samples (default: the last fired one, T22 for T11 and T22)")
    f.set_defaults(func=_cmd_fmc)

    r = sub.add_parser("run", help="run what is missing with GNU parallel")
    r.add_argument("batch")
    r.add_argument("--jobs", "-j", help="jobs at a time per host (default: one per core)")
    r.add_argument("--threads", type=int, default=1, help="OMP_NUM_THREADS of each run")
    r.add_argument("--sshlogin", "-S", action="append",
                   help="host for GNU parallel (repeatable; ':' is this host, "
                        "'4/node2' runs 4 jobs on node2)")
    r.add_argument("--exe", help="simulator (default $WAVE2D_EXE, build/wave2d, or wave2d on the PATH)")
    _check_options(r)
    r.set_defaults(func=_cmd_run)

    q = sub.add_parser("slurm", help="submit what is missing as a Slurm job array")
    q.add_argument("batch")
    q.add_argument("--threads", type=int, default=1, help="cores (OMP_NUM_THREADS) per run")
    q.add_argument("--limit", type=int, help="at most this many runs at once")
    q.add_argument("--option", action="append", default=[],
                   help="extra #SBATCH option, e.g. --option=--partition=short")
    q.add_argument("--exe", help="simulator (default $WAVE2D_EXE, build/wave2d, or wave2d on the PATH)")
    q.add_argument("--wait", action="store_true", help="wait for the job array, showing progress")
    _check_options(q)
    q.set_defaults(func=_cmd_slurm)

    t = sub.add_parser("status", help="done, running, failed, unfinished and pending runs")
    t.add_argument("batch")
    t.set_defaults(func=_cmd_status)

    g = sub.add_parser("gather", help="collect the traces of every run into one file")
    g.add_argument("batch")
    g.add_argument("out", help="output file, .npz or .h5")
    g.add_argument("--receiver", help="receiver array name")
    g.add_argument("--component", help="its field component (T11, T22, T12, V1, V2)")
    g.add_argument("--pad", action="store_true",
                   help="accept runs of different lengths, the shorter ones ending in NaN")
    g.set_defaults(func=_cmd_gather)

    m = sub.add_parser("tfm", help="TFM image of a gathered FMC")
    m.add_argument("gathered", help="file written by 'batch gather' for an FMC")
    m.add_argument("--speed", type=float, required=True, help="wave speed (mm/us)")
    m.add_argument("--x", type=_range, required=True, metavar="START:STOP:STEP", help="pixels along x (mm)")
    m.add_argument("--y", type=_range, required=True, metavar="START:STOP:STEP", help="pixels along y (mm)")
    m.add_argument("--gate", type=float, nargs="+", metavar="T",
                   help="T0 [T1]: keep the samples of the traces from T0 to T1 µs (T1 left out: to "
                        "their end), as bscan --gate: from after the emitted pulse, it keeps the "
                        "array's own emission out of the pixels near the array")
    m.add_argument("--png", help="save the plot there")
    m.add_argument("--save", help="save the image as .npz (image, x, y)")
    m.set_defaults(func=_cmd_tfm)
    return p


def _check_options(p):
    p.add_argument("--strict", action="store_true",
                   help="refuse runs with warnings of wave2d-check too, not only those with errors")
    p.add_argument("--no-check", dest="check", action="store_false",
                   help="start the runs without reading them with wave2d-check first")


def _cmd_sweep(args):
    keys = dict(_assignment(a) for a in args.set)
    variables = dict(_assignment(a) for a in args.var)
    make_map = _load_map_maker(args.map) if args.map else None
    m = expand_sweep(args.template, args.batch, keys, variables,
                     "zip" if args.zip else "product", make_map)
    print(f"{len(m['runs'])} runs in {args.batch}")
    return 0


def _cmd_fmc(args):
    m = expand_fmc(args.template, args.batch, args.component, args.receiver,
                   args.receiver_component)
    print(f"{len(m['runs'])} runs in {args.batch}")
    return 0


def _all_done(states):
    return all(e["state"] == DONE for e in states)


def _cmd_run(args):
    try:
        states = run_parallel(args.batch, args.jobs, args.threads, args.sshlogin, args.exe,
                              check=args.check, strict=args.strict)
    except Interrupted as stop:
        return 128 + stop.signum
    return 0 if _all_done(states) else 1


def _cmd_slurm(args):
    job = submit_slurm(args.batch, args.threads, args.exe, args.limit, args.option,
                       check=args.check, strict=args.strict)
    if job is None:
        live = live_runs(args.batch)
        if live:
            print(f"no run to submit; {len(live)} runs are still running elsewhere: "
                  + ", ".join(live[:5]))
            return 0
        print("every run is done")
        return 0
    print(f"submitted job array {job}")
    if args.wait:
        return 0 if _all_done(wait_slurm(args.batch)) else 1
    return 0


def _cmd_status(args):
    return 0 if _all_done(report(args.batch)) else 1


def _cmd_gather(args):
    g = gather(args.batch, args.out, args.receiver, args.component, pad=args.pad)
    print(f"{args.out}: data {g['data'].shape}")
    return 0


def _cmd_tfm(args):
    from . import tfm
    g = load(args.gathered)
    gate = args.gate
    if gate is not None:
        if len(gate) > 2:
            raise ValueError(f"--gate takes T0 and, if you like, T1 (µs), not {len(gate)} values")
        gate = (gate[0], gate[1] if len(gate) == 2 else None)
    image = tfm.tfm_from_gather(g, args.speed, args.x, args.y, gate=gate)
    px, py = tfm.peak(image, args.x, args.y)
    print(f"peak at x = {px:.3f} mm, y = {py:.3f} mm")
    if args.save:
        np.savez(args.save, image=image, x=args.x, y=args.y)
    if args.png:
        import matplotlib
        matplotlib.use("Agg")
        ax = tfm.plot_tfm(image, args.x, args.y, g.get("materials"),
                          float(g["h"]) if "h" in g else None, positions=g.get("positions"))
        ax.figure.savefig(args.png, dpi=120, bbox_inches="tight")
    return 0
