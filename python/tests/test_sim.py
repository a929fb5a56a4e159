"""Simulations run and read from Python (wave2d.sim): an API run gives the command line's bytes,
errors carry the simulator's message, run directories round-trip, busy ones are refused."""

import dataclasses
import filecmp
import os
import shutil
import subprocess
import sys
import time
import warnings

import numpy as np
import pytest
from PIL import Image

import wave2d as w
from simcases import assert_same_outputs, _Bar, small_simulation, _water
from conftest import ROOT, run_simulator
from wave2d import io


def test_an_api_run_gives_the_bytes_of_a_command_line_run(tmp_path, wave2d_exe):
    sim = small_simulation()
    result = sim.run(tmp_path / "api", progress=_Bar, exe=wave2d_exe)
    seen = _Bar.seen
    # Fed by the progress lines as they come: how many arrive in one read
    # depends on the machine's load, so only their order and end are fixed.
    assert seen[-1] == sim.n_steps and seen == sorted(set(seen))
    assert "Step:" in result.stdout
    sim.write(tmp_path / "cli")
    run_simulator(wave2d_exe, tmp_path / "cli", cwd=tmp_path)
    assert_same_outputs(tmp_path / "api", tmp_path / "cli")

    # The result: arrays in mm and µs with their units.
    snap = result.snapshot("Tyy", 2)
    values, info = io.read_snapshot(tmp_path / "cli" / "images" / "T22_002.snp2D")
    assert np.array_equal(snap.values, values) and snap.attrs["time"] == info.time
    assert snap.attrs["units"] == "GPa" and np.allclose(snap.x, info.coordinates()[0])
    series = result.snapshots("V")
    assert series.shape[0] == 3 and series.attrs["units"] == "mm/µs"
    assert np.allclose(series.time, [i.time for i in io.read_snapshot_series(tmp_path / "cli" / "images", "V")[1]])
    echo = result.traces("echo")
    assert echo.dims == ("element", "time") and np.allclose(np.diff(echo.x), 0.4)
    assert abs(float(echo.x.mean()) - 2.0) <= 0.05 + 1e-9  # centred at x = 2 mm to half a cell
    assert np.allclose(echo.y, 0.55) and np.isclose(echo.time[1], sim.dt)
    assert result.traces("column_V1").attrs["units"] == "mm/µs"
    # each element adds up its 3 cells: the traces are their mean unless asked
    raw = result.traces("echo", mean=False)
    assert echo.attrs["cells"] == 3 and np.array_equal(echo.values, raw.values / 3)
    assert result.max_map("V").shape == (40, 30)
    # every coordinate carries its unit, for xarray's axis labels
    for array in (snap, series, echo, result.max_map("V"), sim.model.to_xarray()):
        for name, coordinate in array.coords.items():
            assert name == "element" or coordinate.attrs["units"] == ("µs" if name == "time" else "mm"), name
    # a movie of every snapshot (GIF: Pillow alone)
    with Image.open(result.movie(tmp_path / "v.gif", "V", size=(160, 120))) as gif:
        assert gif.n_frames == 3


def test_a_temporary_run_lives_as_long_as_its_result(wave2d_exe):
    result = small_simulation().run(progress=False, exe=wave2d_exe)
    run_dir = result.run_dir
    assert (run_dir / "echo_T22.rcv2D").is_file()
    del result
    assert not run_dir.exists()


def _remove_images(run_dir):
    shutil.rmtree(run_dir / "images")


def _edit_params(change):
    """A spoiler that changes the written parameter file (what Python itself
    would have refused)."""
    def spoil(run_dir):
        p = io.read_params(run_dir)
        change(p)
        p.write(run_dir / "Parameters.ini2D")
    return spoil


def _move_out(p):
    p.set_emitters(p.emitters + [dataclasses.replace(p.emitters[-1], component="T22", position1=39,
                                                     n_elements=3, pitch=5)])


