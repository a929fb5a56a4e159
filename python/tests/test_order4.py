"""The fourth-order stencil ("Spatial Order" 4, CFL 0.5) against the
physics, on small real runs: a plane wave arrives at distance / speed along
either axis, a symmetry edge is the mirror of the doubled map, the absorbing
layers of both types echo below -60 dB at normal incidence."""

import numpy as np
import pytest

from conftest import run_simulator
from wave2d import io
from wave2d.signals import envelope

WATER = 1.5


def write_case(run_dir, materials_map, h, vmax, length, emitters, receivers, edges=(0, 0, 0, 0), w=10,
               extra=()):
    """A run directory at order 4, CFL 0.5 (water unless `extra` says
    otherwise); returns its Params."""
    run_dir.mkdir(parents=True, exist_ok=True)
    io.write_map(run_dir / "Geometry.map2D", materials_map)
    p = io.Params("A fourth-order test case.\n")
    for key, value in [("Vmax    ", vmax), ("Grid Step", h), ("Simulation Length", length),
                       ("Xm Boundary", edges[0]), ("Xp Boundary", edges[1]),
                       ("Ym Boundary", edges[2]), ("Yp Boundary", edges[3]), ("PML Thickness", w),
                       ("Snapshots Record Period", 1e9), ("Spatial Order", 4), ("CFL Coefficient", 0.5)] + list(extra):
        p.set(key, value)
    p.set_emitters(emitters)
    p.set_receivers(receivers)
    p.write(run_dir / "Parameters.ini2D")
    return p


def pressure_source(x, y, f, delay, orientation="2", width=1, bandwidth=0.8):
    return [io.Emitter(c, 1, f, delay, bandwidth, orientation=orientation, position1=x, position2=y,
                       element_width=width) for c in ("T11", "T22")]


def crossing(t, trace, guess):
    """The zero crossing nearest `guess`, interpolated between samples."""
    k = np.argmin(np.abs(t - guess))
    c = np.flatnonzero(np.sign(trace[:-1]) != np.sign(trace[1:]))
    c = c[np.argmin(np.abs(c - k))]
    return t[c] + (t[c + 1] - t[c]) * trace[c] / (trace[c] - trace[c + 1])


@pytest.mark.parametrize("axis", ["x", "y"])
def test_plane_wave_arrives_at_distance_over_speed(axis, wave2d_exe, tmp_path):
    # A 2 MHz burst in a water strip two cells wide (symmetry edges), 30 cells
    # per wavelength, Vmax 6.3 as beside aluminium: the grid's dispersion
    # delays the burst by about 0.1 of a step after 10 mm.  Each sample of a
    # burst is added over its step's stress update: in the receiver's time the
    # burst is centred half a step before the sample it is built around.
    h, f, vmax = 0.025, 2.0, 6.3
    j0, dj = 80, 400                     # 2 mm, then 10 mm
    n = j0 + dj + 80
    length = 1.0 + dj * h / WATER + 1.0
    if axis == "y":
        m, edges = np.zeros((2, n), np.uint8), (1, 1, 0, 0)
        src, rec = pressure_source(0, j0, f, 1.0, width=2), io.ReceiverArray("T22", "r", "2", 0, 0, j0 + dj, 1, 1, 1)
    else:
        m, edges = np.zeros((n, 2), np.uint8), (0, 0, 1, 1)
        src = pressure_source(j0, 0, f, 1.0, orientation="1", width=2)
        rec = io.ReceiverArray("T11", "r", "1", 0, j0 + dj, 0, 1, 1, 1)
    p = write_case(tmp_path, m, h, vmax, length, src, [rec], edges=edges)
    run_simulator(wave2d_exe, tmp_path)
    data, info = io.read_receiver(tmp_path / f"r_{rec.component}.rcv2D")
    dt = p.dt
    # the time step of the fourth-order stencil: the stability limit over 9/8 + 1/24
    assert info.period == pytest.approx(0.5 * h / (np.sqrt(2) * vmax * (9 / 8 + 1 / 24)), rel=1e-12)
    assert info.n_samples == p.n_steps
    start = int(1.0 / dt) * dt - 0.5 * dt
    arrival = crossing(info.times(), data[0], start + dj * h / WATER)
    assert abs(arrival - start - dj * h / WATER) < 0.25 * dt


