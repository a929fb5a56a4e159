"""Simulations built, run and read from Python (wave2d.sim): a run through
the API gives the bytes of the same case run from the command line, errors
come back with the simulator's message, run directories round-trip, and the
physical source levels are found at the source."""

import dataclasses
import filecmp
import os
import re
import shutil
import subprocess
import sys
import time
import warnings

import numpy as np
import pytest
from PIL import Image

from conftest import ROOT, run_simulator

import wave2d as w
from wave2d import io


def outputs(run_dir):
    """Relative paths of the files a run writes (receivers, snapshots, maximum maps)."""
    return sorted(str(p.relative_to(run_dir)) for p in run_dir.rglob("*")
                  if p.suffix in (".rcv2D", ".snp2D"))


def assert_same_outputs(a, b):
    names = outputs(a)
    assert names and names == outputs(b)
    _, mismatch, errors = filecmp.cmpfiles(a, b, names, shallow=False)
    assert not mismatch and not errors


def small_simulation(**settings):
    """A water tank with a steel disc: a focused pressure array with a level
    in MPa (a signal file), a Vy source playing a NumPy array, a free top
    edge, receivers, snapshots and maximum maps."""
    maker = w.maps.MapMaker(4, 3, 0.1).disc(1, 2, 2, 0.6)
    model = w.Model(maker, materials={0: "water", 1: (7.8, 5.9, 3.2)})
    sim = w.Simulation(model, duration=2.0, pml=8, edges={"yp": "free"}, **settings)
    array = w.Source(2, 0.5, elements=4, pitch=0.4, frequency=2, focus=1.5, pressure=0.5, name="array")
    t = sim.times
    sim.add(array, w.Receiver.on(array, "echo"),
            w.Source(0.5, 2, kind="Vy", signal=np.sin(2 * np.pi * 3 * t) * np.exp(-((t - 0.4) / 0.15) ** 2)),
            w.Receiver("column", 3.5, 1.5, elements=5, pitch=0.4, along="y", quantity="Vx"))
    return sim.snapshots("T22", "V", count=3).max_maps("V", "T22")


class _Bar:
    """A stand-in for tqdm: records the counts it is given."""
    seen = []

    def __init__(self, total, **kw):
        self.total, self.n = total, 0
        _Bar.seen = []

    def update(self, k):
        self.n += k
        _Bar.seen.append(self.n)

    def close(self):
        pass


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
    (_edit_params(lambda p: p.set("Vmax    ", -1.0)), "Vmax"),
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


def test_materials_from_names_speeds_or_stiffnesses():
    model = w.Model(np.array([[0, 1], [2, 3]]), 0.1, materials={
        0: "water", 1: (2.7, 6.32, 3.13), 2: {"density": 7.8, "vp": 5.9, "vs": 3.2},
        3: {"density": 1.2, "c11": 5.0, "c22": 4.0, "c12": 2.0, "c33": 1.0}})
    m = model.materials
    assert m[0] == io.Material(0, 1.0, 2.25, 2.25, 2.25, 0.0)
    assert np.isclose(m[1].vp(), 6.32) and np.isclose(m[1].vs(), 3.13) and np.isclose(m[1].c12, 2.7 * (6.32 ** 2 - 2 * 3.13 ** 2))
    assert np.isclose(m[2].c11, 7.8 * 5.9 ** 2) and (m[3].c22, m[3].c33) == (4.0, 1.0)
    sim = w.Simulation(model, duration=1)
    assert sim.vmax >= max(x.vp() for x in m.values()) and np.isclose(sim.vmax, 6.32, rtol=1e-5)


