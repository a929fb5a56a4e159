#!/usr/bin/env python3
"""Runs the validation cases of docs/validation.md and docs/physics.md,
prints the measured numbers and draws docs/images/validation_*.png.

usage: make_figures.py [--exe build/wave2d] [--work DIR]

Every case is a small run directory written with the toolkit and run once
(a few minutes in all on one core; the throughput case needs
wave2d_throughput beside the simulator). Times are read at the zero crossing at
the centre of a sine burst (interpolated between samples), amplitudes at the
peak of the trace envelope."""
import argparse
import subprocess
import sys
import tempfile
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))
from wave2d import io  # noqa: E402
from wave2d.signals import envelope  # noqa: E402

IMAGES = ROOT / "docs" / "images"
WATER = 1.5
AL = io.Material(1, 2.7, 107.2, 107.2, 55.4, 25.9)
AL_L, AL_S = np.sqrt(107.2 / 2.7), np.sqrt(25.9 / 2.7)
EXE = ROOT / "build" / "wave2d"
WORK = Path(".")
_count = [0]


def save_figure(fig, name):
    """Lays out fig, writes it to docs/images/name and closes it."""
    fig.tight_layout()
    fig.savefig(IMAGES / name, dpi=72)
    plt.close(fig)


def run_case(materials_map, h, vmax, length, emitters, receivers, edges=(0, 0, 0, 0), w=20,
             materials=(), extra=(), fails=False):
    """Writes and runs one run directory; returns its path.  The run must
    end with status 0, or with FAILS, stop with status 1: the path and the
    run's last line are returned then."""
    _count[0] += 1
    d = WORK / f"case{_count[0]:02d}"
    d.mkdir(parents=True, exist_ok=True)
    io.write_map(d / "Geometry.map2D", materials_map)
    p = io.Params("Validation case.\n")
    for key, value in [("Vmax    ", vmax), ("Grid Step", h), ("Simulation Length", length),
                       ("Xm Boundary", edges[0]), ("Xp Boundary", edges[1]),
                       ("Ym Boundary", edges[2]), ("Yp Boundary", edges[3]),
                       ("PML Thickness", w), ("Snapshots Record Period", 1e9)] + list(extra):
        p.set(key, value)
    if materials:
        p.set_materials([io.Material(0)] + list(materials))
    p.set_emitters(emitters)
    p.set_receivers(receivers)
    p.write(d / "Parameters.ini2D")
    if fails:
        out = subprocess.run([str(EXE), f"{d}/"], capture_output=True, text=True)
        if out.returncode != 1:
            raise RuntimeError(f"{d}: expected the run to stop with status 1, got {out.returncode}")
        # The error line (warnings, on standard error, may come after it).
        lines = (out.stdout + "\n" + out.stderr).strip().splitlines()
        errors = [line for line in lines if line.startswith("Error")]
        return d, (errors or lines or [""])[-1]
    subprocess.run([str(EXE), f"{d}/"], check=True, stdout=subprocess.DEVNULL)
    return d


def pressure_source(x, y, f, delay, width=1, orientation="2", bandwidth=0.8, n=1, pitch=1):
    """Txx and Tyy driven together: an isotropic pressure source."""
    return [io.Emitter(c, 1, f, delay, bandwidth, orientation=orientation, position1=x,
                       position2=y, n_elements=n, pitch=pitch, element_width=width)
            for c in ("T11", "T22")]


def centre_time(t, trace, guess=None):
    """Time of the zero crossing nearest the expected arrival `guess`, or
    nearest the envelope peak without one (a sine burst is zero at its
    centre)."""
    k = np.argmax(envelope(trace)) if guess is None else np.argmin(np.abs(t - guess))
    crossings = np.flatnonzero(np.sign(trace[:-1]) != np.sign(trace[1:]))
    c = crossings[np.argmin(np.abs(crossings - k))]
    return t[c] + (t[c + 1] - t[c]) * trace[c] / (trace[c] - trace[c + 1])


def burst_centre(delay, dt):
    return int(delay / dt) * dt


# ---------------------------------------------------------------- propagation


