"""Batches of real runs: sweeps and FMC expanded from a template, run on GNU
parallel and on a single-node Slurm cluster, interrupted and resumed,
gathered, and an FMC imaged by TFM."""

import dataclasses
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

from conftest import ROOT, run_simulator
from wave2d import batch, io, maps, tfm

sys.path.insert(0, str(ROOT / "examples" / "fmc_sdh"))
import fmc_sdh  # noqa: E402

PY = "/usr/bin/python3"
TIMEOUT = 600   # a bound for a hung engine, not a timing check


def cli(*args, **kw):
    env = {**os.environ, "PYTHONPATH": str(ROOT / "python")}
    return subprocess.run([PY, "-m", "wave2d", "batch", *map(str, args)], env=env,
                          capture_output=True, text=True, timeout=TIMEOUT, **kw)


def write_template(run_dir, cells=(40, 30), length=1.5):
    """A steel block with a water-filled hole, a 4-element T22 array on top
    and its receivers: a few hundred steps on a small grid."""
    run_dir.mkdir(parents=True)
    X, Y = cells
    maps.MapMaker.cells(X, Y, 0.1).disc(1, X * 0.05, Y * 0.07, 0.4).write(run_dir / "Geometry.map2D")
    p = io.Params("Tiny block for batch tests.\n")
    for key, value in [("Vmax    ", 6.0), ("Grid Step", 0.1), ("Simulation Length", length),
                       ("CFL Coefficient", 0.9), ("PML Thickness", 8), ("Vmax in PML", 6.0),
                       ("Receivers Downsampling", 2)]:
        p.set(key, value)
    p.set_materials([maps.material("steel", 0), maps.material("water", 1)])
    first = X // 2 - 7
    p.set_emitters([io.Emitter("T22", signal_type=3, frequency=3.0, delay=0.3, bandwidth=0.5,
                               orientation="2", position1=first, position2=3, n_elements=4,
                               pitch=4, element_width=3, apodisation=1, focus=20,
                               steering_angle=10.0, velocity=5.9)])
    p.set_receivers([io.ReceiverArray("T22", "top", "2", 0, first, 3, 4, 4, 3)])
    p.write(run_dir / "Parameters.ini2D")
    return p


def reference_traces(tmp, template, exe, changes):
    """The traces of one plain run of the template with some keys changed."""
    d = tmp / "reference"
    shutil.rmtree(d, ignore_errors=True)
    shutil.copytree(template, d)
    p = io.read_params(d)
    for key, value in changes.items():
        p.set(key, value)
    p.write(d / "Parameters.ini2D")
    run_simulator(exe, d)
    return io.read_receiver(d / "top_T22.rcv2D")[0]


# --------------------------------------------------------------- Slurm --

def _daemon_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


@pytest.fixture(scope="module")
def slurm_cluster():
    """A single-node Slurm cluster: found running, or started by .ci/slurm-up
    and stopped afterwards (only the daemons started here)."""
    if os.geteuid() != 0:
        pytest.skip("Slurm not tested: starting munged, slurmctld and slurmd needs root")
    if not all(shutil.which(c) or os.path.exists(f"/usr/sbin/{c}")
               for c in ("munged", "slurmctld", "slurmd", "sbatch")):
        pytest.skip("Slurm not tested: slurm-wlm and munge are not installed")
    up = subprocess.run(["bash", str(ROOT / ".ci" / "slurm-up")], capture_output=True,
                        text=True, timeout=TIMEOUT)
    started = [(w[1], int(w[2])) for w in (l.split() for l in up.stdout.splitlines())
               if len(w) == 3 and w[0] == "started"]
    try:
        if up.returncode != 0:
            pytest.skip(f"Slurm not tested: the cluster did not start: {up.stderr.strip()}")
        yield
    finally:
        for name, pid in reversed(started):
            if _daemon_alive(pid):
                _signal(pid, signal.SIGTERM)
            for _ in range(200):
                if not _daemon_alive(pid):
                    break
                time.sleep(0.1)


def run_engine(engine, b, **check):
    if engine == "parallel":
        return batch.run_parallel(b, progress=None, **check)
    job = batch.submit_slurm(b, **check)
    assert job is not None
    return batch.wait_slurm(b, progress=None, interval=0.5, timeout=TIMEOUT)