# Source levels: a source as wide as the grid between two symmetry planes
# sends a plane wave each way; a finite element a few wavelengths wide gives
# the same level at its centre.  The level is read on the source's own cells
# (Tyy at cell centres; for a Vy source, Tyy at the cell just above the face
# it drives, where the stress is half the force per width).
@pytest.mark.parametrize("kind, medium, h, frequency, element", [
    ("pressure", "water", 0.1, 1.0, None),
    ("pressure", "water", 0.2, 0.5, None),
    ("pressure", "water", 0.1, 1.0, 6.0),
    ("pressure", "steel", 0.1, 1.0, None),
    ("force", "water", 0.1, 1.0, None),
])
def test_the_wanted_source_level_is_found_at_the_source(wave2d_exe, kind, medium, h, frequency, element):
    wavelength = w.maps.LIBRARY[medium][1] / frequency
    X = int(round((8 * wavelength if element else 2.0) / h))
    Y = int(round(6 * wavelength / h))
    model = w.Model(np.zeros((X, Y), np.uint8), h, {0: medium})
    edges = "absorbing" if element else {"xm": "symmetry", "xp": "symmetry"}
    sim = w.Simulation(model, duration=5 / frequency, pml=20, edges=edges)
    width = element or X * h
    level = 2.5  # MPa, or N/mm
    if kind == "pressure":
        source = w.Source(X * h / 2, Y * h / 2, width=width, frequency=frequency, pressure=level)
        expected = level * 1e-3  # GPa
    else:
        source = w.Source(X * h / 2, Y * h / 2, width=width, kind="Vy", frequency=frequency, force=level)
        expected = level * 1e-3 / (2 * width)  # GPa: half the force per width on each side
    sim.add(source, w.Receiver("at", X * h / 2, Y * h / 2))
    trace = sim.run(progress=False, exe=wave2d_exe).traces("at").values[0]
    assert np.abs(trace).max() == pytest.approx(expected, rel=0.03)
    # the stress at the source follows the signal with the sign of a
    # compression: a positive pressure, or a force pushing towards +y on the
    # medium above, makes the stress negative
    signal = w.generate_signal(1, frequency, source.delay, source.bandwidth, sim.dt, trace.size)
    assert np.corrcoef(trace, -signal)[0, 1] > 0.95


def test_source_amplitude_formulas():
    # pressure: 2·c·DeltaT·p/H, negative; force: F·DeltaT/(ρ·H²·cells)
    assert w.source_amplitude("pressure", 1.0, h=0.1, dt=0.01, speed=1.5) == pytest.approx(-2 * 1.5 * 0.01 * 1e-3 / 0.1)
    assert w.source_amplitude("stress", 1.0, h=0.1, dt=0.01, speed=1.5) > 0
    assert w.source_amplitude("force", 2.0, h=0.1, dt=0.01, density=1.0, width=1.0) == pytest.approx(2e-3 * 0.01 / (0.01 * 10))
    with pytest.raises(ValueError):
        w.source_amplitude("force", 1.0, h=0.1, dt=0.01, density=1.0)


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
# Mistakes caught before anything is written


def _water(X=40, Y=30, value=0):
    return w.Model(np.full((X, Y), value), 0.1, {0: "water", 1: (7.8, 5.9, 3.2)})


