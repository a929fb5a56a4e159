"""Materials and sources of a Simulation: materials by name, speeds or
stiffnesses, the physical source levels found at the source, signal arrays
that follow a changed time step."""

import numpy as np
import pytest

import wave2d as w
from simcases import small_simulation
from wave2d import io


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