@pytest.fixture(params=["parallel", "slurm"])
def engine(request):
    if request.param == "slurm":
        request.getfixturevalue("slurm_cluster")
    else:
        request.getfixturevalue("gnu_parallel")
    return request.param


def test_sweep_runs_resumes_after_a_failure_and_gathers(engine, tmp_path, wave2d_exe, check_exe):
    """A sweep with one impossible point: the check refuses the batch and
    names that run, and nothing starts.  Started without the check, that run
    fails with its message, the others are done; once fixed, a rerun starts
    only that run and keeps the others' logs, and the gathered array holds
    every run's traces as a plain run gives them."""
    template = tmp_path / "template"
    write_template(template)
    b = tmp_path / "batch"
    points = [8, -1, 6]
    batch.expand_sweep(template, b, keys={"PML Thickness": points})
    manifest = json.loads((b / batch.MANIFEST).read_text())
    assert [r["params"] for r in manifest["runs"]] == [{"PML Thickness": v} for v in points]

    with pytest.raises(batch.Refused) as refused:
        run_engine(engine, b)
    assert str(refused.value).splitlines()[1:] == [
        "  run1: The run would stop while reading its inputs: "
        "Error: PML Thickness must be at least 1 when an edge is absorbing"]
    assert not list(b.glob("runs/*/skip")) and not list(b.glob("logs/*"))

    states = run_engine(engine, b, check=False)
    assert [e["state"] for e in states] == ["done", "failed", "done"]
    assert states[1]["line"] == "Error: PML Thickness must be at least 1 when an edge is absorbing"
    if engine == "slurm":
        # Without accounting, Slurm forgets finished jobs after MinJobAge:
        # the failure is then known from the run's output alone.
        jobs = json.loads((b / batch.SLURM_STATE).read_text())
        jobs[-1]["job"] = "999999"
        (b / batch.SLURM_STATE).write_text(json.dumps(jobs))
        forgotten = batch.status(b)
        assert [e["state"] for e in forgotten] == ["done", "failed", "done"]
        assert forgotten[1]["line"] == states[1]["line"]
    started = {d.name: (d / "2D.2012.04.26.ver").stat().st_mtime_ns for d in batch.run_dirs(b)}
    logs = {name: (b / "logs" / name).read_text() for name in ("run0", "run2")}
    assert all("Ended on" in text for text in logs.values())

    p = io.read_params(b / "runs" / "run1")
    p.set("PML Thickness", 7)
    p.write(b / "runs" / "run1" / "Parameters.ini2D")
    states = run_engine(engine, b)
    assert [e["state"] for e in states] == ["done"] * 3
    again = {d.name: (d / "2D.2012.04.26.ver").stat().st_mtime_ns for d in batch.run_dirs(b)}
    assert again["run0"] == started["run0"] and again["run2"] == started["run2"]
    assert {name: (b / "logs" / name).read_text() for name in logs} == logs
    if engine == "slurm":
        assert "#SBATCH --array=1\n" in (b / batch.SLURM_SCRIPT).read_text()

    g = batch.gather(b, tmp_path / "sweep.npz")
    assert g["data"].shape[:2] == (3, 4)
    for k, width in enumerate([8, 7, 6]):
        ref = reference_traces(tmp_path, template, wave2d_exe, {"PML Thickness": width})
        assert np.array_equal(g["data"][k], ref)
    saved = batch.load(tmp_path / "sweep.npz")
    assert np.array_equal(saved["data"], g["data"])
    assert list(saved["param_PML_Thickness"]) == [8, -1, 6]   # the values as swept

    # A trace that is not finite (a blow-up) is refused, with its run.
    data, info = io.read_receiver(b / "runs" / "run2" / "top_T22.rcv2D")
    data[1, 5:9] = [np.nan, np.inf, -np.inf, np.nan]
    io.write_receiver(b / "runs" / "run2" / "top_T22.rcv2D", data, info)
    for pad in (False, True):
        with pytest.raises(ValueError, match=r"not finite in 1 runs: run2 \(4 values\)"):
            batch.gather(b, pad=pad)