@pytest.mark.parametrize("spoil, message", [
    # refused at start-up
    (_edit_params(_move_out), "Pb on emitters array T22 number 2"),
    (_edit_params(lambda p: p.set("Vmax    ", -1.0, check=False)), "Vmax"),
    # stopped during the run, right after a progress line
    (_remove_images, "Problem with directory"),
])
def test_a_failed_run_raises_the_simulators_message(tmp_path, wave2d_exe, spoil, message, request):
    if message.startswith("Pb on"):
        request.getfixturevalue("check_exe")   # its message comes with the check tool's
    run_dir = small_simulation().write(tmp_path / "case")
    spoil(run_dir)
    with pytest.raises(w.SimulationError) as caught, warnings.catch_warnings():
        warnings.simplefilter("ignore", w.SimulatorWarning)
        w.run(run_dir, progress=_Bar, exe=wave2d_exe)
    direct = subprocess.run([str(wave2d_exe), str(run_dir) + "/"], capture_output=True, text=True)
    assert direct.returncode == caught.value.returncode == 1
    first, *more = str(caught.value).splitlines()
    assert first == direct.stdout.strip().splitlines()[-1] and message in first
    if first.startswith("Pb on"):   # what does not fit, as the simulator and wave2d-check say it
        assert more[0] == direct.stderr.strip().splitlines()[-1]
        assert "does not fit: its element 2 of 3 covers the cell x = 44, y = 20" in more[0]
        check = [line for line in more if line.startswith("wave2d-check: ")]
        assert check and "does not fit: its last cell, (49, 20), is outside the T22 field of 40 x 30 cells" in check[0]
        assert more[more.index(check[0]) + 1].startswith("fix: ")


def test_write_read_write_gives_the_same_run_directory(tmp_path):
    sim = small_simulation()
    sim.write(tmp_path / "a")
    again = w.Simulation.read(tmp_path / "a")
    assert [type(s).__name__ for s in again.sources + again.receivers] == ["Source", "Source", "Receiver", "Receiver"]
    assert again.sources[0].kind == "pressure" and again.sources[1].kind == "V2"
    assert again.snapshot_quantities == ["V", "T22"] and again.max_map_quantities == ["V", "T22"]
    again.write(tmp_path / "b")
    files = sorted(p.name for p in (tmp_path / "a").iterdir() if p.is_file())
    assert files == ["Geometry.map2D", "Parameters.ini2D", "array.sig", "array.sig.dt", "source2.sig",
                     "source2.sig.dt"]
    assert filecmp.cmpfiles(tmp_path / "a", tmp_path / "b", files, shallow=False)[0] == files


def test_the_convolutional_layer_is_chosen_by_name_and_runs(tmp_path, wave2d_exe):
    """pml_type="cpml", the default, writes "PML Type 1" and reads back;
    "split" writes no such line, so the parameter files of split-layer runs
    stay as they were; the simulator runs the case to the end."""
    assert "PML Type" not in small_simulation(pml_type="split").params()
    assert small_simulation().params().value("PML Type") == 1
    sim = small_simulation(pml_type="cpml")
    assert sim.params().value("PML Type") == 1
    sim.write(tmp_path / "case")
    assert w.Simulation.read(tmp_path / "case").pml_type == 1
    with pytest.raises(ValueError, match="pml_type"):
        small_simulation(pml_type="berenger")
    traces = sim.run(tmp_path / "run", progress=False, exe=wave2d_exe).traces("echo")
    assert np.isfinite(traces.values).all() and np.abs(traces.values).max() > 0


def test_a_hand_written_run_directory_reads_back_into_the_same_run(small_run, tmp_path, wave2d_exe):
    # every kind of file and list of the toolkit's small case: a signal file,
    # apodisation, downsampling, receivers of kind C, snapshots of everything
    run_dir, _ = small_run
    w.Simulation.read(run_dir).run(tmp_path / "again", progress=False, exe=wave2d_exe)
    assert_same_outputs(run_dir, tmp_path / "again")
    assert_same_outputs(run_dir / "images", tmp_path / "again" / "images")


