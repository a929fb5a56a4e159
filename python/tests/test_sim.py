"""Simulations built, run and read from Python (wave2d.sim): a run through
the API gives the bytes of the same case run from the command line, errors
come back with the simulator's message, run directories round-trip, and the
physical source levels are found at the source."""

import dataclasses
import filecmp
import os
import shutil
import subprocess
import sys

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
    assert seen[-1] == sim.n_steps and len(seen) > 10  # fed by the progress lines as the run goes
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


@pytest.mark.parametrize("change, spoil, message", [
    # refused at start-up
    (lambda sim: sim.add(w.Source(3.9, 1, kind="Tyy", elements=3, pitch=0.5)), None,
     "Pb on emitters array T22 number 2"),
    (lambda sim: setattr(sim, "vmax", -1.0), None, "Vmax"),
    # stopped during the run, right after a progress line
    (lambda sim: None, _remove_images, "Problem with directory"),
])
def test_a_failed_run_raises_the_simulators_message(tmp_path, wave2d_exe, change, spoil, message):
    sim = small_simulation()
    change(sim)
    run_dir = sim.write(tmp_path / "case")
    if spoil:
        spoil(run_dir)
    with pytest.raises(w.SimulationError) as caught:
        w.run(run_dir, progress=_Bar, exe=wave2d_exe)
    direct = subprocess.run([str(wave2d_exe), str(run_dir) + "/"], capture_output=True, text=True)
    assert direct.returncode == caught.value.returncode == 1
    assert str(caught.value) == direct.stdout.strip().splitlines()[-1] and message in str(caught.value)


def test_write_read_write_gives_the_same_run_directory(tmp_path):
    sim = small_simulation()
    sim.write(tmp_path / "a")
    again = w.Simulation.read(tmp_path / "a")
    assert [type(s).__name__ for s in again.sources + again.receivers] == ["Source", "Source", "Receiver", "Receiver"]
    assert again.sources[0].kind == "pressure" and again.sources[1].kind == "V2"
    assert again.snapshot_quantities == ["V", "T22"] and again.max_map_quantities == ["V", "T22"]
    again.write(tmp_path / "b")
    files = sorted(p.name for p in (tmp_path / "a").iterdir() if p.is_file())
    assert files == ["Geometry.map2D", "Parameters.ini2D", "array.sig", "source2.sig"]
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


def test_the_readme_example_runs_as_written(tmp_path):
    # the Python block that follows the quick start, from a folder holding the
    # clone's python/ (as from the root of a fresh clone)
    text = (ROOT / "README.md").read_text()
    start = text.index("```python\n", text.index("## Quick start")) + len("```python\n")
    code = text[start:text.index("```", start)]
    (tmp_path / "python").symlink_to(ROOT / "python")
    env = dict(os.environ, MPLBACKEND="Agg")
    if (ROOT / "build" / "wave2d").is_file():
        env.pop("WAVE2D_EXE", None)  # found where a fresh clone builds it
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "100%" in done.stderr  # the progress bar went to its end
    pictures = list(tmp_path.glob("*.png"))
    assert len(pictures) == 1 and pictures[0].stat().st_size > 10000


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