def test_slurm_leaves_live_runs_out_and_shows_cancelled_tasks(slurm_cluster, tmp_path, wave2d_exe,
                                                              check_exe):
    """A run whose simulator holds its skip is left out of the job array;
    a cancelled task is failed with Slurm's state as its reason."""
    template = tmp_path / "template"
    # run1 must still be running when it is cancelled: tens of thousands of steps.
    write_template(template, cells=(120, 120), length=600.0)
    b = tmp_path / "batch"
    batch.expand_sweep(template, b, keys={"PML Thickness": [8, 7]})
    holder = hold(b / "runs" / "run0", 600)
    try:
        job = batch.submit_slurm(b)
        assert "#SBATCH --array=1\n" in (b / batch.SLURM_SCRIPT).read_text()
        deadline = time.monotonic() + TIMEOUT
        while not (b / "runs" / "run1" / "skip").exists():
            assert time.monotonic() < deadline
            time.sleep(0.1)
        assert [e["state"] for e in batch.status(b)] == ["running", "running"]
        subprocess.run(["scancel", job], check=True, timeout=60)
        while any(s in batch.ACTIVE for s in batch._slurm_states(b).values()):
            assert time.monotonic() < deadline
            time.sleep(0.1)
        states = batch.status(b)
        assert [e["state"] for e in states] == ["running", "failed"]
        assert states[1]["line"].startswith("Slurm CANCELLED"), states[1]
        out = cli("status", b)
        assert "failed run1: Slurm CANCELLED" in out.stdout, out.stdout
    finally:
        holder.kill()
        holder.wait()
    assert [e["state"] for e in batch.status(b)] == ["unfinished", "failed"]


# ------------------------------------------------------- GNU parallel --

def test_sweep_product_with_maps_and_hdf5(tmp_path, wave2d_exe, check_exe, gnu_parallel):
    """A product of a key and a map variable, from the command line, gives
    one run per combination, each with the map its point asks for; the
    HDF5 file holds the arrays that gather() returns."""
    pytest.importorskip("h5py", reason="h5py (python3-h5py) is not installed: no HDF5 output")
    template = tmp_path / "template"
    write_template(template)
    (tmp_path / "hole.py").write_text(
        "from wave2d import maps\n"
        "def make_map(point):\n"
        "    m = maps.MapMaker.cells(40, 30, 0.1)\n"
        "    return m.disc(1, 2.0, 2.1, point['radius']) if point['radius'] else m\n")
    b = tmp_path / "batch"
    out = cli("sweep", template, b, "--set", "Simulation Length=1.2,1.5",
              "--var", "radius=0,0.6", "--map", tmp_path / "hole.py")
    assert out.returncode == 0, out.stderr
    assert len(batch.run_dirs(b)) == 4
    states = batch.run_parallel(b, jobs=2, sshlogin=[":"], progress=None)
    assert [e["state"] for e in states] == ["done"] * 4
    refused = cli("gather", b, tmp_path / "sweep.h5")
    assert refused.returncode == 1 and not (tmp_path / "sweep.h5").exists()
    assert "2 runs do not hold the" in refused.stderr and "run0 (" in refused.stderr \
        and "run1 (" in refused.stderr and "run2" not in refused.stderr, refused.stderr
    assert cli("gather", b, tmp_path / "sweep.h5", "--pad").returncode == 0

    assert (io.read_map(b / "runs" / "run1" / "Geometry.map2D") == 1).sum() > 0
    assert (io.read_map(b / "runs" / "run0" / "Geometry.map2D") == 0).all()
    g = batch.gather(b, pad=True)
    assert list(g["param_radius"]) == [0, 0.6, 0, 0.6]
    assert list(g["param_Simulation_Length"]) == [1.2, 1.2, 1.5, 1.5]
    # the hole's echo changes the traces; with --pad the shorter runs end in NaN
    assert not np.array_equal(g["data"][0], g["data"][1])
    assert np.isnan(g["data"][0, :, -1]).all() and not np.isnan(g["data"][2]).any()
    h5 = batch.load(tmp_path / "sweep.h5")
    for k in ("data", "time", "positions", "param_radius", "param_Simulation_Length"):
        np.testing.assert_array_equal(h5[k], g[k])
    assert list(h5["names"]) == ["run0", "run1", "run2", "run3"]


