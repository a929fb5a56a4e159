"""The gallery examples, run end to end at a reduced size.

Each test copies an example's inputs into a temporary directory, shrinks it
(a narrower map, fewer steps, fewer elements), runs the simulator (env
WAVE2D_EXE, default build/wave2d) and checks the physics the example is
about: echo and arrival times against distance / speed, a source that comes
back to rest, the Rayleigh speed, the refocusing of a time-reversed wave.

Times are read at the peak of the trace envelope. The grid delays a pulse a
little (about 1 % of the travel time at 15 cells per wavelength when Vmax is
well above the speed of the wave), hence the tolerances."""

import shutil
from pathlib import Path

import numpy as np
import pytest

from conftest import ROOT, run_simulator
from wave2d import io
from wave2d.signals import envelope

EXAMPLES = ROOT / "examples"


def copy_inputs(name: str, target: Path) -> io.Params:
    target.mkdir(parents=True)
    for f in ("Parameters.ini2D", "Geometry.map2D"):
        shutil.copy(EXAMPLES / name / f, target / f)
    return io.Params.read(target / "Parameters.ini2D")


def crop(run_dir: Path, params: io.Params, x0: int, x1: int, y0: int = 0, y1=None) -> None:
    """Keeps the cells x0 <= i < x1, y0 <= j < y1 of the map and moves every
    array with them."""
    m = io.read_map(run_dir / "Geometry.map2D")
    io.write_map(run_dir / "Geometry.map2D", m[x0:x1, y0:y1])
    for arrays, setter in ((params.emitters, params.set_emitters),
                           (params.receivers, params.set_receivers)):
        for a in arrays:
            a.position1 -= x0
            a.position2 -= y0
        setter(arrays)


def peak_time(t, trace, lo, hi) -> float:
    window = (t > lo) & (t < hi)
    return t[window][np.argmax(envelope(trace)[window])]


WATER = 1.5                                    # mm/us
AL_L, AL_S = np.sqrt(107.2 / 2.7), np.sqrt(25.9 / 2.7)


def test_inclusion_echo_of_the_disc_and_a_source_at_rest(wave2d_exe, tmp_path):
    # 10 mm x 15 mm around the disc instead of 20 mm x 15 mm, 11 us instead of 14.
    run_dir = tmp_path / "inclusion"
    p = copy_inputs("inclusion", run_dir)
    crop(run_dir, p, 100, 300)
    p.set("Simulation Length", 11)
    e = p.emitters[0]
    # the vertical velocity on the faces just above the emitting cells
    p.set_receivers(p.receivers + [io.ReceiverArray("V2", "at_source", "2", 0, e.position1,
                                                    e.position2 + 1, e.n_elements, e.pitch,
                                                    e.element_width)])
    p.write(run_dir / "Parameters.ini2D")
    run_simulator(wave2d_exe, run_dir)

    echo, info = io.read_receiver(run_dir / "pulse_echo_T22.rcv2D")
    t = info.times()
    h = info.h
    array_y = (e.position2 + 0.5) * h
    disc_front = 10.0 - 2.0
    # Focusing fires the centre elements last, by the path difference to the focus.
    half_span = (e.n_elements - 1) * e.pitch / 2
    focal_delay = (np.hypot(e.focus, half_span) - e.focus) * h / e.velocity
    expected = e.delay + focal_delay + 2 * (disc_front - array_y) / WATER
    assert peak_time(t, echo.sum(0), 5.0, 11.0) == pytest.approx(expected, abs=0.25)

    # A pressure source in water leaves the water at rest once the burst is
    # over and before the echo comes back.
    v, _ = io.read_receiver(run_dir / "at_source_V2.rcv2D")
    v = v.sum(0)
    quiet = (t > 3.0) & (t < 6.0)
    assert np.abs(v[quiet]).max() < 0.02 * np.abs(v).max()


def test_plate_echoes_front_wall_hole_back_wall(wave2d_exe, tmp_path):
    # 9 mm wide instead of 16, 16 elements instead of 32, 11 us instead of 13.
    run_dir = tmp_path / "plate"
    p = copy_inputs("plate_flaw", run_dir)
    for arrays, setter in ((p.emitters, p.set_emitters), (p.receivers, p.set_receivers)):
        for a in arrays:
            a.position1, a.n_elements = 97, 16
        setter(arrays)
    crop(run_dir, p, 80, 260)
    p.set("Simulation Length", 11)
    p.write(run_dir / "Parameters.ini2D")
    run_simulator(wave2d_exe, run_dir)

    traces, info = io.read_receiver(run_dir / "array_T22.rcv2D")
    t = info.times()
    h = info.h
    delay = p.emitters[0].delay
    water_path = (info.position2 + 0.5) * h - 9.0
    front = peak_time(t, traces.sum(0), 6.0, 8.4)
    back = peak_time(t, traces.sum(0), 9.5, 10.8)
    assert front - delay == pytest.approx(2 * water_path / WATER, rel=0.03)
    assert back - front == pytest.approx(2 * 7.0 / AL_L, rel=0.02)

    # The hole (top 3.5 mm below the front face, at x = 9 mm) echoes on the
    # elements above it and hardly on those 3.5 mm aside.
    hole = front + 2 * 3.5 / AL_L
    x, _ = info.element_centres()
    x = x + 80 * h                                     # back to the example's coordinates
    above = np.argmin(np.abs(x - 9.0))
    aside = np.argmin(np.abs(x - 5.5))
    window = np.abs(t - hole) < 0.2
    assert envelope(traces[above])[window].max() > 1.5 * envelope(traces[aside])[window].max()