def plane_wave_arrivals(h, vmax, f=2.0, distance=10.0, cfl=0.99):
    """A plane wave along y in a water strip (symmetry edges on x): time of
    the burst centre after `distance` mm, minus distance / speed."""
    ny = int(round((distance + 4.0) / h))
    j0 = int(round(2.0 / h))
    j1 = j0 + int(round(distance / h))
    d = run_case(np.zeros((2, ny), np.uint8), h, vmax, 1.0 + distance / WATER + 1.5,
                 pressure_source(0, j0, f, 1.0, width=2),
                 [io.ReceiverArray("T22", "r", "2", 0, 0, j1, 1, 1, 1)], edges=(1, 1, 0, 0),
                 extra=[("CFL Coefficient", cfl)])
    data, info = io.read_receiver(d / "r_T22.rcv2D")
    dt = io.Params.read(d).dt
    # a plane wave keeps its shape: the crossing at the envelope peak is the centre
    return centre_time(info.times(), data[0]) - burst_centre(1.0, dt) - distance / WATER


def point_source_spreading():
    """A one-cell pressure source in a 25 mm x 15 mm water tank, H = 0.05 mm,
    receivers every 1 mm along x from 1 to 14 mm: arrival times and peak
    amplitudes."""
    h = 0.05
    d = run_case(np.zeros((500, 300), np.uint8), h, WATER, 12.0,
                 pressure_source(100, 150, 2.0, 1.0),
                 [io.ReceiverArray("T22", "line", "2", 0, 120, 150, 14, 20, 1)])
    data, info = io.read_receiver(d / "line_T22.rcv2D")
    dt = io.Params.read(d).dt
    r = (np.arange(14) * 20 + 20) * h
    t0 = burst_centre(1.0, dt)
    arrivals = np.array([centre_time(info.times(), tr, t0 + rk / WATER) for rk, tr in zip(r, data)]) - t0
    peaks = np.array([envelope(tr).max() for tr in data])
    return r, arrivals, peaks


def reflection_normal(material):
    """Plane wave from water onto a half-space at normal incidence (a strip
    with symmetry edges): the echo at a receiver 5 mm before the interface,
    divided by the wave that has travelled as far (15 mm) in an all-water
    strip, so that the grid's own dispersion cancels out."""
    h, vmax = 0.05, max(material_speed(material), WATER)
    m = np.zeros((2, 400), np.uint8)
    m[:, 300:] = 1
    source = pressure_source(0, 100, 2.0, 1.0, width=2)
    d = run_case(m, h, vmax, 14.0, source, [io.ReceiverArray("T22", "r", "2", 0, 0, 200, 1, 1, 1)],
                 edges=(1, 1, 0, 0), materials=[material])
    ref = run_case(np.zeros((2, 500), np.uint8), h, vmax, 14.0, source,
                   [io.ReceiverArray("T22", "r", "2", 0, 0, 399, 1, 1, 1)], edges=(1, 1, 0, 0))
    data, info = io.read_receiver(d / "r_T22.rcv2D")
    image, _ = io.read_receiver(ref / "r_T22.rcv2D")
    t = info.times()
    reflected = envelope(data[0])[t > 1 + 15 / WATER - 1].max()
    travelled = envelope(image[0]).max()
    z1, z2 = WATER, material.density * material_speed(material)
    return reflected / travelled, (z2 - z1) / (z2 + z1)


def material_speed(m):
    return np.sqrt(m.c22 / m.density)


# ---------------------------------------------------------------- absorbing layers


def layer_echoes(ws=(10, 20, 40), extra=(), xs=50, nx=700, bandwidth=0.6):
    """Echo of the y = Y edge for a point source 5 mm from it, seen by
    receivers 5 mm from the edge at lateral offsets L: incidence angle
    atan(L / 10 mm); a 1 MHz burst of relative bandwidth `bandwidth` (0.6,
    the narrow burst; 1.5, a broadband pulse of about one cycle). The echo
    is the difference from a run whose edge is
    10 mm further away; it is divided by the incident wave that a receiver at
    the mirror image of the first one sees in that reference run (same
    travel distance)."""
    h, f = 0.1, 1.0
    ny = 100
    ys = 50
    offsets_mm = np.array([0.0, 5.0, 10.0, 17.3, 27.5, 37.3, 56.7])
    angles = np.degrees(np.arctan(offsets_mm / 10.0))
    cols = xs + np.round(offsets_mm / h).astype(int)
    col0 = 5                                          # the normal-incidence receiver sits 0.5 mm aside
    cols[0] = xs + col0

    def receivers(row):
        return [io.ReceiverArray("T22", f"r{k}", "2", 0, c, row, 1, 1, 1) for k, c in enumerate(cols)]

    length = 1.5 + np.hypot(offsets_mm[-1], 10.0) / WATER + 1.5
    ref = run_case(np.zeros((nx, ny + 100), np.uint8), h, WATER, length,
                   pressure_source(xs, ys, f, 1.5, bandwidth=bandwidth),
                   receivers(ys) + [io.ReceiverArray("T22", f"i{k}", "2", 0, c, ys + 100, 1, 1, 1)
                                    for k, c in enumerate(cols)], w=40)
    result = {}
    for w in ws:
        d = run_case(np.zeros((nx, ny), np.uint8), h, WATER, length,
                     pressure_source(xs, ys, f, 1.5, bandwidth=bandwidth), receivers(ys), w=w, extra=extra)
        db = []
        for k in range(len(cols)):
            near, _ = io.read_receiver(d / f"r{k}_T22.rcv2D")
            far, _ = io.read_receiver(ref / f"r{k}_T22.rcv2D")
            image, _ = io.read_receiver(ref / f"i{k}_T22.rcv2D")
            echo = envelope(near[0] - far[0]).max()
            db.append(20 * np.log10(echo / envelope(image[0]).max()))
        result[w] = np.array(db)
    angles[0] = np.degrees(np.arctan(col0 * h / 10.0))
    return angles, result