@pytest.mark.parametrize("build, said", [
    # positions outside the map: the array, its cells and the map's extent
    (lambda: small_simulation().add(w.Receiver("far", 2, 3.0)),
     ["receiver 'far' (Tyy, 1 element along x) lies outside the map", "y 30 ... 30",
      "y 3 to 3.1 mm", "4 x 3 mm"]),
    (lambda: small_simulation().add(w.Source(3.9, 1, kind="Tyy", elements=3, pitch=0.5)),
     ["source 3 (Tyy, 3 elements along x) lies outside the map", "cells x 32 ... 45", "x 3.2 to 4.6 mm", "cells x 0 ... 39"]),
    (lambda: small_simulation().add(w.Source(-0.05, 1, kind="Vx")),
     ["source 3 (Vx, 1 element along x) lies outside the map", "x -1 ... -1"]),
    # maps and signals that are not finite or not of the right shape
    (lambda: w.Model(np.full((4, 3), np.nan), 0.1), ["12 values that are not finite", "cell [0, 0]"]),
    (lambda: w.Model(np.array([[0, 1.5], [1, 0]]), 0.1), ["not whole (the first, 1.5, at cell [0, 1])"]),
    (lambda: w.Model(np.zeros(5), 0.1), ["2-D array indexed [x, y]", "(5,)"]),
    (lambda: w.Source(1, 1, kind="Vy", signal=np.r_[0.0, 1.0, np.nan, 0.0]),
     ["1 values that are not finite (the first, nan, at sample 2)"]),
    (lambda: w.Source(1, 1, signal=np.zeros((10, 2))), ["1-D, one number per time step", "(10, 2)"]),
    (lambda: w.Source(1, 1, signal="sinus"), ["unknown signal 'sinus'", "sine, gaussian, cosine, gauss1"]),
    # sizes and frequencies that are zero or negative
    (lambda: w.Simulation(_water(), 2, cfl=0), ["cfl must be a finite number above 0, not 0"]),
    (lambda: w.Source(1, 1, frequency=0), ["frequency (MHz) must be a finite number above 0, not 0"]),
    (lambda: w.Source(1, 1, elements=4, pitch=-0.4), ["pitch (mm) must be a finite number of at least 0"]),
    (lambda: w.Source(1, 1, elements=4, pitch=0), ["pitch must be above 0 for an array of 4 elements"]),
    (lambda: w.Source(1, 1, width=0), ["width (mm) must be a finite number above 0"]),
    (lambda: w.Simulation(_water(), 0), ["duration (µs) must be a finite number above 0"]),
    (lambda: w.Model(np.zeros((4, 3)), -0.1), ["cell size h (mm) must be a finite number above 0"]),
    (lambda: w.Simulation(_water(), 2, pml=0), ["pml=0 leaves the absorbing edges (xm, xp, ym, yp)"]),
    (lambda: w.Simulation(_water(), 2, edges="open"), ["unknown edge condition 'open'"]),
    (lambda: w.Simulation(_water(), 2, order=3), ["Spatial Order 3 is not available: 2, 4, 6 or 8"]),
    # a time step beyond the stability limit: the simulator's own rule
    (lambda: w.Simulation(_water(value=1), 2, vmax=5.0),
     ["beyond the stability limit of material 1: vmax must be at least 5.841 mm/µs"]),
])
def test_what_cannot_run_is_refused_before_anything_is_written(tmp_path, build, said):
    with pytest.raises(ValueError) as caught:
        made = build()
        if isinstance(made, w.Simulation):
            made.write(tmp_path / "case")
    for text in said:
        assert text in str(caught.value)
    assert not (tmp_path / "case").exists()


@pytest.mark.parametrize("order", [2, 4])
def test_the_stability_rule_agrees_with_the_simulator(tmp_path, wave2d_exe, order):
    """Python refuses exactly when the simulator does: aluminium whose P
    speed is 6.301 mm/µs, with Vmax 6.237 and CFL 0.99 (just beyond), and
    with Vmax 6.2381 (just within); at order 4 too, whose time step is
    smaller by the stencil's sum, as its limit is."""
    aluminium = io.Material(1, 2.7, 107.2, 107.2, 55.4, 25.9)
    model = w.Model(np.ones((40, 30)), 0.1, {1: aluminium})
    sim = w.Simulation(model, 2, vmax=6.237, pml=5, cfl=0.99, order=order)
    with pytest.raises(ValueError, match="stability limit of material 1: vmax must be at least 6.23808 mm/µs"):
        sim.write(tmp_path / "beyond")
    sim.vmax = 6.2381
    run_dir = sim.write(tmp_path / "within")
    assert run_simulator(wave2d_exe, run_dir).returncode == 0