@pytest.mark.parametrize("pml_type", [0, 1])
def test_layer_echo_at_normal_incidence(pml_type, wave2d_exe, tmp_path):
    # A 1 MHz point source 5 mm from the Yp edge (15 cells per wavelength),
    # W = 10: the echo at a receiver 5 mm before the edge (the difference from
    # a run whose edge is 10 mm further) against the incident wave at the
    # mirror image in that run.
    h, f, nx, xs, ys = 0.1, 1.0, 100, 50, 50
    length = 1.5 + 10.0 / WATER + 1.5
    extra = [("PML Type", pml_type)]
    near, far = tmp_path / "near", tmp_path / "far"
    src = pressure_source(xs, ys, f, 1.5, bandwidth=0.6)
    write_case(near, np.zeros((nx, 100), np.uint8), h, WATER, length, src,
               [io.ReceiverArray("T22", "r", "2", 0, xs + 5, ys, 1, 1, 1)], extra=extra)
    write_case(far, np.zeros((nx, 200), np.uint8), h, WATER, length, src,
               [io.ReceiverArray("T22", "r", "2", 0, xs + 5, ys, 1, 1, 1),
                io.ReceiverArray("T22", "i", "2", 0, xs + 5, ys + 100, 1, 1, 1)], extra=extra)
    run_simulator(wave2d_exe, near)
    run_simulator(wave2d_exe, far)
    a, _ = io.read_receiver(near / "r_T22.rcv2D")
    b, _ = io.read_receiver(far / "r_T22.rcv2D")
    image, _ = io.read_receiver(far / "i_T22.rcv2D")
    incident = envelope(image[0]).max()
    assert incident > 0
    assert 20 * np.log10(envelope(a[0] - b[0]).max() / incident) <= -60.0


@pytest.mark.parametrize("pml_type", [0, 1])
def test_symmetry_edge_is_the_mirror_of_the_doubled_map(pml_type, wave2d_exe, tmp_path):
    # The symmetry plane is the face x = 0 of the half map: a source at cell i
    # of the half map is the pair of cells half + i and half - 1 - i of the
    # doubled one, every field of the half map the same to the bit.
    half, ny, i0, j0 = 30, 40, 4, 15
    comps = ("T11", "T22", "T12", "V1", "V2")
    extra = [("PML Type", pml_type)]

    def recs(offset):
        return [io.ReceiverArray(c, f"{c}_{r}", "2", 0, offset, r, half, 1, 1) for c in comps for r in (j0, j0 + 9)]

    a, b = tmp_path / "half", tmp_path / "doubled"
    write_case(a, np.zeros((half, ny), np.uint8), 0.1, WATER, 8.0, pressure_source(i0, j0, 1.0, 1.5), recs(0),
               edges=(1, 0, 0, 0), extra=extra)
    write_case(b, np.zeros((2 * half, ny), np.uint8), 0.1, WATER, 8.0,
               pressure_source(half + i0, j0, 1.0, 1.5) + pressure_source(half - 1 - i0, j0, 1.0, 1.5), recs(half),
               extra=extra)
    run_simulator(wave2d_exe, a)
    run_simulator(wave2d_exe, b)
    largest = 0.0
    for c in comps:
        for r in (j0, j0 + 9):
            x, _ = io.read_receiver(a / f"{c}_{r}_{c}.rcv2D")
            y, _ = io.read_receiver(b / f"{c}_{r}_{c}.rcv2D")
            np.testing.assert_array_equal(x, y)
            largest = max(largest, np.abs(y).max())
    assert largest > 0.01


def test_rayleigh_wave_on_a_free_edge_within_one_percent_at_eight_cells(wave2d_exe, tmp_path, monkeypatch):
    """The Rayleigh wave of docs/validation (a vertical force on the free top
    edge of aluminium, the phase speed at 1 MHz between receivers 10 and 30
    mm away) at 8 cells per shear wavelength: within 1 % of Viktorov's speed
    at order 4, CFL 0.5 (the free edge's adjusted differences; with the
    stress images it ran 2.5 % slow), where order 2 at CFL 0.99 is off by
    more than 1 %."""
    import sys
    from pathlib import Path
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "docs" / "validation"))
    import make_figures as mf
    import order4
    monkeypatch.setattr(mf, "EXE", Path(wave2d_exe))
    monkeypatch.setattr(mf, "WORK", tmp_path)
    monkeypatch.setenv("WAVE2D_NO_WARNINGS", "1")
    nu = mf.AL.c12 / (2 * (mf.AL.c12 + mf.AL.c33))
    viktorov = order4.viktorov_ratio(nu) * mf.AL_S
    fourth, _ = order4.rayleigh_speed(4, 0.5, 8.0)
    second, _ = order4.rayleigh_speed(2, 0.99, 8.0)
    assert abs(fourth / viktorov - 1) < 0.01
    assert abs(second / viktorov - 1) > 0.01