def _descendants(pid):
    """The processes below PID (children, their children...)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            parent = _stat_field(entry, 1)
            if parent is not None:
                parents.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        children = parents.get(todo.pop(), [])
        found += children
        todo += children
    return found


def _alive(pid):
    """PID names a process that has not ended (a zombie has)."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def _signal(pid, sig):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:   # it ended meanwhile
        pass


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

# A stand-in for a simulator at work: creates and locks DIR/skip as the
# simulator does, says "held", waits, then writes the files it is given
# (such as "done") and ends, which releases the lock.
HOLDER = """import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o644)
fcntl.flock(fd, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(float(sys.argv[2]))
for path in sys.argv[3:]:
    open(path, "w").close()
"""


def hold(run_dir, seconds, then=()):
    proc = subprocess.Popen([PY, "-c", HOLDER, str(run_dir / "skip"), str(seconds), *map(str, then)],
                            stdout=subprocess.PIPE, text=True)
    assert proc.stdout.readline() == "held\n"
    return proc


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


def _stat_field(pid, k):
    try:
        return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[k])
    except (OSError, IndexError, ValueError):
        return None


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


def test_a_misspelt_key_in_one_fmc_run_is_refused_or_named(tmp_path, wave2d_exe, check_exe,
                                                           gnu_parallel):
    """An FMC run whose parameter file misspells "Simulation Length" would
    run one step: run and slurm refuse the batch before anything starts,
    naming the run and the check's warning; --strict refuses every run with
    a warning.  Started without the check, gather names the run and exits
    1, --pad keeps its row as NaN, and tfm refuses that."""
    template = tmp_path / "template"
    write_template(template)
    b = tmp_path / "fmc"
    assert cli("fmc", template, b).returncode == 0
    params = b / "runs" / "tx2" / "Parameters.ini2D"
    text = params.read_text()
    assert text.count("Simulation Length ") == 1
    params.write_text(text.replace("Simulation Length ", "Simulation Lenght "))

    for action in ("run", "slurm"):
        out = cli(action, b)
        assert out.returncode == 1, out.stdout + out.stderr
        lines = out.stderr.splitlines()
        assert "batch: 1 of 4 runs refused by wave2d-check, nothing started:" in lines
        assert any(l.startswith("  tx2: 1 step where the other runs of the FMC have ")
                   and '"Simulation Lenght" is not a key' in l and 'did you mean "Simulation Length"' in l
                   for l in lines), out.stderr
        assert not list(b.glob("runs/*/skip")) and not list(b.glob("logs/*"))
        assert not (b / batch.SLURM_SCRIPT).exists()
    strict = cli("run", b, "--strict")   # the template's coarse grid warns in every run
    assert strict.returncode == 1 and "4 of 4 runs refused" in strict.stderr
    assert "cells per wavelength" in strict.stderr

    run = cli("run", b, "--no-check")
    assert run.returncode == 0, run.stdout + run.stderr
    out = cli("gather", b, tmp_path / "fmc.npz")
    assert out.returncode == 1 and not (tmp_path / "fmc.npz").exists()
    assert "1 runs do not hold the" in out.stderr and "tx2 (1)" in out.stderr, out.stderr
    assert cli("gather", b, tmp_path / "fmc.npz", "--pad").returncode == 0
    image = cli("tfm", tmp_path / "fmc.npz", "--speed", 5.9, "--x", "1:3:0.1", "--y", "0.5:2:0.1")
    assert image.returncode == 1 and "not finite, in the rows of tx2:" in image.stderr, image.stderr
    assert "peak" not in image.stdout


# ---------------------------------------------------------- FMC and TFM --