CPML = [("PML Type", 1)]


def solid_layer_echo(extra=(), w=10, bandwidth=0.6):
    """The echo of the Yp edge in aluminium at normal incidence: a 1 MHz
    pressure source 5 mm from the edge, a Tyy receiver 5 mm from it on the
    source's column, against a run whose edge is 10 mm further away (the
    lateral edges 35 mm away, beyond the window), divided by the incident
    wave that a receiver at the mirror image sees in that run.  Both runs
    have the same layers, so that the echo of the Ym edge, as far from the
    source, cancels."""
    h, f, nx, ny, xs, ys = 0.1, 1.0, 700, 100, 350, 50
    length = 1.5 + 10.0 / AL_S + 1.5
    src = pressure_source(xs, ys, f, 1.5, bandwidth=bandwidth)

    def recs(row, name):
        return [io.ReceiverArray("T22", name, "2", 0, xs, row, 1, 1, 1)]

    ref = run_case(np.ones((nx, ny + 100), np.uint8), h, AL_L * 1.01, length, src,
                   recs(ys, "r") + recs(ys + 100, "i"), w=w, materials=[AL],
                   extra=[("Vmax in PML", AL_L)] + list(extra))
    d = run_case(np.ones((nx, ny), np.uint8), h, AL_L * 1.01, length, src, recs(ys, "r"), w=w, materials=[AL],
                 extra=[("Vmax in PML", AL_L)] + list(extra))
    near, _ = io.read_receiver(d / "r_T22.rcv2D")
    far, _ = io.read_receiver(ref / "r_T22.rcv2D")
    image, _ = io.read_receiver(ref / "i_T22.rcv2D")
    return 20 * np.log10(envelope(near[0] - far[0]).max() / envelope(image[0]).max())


def plot_spreading(axes, r, arrivals, peaks, title):
    """Arrival times against r / 1.5 on axes[0], peaks against 1/sqrt(r) on
    axes[1], for a point source in water."""
    axes[0].plot(r, arrivals, "o", label="measured")
    axes[0].plot(r, r / WATER, "k-", lw=0.8, label="r / 1.5 mm/µs")
    axes[0].set(xlabel="distance r (mm)", ylabel="arrival time (µs)", title=title)
    axes[0].legend()
    axes[1].loglog(r, peaks / peaks[-1], "o", label="measured")
    axes[1].loglog(r, np.sqrt(r[-1] / r), "k-", lw=0.8, label="1/√r")
    axes[1].set(xlabel="distance r (mm)", ylabel="peak Tyy (relative)", title="cylindrical spreading")
    axes[1].legend()


