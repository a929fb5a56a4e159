"""Batches stopped and resumed: interrupted runners, killed engines, live runs
told from dead ones by their skip's lock, stale markers cleared safely."""

import os
import shlex
import signal
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest

from batchcases import _alive, cli, _descendants, hold, PY, _signal, _stat_field, TIMEOUT, write_template
from conftest import ROOT
from wave2d import batch, io


# ------------------------------------------------------- interrupted runs --

# A simulator that stops the run named NAME half-way: it starts the real
# simulator, waits until the run has made its skip, stops it (SIGSTOP) and
# writes its process id into FLAG; any other run is the real simulator's.
STOPPING = """#!/bin/sh
case "$1" in
  */{name}/)
    {exe} "$@" &
    pid=$!
    until [ -e "$1skip" ]; do kill -0 $pid || exit 1; sleep 0.01; done
    kill -STOP $pid
    echo $pid > {flag}.new && mv {flag}.new {flag}
    wait $pid ;;
  *) exec {exe} "$@" ;;
esac
"""


def test_interrupted_batch_resumes_to_the_same_result(tmp_path, wave2d_exe, check_exe, gnu_parallel):
    """A batch killed half-way (driver, GNU parallel and the runs at once)
    leaves done, interrupted and pending runs; resumed, it ends with every
    run done exactly once and the same gathered array as a batch that was
    never interrupted.  The interruption is the same on every machine: one
    job at a time, the second run's simulator stopped once it holds its
    skip, then everything killed while nothing moves."""
    template = tmp_path / "template"
    write_template(template, cells=(120, 120), length=12.0)
    b, ref = tmp_path / "batch", tmp_path / "uninterrupted"
    for target in (b, ref):
        assert cli("fmc", template, target).returncode == 0

    stopping, flag = tmp_path / "stopping-wave2d", tmp_path / "stopped"
    stopping.write_text(STOPPING.format(name="tx1", exe=shlex.quote(str(wave2d_exe)),
                                        flag=shlex.quote(str(flag))))
    stopping.chmod(0o755)
    env = {**os.environ, "PYTHONPATH": str(ROOT / "python"), "WAVE2D_CHECK_EXE": str(check_exe)}
    driver = subprocess.Popen([PY, "-m", "wave2d", "batch", "run", b, "--jobs", "1", "--exe", stopping],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    deadline = time.monotonic() + TIMEOUT
    while not flag.exists():
        assert driver.poll() is None, "the batch ended before it could be interrupted"
        assert time.monotonic() < deadline
        time.sleep(0.05)
    # tx0 is done, tx1's simulator stopped, and GNU parallel (one job at a
    # time) waits for it before it starts tx2.  Stop the driver and every
    # process below it, then kill them all: a stopped process cannot react
    # to another one's death (GNU parallel cannot start tx2).
    _signal(driver.pid, signal.SIGSTOP)
    below = _descendants(driver.pid)
    assert int(flag.read_text()) in below
    for pid in below:
        _signal(pid, signal.SIGSTOP)
    for pid in [driver.pid] + below:
        _signal(pid, signal.SIGKILL)
    driver.wait()
    dirs = batch.run_dirs(b)
    while any(batch.run_lock(d) == batch.LIVE for d in dirs) or any(_alive(pid) for pid in below):
        assert time.monotonic() < deadline
        time.sleep(0.05)

    assert [e["state"] for e in batch.status(b)] == ["done", "unfinished", "pending", "pending"]
    out = cli("status", b)
    assert out.returncode == 1 and "unfinished" in out.stdout
    finished = {d.name: (d / "2D.2012.04.26.ver").stat().st_mtime_ns
                for d in dirs if (d / "done").exists()}

    resumed = cli("run", b, "--jobs", "2")
    assert resumed.returncode == 0, resumed.stdout + resumed.stderr
    assert resumed.stdout.splitlines()[-1].startswith("4/4 done, 0 running, 0 failed")
    for name, stamp in finished.items():
        assert (b / "runs" / name / "2D.2012.04.26.ver").stat().st_mtime_ns == stamp
    successes = [l.split("\t")[0] for l in (b / batch.JOBLOG).read_text().splitlines()[1:]
                 if l.split("\t")[6] == "0"]
    assert sorted(successes) == ["1", "2", "3", "4"]

    assert cli("run", ref).returncode == 0
    for target in (b, ref):
        assert cli("gather", target, tmp_path / f"{target.name}.npz").returncode == 0
    a = batch.load(tmp_path / "batch.npz")
    r = batch.load(tmp_path / "uninterrupted.npz")
    assert a["data"].shape == (4, 4, r["time"].size)
    assert np.array_equal(a["data"], r["data"])


# ------------------------------------------------------------ live runs --

def simulators(b):
    """{pid: run directory} of the simulators at work on batch B."""
    found = {}
    for entry in os.listdir("/proc"):
        try:
            args = Path(f"/proc/{entry}/cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        dirs = [a.decode() for a in args[1:] if a.decode(errors="replace").startswith(str(b / "runs"))]
        if entry.isdigit() and args[0].endswith(b"wave2d") and dirs:
            found[int(entry)] = dirs[0]
    return found


def test_status_and_resume_tell_live_runs_from_dead_ones(tmp_path, wave2d_exe, check_exe, gnu_parallel):
    """A run whose skip is locked is running, wherever it runs: a resume
    leaves it alone (its skip and its log stay), starts the dead and the
    pending ones, and waits until the live one has ended.  A job that is
    still reading its inputs (no skip yet) counts as running too."""
    template = tmp_path / "template"
    write_template(template)
    b = tmp_path / "batch"
    batch.expand_sweep(template, b, keys={"PML Thickness": [8, 7, 6, 5]})
    runs = b / "runs"
    (runs / "run1" / "skip").touch()                       # died: nobody holds it
    (runs / "run2" / "skip").touch()
    (runs / "run2" / "done").touch()
    (b / "logs" / "run0").write_text("the live run's own output\n")
    holder = hold(runs / "run0", 4, then=[runs / "run0" / "done"])
    try:
        assert batch.run_lock(runs / "run0") == batch.LIVE
        assert batch.run_lock(runs / "run1") == batch.DEAD
        assert batch.run_lock(runs / "run3") is None
        assert [e["state"] for e in batch.status(b)] == ["running", "unfinished", "done", "pending"]
        out = cli("status", b)
        assert out.stdout.splitlines()[0] == "1/4 done, 1 running, 0 failed, 1 unfinished, 1 pending"

        skip = (runs / "run0" / "skip").stat().st_ino
        # A slow start: the job's shell has made its log, the simulator has
        # not made its skip yet.
        slow = tmp_path / "slow-wave2d"
        slow.write_text(f"#!/bin/sh\nsleep 3\nexec {wave2d_exe} \"$@\"\n")
        slow.chmod(0o755)
        env = {**os.environ, "PYTHONPATH": str(ROOT / "python"), "WAVE2D_CHECK_EXE":
               str(Path(batch.default_check_exe(str(wave2d_exe))))}
        runner = subprocess.Popen([PY, "-m", "wave2d", "batch", "run", b, "--jobs", "1",
                                   "--exe", slow], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + TIMEOUT
        while not (b / "logs" / "run1").exists():
            assert time.monotonic() < deadline and runner.poll() is None, runner.communicate()
            time.sleep(0.05)
        reading = batch.status(b)
        if not (runs / "run1" / "skip").exists():
            assert reading[1]["state"] == "running"
        stdout, stderr = runner.communicate(timeout=TIMEOUT)
    finally:
        holder.kill()
        holder.wait()
    assert runner.returncode == 0, stdout + stderr
    assert stdout.splitlines()[-1] == "4/4 done, 0 running, 0 failed, 0 unfinished, 0 pending"
    assert holder.returncode == 0          # it ended on its own, after the runner waited
    assert (runs / "run0" / "skip").stat().st_ino == skip
    assert (b / "logs" / "run0").read_text() == "the live run's own output\n"
    assert not (runs / "run0" / "top_T22.rcv2D").exists()   # never started here
    for name in ("run1", "run3"):
        assert "Ended on" in (b / "logs" / name).read_text()


def _runner_children(pid):
    return [int(e) for e in os.listdir("/proc") if e.isdigit()
            and _stat_field(e, 1) == pid]


def _start_long_batch(tmp_path, runs=2, jobs=2, length=12.0):
    template = tmp_path / "template"
    write_template(template, cells=(120, 120), length=length)
    b = tmp_path / "batch"
    batch.expand_sweep(template, b, keys={"PML Thickness": [8, 7, 6, 5][:runs]})
    env = {**os.environ, "PYTHONPATH": str(ROOT / "python")}
    runner = subprocess.Popen([PY, "-m", "wave2d", "batch", "run", b, "--jobs", str(jobs)],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, start_new_session=True)
    deadline = time.monotonic() + TIMEOUT
    while len(simulators(b)) < jobs or sum((d / "skip").exists() for d in batch.run_dirs(b)) < jobs:
        assert runner.poll() is None and time.monotonic() < deadline, runner.communicate()
        time.sleep(0.05)
    return b, runner


def _wait_gone(b, seconds=20):
    deadline = time.monotonic() + seconds
    while simulators(b) and time.monotonic() < deadline:
        time.sleep(0.05)
    return simulators(b)


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL],
                         ids=lambda s: signal.Signals(s).name)
def test_a_stopped_runner_ends_the_runs_it_started(sig, tmp_path, wave2d_exe, check_exe, gnu_parallel):
    """SIGINT, SIGTERM or SIGHUP to the runner alone: it ends GNU parallel
    and the process group of every job, says how to resume, and exits with
    128 + the signal.  SIGKILL: the kernel's parent-death signal ends GNU
    parallel, which ends the jobs.  No simulator is left, every run is
    unfinished, and the same command resumes the batch."""
    b, runner = _start_long_batch(tmp_path, length=3000.0)   # runs of many seconds
    os.kill(runner.pid, sig)
    stdout, _ = runner.communicate(timeout=60)
    assert runner.returncode == (-sig if sig == signal.SIGKILL else 128 + sig)
    if sig != signal.SIGKILL:
        assert stdout.splitlines()[-4:] == [
            f"interrupted ({signal.Signals(sig).name}): the same command resumes the batch",
            "0/2 done, 0 running, 0 failed, 2 unfinished, 0 pending",
            "unfinished run0: skip without done (interrupted)",
            "unfinished run1: skip without done (interrupted)"]
    assert _wait_gone(b) == {}
    assert [e["state"] for e in batch.status(b)] == ["unfinished", "unfinished"]
    assert not any("Ended on" in log.read_text() for log in (b / "logs").iterdir())


def test_resume_after_the_runner_and_parallel_are_killed(tmp_path, wave2d_exe, check_exe, gnu_parallel):
    """SIGKILL of the runner and of GNU parallel at once (the out-of-memory
    killer, kill -9 of their group): the simulators, each in a process group
    of its own, go on.  They hold their skip: status shows them running, and
    a resume started meanwhile never starts a second simulator on their
    directories; it waits for them and ends with every run done once."""
    if subprocess.run(["grep", "-rqw", "flock", str(ROOT / "src")]).returncode != 0:
        pytest.skip("the simulator does not lock its skip file yet")
    b, runner = _start_long_batch(tmp_path, runs=3, length=60.0)   # 3 runs on 2 jobs: one pending
    parallel = _runner_children(runner.pid)
    os.kill(runner.pid, signal.SIGSTOP)                 # nothing moves while both are killed
    for pid in parallel:
        os.kill(pid, signal.SIGKILL)
    os.kill(runner.pid, signal.SIGKILL)
    runner.communicate(timeout=60)
    orphans = simulators(b)
    assert len(orphans) == 2
    states = batch.status(b)
    assert sorted(e["state"] for e in states) == ["pending", "running", "running"]

    env = {**os.environ, "PYTHONPATH": str(ROOT / "python")}
    resumed = subprocess.Popen([PY, "-m", "wave2d", "batch", "run", b, "--jobs", "2"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    seen = {}
    while resumed.poll() is None:
        now = simulators(b)
        assert len(set(now.values())) == len(now), f"two simulators on one run: {now}"
        for pid, d in now.items():
            seen.setdefault(d, set()).add(pid)
        time.sleep(0.02)
    stdout, stderr = resumed.communicate()
    assert resumed.returncode == 0, stdout + stderr
    assert stdout.splitlines()[-1] == "3/3 done, 0 running, 0 failed, 0 unfinished, 0 pending"
    for pid, d in orphans.items():
        assert seen.get(d, {pid}) == {pid}      # only the orphan ever ran there
    for d in batch.run_dirs(b):
        assert (b / "logs" / d.name).read_text().count("Ended on") == 1


# ---------------------------------------------------------- stale markers --

def test_the_skip_race_cannot_remove_a_live_runs_skip(tmp_path, monkeypatch):
    """Two removers of the same stale skip (a `batch slurm` beside a `batch
    run`), the first paused between its open and its lock: meanwhile the
    second removes the stale file and a new run creates and locks its own
    skip.  The first then locks the old file, which nobody holds: it must
    see that the path names another file now and leave it."""
    from wave2d import locks

    run_dir = tmp_path / "run"
    run_dir.mkdir()
    (run_dir / "skip").touch()                 # left by a run that died
    real = locks.fcntl.flock
    state = {}

    def paused(fd, operation):
        if not state:
            state["stale"] = os.fstat(fd).st_ino
            assert batch.remove_dead_skip(run_dir)          # the other remover
            state["holder"] = hold(run_dir, TIMEOUT)        # a new run's own skip
        return real(fd, operation)

    monkeypatch.setattr(locks.fcntl, "flock", paused)
    try:
        assert batch.remove_dead_skip(run_dir) is False
        monkeypatch.undo()
        assert (run_dir / "skip").stat().st_ino != state["stale"]
        assert batch.run_lock(run_dir) == batch.LIVE         # the live run's skip stayed
    finally:
        monkeypatch.undo()
        if "holder" in state:
            state["holder"].kill()
            state["holder"].wait()
    assert batch.remove_dead_skip(run_dir) is True           # dead now: removed
    assert not (run_dir / "skip").exists()


def test_a_running_simulators_skip_is_live_for_the_check_and_the_batch(tmp_path, wave2d_exe, check_exe):
    """The simulator holds its skip exclusively while it runs: wave2d-check
    and the batch tool call it live (a shared lock would let the check's
    own shared lock through, and it would call the live run's skip stale),
    nothing removes it; once the simulator is gone, it is stale."""
    run_dir = tmp_path / "run"
    write_template(run_dir, cells=(200, 200), length=400.0)
    p = io.read_params(run_dir)
    p.set("Is skip file created", 1)
    p.write(run_dir / "Parameters.ini2D")
    check_exe = batch.default_check_exe(str(wave2d_exe))
    simulator = subprocess.Popen([str(wave2d_exe), f"{run_dir}/"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + TIMEOUT
        while not (run_dir / "skip").exists():
            assert simulator.poll() is None and time.monotonic() < deadline
            time.sleep(0.01)
        check = subprocess.run([check_exe, f"{run_dir}/"], capture_output=True, text=True, timeout=TIMEOUT)
        assert "a run is going on in this directory" in check.stdout, check.stdout
        assert batch.run_lock(run_dir) == batch.LIVE
        assert batch.remove_dead_skip(run_dir) is False and (run_dir / "skip").exists()
    finally:
        simulator.kill()
        simulator.wait()
    check = subprocess.run([check_exe, f"{run_dir}/"], capture_output=True, text=True, timeout=TIMEOUT)
    assert "is left by a run that is no longer running" in check.stdout, check.stdout
    assert batch.run_lock(run_dir) == batch.DEAD


def test_a_lock_error_is_never_taken_for_a_dead_run(tmp_path, monkeypatch):
    """Where flock fails for another reason than a holder (ENOLCK: NFS
    without its lock service, or the kernel out of lock records), nobody
    can tell a live run from a dead one: a skip reads as live, status shows
    its run running, and nothing removes it (it could be a live run's)."""
    import errno

    from wave2d import locks

    template = tmp_path / "template"
    write_template(template)
    b = tmp_path / "batch"
    batch.expand_sweep(template, b, keys={"PML Thickness": [8, 7]})
    skip = b / "runs" / "run0" / "skip"
    skip.touch()
    (b / batch.LOCK).write_text("0")       # left by an earlier runner

    def no_locks(fd, operation):
        raise OSError(errno.ENOLCK, os.strerror(errno.ENOLCK))

    monkeypatch.setattr(locks.fcntl, "flock", no_locks)
    assert batch.run_lock(skip.parent) == batch.LIVE
    assert batch.remove_dead_skip(skip.parent) is False
    assert [e["state"] for e in batch.status(b)] == ["running", "pending"]
    assert batch.live_runs(b) == ["run0"]
    batch._clear_stale(b, runner=False)
    assert skip.exists()
    monkeypatch.undo()
    assert batch.run_lock(skip.parent) == batch.DEAD       # with locks: nobody holds it


def test_a_skip_folder_is_reported_for_its_run(tmp_path, wave2d_exe, check_exe, gnu_parallel):
    """A "skip" that is a folder (made by hand, or by a tool that mistook
    it) keeps its run out, and says so for that run: status and run go on
    with the others, which end done; nothing removes the folder."""
    template = tmp_path / "template"
    write_template(template)
    b = tmp_path / "batch"
    batch.expand_sweep(template, b, keys={"PML Thickness": [8, 7, 6]})
    folder = b / "runs" / "run1" / "skip"
    folder.mkdir()
    (folder / "notes").write_text("kept\n")
    why = f"{folder} is a folder, not the marker of a run"
    states = batch.status(b)
    assert [e["state"] for e in states] == ["pending", "failed", "pending"]
    assert states[1]["line"].startswith(why)
    out = cli("status", b)
    assert out.returncode == 1 and f"failed run1: {why}" in out.stdout, out.stdout + out.stderr

    run = cli("run", b)
    assert run.returncode == 1, run.stdout + run.stderr
    lines = run.stdout.splitlines()
    assert lines[-2:] == ["2/3 done, 0 running, 1 failed, 0 unfinished, 0 pending",
                          f"failed run1: {states[1]['line']}"], run.stdout + run.stderr
    assert (folder / "notes").read_text() == "kept\n"
    assert not (b / "runs" / "run1" / "done").exists()


def test_slurm_clears_stale_markers_only_under_the_runners_lock(tmp_path):
    """While a runner holds the batch, a submission changes nothing: the
    stale skip it would clear stays, and it says why."""
    template = tmp_path / "template"
    write_template(template)
    b = tmp_path / "batch"
    batch.expand_sweep(template, b, keys={"PML Thickness": [8, 7]})
    (b / "runs" / "run0" / "skip").touch()
    with batch._runner_lock(b):
        with pytest.raises(RuntimeError, match="a runner is already working on"):
            batch.submit_slurm(b, check=False)
        assert (b / "runs" / "run0" / "skip").exists() and not (b / batch.SLURM_SCRIPT).exists()