def test_fmc_fires_each_element_once_and_tfm_finds_the_hole(tmp_path, wave2d_exe, check_exe,
                                                            gnu_parallel):
    """The gallery case at a reduced size: 8 elements over a steel block with
    an air-filled hole.  Run k's strongest early trace is element k's own
    (it fired alone), the FMC is reciprocal, and the TFM image peaks within
    one wavelength of the hole."""
    template = tmp_path / "template"
    hole = (10.0, 7.5, 0.5)
    fmc_sdh.make_template(template, width=16.0, depth=11.0, elements=8, pitch=12,
                          element_width=5, hole=hole, frequency=3.0)
    b = tmp_path / "batch"
    assert cli("fmc", template, b).returncode == 0
    run = cli("run", b)
    assert run.returncode == 0, run.stdout + run.stderr
    assert cli("gather", b, tmp_path / "fmc.npz").returncode == 0
    g = batch.load(tmp_path / "fmc.npz")
    data = g["data"]
    assert data.shape[:2] == (8, 8)
    direct = np.abs(data[:, :, : data.shape[2] // 8]).max(axis=2)
    assert list(direct.argmax(axis=1)) == list(range(8))
    scale = np.abs(data).max()
    assert np.abs(data - data.transpose(1, 0, 2)).max() < 0.05 * scale

    x = np.arange(2.0, 14.0, 0.1)
    y = np.arange(3.0, 10.5, 0.1)
    image = fmc_sdh.image(g, x, y)
    px, py = tfm.peak(image, x, y)
    wavelength = fmc_sdh.STEEL.vp() / 3.0
    assert np.hypot(px - hole[0], py - hole[1]) < wavelength

    out = cli("tfm", tmp_path / "fmc.npz", "--speed", fmc_sdh.STEEL.vp(), "--x", "2:14:0.1",
              "--y", "3:10.4:0.1", "--png", tmp_path / "tfm.png")
    assert out.returncode == 0, out.stderr
    assert out.stdout.startswith(f"peak at x = {px:.3f} mm, y = {py:.3f} mm")
    assert (tmp_path / "tfm.png").stat().st_size > 0

    # An image that takes in the array (at y = 1 mm): the elements' own
    # emission makes the pixels next to them as bright as the hole.  Gated
    # from after the emitted burst, they are dark and the image peaks at the hole.
    y = np.arange(0.0, 10.45, 0.1)
    near = y < 2.5
    gate = (fmc_sdh.gate_start(3.0), None)
    plain = fmc_sdh.image(g, x, y)
    gated = fmc_sdh.image(g, x, y, gate)
    assert plain[:, near].max() > 0.9 * plain[:, ~near].max()
    assert gated[:, near].max() < 0.5 * gated[:, ~near].max()
    px, py = tfm.peak(gated, x, y)
    assert np.hypot(px - hole[0], py - hole[1]) < wavelength
    out = cli("tfm", tmp_path / "fmc.npz", "--speed", fmc_sdh.STEEL.vp(), "--x", "2:14:0.1",
              "--y", "0:10.4:0.1", "--gate", f"{gate[0]}", "--save", tmp_path / "gated.npz")
    assert out.returncode == 0, out.stderr
    assert out.stdout.startswith(f"peak at x = {px:.3f} mm, y = {py:.3f} mm")
    saved = np.load(tmp_path / "gated.npz")
    assert np.array_equal(saved["image"], fmc_sdh.image(g, saved["x"], saved["y"], gate))


def test_a_time_gate_keeps_the_emission_out_of_the_image():
    """Synthetic FMC of a point scatterer whose elements also record their
    own emission, far stronger, at the pulse's peak time: ungated, the
    image peaks on the array; gated from after the emission, at the
    scatterer.  A gate outside the traces, or ending before it starts, is
    refused."""
    pos = np.column_stack([np.linspace(0, 7, 8), np.zeros(8)])
    t = np.arange(600) * 0.01
    target, c, f, t0 = (4.3, 3.8), 5.9, 4.0, 0.5
    d = np.hypot(pos[:, 0] - target[0], pos[:, 1] - target[1])
    arrival = t0 + (d[:, None] + d[None, :]) / c

    def pulse(s):
        return np.cos(2 * np.pi * f * s) * np.exp(-(s * f) ** 2)

    fmc = pulse(t[None, None, :] - arrival[:, :, None])
    for k in range(8):                  # the emission, a hundred times the echoes
        fmc[k, k] += 100 * pulse(t - t0)
    x, y = np.arange(0, 8, 0.05), np.arange(0, 7, 0.05)
    px, py = tfm.peak(tfm.tfm(fmc, t, pos, c, x, y, t0=t0), x, y)
    assert py < 0.3
    px, py = tfm.peak(tfm.tfm(fmc, t, pos, c, x, y, t0=t0, gate=(t0 + 2 / f, None)), x, y)
    assert abs(px - target[0]) < 0.1 and abs(py - target[1]) < 0.1
    for gate, why in [((7.0, None), "holds no sample"), ((2.0, 1.0), "ends before it starts"),
                      ((np.nan, None), "finite")]:
        with pytest.raises(ValueError, match=why):
            tfm.tfm(fmc, t, pos, c, x, y, t0=t0, gate=gate)


@pytest.mark.parametrize("gate, message", [
    (["1"], None), (["1", "3"], None), (["x"], "invalid float value"), (["1", "2", "3"], "not 3 values"),
    (["9"], "holds no sample"), (["2", "1"], "ends before it starts")])
def test_batch_tfm_reads_its_gate(tmp_path, gate, message):
    gathered = tmp_path / "g.npz"
    np.savez(gathered, data=np.ones((2, 2, 50)), time=np.arange(50) * 0.1,
             positions=np.array([[0.0, 0.0], [1.0, 0.0]]), pulse_centre=np.array(0.0))
    out = cli("tfm", gathered, "--speed", 5.9, "--x", "0:1:0.5", "--y", "0.5:1:0.5", "--gate", *gate)
    if message is None:
        assert out.returncode == 0 and out.stdout.startswith("peak at"), out.stderr
    else:
        assert out.returncode != 0 and message in out.stderr and "peak" not in out.stdout, out.stderr


def test_the_example_case_starts_without_a_warning(tmp_path, check_exe):
    """The FMC example's own case, as it writes it, passes wave2d-check
    with no warning (its frequency leaves every wavelength 10 cells or more)."""
    fmc_sdh.make_template(tmp_path / "template")
    out = subprocess.run([str(check_exe), f"{tmp_path / 'template'}/"], capture_output=True, text=True,
                         timeout=TIMEOUT)
    assert out.returncode == 0 and out.stdout.rstrip().endswith("No warnings."), out.stdout


def test_tfm_focuses_a_point_scatterer():
    """Synthetic FMC of one point scatterer: pulses arriving at the
    transmitter-scatterer-receiver travel time; the image peaks there."""
    pos = np.column_stack([np.linspace(0, 7, 8), np.zeros(8)])
    t = np.arange(600) * 0.01
    target, c, f, t0 = (4.3, 3.8), 5.9, 4.0, 0.5
    d = np.hypot(pos[:, 0] - target[0], pos[:, 1] - target[1])
    arrival = t0 + (d[:, None] + d[None, :]) / c
    s = t[None, None, :] - arrival[:, :, None]
    fmc = np.cos(2 * np.pi * f * s) * np.exp(-(s * f) ** 2)
    x, y = np.arange(0, 8, 0.05), np.arange(1, 7, 0.05)
    px, py = tfm.peak(tfm.tfm(fmc, t, pos, c, x, y, t0=t0), x, y)
    assert abs(px - target[0]) < 0.1 and abs(py - target[1]) < 0.1
    fmc[3, 5, 100] = np.nan
    with pytest.raises(ValueError, match=r"1 values that are not finite \(transmitters 3\)"):
        tfm.tfm(fmc, t, pos, c, x, y, t0=t0)


def test_fmc_fires_one_element_of_the_arrays_on_shared_elements(tmp_path):
    """Run k fires element k of every chosen emitting array (a T11 + T22
    pressure pair fires as one) and leaves the other arrays as they are;
    arrays on different elements need a choice."""
    template = tmp_path / "template"
    p = write_template(template)
    t22 = p.emitters[0]
    pressure = dataclasses.replace(t22, component="T11")
    other = io.Emitter("V1", orientation="1", position1=2, position2=2, n_elements=2)
    p.set_emitters([pressure, t22, other])
    p.write(template / "Parameters.ini2D")
    with pytest.raises(ValueError, match="different elements"):
        batch.expand_fmc(template, tmp_path / "b1")

    m = batch.expand_fmc(template, tmp_path / "b2", components=["T11", "T22"])
    assert len(m["runs"]) == 4 and m["fired"] == ["T11", "T22"]
    assert m["receiver_component"] == "T22"
    run = io.read_params(tmp_path / "b2" / "runs" / "tx2")
    fired = [(e.component, e.n_elements, e.position1, e.position2, e.apodisation, e.focus,
              e.velocity) for e in run.emitters if e.component != "V1"]
    assert fired == [(c, 1, t22.position1 + 2 * t22.pitch, t22.position2, 0, 0, 0.0)
                     for c in ("T11", "T22")]
    assert [e for e in run.emitters if e.component == "V1"] == [other]
    assert [(r.name, r.component, r.n_elements) for r in run.receivers] == [
        ("top", "T22", 4), ("fmc", "T22", 4)]
    assert run.value("Is skip file created") == 1 and run.value("Is done file created") == 1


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


def test_an_fmc_run_with_more_steps_than_the_others_is_refused(tmp_path, check_exe):
    """A run of an FMC that would take more steps than the others (its
    traces could not be stacked) is refused by run and slurm before
    anything starts, with its step count and the others'."""
    template = tmp_path / "template"
    write_template(template)
    b = tmp_path / "fmc"
    assert cli("fmc", template, b).returncode == 0
    p = io.read_params(b / "runs" / "tx1")
    usual = p.n_steps
    p.set("Simulation Length", 2 * p.value("Simulation Length"))
    p.write(b / "runs" / "tx1" / "Parameters.ini2D")
    for action in ("run", "slurm"):
        out = cli(action, b)
        assert out.returncode == 1, out.stdout + out.stderr
        why = f"  tx1: {p.n_steps} steps where the other runs of the FMC have {usual}"
        assert "batch: 1 of 4 runs refused by wave2d-check, nothing started:" in out.stderr
        assert any(line.startswith(why) for line in out.stderr.splitlines()), out.stderr
        assert not list(b.glob("runs/*/skip")) and not list(b.glob("logs/*"))


def test_gather_refuses_values_that_are_not_finite_in_runs_of_the_same_length(tmp_path, wave2d_exe):
    template = tmp_path / "template"
    write_template(template)
    b = tmp_path / "batch"
    batch.expand_sweep(template, b, keys={"PML Thickness": [8, 7, 6]})
    reference = tmp_path / "reference"
    shutil.copytree(template, reference)
    run_simulator(wave2d_exe, reference)
    data, info = io.read_receiver(reference / "top_T22.rcv2D")
    for k, d in enumerate(batch.run_dirs(b)):
        values = data.copy()
        if k == 1:
            values[2, 5] = np.nan
        io.write_receiver(d / "top_T22.rcv2D", values, info)
        (d / "done").touch()
    out = cli("gather", b, tmp_path / "g.npz")
    assert out.returncode == 1 and not (tmp_path / "g.npz").exists()
    assert "values that are not finite in 1 runs: run1 (1 values)" in out.stderr, out.stderr
    for pad in (False, True):
        with pytest.raises(ValueError, match=r"run1 \(1 values\)"):
            batch.gather(b, pad=pad)


@pytest.mark.parametrize("speed", ["0", "-5.9", "nan", "inf"])
def test_tfm_refuses_a_speed_that_is_not_positive_and_finite(tmp_path, speed):
    gathered = tmp_path / "g.npz"
    np.savez(gathered, data=np.ones((2, 2, 50)), time=np.arange(50) * 0.01,
             positions=np.array([[0.0, 0.0], [1.0, 0.0]]), pulse_centre=np.array(0.0))
    out = cli("tfm", gathered, "--speed", speed, "--x", "0:1:0.5", "--y", "0.5:1:0.5", "--save",
              tmp_path / "image.npz")
    assert out.returncode == 1 and "the wave speed must be a finite number above 0" in out.stderr, out.stderr
    assert "peak" not in out.stdout and not (tmp_path / "image.npz").exists()