def test_rayleigh_wave_speed_and_no_spreading(wave2d_exe, tmp_path):
    # 30 mm x 10 mm instead of 40 mm x 15 mm, four receivers, 10 us instead of 13.
    run_dir = tmp_path / "rayleigh"
    p = copy_inputs("rayleigh", run_dir)
    r = p.receivers
    r[0].n_elements = 4
    p.set_receivers(r)
    crop(run_dir, p, 0, 300, 50, 150)
    p.set("Simulation Length", 10)
    p.write(run_dir / "Parameters.ini2D")
    run_simulator(wave2d_exe, run_dir)

    traces, info = io.read_receiver(run_dir / "surface_V2.rcv2D")
    t = info.times()
    x, _ = info.element_centres()
    arrivals = [peak_time(t, tr, 0.0, t[-1]) for tr in traces]
    speed = np.polyfit(arrivals, x, 1)[0]
    aluminium = io.Material(1, 2.7, 107.2, 107.2, 55.4, 25.9)
    assert speed == pytest.approx(aluminium.rayleigh_speed(), rel=0.015)
    assert 0.91 < speed / AL_S < 0.94
    # A surface wave in 2-D does not spread: its amplitude holds along the surface.
    peaks = [envelope(tr).max() for tr in traces]
    assert min(peaks) > 0.8 * max(peaks)


def test_time_reversal_refocuses_on_the_source(wave2d_exe, tmp_path):
    # Already small (10 mm x 10 mm, 8 us): run as it is, from a copy.
    work = tmp_path / "examples" / "time_reversal"
    shutil.copytree(EXAMPLES / "time_reversal", work,
                    ignore=shutil.ignore_patterns("*.rcv2D", "*.snp2D", "*.ver"))
    run_simulator(wave2d_exe, work / "record", cwd=tmp_path)
    for side in ("bottom", "top", "left", "right"):
        data, info = io.read_receiver(work / "record" / f"{side}_T22.rcv2D")
        io.write_array_source(work / "playback" / f"{side}.rcv2D", data[:, ::-1], info)
    run_simulator(wave2d_exe, work / "playback", cwd=tmp_path)
    peak, _ = io.read_snapshot(work / "playback" / "MaxT22.snp2D")
    inner = peak[12:-12, 12:-12]
    i, j = np.unravel_index(np.argmax(inner), inner.shape)
    assert abs(i + 12 - 50) <= 1 and abs(j + 12 - 40) <= 1

    for component, name in (("V1", "Vx0"), ("V2", "Vy0"), ("T11", "Txx0"), ("T22", "T220"),
                            ("T12", "T120")):
        shutil.copy(work / "record" / f"{component}_001.snp2D", work / "restart" / f"{name}.snp2D")
    run_simulator(wave2d_exe, work / "restart", cwd=tmp_path)
    peak, _ = io.read_snapshot(work / "restart" / "MaxT22.snp2D")
    assert np.unravel_index(np.argmax(peak), peak.shape) == (50, 40)


def test_every_gallery_picture_has_its_colour_bar(small_run):
    """The gallery's panels (a field, a maximum map, a B-scan) each come
    with a colour bar in its unit; the speed |V| on a scale from 0."""
    import sys

    import matplotlib.pyplot as plt

    sys.path.insert(0, str(EXAMPLES))
    import make_gallery

    run_dir, _ = small_run
    fig, axes = plt.subplots(1, 3)
    make_gallery.field(axes[0], run_dir / "images" / "V_002.snp2D", run_dir, "speed")
    make_gallery.decibels(axes[1], run_dir / "images" / "MaxT22.snp2D", run_dir, "largest |Tyy|")
    make_gallery.bscan(axes[2], run_dir / "line_T22.rcv2D", "B-scan", 0.5)
    bars = [ax for ax in fig.axes if ax not in axes]
    assert len(bars) == 3 and all(not ax.images for ax in bars)
    assert [bar.get_ylabel() for bar in bars] == ["speed (mm/µs)", "dB re. peak (amplitude)",
                                                  "Tyy, mean of 2 cells (GPa)"]
    assert axes[0].images[0].get_clim()[0] == 0.0
    plt.close(fig)