def test_the_readme_example_runs_as_written(tmp_path, wave2d_exe):
    # the Python block that follows the quick start, from a folder holding the
    # clone's python/ (as from the root of a fresh clone)
    text = (ROOT / "README.md").read_text()
    start = text.index("```python\n", text.index("## Quick start")) + len("```python\n")
    code = text[start:text.index("```", start)]
    env = dict(os.environ, MPLBACKEND="Agg")
    if (ROOT / "build" / "wave2d").is_file():
        env.pop("WAVE2D_EXE", None)  # found where a fresh clone builds it
    clone = tmp_path / "clone"
    clone.mkdir()
    (clone / "python").symlink_to(ROOT / "python")
    picture = tmp_path / "shown.png"   # what plt.show() would show, saved outside the clone
    code += "\nplt.gcf().savefig(sys.argv[1])\n"
    done = subprocess.run([sys.executable, "-c", code, str(picture)], cwd=clone, env=env, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "100%" in done.stderr  # the progress bar went to its end
    assert picture.stat().st_size > 10000
    assert sorted(p.name for p in clone.iterdir()) == ["python"]   # nothing left in the clone


@pytest.mark.parametrize("example", ["inclusion", "plate_flaw", "rayleigh", "time_reversal/record"])
def test_the_examples_read_back_into_the_same_settings(example, tmp_path):
    source = ROOT / "examples" / example
    original = io.read_params(source)
    sim = w.Simulation.read(source)
    written = io.read_params(sim.write(tmp_path / "case"))
    for _, _, keys in io._SETTINGS:
        if keys[0] != "Time information step period":  # set for the progress bar
            assert written.value(keys[0]) == original.value(keys[0]), keys[0]
    assert written.materials == original.materials
    assert written.receivers == original.receivers
    assert [dataclasses.replace(e, signal_type=max(e.signal_type, -1)) for e in written.emitters] == \
        [dataclasses.replace(e, signal_type=max(e.signal_type, -1)) for e in original.emitters]
    assert written.snapshot_steps() == original.snapshot_steps() and written.n_steps == original.n_steps
    assert np.array_equal(io.read_map(tmp_path / "case" / "Geometry.map2D"), io.read_map(io.find_map(source)))


def test_a_snapshot_count_spreads_over_the_final_duration():
    sim = small_simulation()          # 3 snapshots over 2 us
    sim.duration = 4.0
    p = sim.params()
    assert len(p.snapshot_steps()) == 3 and p.snapshot_steps()[-1] < p.n_steps
    assert sim.snapshots("V", every=1.0).params().value("Snapshots Record Period") == 1.0
    assert sim.snapshots(times=[0.5, 1.5]).params().snapshot_times == [0.5, 1.5]


# ---------------------------------------------------------------------------
# Warnings and errors of a run


def test_the_simulators_warnings_come_through_the_warnings_module(tmp_path, wave2d_exe):
    """A run at half a cell per wavelength runs, and its warning is a
    SimulatorWarning at the caller's line (shown on the console and in a
    notebook, filtered like any warning); the same from run()."""
    sim = w.Simulation(_water(), 0.5, pml=5)
    sim.add(w.Source(2, 1.5, frequency=20.0))
    with pytest.warns(w.SimulatorWarning) as said:
        result = sim.run(tmp_path / "coarse", progress=False, exe=wave2d_exe)
    text = str(said[0].message)
    assert text.startswith(f"{tmp_path / 'coarse'}: at 30 MHz") and "cells" in text and "; fix: " in text
    assert "(Parameters.ini2D line " in text and said[0].filename == __file__
    assert "warning" in result.stderr
    with pytest.warns(w.SimulatorWarning) as again:
        w.run(tmp_path / "coarse", progress=False, exe=wave2d_exe)
    assert again[0].filename == __file__
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.simplefilter("ignore", w.SimulatorWarning)
        w.run(tmp_path / "coarse", progress=False, exe=wave2d_exe)


def test_a_failed_runs_exception_carries_what_the_simulator_says(tmp_path, small_run):
    """The line on standard output first, then what standard error adds
    about the cause; the warnings go to the warnings module, not into the
    message."""
    run_dir, _ = small_run
    fake = tmp_path / "wave2d"
    fake.write_text("#!/bin/sh\n"
                    "echo 'Running it'\n"
                    "echo 'P.ini2D:3: warning: a coarse grid' >&2\n"
                    "echo '    fix: a finer one' >&2\n"
                    "echo '1 warning (wave2d-check DIR says the same; WAVE2D_NO_WARNINGS=1 silences them)' >&2\n"
                    "echo 'Error: unstable simulation at step 63'\n"
                    "echo 'Likely cause: Vmax 1.5 is below the P speed 5.9 of material 1' >&2\n"
                    "exit 1\n")
    fake.chmod(0o755)
    copy = tmp_path / "case"
    shutil.copytree(run_dir, copy, ignore=shutil.ignore_patterns("*.rcv2D", "*.snp2D"))
    with pytest.raises(w.SimulationError) as caught, pytest.warns(w.SimulatorWarning, match="a coarse grid"):
        w.run(copy, progress=False, exe=fake)
    assert str(caught.value) == ("Error: unstable simulation at step 63\n"
                                 "Likely cause: Vmax 1.5 is below the P speed 5.9 of material 1")


# ---------------------------------------------------------------------------
# Directories in use

HOLDER = """import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o644)
fcntl.flock(fd, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()
"""


def test_a_live_directory_is_refused_and_a_stale_skip_explained(tmp_path, wave2d_exe):
    """A run directory whose skip a process holds: write() and run() raise
    DirectoryInUse (live) and change nothing.  Once the holder is gone the
    skip is stale: run() says so and what to do; write() removes it."""
    sim = small_simulation()
    run_dir = sim.write(tmp_path / "case")
    before = {p.name: p.read_bytes() for p in run_dir.iterdir() if p.is_file()}
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, str(run_dir / "skip")], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline() == "held\n"
        for attempt in (lambda: sim.write(run_dir), lambda: sim.run(run_dir, exe=wave2d_exe),
                        lambda: w.run(run_dir, exe=wave2d_exe)):
            with pytest.raises(w.DirectoryInUse) as caught:
                attempt()
            assert caught.value.live and "a run is going on in" in str(caught.value)
            assert "wait for it to end" in str(caught.value)
        after = {p.name: p.read_bytes() for p in run_dir.iterdir() if p.is_file()}
        assert after == {**before, "skip": b""}
    finally:
        holder.communicate("")
    with pytest.raises(w.DirectoryInUse) as caught:
        w.run(run_dir, exe=wave2d_exe)
    assert not caught.value.live and "is left by a run that is no longer running" in str(caught.value)
    assert "remove it to run again" in str(caught.value)
    result = sim.run(run_dir, progress=False, exe=wave2d_exe)     # rewrites the directory: the stale skip goes
    assert (result.run_dir / "echo_T22.rcv2D").is_file() and not (run_dir / "skip").exists()