@pytest.mark.parametrize("order, cfl, written", [(2, None, 0.99), (4, None, 0.5), (4, 0.8, 0.8), (8, None, 0.3)])
def test_the_spatial_order_sets_its_key_its_cfl_and_the_simulators_steps(tmp_path, wave2d_exe, order, cfl,
                                                                         written, check_exe):
    """``order=`` writes "Spatial Order" (order 2 leaves the file as it
    was) and, unless a cfl is given, the order's recommended one; the time
    step divides by the stencil's sum as the simulator's does: the same
    count of steps as wave2d-check reads, and the key reads back."""
    from wave2d.batch import default_check_exe
    sim = w.Simulation(_water(), 2.5, order=order, cfl=cfl).add(w.Source(1, 1))
    run_dir = sim.write(tmp_path / "case")
    p = io.read_params(run_dir)
    assert ("Spatial Order" in p) == (order != 2) and p.value("Spatial Order") == order
    assert p.value("CFL Coefficient") == written
    assert w.Simulation.read(run_dir).order == order
    said = subprocess.run([default_check_exe(str(wave2d_exe)), f"{run_dir}/"], capture_output=True, text=True)
    assert f"Steps           {sim.n_steps}, for 2.5 us" in said.stdout, said.stdout
    assert sim.n_steps == p.n_steps