def edge_code_long_run(codes, extra=(), steps=100000, n=60, w=10, material=AL, vmax=6.4, quadrants=False,
                       cfl=0.99, stencil_sum=1.0, last_error=None):
    """A 60 x 60 map of one material, layers of W = 10 on the edges of code
    0 and the given codes elsewhere, Txx, Tyy and Vy set at one cell at the
    start: the kinetic energy of the map every 1000 steps (dB of its first
    value), shorter when the run blows up.  With quadrants, water (material
    0) fills the quadrants x < 30, y < 30 and x >= 30, y >= 30.  The time
    step is that of `cfl` and a stencil whose magnitudes sum to
    `stencil_sum` (the keys that choose them go in `extra`); the simulator's
    first error line, if any, goes to last_error[0]."""
    h = 0.1
    dt = cfl * h / (np.sqrt(2) * vmax * stencil_sum)
    _count[0] += 1
    d = WORK / f"case{_count[0]:02d}"
    d.mkdir(parents=True, exist_ok=True)
    for comp in ("T11", "T22", "V2"):
        a = np.zeros(io.component_shape(comp, n, n), np.float32)
        a[n // 2 - 7, n // 2 + 5] = 1.0
        io.write_initial_field(d, comp, a, h)
    m = np.ones((n, n), np.uint8)
    if quadrants:
        m[: n // 2, : n // 2] = 0
        m[n // 2:, n // 2:] = 0
    io.write_map(d / "Geometry.map2D", m)
    p = io.Params("Validation case: a long run beside edge codes.\n")
    for key, value in [("Vmax    ", vmax), ("Grid Step", h), ("Simulation Length", (steps - 0.5) * dt),
                       ("Xm Boundary", codes[0]), ("Xp Boundary", codes[1]),
                       ("Ym Boundary", codes[2]), ("Yp Boundary", codes[3]),
                       ("PML Thickness", w), ("Vmax in PML", vmax), ("Record Ekinetic Snapshots", 1),
                       ("Snapshots Record Period", 1000 * dt * 0.999999)] + list(extra):
        p.set(key, value)
    p.set_materials([io.Material(0), material])
    p.write(d / "Parameters.ini2D")
    assert io.Params.read(d).n_steps == steps, io.Params.read(d).n_steps
    out = subprocess.run([str(EXE), f"{d}/"], capture_output=True, text=True,
                         env={"WAVE2D_NO_WARNINGS": "1", "PATH": "/usr/bin:/bin"})
    if last_error is not None:
        errors = [line for line in (out.stdout + out.stderr).splitlines() if line.startswith("Error")]
        last_error[0] = errors[0] if errors else ""
    if not list(d.glob("Ec_*.snp2D")) and not list(d.glob("*/Ec_*.snp2D")):
        return np.array([])
    series, _ = io.read_snapshot_series(d, "Ec")
    energy = series.reshape(len(series), -1).astype(float).sum(axis=1)
    return 10 * np.log10(np.maximum(energy, 1e-300) / energy[0])


def grazing_strip(w, extra=(), depth=3, ext=300):
    """After Komatitsch & Martin (2007): a 1 MHz pressure source `depth`
    cells from the absorbing Ym edge of a strip 40 cells wide (its Yp edge a
    symmetry plane), receivers on the source's row 10, 20 and 30 mm away, so
    that the whole wave runs along the layer at grazing incidence. The
    reference is the same strip `ext` cells wider on the layer's side (its
    own edge echo arrives after the window). Returns the largest echo
    |trace - reference| over the receivers against the reference's peak, and
    the late energy (the last third of the window) of the difference against
    the reference's whole energy, both in dB."""
    h, f, nx, ny = 0.1, 1.0, 400, 40
    xs = 50
    offsets = (100, 200, 300)
    length = 35.0

    def case(extension):
        ys = depth + extension
        recs = [io.ReceiverArray("T22", f"g{k}", "2", 0, xs + o, ys, 1, 1, 1) for k, o in enumerate(offsets)]
        return run_case(np.zeros((nx, ny + extension), np.uint8), h, WATER, length,
                        pressure_source(xs, ys, f, 1.5, bandwidth=0.6), recs, edges=(0, 0, 0, 1), w=w,
                        extra=extra)

    ref, near = case(ext), case(0)
    echo, late = -np.inf, -np.inf
    for k in range(len(offsets)):
        a, _ = io.read_receiver(near / f"g{k}_T22.rcv2D")
        b, _ = io.read_receiver(ref / f"g{k}_T22.rcv2D")
        d = a[0] - b[0]
        echo = max(echo, 20 * np.log10(envelope(d).max() / envelope(b[0]).max()))
        third = len(d) * 2 // 3
        late = max(late, 10 * np.log10(np.sum(d[third:] ** 2) / np.sum(b[0] ** 2)))
    return echo, late


def solid_long_run(extra=(), steps=20000):
    """An aluminium block filling a 120 x 120 map, absorbing layers (W = 10)
    on every edge, a 1 MHz pressure source at the centre: the kinetic energy
    of the map every 2000 steps, relative to its largest value."""
    vmax, h = 6.4, 0.1
    dt = 0.99 * h / (np.sqrt(2) * vmax)
    length = (steps - 0.5) * dt
    d = run_case(np.ones((120, 120), np.uint8), h, vmax, length, pressure_source(60, 60, 1.0, 1.0), [],
                 w=10, materials=[AL],
                 extra=[("Record Ekinetic Snapshots", 1), ("Snapshots Record Period", 2000 * dt * 0.999999)]
                 + list(extra))
    series, _ = io.read_snapshot_series(d, "Ec")
    energy = series.reshape(len(series), -1).sum(axis=1)
    return energy / energy.max()


EDGE_CASES = [
    ("free Xm and Xp, layers on Ym and Yp", (2, 2, 0, 0), False),
    ("water/aluminium quadrants, free Ym", (0, 0, 2, 0), True),
    ("rigid Xm, antisymmetric Ym, free Yp, layer on Xp", (3, 0, 4, 2), False),
    ("symmetry Xm, free Ym, layers elsewhere", (1, 0, 2, 0), False),
    ("rigid Xm and Xp, layers on Ym and Yp", (3, 3, 0, 0), False),
    ("symmetry Xm and Xp, layers on Ym and Yp", (1, 1, 0, 0), False),
    ("antisymmetry Xm and Xp, layers on Ym and Yp", (4, 4, 0, 0), False),
]
ANISOTROPIC = io.Material(1, 1.0, 4.0, 20.0, 7.5, 2.0)


def layer_stability(steps=100000):
    """The long runs of the edge-code cases for both layer types, the
    anisotropic solid with and without the multi-axial ratio, and the echo
    at normal incidence in aluminium with that ratio (printed); two figures."""
    fig, axes = plt.subplots(1, 2, figsize=(10, 3.8), sharey=True)
    for ax, (kind, extra) in zip(axes, (("split", ()), ("C-PML", CPML))):
        for name, codes, quadrants in EDGE_CASES:
            energy = edge_code_long_run(codes, extra, steps=steps, quadrants=quadrants)
            stop = f"blows up between steps {1000 * len(energy)} and {1000 * (len(energy) + 1)}" if len(energy) < steps // 1000 else (
                f"last 20,000 steps {energy[-20:].max() - energy[20:40].max():+.1f} dB against steps 20,000-40,000")
            print(f"long run, {kind}, {name}: {stop}")
            ax.plot(1000 * np.arange(len(energy)), energy, lw=1, label=name)
        ax.set(xlabel="step", title=f"{kind}, W = 10, 60 x 60 aluminium")
    axes[0].set(ylabel="kinetic energy (dB of the start)", ylim=(-90, 60))
    axes[1].legend(fontsize=6)
    save_figure(fig, "validation_edge_codes.png")

    fig, ax = plt.subplots(figsize=(5, 3.6))
    for label, extra in (("C-PML", CPML), ("C-PML, MPML Ratio 0.2", CPML + [("MPML Ratio", 0.2)]),
                         ("C-PML, MPML Ratio 0.1", CPML + [("MPML Ratio", 0.1)])):
        energy = edge_code_long_run((0, 0, 0, 0), extra, steps=steps, material=ANISOTROPIC, vmax=4.5)
        print(f"anisotropic solid, {label}: " + (f"blows up before step {1000 * (len(energy) + 1)}"
              if len(energy) < steps // 1000 else f"bounded over {steps} steps, "
              f"last 20,000 steps {energy[-20:].max() - energy[20:40].max():+.1f} dB against steps 20,000-40,000"))
        ax.plot(1000 * np.arange(len(energy)), energy, "-", lw=1, label=label)
    ax.set(xlabel="step", ylabel="kinetic energy (dB of the start)", ylim=(-90, 60),
           title="C11 4, C22 20, C12 7.5, C33 2 GPa, W = 10")
    ax.legend(fontsize=7)
    save_figure(fig, "validation_anisotropic.png")

    for label, extra in (("plain", CPML), ("MPML Ratio 0.2", CPML + [("MPML Ratio", 0.2)])):
        for bandwidth in (0.6, 1.5):
            print(f"aluminium, normal incidence, C-PML W = 10, {label}, bandwidth {bandwidth}: "
                  f"echo {solid_layer_echo(extra, bandwidth=bandwidth):.1f} dB")


def layer_type_throughput(repeats=3):
    """CPU time of the 400 x 400 benchmark case (2000 steps) by layer type and
    thickness, the least of `repeats` runs, relative to the default
    (split-field, W = 40)."""
    import resource
    bench = Path(EXE).parent / "wave2d_throughput"
    variants = [("split", 40), ("split", 20), ("split", 10), ("C-PML", 20), ("C-PML", 10)]
    result = {}
    for kind, w in variants:
        _count[0] += 1
        d = WORK / f"case{_count[0]:02d}"
        subprocess.run([str(bench), "--write", "1", str(d)], check=True, stdout=subprocess.DEVNULL)
        p = io.Params.read(d).set("PML Thickness", w)
        if kind == "C-PML":
            p.set("PML Type", 1)
        p.write(d / "Parameters.ini2D")
        times = []
        for _ in range(repeats):
            before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime
            subprocess.run([str(EXE), f"{d}/"], check=True, stdout=subprocess.DEVNULL,
                           env={"OMP_NUM_THREADS": "1", "PATH": "/usr/bin:/bin"})
            times.append(resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime - before)
        result[(kind, w)] = min(times)
    return result


# ---------------------------------------------------------------- surface wave


def rayleigh_speed(h):
    """Vertical force on the free top edge of an aluminium block; speed of the
    surface pulse between receivers 10 and 30 mm away."""
    nx, ny = int(round(40 / h)), int(round(10 / h))
    x0 = int(round(5 / h))
    d = run_case(np.ones((nx, ny), np.uint8), h, AL_L, 13.0,
                 [io.Emitter("V2", 1, 1.0, 1.5, 1.0, orientation="2", position1=x0, position2=ny)],
                 [io.ReceiverArray("V2", "s", "2", 0, x0 + int(round(10 / h)), ny, 5,
                                   int(round(5 / h)), 1)],
                 edges=(0, 0, 0, 2), materials=[AL])
    data, info = io.read_receiver(d / "s_V2.rcv2D")
    x, _ = info.element_centres()
    times = [centre_time(info.times(), tr) for tr in data]
    return np.polyfit(times, x, 1)[0]


# ---------------------------------------------------------------- physics guide checks


def source_amplitude(h, vmax, width_mm=None):
    """Peak Tyy 5 mm from a pressure source (one cell, or an element of
    width_mm), 1 MHz, water."""
    n = int(round(16 / h))
    c = n // 2
    width = 1 if width_mm is None else int(round(width_mm / h))
    d = run_case(np.zeros((n, n), np.uint8), h, vmax, 6.0,
                 pressure_source(c - width // 2, c, 1.0, 1.5, width=width, bandwidth=0.6),
                 [io.ReceiverArray("T22", "r", "2", 0, c, c + int(round(5 / h)), 1, 1, 1)])
    data, _ = io.read_receiver(d / "r_T22.rcv2D")
    return envelope(data[0]).max()


def steering_direction(orientation, angle):
    """Direction of the loudest beam of a steered 16-element array in water:
    the angle of the MaxT22 peak 8 mm from the array centre, measured from
    the +x axis."""
    h, n = 0.1, 240
    centre = n // 2
    span = 15 * 4 + 3
    first = centre - span // 2
    p1, p2 = (60, first) if orientation == "1" else (first, 60)
    emitters = [io.Emitter(c, 1, 1.0, 2.0, 0.6, orientation=orientation, position1=p1, position2=p2,
                           n_elements=16, pitch=4, element_width=3, steering_angle=angle,
                           velocity=WATER) for c in ("T11", "T22")]
    d = run_case(np.zeros((n, n), np.uint8), h, WATER, 10.0, emitters, [],
                 extra=[("Record T22_max Snapshots", 1)])
    peak, info = io.read_snapshot(d / "MaxT22.snp2D")
    ax, ay = (p1 + 0.5, centre) if orientation == "1" else (centre, p2 + 0.5)
    # the forward half only: +x for an array along y, +y for an array along x
    phi = np.radians(np.arange(-89, 90, 1.0) + (0 if orientation == "1" else 90))
    xs = np.clip(np.round(ax + 80 * np.cos(phi)).astype(int), 0, n - 1)
    ys = np.clip(np.round(ay + 80 * np.sin(phi)).astype(int), 0, n - 1)
    return np.degrees(phi[np.argmax(peak[xs, ys])])


def refused_when_vmax_too_low():
    """Aluminium block with Vmax 5 (below its 6.3 mm/us): the run is refused
    with status 1 once its map is loaded, before its first step, naming the
    Vmax the material needs.  Returns that Vmax and the run's message."""
    d, message = run_case(np.ones((100, 100), np.uint8), 0.1, 5.0, 2.0,
                          pressure_source(50, 50, 1.0, 1.0), [], materials=[AL],
                          extra=[("Record T22_max Snapshots", 1)], fails=True)
    if "stability limit" not in message:
        raise RuntimeError(f"{d}: the run stopped for another reason: {message}")
    if (d / "MaxT22.snp2D").exists():
        raise RuntimeError(f"{d}: the refused run wrote a maximum map")
    return float(message.split()[-1]), message


def layer_cost(ws=(10, 20, 40), repeats=3):
    """CPU time of the inclusion example (400 x 300 cells, 2520 steps) by
    layer thickness (the least of `repeats` runs, the machine being shared),
    and the grid size with the layers."""
    import resource
    import shutil
    result = {}
    for w in ws:
        _count[0] += 1
        d = WORK / f"case{_count[0]:02d}"
        d.mkdir(parents=True, exist_ok=True)
        for f in ("Parameters.ini2D", "Geometry.map2D"):
            shutil.copy(ROOT / "examples" / "inclusion" / f, d / f)
        io.Params.read(d).set("PML Thickness", w).write(d / "Parameters.ini2D")
        times = []
        for _ in range(repeats):
            before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime
            subprocess.run([str(EXE), f"{d}/"], check=True, stdout=subprocess.DEVNULL)
            times.append(resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime - before)
        result[w] = (min(times), (400 + 2 * w) * (300 + 2 * w))
    return result


# ---------------------------------------------------------------- main


def main():
    global EXE, WORK
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", default=str(EXE))
    parser.add_argument("--work", default=None, help="folder for the run directories (default: a temporary one)")
    args = parser.parse_args()
    EXE = Path(args.exe).resolve()
    WORK = Path(args.work or tempfile.mkdtemp(prefix="wave2d_validation_"))
    IMAGES.mkdir(parents=True, exist_ok=True)

    # Arrival times and 1/sqrt(r) spreading from a point source.
    r, arrivals, peaks = point_source_spreading()
    speed = np.polyfit(r, arrivals, 1)[0] ** -1
    print("point source: arrival - r/1.5 (us) " + " ".join(f"{a:.3f}" for a in arrivals - r / WATER))
    print(f"point source: speed from arrival times {speed:.4f} mm/us (water 1.5); "
          f"peak*sqrt(r) from {r[0]:.0f} to {r[-1]:.0f} mm: "
          f"{(peaks * np.sqrt(r)).min() / (peaks * np.sqrt(r)).max():.3f} (min/max)")
    fig, axes = plt.subplots(1, 2, figsize=(9, 3.2))
    plot_spreading(axes, r, arrivals, peaks, "point source in water")
    save_figure(fig, "validation_propagation.png")

    # Reflection coefficients at normal incidence.
    for name, m in [("aluminium", AL), ("a fluid (rho 1.2, c 2.5)", io.Material(1, 1.2, 7.5, 7.5, 7.5, 0))]:
        measured, expected = reflection_normal(m)
        print(f"reflection water/{name}: measured {measured:.4f}, (Z2-Z1)/(Z2+Z1) = {expected:.4f}")

    # Rayleigh wave.
    for h in (0.1, 0.05):
        c = rayleigh_speed(h)
        print(f"Rayleigh speed, H = {h}: {c:.4f} mm/us = {c / AL_S:.4f} c_S; "
              f"Rayleigh equation {AL.rayleigh_speed() / AL_S:.4f} c_S")

    # Convergence: the burst centre after 10 mm of water, against distance / speed.
    hs = np.array([0.2, 0.1, 0.05, 0.025, 0.0125])
    fig, ax = plt.subplots(figsize=(5, 3.6))
    for vmax, style in ((1.5, "o-"), (6.3, "s-")):
        err = np.array([plane_wave_arrivals(h, vmax) for h in hs])
        ppw = WATER / 2.0 / hs
        print(f"plane wave 2 MHz, Vmax {vmax}: cells per wavelength {ppw.round(1).tolist()}, "
              f"delay after 10 mm (us) {np.round(err, 4).tolist()}")
        fine = err[2:] > 0
        if fine.all():
            order = np.polyfit(np.log(hs[2:]), np.log(err[2:]), 1)[0]
            print(f"  order of the delay from 15 to 60 cells per wavelength: {order:.2f}")
        ax.loglog(ppw[err > 0], err[err > 0], style, label=f"Vmax = {vmax} mm/µs")
    ax.loglog(ppw, err[-1] * (ppw[-1] / ppw) ** 2, "k:", lw=0.8, label="slope −2")
    ax.set(xlabel="cells per wavelength", ylabel="delay after 10 mm (µs)",
           title="plane wave, 2 MHz, water")
    ax.legend()
    save_figure(fig, "validation_convergence.png")

    # Absorbing layers at normal, oblique and grazing incidence.
    angles, echoes = layer_echoes()
    _, cpml_echoes = layer_echoes((5, 10, 20), extra=CPML)
    fig, ax = plt.subplots(figsize=(5, 3.6))
    for w, db in echoes.items():
        print(f"layer echo, W = {w}: " + ", ".join(f"{a:.0f} deg {e:.1f} dB" for a, e in zip(angles, db)))
        ax.plot(angles, db, "o-", label=f"split, W = {w}")
    for w, db in cpml_echoes.items():
        print(f"layer echo, C-PML, W = {w}: " + ", ".join(f"{a:.0f} deg {e:.1f} dB" for a, e in zip(angles, db)))
        ax.plot(angles, db, "s--", label=f"C-PML, W = {w}")
    ax.set(xlabel="incidence angle (degrees)", ylabel="echo / incident (dB)",
           title="absorbing edge, 15 cells per wavelength")
    ax.legend()
    save_figure(fig, "validation_layers.png")

    # The same with a broadband pulse (about one cycle).
    _, wide = layer_echoes(bandwidth=1.5)
    _, cpml_wide = layer_echoes((5, 10, 20), extra=CPML, bandwidth=1.5)
    for name, table in (("", wide), ("C-PML, ", cpml_wide)):
        for w, db in table.items():
            print(f"layer echo, broadband, {name}W = {w}: "
                  + ", ".join(f"{a:.0f} deg {e:.1f} dB" for a, e in zip(angles, db)))

    # Long runs beside every edge code, the anisotropic solid.
    layer_stability()

    # Grazing incidence next to the source (Komatitsch & Martin's thin-slab test).
    for w in (10, 20):
        for name, extra in (("split", ()), ("C-PML", CPML)):
            echo, late = grazing_strip(w, extra)
            print(f"grazing strip, {name}, W = {w}: echo {echo:.1f} dB, late energy {late:.1f} dB")

    # A solid touching the layers on every edge, 20,000 steps.
    fig, ax = plt.subplots(figsize=(5, 3.6))
    for name, extra in (("split", ()), ("C-PML", CPML)):
        energy = solid_long_run(extra)
        print(f"aluminium block, {name}, W = 10: kinetic energy every 2000 steps (dB of its largest) "
              + " ".join(f"{10 * np.log10(e):.1f}" for e in energy))
        ax.plot(2000 * np.arange(1, len(energy) + 1), 10 * np.log10(energy), "o-", label=name)
    ax.set(xlabel="step", ylabel="kinetic energy (dB of its largest)",
           title="aluminium block touching the layers, W = 10")
    ax.legend()
    save_figure(fig, "validation_long_run.png")

    # Throughput of the 400 x 400 benchmark case by layer type.
    cost = layer_type_throughput()
    for (kind, w), cpu in cost.items():
        print(f"400 x 400 benchmark case, {kind}, W = {w}: CPU {cpu:.2f} s "
              f"({cost[('split', 40)] / cpu:.2f} x the speed of split W = 40)")

    # Physics guide: source amplitude against H and Vmax, steering sign, stability.
    a1 = source_amplitude(0.1, 1.5)
    print(f"one-cell source 5 mm away: H 0.1 Vmax 1.5 -> 1; H 0.05 -> {source_amplitude(0.05, 1.5) / a1:.3f}; "
          f"H 0.1 Vmax 3 -> {source_amplitude(0.1, 3.0) / a1:.3f}")
    b1 = source_amplitude(0.1, 1.5, width_mm=1.0)
    print(f"1 mm wide source: H 0.05 / H 0.1 -> {source_amplitude(0.05, 1.5, width_mm=1.0) / b1:.3f}")
    for o in ("1", "2"):
        print(f"orientation {o}: steering 0 -> beam at {steering_direction(o, 0):.0f} deg, "
              f"+20 -> {steering_direction(o, 20):.0f} deg from +x")
    needed, message = refused_when_vmax_too_low()
    print(f"Vmax 5 with aluminium (6.3): the run is refused with status 1 before its first step, "
          f"Vmax {needed} needed: {message}")
    cost = layer_cost()
    for w, (cpu, cells) in cost.items():
        print(f"inclusion example, W = {w}: {cells} cells with the layers ({cells / 120000:.2f} x the map), "
              f"CPU {cpu:.2f} s ({cpu / cost[40][0]:.2f} x W = 40)")


if __name__ == "__main__":
    main()