def test_a_simulator_at_work_without_a_skip_is_seen(tmp_path, wave2d_exe):
    """A command-line run of the directory (no skip marker asked for) on
    this host: write() refuses and names the process."""
    sim = w.Simulation(_water(200, 200), 200.0, pml=5)
    sim.add(w.Source(10, 10, frequency=0.5))
    run_dir = sim.write(tmp_path / "long")
    process = subprocess.Popen([str(wave2d_exe), str(run_dir) + "/"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        deadline = time.monotonic() + 60
        while not list(run_dir.glob("*.ver")):      # the simulator's first file
            assert process.poll() is None and time.monotonic() < deadline
            time.sleep(0.01)
        with pytest.raises(w.DirectoryInUse, match=f"process {process.pid} on this host"):
            sim.write(run_dir)
    finally:
        process.kill()
        process.wait()


def test_the_contact_probe_of_the_docs_sees_the_hole(wave2d_exe):
    """The block of docs/python.md on a probe on a free surface runs as
    written, and its middle element's latest echo is the hole's, 2 x 9.5 mm
    of steel after the pulse's centre."""
    text = (ROOT / "docs" / "python.md").read_text()
    start = text.index("```python\n", text.index("### A contact probe on a free surface")) + len("```python\n")
    code = text[start:text.index("```", start)].replace("sim.run()", f"sim.run(progress=False, exe={str(wave2d_exe)!r})")
    scope = {"w": w}
    exec(code, scope)
    echo = scope["result"].traces("echo").isel(element=8).sel(time=slice(3, 6))
    arrival = float(echo.time[int(np.argmax(np.abs(echo.values)))])
    assert abs(arrival - (2.5 / 2 + 2 * 9.5 / 5.9)) < 0.2
    assert np.allclose(scope["result"].traces("echo").y, 0.0)   # on the surface itself


CLOSED_STDERR = """
import sys
import numpy as np
import wave2d as w
sim = w.Simulation(w.Model(np.zeros((20, 20)), 0.1, {0: "water"}), 0.5, pml=3)
sim.add(w.Source(1, 1), w.Receiver("r", 1, 1.5))
result = sim.run(sys.argv[1], exe=sys.argv[2])
print("traces", result.traces("r").shape)
"""


def test_a_run_with_standard_error_closed_goes_without_its_progress_bar(tmp_path, wave2d_exe):
    """python3 script.py 2>&-: no standard error for tqdm to draw on; the
    run goes on without a bar and gives its result."""
    script = tmp_path / "closed.py"
    script.write_text(CLOSED_STDERR)
    env = dict(os.environ, PYTHONPATH=str(ROOT / "python"))
    ran = subprocess.run(["sh", "-c", 'exec "$0" "$@" 2>&-', sys.executable, str(script), str(tmp_path / "run"),
                          str(wave2d_exe)], capture_output=False, stdout=subprocess.PIPE, text=True, env=env,
                         timeout=300)
    assert ran.returncode == 0 and "traces (1, 11)" in ran.stdout, ran.stdout


# ---------------------------------------------------------------------------
# The modules of the package


def test_a_name_set_on_a_gathering_module_is_the_one_its_parts_call(tmp_path, monkeypatch):
    """wave2d.sim and wave2d.batch gather the modules that hold their parts:
    a monkeypatch of sim.find_simulator is what Simulation.run and run()
    call, one of batch.check_directory what batch.check_run calls, and
    undoing them gives every part its own function back."""
    from wave2d import batch, batch_status, check, sim, sim_run, sim_simulation

    asked = []

    def nowhere(exe=None):
        asked.append(exe)
        raise FileNotFoundError("no simulator here")

    monkeypatch.setattr(sim, "find_simulator", nowhere)
    monkeypatch.setattr(batch, "check_directory", lambda run_dir, check_exe: asked.append(run_dir) or 1 / 0)
    with pytest.raises(FileNotFoundError, match="no simulator here"):
        small_simulation().run(tmp_path / "a", progress=False)
    run_dir = small_simulation().write(tmp_path / "b")
    with pytest.raises(FileNotFoundError, match="no simulator here"):
        w.run(run_dir, progress=False)
    with pytest.raises(ZeroDivisionError):
        batch.check_run(run_dir, "wave2d-check")
    assert asked == [None, None, run_dir] and not (tmp_path / "a").exists()
    monkeypatch.undo()
    assert sim.find_simulator is sim_run.find_simulator is sim_simulation.find_simulator
    assert sim_run.find_simulator.__module__ == "wave2d.sim_run"
    assert batch.check_directory is batch_status.check_directory is check.check_directory