def test_lengths_the_grid_cannot_hold_are_warned_with_the_value_used(tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("error")          # whole cells: nothing to say
        small_simulation().write(tmp_path / "exact")
    sim = small_simulation()
    sim.add(w.Source(2, 2, kind="Vy", elements=3, pitch=0.45, width=0.25, name="odd"))
    short = w.Source(1, 1, kind="Vx", signal=np.ones(10))
    sim.add(short)
    idle = tmp_path / "idle"
    idle.write_text("#!/bin/sh\nexit 0\n")
    idle.chmod(0o755)
    with pytest.warns(w.GridWarning) as through_run:
        sim.run(tmp_path / "idle-run", exe=idle, progress=False)
    assert through_run[0].filename == __file__
    with pytest.warns(w.GridWarning) as said:
        sim.write(tmp_path / "rounded")
    texts = [str(x.message) for x in said]
    assert "source 3 'odd': pitch 0.45 mm is 4.5 cells of 0.1 mm; the run uses 4 cells = 0.4 mm" in texts[0]
    assert "source 3 'odd': width 0.25 mm is 2.5 cells of 0.1 mm; the run uses 2 cells = 0.2 mm" in texts[1]
    assert f"source 4: its signal array has 10 samples and the run {sim.n_steps} steps" in texts[2]
    assert all(x.filename == __file__ for x in said)   # pointing at the caller's line
    # the values used are those written
    (odd,) = [e for e in io.read_params(tmp_path / "rounded").emitters if e.n_elements == 3]
    assert (odd.component, odd.pitch, odd.element_width) == ("V2", 4, 2)
    (first_label, component, first, last, pitch, width) = sim.layout()[3]
    assert first_label == "source 3 'odd'" and np.isclose(pitch, 0.4) and np.isclose(width, 0.2)


# ---------------------------------------------------------------------------
# What the simulator says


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


@pytest.mark.parametrize("kind, x, y, elements, along", [
    ("Vy", 1.0, 1.0, 1, "x"),     # row Y: the edge nodes of Vy, outside the map's cells for Tyy
    ("Tyy", 1.0, 1.0, 1, "x"),
    ("Vx", 2.0, 0.5, 1, "x"),     # column X: the edge nodes of Vx
    ("Vy", 2.0, 0.5, 1, "x"),
    ("Txy", 2.0, 1.0, 1, "x"),    # the corner node
    ("Tyy", 1.95, 0.95, 1, "x"),  # the map's last cell
    ("Tyy", 1.0, -0.05, 1, "x"),
    ("Tyy", 1.0, 0.5, 4, "x"),    # an array whose last cell is the map's last column
    ("Tyy", 1.1, 0.5, 4, "x"),    # ... or one beyond
    ("Vx", 1.1, 0.5, 4, "x"),
    ("Vy", 0.5, 0.75, 4, "y"),    # along y, rows 4 to Y
    ("Tyy", 0.5, 0.75, 4, "y"),
    ("Tyy", 0.5, 0.65, 4, "y"),
])
def test_the_position_check_agrees_with_the_simulator(tmp_path, wave2d_exe, check_exe, kind, x, y, elements,
                                                      along):
    """Python refuses an array exactly when the simulator would stop on it
    ("Pb on ..."), on the staggered grid of each component."""
    from wave2d.programs import default_check_exe

    sim = w.Simulation(w.Model(np.zeros((20, 10)), 0.1, {0: "water"}), 0.5, pml=2)
    pitch = {"x": 0.5, "y": 0.2}[along] if elements > 1 else None   # 4 elements: 19 or 7 cells
    sim.add(w.Source(x, y, kind=kind, elements=elements, pitch=pitch, along=along))
    try:
        sim.check()
        refused = None
    except ValueError as error:
        refused = str(error)
    run_dir = tmp_path / "case"
    run_dir.mkdir()
    io.write_map(run_dir / "Geometry.map2D", sim.model.map)
    sim.params().write(run_dir / "Parameters.ini2D")
    check = subprocess.run([default_check_exe(str(wave2d_exe)), f"{run_dir}/"], capture_output=True, text=True)
    assert ("Pb on emitters array" in check.stdout) == (refused is not None), (refused, check.stdout)
    assert refused is None or "lies outside the map" in refused


def test_a_position_on_a_cell_edge_is_that_edge_despite_rounding():
    """0.7 / 0.1 is 6.999999999999999 in floating point: a probe at y =
    0.7 mm on a map 0.7 mm high is on the surface row all the same."""
    sim = w.Simulation(w.Model(np.zeros((20, 7)), 0.1, {0: "water"}), 0.5, pml=2, edges={"yp": "free"})
    sim.add(w.Source(1.0, 0.7, kind="Vy"), w.Source(0.3, 0.5, kind="Vy", along="y"))
    surface, column = sim.params().emitters
    assert (surface.position1, surface.position2) == (10, 7) and column.position1 == 3


def test_layout_gives_lengths_without_binary_noise():
    """Cell 1 of 0.1 mm has its centre at 0.15 mm, not at
    0.15000000000000002; the cells written stay exact."""
    sim = w.Simulation(w.Model(np.zeros((20, 20)), 0.1, {0: "water"}), 0.5, pml=2)
    sim.add(w.Receiver("r", 0.4, 1.05, elements=3, pitch=0.3, width=0.1))
    (label, component, first, last, pitch, width) = sim.layout()[0]
    assert (first, last, pitch, width) == ((0.15, 1.05), (0.75, 1.05), 0.3, 0.1)
    assert repr(first[0]) == "0.15" and repr(pitch) == "0.3"     # (1 + 0.5)·0.1 and 3·0.1 have noise
    r = sim.params().receivers[0]
    assert (r.position1, r.position2, r.pitch, r.element_width) == (1, 10, 3, 1)


# ---------------------------------------------------------------------------
# Signal files know their time step


def _centre_frequency(samples, dt):
    spectrum = np.abs(np.fft.rfft(samples, 8 * samples.size)) ** 2
    f = np.fft.rfftfreq(8 * samples.size, dt)
    return float((f * spectrum).sum() / spectrum.sum())


def _finer_grid():
    """The model of small_simulation on cells of 0.05 mm."""
    return w.Model(w.maps.MapMaker(4, 3, 0.05).disc(1, 2, 2, 0.6), materials={0: "water", 1: (7.8, 5.9, 3.2)})


@pytest.mark.parametrize("change", [dict(cfl=0.6), dict(vmax=9.0), dict(order=4, cfl=0.5), dict(model=_finer_grid())],
                         ids=["cfl", "vmax", "order", "grid-step"])
def test_signal_files_carry_their_time_step_and_follow_a_changed_one(tmp_path, change):
    """Every signal file of a written case has its sidecar NAME.dt holding
    the case's DeltaT; a time step changed through the API after a signal
    array was made re-samples it: the pulse peaks at the same time and
    keeps its centre frequency, over the run's new count of steps."""
    sim = small_simulation()
    vy = sim.sources[1]
    before_dt = sim.dt
    original = vy.signal.copy()
    sim.write(tmp_path / "a")
    for name in ("array.sig", "source2.sig"):
        path = tmp_path / "a" / name
        assert (tmp_path / "a" / (name + ".dt")).read_text() == repr(before_dt) + "\n"
        assert io.read_signal_dt(path) == before_dt
    for key, value in change.items():
        setattr(sim, key, value)
    assert sim.dt != before_dt
    sim.write(tmp_path / "b")
    for name in ("array.sig", "source2.sig"):
        assert (tmp_path / "b" / (name + ".dt")).read_text() == repr(sim.dt) + "\n"
    played = io.read_signal(tmp_path / "b" / "source2.sig")
    assert played.size == sim.n_steps
    assert abs(np.argmax(np.abs(played)) * sim.dt - np.argmax(np.abs(original)) * before_dt) <= sim.dt
    assert _centre_frequency(played, sim.dt) == pytest.approx(_centre_frequency(original, before_dt), rel=5e-3)
    assert np.abs(played).max() == pytest.approx(np.abs(original).max(), rel=2e-2)
    # the pressure source's generated pulse is centred on its delay at either step
    pulse = io.read_signal(tmp_path / "b" / "array.sig")
    assert abs(np.argmax(w.signals.envelope(pulse)) * sim.dt - sim.sources[0].delay) <= 2 * sim.dt
    # read back, the array is known at the step its sidecar gives
    again = w.Simulation.read(tmp_path / "b")
    assert again.sources[1].sample_dt == sim.dt


# ---------------------------------------------------------------------------
# What the simulator refuses, refused first


def _material_with(**values):
    return dataclasses.replace(io.Material.isotropic(1, 7.8, 5.9, 3.2), **values)


@pytest.mark.parametrize("build, python_says, simulator_says", [
    (lambda: w.Simulation(_water(), 2, pml=10 ** 9),
     "pml (PML Thickness) 1000000000 is too large for the simulator's layer arrays on a 40 x 30 map: at most 46339",
     "Error: PML Thickness too large"),
    (lambda: w.Simulation(_water(), 2, pml=10 ** 9, edges="free"),
     "pml (PML Thickness) 1000000000: the run would need more than", "Error: not enough memory"),
    (lambda: w.Simulation(w.Model(np.ones((40, 30)), 0.1, {1: _material_with(x11=-0.1)}), 2, absorption=1),
     "the attenuation of material 1 would amplify the waves: its viscosities",
     "Error: the attenuation of material 1 would amplify the waves"),
    (lambda: w.Simulation(w.Model(np.ones((40, 30)), 0.1, {1: _material_with(a=-1.0, c=2.0)}), 2, absorption=2),
     "the attenuation of material 1 would amplify the waves: the product", "would amplify the waves"),
])
def test_what_the_simulator_refuses_is_refused_before_anything_is_written(tmp_path, wave2d_exe, build,
                                                                          python_says, simulator_says):
    """The simulator refuses the parameter file these settings give (run on
    it, written without the checks); Simulation.write and run refuse them
    first, naming the setting and what it allows, and write nothing."""
    sim = build()
    run_dir = tmp_path / "unchecked"
    run_dir.mkdir()
    io.write_map(run_dir / "Geometry.map2D", sim.model.map)
    sim.params().write(run_dir / "Parameters.ini2D")
    ran = subprocess.run([str(wave2d_exe), f"{run_dir}/"], capture_output=True, text=True, timeout=120)
    assert ran.returncode == 1 and simulator_says in ran.stdout, ran.stdout
    with pytest.raises(ValueError) as caught:
        sim.write(tmp_path / "case")
    assert python_says in str(caught.value)
    assert not (tmp_path / "case").exists()
    with pytest.raises(ValueError):
        sim.run(tmp_path / "run", exe=wave2d_exe, progress=False)
    assert not (tmp_path / "run").exists()


@pytest.mark.parametrize("key, value, said", [
    ("CPML Kappa", 0.5, "CPML Kappa (a key of the parameter file) must be at least 1"),
    ("CPML Reflection", -3, "CPML Reflection (a key of the parameter file) must be at least 0 dB"),
    ("MPML Ratio", -0.5, "MPML Ratio (a key of the parameter file) must be from 0 to 1"),
    ("CPML Alpha", "inf", "CPML Alpha (a key of the parameter file) must be a finite number"),
])
def test_settings_read_from_a_run_directory_are_checked_against_the_simulators_table(tmp_path, wave2d_exe, key,
                                                                                     value, said):
    """A run directory whose parameter file holds a setting out of the
    range the simulator's settings table gives: the simulator refuses it,
    and so does the Simulation read from it before writing it again."""
    sim = w.Simulation(_water(), 2, pml=4)
    run_dir = sim.write(tmp_path / "case")
    p = io.read_params(run_dir)
    p.set(key, value)
    p.write(run_dir / "Parameters.ini2D")
    ran = subprocess.run([str(wave2d_exe), f"{run_dir}/"], capture_output=True, text=True, timeout=120)
    assert ran.returncode == 1 and f"Error: {key}" in ran.stdout, ran.stdout
    with pytest.raises(ValueError, match=re.escape(said)):
        w.Simulation.read(run_dir).write(tmp_path / "again")
    assert not (tmp_path / "again").exists()


@pytest.mark.parametrize("build, said", [
    (lambda: w.Simulation(_water(), 2, absorption=3), "absorption (Absorption Type) must be from 0 to 2, not 3"),
    (lambda: w.Simulation(_water(), 2, edges={"xm": 7}), "edges['xm'] (Xm Boundary) must be from 0 to 4, not 7"),
    (lambda: w.Simulation(_water(), 2, pml=-1, edges="free"), "pml (cells) must be a finite number of at least 0"),
    (lambda: w.Simulation(_water(), 2).snapshots(times=np.linspace(0, 1.9, 200)),
     "200 snapshot times for a run of"),
])
def test_settings_out_of_the_tables_range_are_refused(tmp_path, build, said):
    with pytest.raises(ValueError, match=re.escape(said)):
        build().write(tmp_path / "case")
    assert not (tmp_path / "case").exists()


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
# The stability rule, to the last bit


def _formula_refuses(material, vmax, h, cfl, order):
    """The simulator's test written out: DeltaT from its formula, then
    DeltaT·DeltaT·λ·L > H·H·(1 + 1e-9)."""
    s = io.spatial_order(order)["coefficient_sum"]
    dt = (cfl * h) / (1.4142135623730951 * vmax) if order == 2 else (cfl * h) / (1.4142135623730951 * vmax * s)
    a, d, b = material.c11 + material.c33, material.c22 + material.c33, material.c12 + material.c33
    lam = ((a + d) / 2 + np.sqrt(((a - d) / 2) * ((a - d) / 2) + b * b)) * (s * s)
    return bool(dt * dt * lam * (1.0 / material.density) > h * h * (1 + 1e-9))


def _limit_vmax(material, h, cfl, order):
    """The smallest Vmax (a double) that the formula accepts: a search over
    the bits of positive doubles, where the verdict is monotonic."""
    lo, hi = np.float64(1e-3), np.float64(1e3)   # refused, accepted
    assert _formula_refuses(material, float(lo), h, cfl, order) and not _formula_refuses(material, float(hi), h,
                                                                                          cfl, order)
    ilo, ihi = int(lo.view(np.int64)), int(hi.view(np.int64))
    while ihi - ilo > 1:
        mid = (ilo + ihi) // 2
        if _formula_refuses(material, float(np.int64(mid).view(np.float64)), h, cfl, order):
            ilo = mid
        else:
            ihi = mid
    return float(np.int64(ihi).view(np.float64))


# C11 != C22 (and C12, C33 apart): reading one stiffness for another moves the limit
ANISOTROPIC = io.Material(1, 1.61, 23.7, 61.3, 7.9, 11.2)
ALUMINIUM = io.Material(1, 2.7, 107.2, 107.2, 55.4, 25.9)
# two whose limit at order 8 (the first) or 4 (the second) moves by an ulp
# when λ·S·S is rounded as (λ·S)·S instead of the simulator's λ·(S·S)
ROUNDING_8 = io.Material(1, 3.495, 104.805, 190.34, 47.484, 33.111)
ROUNDING_4 = io.Material(1, 3.099, 93.432, 31.138, 10.969, 83.607)


@pytest.mark.parametrize("material", [ANISOTROPIC, ALUMINIUM, ROUNDING_8, ROUNDING_4],
                         ids=["anisotropic", "aluminium", "rounding8", "rounding4"])
@pytest.mark.parametrize("order", [2, 4, 8])
def test_the_stability_limit_is_the_simulators_to_one_ulp_of_vmax(tmp_path, wave2d_exe, material, order):
    """At the Vmax where the simulator's formula turns, and one ulp on
    either side: Python refuses exactly when the formula does, and the
    simulator's own run agrees (with the same Vmax in its message)."""
    h, cfl = 0.1, 0.99
    limit = _limit_vmax(material, h, cfl, order)
    cases = [(np.nextafter(limit, 0.0), True), (limit, False), (np.nextafter(limit, np.inf), False)]
    for k, (vmax, refused) in enumerate(cases):
        vmax = float(vmax)
        assert _formula_refuses(material, vmax, h, cfl, order) == refused
        sim = w.Simulation(w.Model(np.ones((12, 10)), h, {1: material}), 0.05, vmax=vmax, cfl=cfl, order=order,
                           pml=2)
        try:
            sim.check()
            python_said = None
        except ValueError as error:
            python_said = str(error)
        assert (python_said is not None) == refused, (vmax, python_said)
        run_dir = tmp_path / f"case{k}"
        run_dir.mkdir()
        io.write_map(run_dir / "Geometry.map2D", sim.model.map)
        p = sim.params()
        assert p.value("Vmax") == vmax
        p.write(run_dir / "Parameters.ini2D")
        ran = subprocess.run([str(wave2d_exe), f"{run_dir}/"], capture_output=True, text=True, timeout=120)
        simulator_refused = "beyond the stability limit of material 1" in ran.stdout
        assert simulator_refused == refused and ran.returncode == (1 if refused else 0), (vmax, ran.stdout)
        if refused:
            required = re.search(r"Vmax must be at least (\S+)", ran.stdout).group(1)
            assert f"vmax must be at least {required} mm/µs" in python_said


def test_the_default_vmax_passes_the_stability_rule_of_an_anisotropic_material(tmp_path, wave2d_exe):
    """C11 = C22 = 10, C12 = 8, C33 = 10 GPa at 1 g/cm³: the quasi-P wave
    across the diagonal, √19 = 4.36 mm/µs, outruns the P speed along the
    axes, √10; the default vmax is the faster one and the simulator runs the
    case.  Isotropic materials keep their P speed."""
    diagonal = io.Material(1, 1.0, 10.0, 10.0, 8.0, 10.0)
    sim = w.Simulation(w.Model(np.ones((12, 10)), 0.1, {1: diagonal}), 0.05, pml=2)
    assert sim.vmax == 4.359 and sim.model.fastest() == pytest.approx(19 ** 0.5)
    run_dir = sim.write(tmp_path / "case")
    assert run_simulator(wave2d_exe, run_dir).returncode == 0
    assert w.Simulation(_water(), 1).vmax == 1.5
    assert w.Simulation(_water(value=1), 1).vmax == 5.9
