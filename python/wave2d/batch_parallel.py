"""Running a batch here or over ssh with GNU parallel: the job command, the
stop signals passed on to the runs, and the progress watched meanwhile.

Part of :mod:`wave2d.batch`, which re-exports every name.
"""

import os
import shlex
import signal
import subprocess
import sys
import time
from contextlib import contextmanager
from pathlib import Path

from .batch_status import (
    _clear_stale, live_runs, missing, preflight, progress_line, report, _runner_lock, status)
from .batch_sweep import JOBLOG, read_manifest, RUN_LIST
from .programs import default_exe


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
