"""Batches of real runs: sweeps expanded from a template, run on GNU parallel
and on a single-node Slurm cluster, a failed run fixed and resumed, gathered."""

import json
import os
import shutil
import signal
import subprocess
import time

import numpy as np
import pytest

from batchcases import cli, hold, reference_traces, _signal, TIMEOUT, write_template
from conftest import ROOT, run_simulator
from wave2d import batch, io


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


# ----------------------------------------------------------------- gather --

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
