#!/usr/bin/env python3
"""The fourth-order stencil ("Spatial Order" 4) against the physics: prints
the tables of the "Fourth-order stencil" section of docs/validation.md and
draws docs/images/validation_order4_*.png (validation_order4_dispersion.png:
the measured points over the theory of dispersion.draw_figure).

usage: order4.py [--exe build/wave2d] [--work DIR] [--only NAME ...]

NAME: green, dispersion, surface, layers, long, symmetry, propagation,
convergence (default: all; about two minutes on two cores, a third of it
the long runs).  Reuses the run writers of make_figures.py; the dispersion
theory is dispersion.py.
"""
import argparse
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import make_figures as mf  # noqa: E402
import dispersion  # noqa: E402
from make_figures import io, plt, envelope  # noqa: E402

WATER = mf.WATER
IMAGES = mf.IMAGES
#: Envelope factor of signal code 11 (src/input/signals.cpp).
A11 = 3.116


def order_keys(order, cfl):
    return [("Spatial Order", order), ("CFL Coefficient", cfl)]


# ---------------------------------------------------------------- the exact pulse


def signal11(n_steps, f, delay, dt):
    """The samples of signal code 11 as the simulator makes them: the first
    difference of g(i) = (e - i) exp(-(3.116 f (i - e) dt)^2), e =
    trunc(delay / dt), divided by its largest magnitude.  Returns (samples,
    e, the divisor)."""
    e = int(delay / dt)
    i = np.arange(n_steps + 1)
    m = (i - e).astype(float)
    g = (e - i) * np.exp(-(m * A11 * f * dt) ** 2)
    s = g[1:] - g[:-1]
    peak = np.abs(s).max()
    return s / peak, e, peak


def exact_pressure_source(t, r, f, e, dt, h, divisor, c=WATER):
    """Txx (= Tyy) at distance r (mm) and receiver times t (µs) of a
    one-cell additive source of signal code 11 on Txx and Tyy in a fluid of
    speed c, the exact continuous solution.

    Each step adds s_n to both normal stresses of one cell: the continuous
    source is a stress rate q(t) = s(t) H^2 / DeltaT concentrated at a point,
    dT/dt = K div v + q delta(x), rho dv/dt = grad T, so that
    (d2/dt2 - c^2 lap) T = q'(t) delta(x) and, with the 2-D Green function
    H(ct - r) / (2 pi c sqrt(c^2 t^2 - r^2)),

        T(r, t) = 1 / (2 pi c^2) int_0^inf q'(t - (r / c) cosh u) du.

    s(t) is the continuous pulse the samples are taken from: sample n is
    g(n + 1) - g(n) = DeltaT g'((n + 1/2 - e) DeltaT) to O(DeltaT^3), i.e.
    -(1 - 2 a^2 tau^2) exp(-a^2 tau^2) / divisor, a = 3.116 f, at the middle
    of step n.  The leapfrog adds s_n with the stress update of step n, from
    t_n to t_(n+1) (the source's rate at (n + 1/2) DeltaT), and receiver
    sample n holds the stresses at the end of step n, (n + 1) DeltaT: in the
    receiver's time (sample n at n DeltaT) the pulse is centred on
    (e - 1) DeltaT, one step before the sample e it is built around."""
    a = A11 * f
    centre = (e - 1) * dt
    scale = h * h / dt / divisor

    def q_dot(tau):  # d/dtau of -(1 - 2 a^2 x^2) exp(-a^2 x^2), x = tau - centre
        x = tau - centre
        return (6 * a * a * x - 4 * a ** 4 * x ** 3) * np.exp(-(a * x) ** 2) * scale

    # the pulse is negligible beyond |x| = 5 / a: u only up to where the
    # argument falls that far before the centre
    span = np.max(t) - centre + 5.0 / a
    u_max = np.arccosh(max(span * c / r, 1.0 + 1e-12))
    u = np.linspace(0.0, u_max, 40001)
    out = np.empty(len(t))
    for k, tk in enumerate(t):
        vals = q_dot(tk - (r / c) * np.cosh(u))
        out[k] = np.trapz(vals, u)
    return out / (2 * np.pi * c * c)


def green_case(order, cfl, cells, f=1.0, wavelengths=20.0, layer_wavelengths=2.0, time_runs=3, timer=None):
    """A one-cell pressure source of signal 11 (peak near f) in water at
    `cells` per wavelength (at f), receivers `wavelengths` away along x
    and along the diagonal; absorbing layers `layer_wavelengths` thick; the
    map wide enough that no edge's echo reaches a receiver before the end of
    its window (two periods after the arrival).  Returns the run directory
    and, per receiver, the distance, the traces and the errors."""
    lam = WATER / f
    h = lam / cells
    w = int(np.ceil(layer_wavelengths * cells))
    m_side = int(np.ceil(6.0 * cells))            # source to the Xm and Ym edges
    ax = int(round(wavelengths * cells))           # axis receiver, cells along x
    dg = int(round(wavelengths * cells / np.sqrt(2)))  # diagonal receiver, cells along x and y
    beyond = int(np.ceil(1.75 * cells))
    sx = sy = m_side
    nx = sx + ax + beyond + 1
    ny = sy + dg + beyond + 1
    delay = 1.5 / f
    length = delay + wavelengths / f + 2.5 / f
    source = [io.Emitter(comp, 11, f, delay, 0.0, orientation="2", position1=sx, position2=sy)
              for comp in ("T11", "T22")]
    receivers = [io.ReceiverArray("T11", "axis", "2", 0, sx + ax, sy, 1, 1, 1),
                 io.ReceiverArray("T11", "diag", "2", 0, sx + dg, sy + dg, 1, 1, 1)]
    d = mf.run_case(np.zeros((nx, ny), np.uint8), h, WATER, length, source, receivers, w=w,
                    extra=order_keys(order, cfl))
    p = io.Params.read(d)
    dt = p.dt
    _, e, divisor = signal11(p.n_steps, f, delay, dt)
    result = {"dir": d, "cells": (nx + 2 * w) * (ny + 2 * w), "steps": p.n_steps, "h": h, "w": w,
              "map": (nx, ny), "dt": dt}
    for name, r in (("axis", ax * h), ("diag", dg * np.sqrt(2) * h)):
        data, info = io.read_receiver(d / f"{name}_T11.rcv2D")
        t = info.times()
        arrival = (e - 1) * dt + r / WATER
        window = np.abs(t - arrival) <= 2.0 / f
        exact = exact_pressure_source(t[window], r, f, e, dt, h, divisor)
        trace = data[0][window]
        raw = np.linalg.norm(trace - exact) / np.linalg.norm(exact)
        k = np.dot(trace, exact) / np.dot(trace, trace)
        scaled = np.linalg.norm(k * trace - exact) / np.linalg.norm(exact)
        result[name] = {"r": r, "t": t[window], "trace": trace, "exact": exact, "error": raw,
                        "scaled_error": scaled, "scale": k}
    return result


def theory_2d(order, cfl, h, dt, r, angle, f=1.0, e=None, divisor=1.0):
    """The waveform error the dispersion relation predicts for the 2-D
    pulse of green_case: the exact trace (exact_pressure_source, over 14
    periods), each frequency delayed by (k_num - k) r with k_num the grid's
    wavenumber along `angle` at that frequency (dispersion.py), compared
    with the exact one over the same window as the measurement."""
    e = int(1.5 / f / dt) if e is None else e
    arrival = (e - 1) * dt + r / WATER
    t = arrival + np.arange(-6.0 / f, 8.0 / f, dt)
    exact = exact_pressure_source(t, r, f, e, dt, h, divisor)
    n = 1 << int(np.ceil(np.log2(4 * len(t))))
    freqs = np.fft.rfftfreq(n, dt)
    ratio = WATER * dt / h
    kappa, w = dispersion._omega_table(order, ratio, float(np.radians(angle)))
    wdt = 2 * np.pi * freqs * dt
    k_num = np.interp(wdt, w, kappa) / h
    phase = np.where(wdt <= w[-1], np.exp(-1j * (k_num - 2 * np.pi * freqs / WATER) * r), 0)
    u = np.fft.irfft(np.fft.rfft(exact, n) * phase, n)[:len(t)]
    window = np.abs(t - arrival) <= 2.0 / f
    return float(np.linalg.norm((u - exact)[window]) / np.linalg.norm(exact[window]))


def cpu_times(dirs, repeats=3):
    """User CPU time of whole runs on one thread (OMP_NUM_THREADS=1), the
    least of `repeats`, runs taken in turn."""
    import os
    import resource
    env = dict(os.environ, OMP_NUM_THREADS="1")
    times = {d: [] for d in dirs}
    for _ in range(repeats):
        for d in dirs:
            before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime
            subprocess.run([str(mf.EXE), f"{d}/"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=env)
            times[d].append(resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime - before)
    return {d: min(v) for d, v in times.items()}


def cost_breakdown(case):
    """Where an order-4 update goes: the run of `case` at orders 4 and 2
    (the same map and time step count of each order), with its layers and
    with symmetry edges in their place; one-thread CPU per update of the
    map's cells and of the layers' cells."""
    import shutil
    src = case["dir"]
    nx, ny = case["map"]
    variants = {}
    for order in (4, 2):
        for layers in (True, False):
            d = mf.WORK / f"cost_{order}_{'layers' if layers else 'mirrors'}"
            shutil.rmtree(d, ignore_errors=True)
            shutil.copytree(src, d, ignore=shutil.ignore_patterns("*.rcv2D"))
            p = io.Params.read(d).set("Spatial Order", order)
            if not layers:
                for edge in ("Xm", "Xp", "Ym", "Yp"):
                    p.set(f"{edge} Boundary", 1)
            p.write(d / "Parameters.ini2D")
            variants[(order, layers)] = (d, p.n_steps)
    cpu = cpu_times([v[0] for v in variants.values()])
    for order in (4, 2):
        (dl, steps), (dm, _) = variants[(order, True)], variants[(order, False)]
        interior = cpu[dm] / (nx * ny * steps)
        layer = (cpu[dl] - cpu[dm]) / ((case["cells"] - nx * ny) * steps)
        print(f"    cost on the {nx} x {ny} map of order 4 at 8.5 cells, order {order}: {1e9 * interior:.1f} ns per "
              f"update with symmetry edges, {1e9 * layer:.1f} ns per update of a layer cell (W = {case['w']})")


def wall_times(dirs, repeats=3):
    """Wall time of whole runs of the given directories, taken in turn
    (a, b, c, a, b, c, ...): the median of `repeats` for each."""
    times = {d: [] for d in dirs}
    for _ in range(repeats):
        for d in dirs:
            start = time.perf_counter()
            subprocess.run([str(mf.EXE), f"{d}/"], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            times[d].append(time.perf_counter() - start)
    return {d: statistics.median(v) for d, v in times.items()}


def section_green():
    cases = [("order 2, 22.5 cells, CFL 0.99", 2, 0.99, 22.5),
             ("order 4, 8.5 cells, CFL 0.5", 4, 0.5, 8.5),
             ("order 4, 8.25 cells, CFL 0.5", 4, 0.5, 8.25)]
    results = [(label, green_case(order, cfl, cells)) for label, order, cfl, cells in cases]
    # a fine order-4 run checks the exact solution and its timing
    fine = green_case(4, 0.3, 30.0, wavelengths=5.0)
    print("exact solution against order 4, 30 cells, CFL 0.3, 5 wavelengths: "
          f"axis {fine['axis']['error']:.4f} (scaled {fine['axis']['scaled_error']:.4f}, "
          f"scale {fine['axis']['scale']:.4f}), diagonal {fine['diag']['error']:.4f} "
          f"(scaled {fine['diag']['scaled_error']:.4f}, scale {fine['diag']['scale']:.4f})")
    MEASURED["waveform"] = {}
    for label, r in results:
        order, cells, cfl = _theory_args(label)
        for angle, name in ((0, "axis"), (45, "diag")):
            MEASURED["waveform"].setdefault((order, cfl, angle), []).append((cells, r[name]["error"]))
    walls = wall_times([r["dir"] for _, r in results])
    cpus = cpu_times([r["dir"] for _, r in results])
    base, cpu_base = walls[results[0][1]["dir"]], cpus[results[0][1]["dir"]]
    print("| case | error, axis | error, diagonal | worst | worst, scale fitted | cells (with layers) | steps | "
          "wall time | / order 2 | CPU, one thread | / order 2 | ns per cell update |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for label, r in results:
        worst = max(r["axis"]["error"], r["diag"]["error"])
        worst_scaled = max(r["axis"]["scaled_error"], r["diag"]["scaled_error"])
        wall, cpu = walls[r["dir"]], cpus[r["dir"]]
        print(f"| {label} | {r['axis']['error']:.3f} | {r['diag']['error']:.3f} | {worst:.3f} | "
              f"{worst_scaled:.3f} | {r['cells']:,} | {r['steps']} | {wall:.2f} s | {wall / base:.3f} | "
              f"{cpu:.2f} s | {cpu / cpu_base:.3f} | {1e9 * cpu / (r['cells'] * r['steps']):.2f} |")
    cost_breakdown(results[1][1])
    for label, r in results:
        order, cells, cfl = _theory_args(label)
        p = io.Params.read(r["dir"])
        _, e, divisor = signal11(p.n_steps, 1.0, 1.5, r["dt"])
        t2 = [theory_2d(order, cfl, r["h"], r["dt"], r[n]["r"], a, e=e, divisor=divisor)
              for n, a in (("axis", 0), ("diag", 45))]
        print(f"    {label}: W = {r['w']} cells, map {r['map']}; dispersion.py (plane pulse): axis "
              f"{dispersion.waveform_error(order, cells, cfl, angle=0):.3f}, diagonal "
              f"{dispersion.waveform_error(order, cells, cfl, angle=45):.3f}; the same relation on the 2-D pulse: "
              f"axis {t2[0]:.3f}, diagonal {t2[1]:.3f}; fitted scales {r['axis']['scale']:.4f} {r['diag']['scale']:.4f}")
    fig, axes = plt.subplots(2, 3, figsize=(12, 5.5), sharex="col")
    for col, (label, r) in enumerate(results):
        for row, name in enumerate(("axis", "diag")):
            x = r[name]
            ax = axes[row, col]
            t0 = x["r"] / WATER
            ax.plot(x["t"] - t0, x["exact"], "k-", lw=1.2, label="exact")
            ax.plot(x["t"] - t0, x["trace"], "-", color="C1", lw=1, label=f"grid (error {x['error']:.3f})")
            ax.set(title=f"{label}, {'axis' if name == 'axis' else 'diagonal'}", xlabel="t − r/c (µs)")
            ax.legend(fontsize=7)
    mf.save_figure(fig, "validation_order4_green.png")
    return results, walls


def _theory_args(label):
    parts = label.replace(",", "").split()
    return int(parts[1]), float(parts[2]), float(parts[-1])


# ---------------------------------------------------------------- phase speed


PHASE_FREQUENCIES = (0.8, 1.0, 1.25, 1.5)


def phase_speed_case(order, cfl, cells, f=1.0, near=5.0, far=15.0):
    """Phase-speed error against cells per wavelength from one run: the
    signal-11 source of green_case, receivers `near` and `far` wavelengths
    away along the axis and along the diagonal.  At each frequency of
    PHASE_FREQUENCIES (times f) the spectral ratio of the far trace to the
    near one gives the numerical wavenumber: psi = -arg(U_far / U_near
    exp(i w dr / c)) = (k_num - k) dr, less the difference of the far-field
    phase corrections of the 2-D Green function, -1/(8 k r).  Returns
    {angle: [(cells per wavelength at that frequency, c_num / c - 1), ...]}."""
    lam = WATER / f
    h = lam / cells
    w = int(np.ceil(2.0 * cells))
    side = int(np.ceil(5.5 * cells))
    beyond = int(np.ceil(1.75 * cells))
    a1, a2 = int(round(near * cells)), int(round(far * cells))
    d1, d2 = int(round(near * cells / np.sqrt(2))), int(round(far * cells / np.sqrt(2)))
    sx = sy = side
    nx, ny = sx + a2 + beyond + 1, sy + d2 + beyond + 1
    delay = 1.5 / f
    length = delay + far / f + 4.0 / f
    source = [io.Emitter(comp, 11, f, delay, 0.0, orientation="2", position1=sx, position2=sy)
              for comp in ("T11", "T22")]
    recs = [io.ReceiverArray("T11", "a1", "2", 0, sx + a1, sy, 1, 1, 1),
            io.ReceiverArray("T11", "a2", "2", 0, sx + a2, sy, 1, 1, 1),
            io.ReceiverArray("T11", "d1", "2", 0, sx + d1, sy + d1, 1, 1, 1),
            io.ReceiverArray("T11", "d2", "2", 0, sx + d2, sy + d2, 1, 1, 1)]
    d = mf.run_case(np.zeros((nx, ny), np.uint8), h, WATER, length, source, recs, w=w,
                    extra=order_keys(order, cfl))
    dt = io.Params.read(d).dt
    centre = (int(delay / dt) - 1) * dt
    out = {}
    for angle, (n1, n2), (r1, r2) in ((0, ("a1", "a2"), (a1 * h, a2 * h)),
                                      (45, ("d1", "d2"), (d1 * np.sqrt(2) * h, d2 * np.sqrt(2) * h))):
        spectra = []
        for name, r in ((n1, r1), (n2, r2)):
            data, info = io.read_receiver(d / f"{name}_T11.rcv2D")
            t = info.times()
            x = (t - centre - r / WATER) * f          # periods after the exact arrival
            taper = np.clip(np.minimum(x + 2.5, 4.0 - x) / 0.5, 0, 1)   # -2.5 .. 4 periods, 0.5 ramps
            taper = np.sin(0.5 * np.pi * taper) ** 2
            spectra.append((data[0] * taper, t))
        n = 1 << 16
        freqs = np.fft.rfftfreq(n, dt)
        u1 = np.fft.rfft(spectra[0][0], n)
        u2 = np.fft.rfft(spectra[1][0], n)
        points = []
        for ratio in PHASE_FREQUENCIES:
            fk = ratio * f
            k = int(round(fk / freqs[1]))
            omega = 2 * np.pi * freqs[k]
            kk = omega / WATER
            psi = -np.angle(u2[k] / u1[k] * np.exp(1j * kk * (r2 - r1)))
            psi += 1 / (8 * kk * r2) - 1 / (8 * kk * r1)
            points.append((WATER / freqs[k] / h, kk * (r2 - r1) / (kk * (r2 - r1) + psi) - 1))
        out[angle] = points
    return out


PHASE_RUNS = ((2, 0.99, 22.5), (2, 0.99, 12.0), (4, 0.5, 10.0), (4, 0.5, 6.0))
MEASURED = {}


def section_dispersion():
    points = {}
    for order, cfl, cells in PHASE_RUNS:
        for angle, pts in phase_speed_case(order, cfl, cells).items():
            points.setdefault((order, cfl, angle), []).extend(pts)
    print("| order, CFL | direction | cells per wavelength | measured c/c0 - 1 | theory |")
    print("|---|---|---|---|---|")
    for (order, cfl, angle), pts in sorted(points.items()):
        for n, e in sorted(pts):
            print(f"| {order}, {cfl:g} | {angle}° | {n:.2f} | {e:+.2e} | "
                  f"{float(dispersion.phase_velocity_error(order, n, cfl, angle)):+.2e} |")
    left, right = dispersion.draw_figure(measured=MEASURED.get("waveform"))
    marker = {0: "o", 45: "^"}
    for (order, cfl, angle), pts in sorted(points.items()):
        p = np.array(sorted(pts))
        left.plot(p[:, 0], np.abs(p[:, 1]), marker[angle], ms=5, mfc="none",
                  color="C0" if order == 2 else "C1", label=f"measured: order {order}, {angle}°")
    left.legend(fontsize=6, ncol=2)
    left.figure.savefig(IMAGES / "validation_order4_dispersion.png", dpi=72)
    plt.close(left.figure)
    return points


# ---------------------------------------------------------------- surface, interfaces, layers


def viktorov_ratio(nu):
    """Viktorov's approximation of c_R / c_S: (0.87 + 1.12 nu) / (1 + nu)."""
    return (0.87 + 1.12 * nu) / (1 + nu)


def rayleigh_speed(order, cfl, cells_per_shear_wavelength=8.0, f=1.0):
    """The Rayleigh wave of make_figures.rayleigh_speed at a chosen stencil
    and grid: a vertical force (a 1 MHz burst) on the free top edge (code 2)
    of an aluminium block, Vy receivers on the edge 10 to 30 mm away.
    Returns (the phase speed at f from the spectra of the receivers at 10
    and 30 mm, each tapered to 1.5 us before and 2.5 us after the expected
    arrival; the speed of the burst's centre crossings fitted over the five
    receivers, as make_figures does)."""
    h = mf.AL_S / f / cells_per_shear_wavelength
    nx, ny = int(round(40 / h)), int(round(10 / h))
    x0 = int(round(5 / h))
    step = int(round(5 / h))
    d = mf.run_case(np.ones((nx, ny), np.uint8), h, mf.AL_L, 13.0,
                    [io.Emitter("V2", 1, f, 1.5, 1.0, orientation="2", position1=x0, position2=ny)],
                    [io.ReceiverArray("V2", "s", "2", 0, x0 + int(round(10 / h)), ny, 5, step, 1)],
                    edges=(0, 0, 0, 2), materials=[mf.AL], extra=order_keys(order, cfl))
    data, info = io.read_receiver(d / "s_V2.rcv2D")
    x, _ = info.element_centres()
    x = x - x0 * h
    t = info.times()
    times = [mf.centre_time(t, tr) for tr in data]
    crossing = np.polyfit(times, x, 1)[0]
    nu = mf.AL.c12 / (2 * (mf.AL.c12 + mf.AL.c33))
    c_ref = viktorov_ratio(nu) * mf.AL_S
    spectra = []
    for k in (0, 4):
        s = (t - 1.5 - x[k] / c_ref) * f
        taper = np.sin(0.5 * np.pi * np.clip(np.minimum(s + 1.5, 2.5 - s) / 0.5, 0, 1)) ** 2
        spectra.append(np.fft.rfft(data[k] * taper, 1 << 15))
    freqs = np.fft.rfftfreq(1 << 15, t[1] - t[0])
    j = int(round(f / freqs[1]))
    omega, dx = 2 * np.pi * freqs[j], x[4] - x[0]
    psi = -np.angle(spectra[1][j] / spectra[0][j] * np.exp(1j * omega * dx / c_ref))
    return omega * dx / (omega * dx / c_ref + psi), crossing


def reflection_normal(material, order, cfl, h=0.05):
    """make_figures.reflection_normal at a chosen stencil and grid: a plane
    2 MHz wave in a water strip (symmetry edges) onto a half-space, the echo
    5 mm before the interface against the wave that travelled as far in an
    all-water strip."""
    vmax = max(mf.material_speed(material), WATER)
    mm = lambda x: int(round(x / h))  # noqa: E731
    m = np.zeros((2, mm(20)), np.uint8)
    m[:, mm(15):] = 1
    source = mf.pressure_source(0, mm(5), 2.0, 1.0, width=2)
    keys = order_keys(order, cfl)
    d = mf.run_case(m, h, vmax, 14.0, source, [io.ReceiverArray("T22", "r", "2", 0, 0, mm(10), 1, 1, 1)],
                    edges=(1, 1, 0, 0), materials=[material], extra=keys)
    ref = mf.run_case(np.zeros((2, mm(25)), np.uint8), h, vmax, 14.0, source,
                      [io.ReceiverArray("T22", "r", "2", 0, 0, mm(20), 1, 1, 1)], edges=(1, 1, 0, 0), extra=keys)
    data, info = io.read_receiver(d / "r_T22.rcv2D")
    image, _ = io.read_receiver(ref / "r_T22.rcv2D")
    t = info.times()
    reflected = envelope(data[0])[t > 1 + 15 / WATER - 1].max()
    travelled = envelope(image[0]).max()
    z1, z2 = WATER, material.density * mf.material_speed(material)
    return reflected / travelled, (z2 - z1) / (z2 + z1)


def layer_echo(extra, w=10, offsets_mm=(0.5, 5.0, 10.0), bandwidth=0.6):
    """make_figures.layer_echoes with the stencil's keys in both runs and
    fewer receivers (the lateral edges are the same in both runs and cancel):
    a 1 MHz point source 5 mm from the Yp edge, 0.1 mm cells; the echo at
    receivers 5 mm from the edge, lateral offsets `offsets_mm`, against the
    incident wave at the mirror image in a run whose edge is 10 mm further.
    Returns [(incidence angle, dB), ...]."""
    h, f, ny, xs, ys = 0.1, 1.0, 100, 50, 50
    cols = xs + np.round(np.array(offsets_mm) / h).astype(int)
    nx = int(cols[-1] + 100)
    length = 1.5 + np.hypot(offsets_mm[-1], 10.0) / WATER + 1.5
    src = mf.pressure_source(xs, ys, f, 1.5, bandwidth=bandwidth)

    def recs(row, prefix):
        return [io.ReceiverArray("T22", f"{prefix}{k}", "2", 0, c, row, 1, 1, 1) for k, c in enumerate(cols)]

    ref = mf.run_case(np.zeros((nx, ny + 100), np.uint8), h, WATER, length, src, recs(ys, "r") + recs(ys + 100, "i"),
                      w=w, extra=extra)
    d = mf.run_case(np.zeros((nx, ny), np.uint8), h, WATER, length, src, recs(ys, "r"), w=w, extra=extra)
    out = []
    for k, o in enumerate(offsets_mm):
        near, _ = io.read_receiver(d / f"r{k}_T22.rcv2D")
        far, _ = io.read_receiver(ref / f"r{k}_T22.rcv2D")
        image, _ = io.read_receiver(ref / f"i{k}_T22.rcv2D")
        out.append((np.degrees(np.arctan(o / 10.0)),
                    20 * np.log10(envelope(near[0] - far[0]).max() / envelope(image[0]).max())))
    return out


RAYLEIGH_CELLS = (6, 8, 12, 16, 24, 32)


def section_surface():
    nu = mf.AL.c12 / (2 * (mf.AL.c12 + mf.AL.c33))
    vik = viktorov_ratio(nu)
    print(f"Rayleigh: Viktorov {vik:.4f} c_S, Rayleigh equation {io.rayleigh_ratio(nu):.4f} c_S")
    fig, ax = plt.subplots(figsize=(5, 3.6))
    for order, cfl, style in ((4, 0.5, "o-"), (2, 0.99, "s-")):
        errors = []
        for n in RAYLEIGH_CELLS:
            c, crossing = rayleigh_speed(order, cfl, n)
            errors.append(c / mf.AL_S / vik - 1)
            bulk = float(dispersion.phase_velocity_error(order, n, cfl, 0, mf.AL_S / mf.AL_L))
            print(f"Rayleigh speed, order {order}, CFL {cfl}, {n} cells per shear wavelength: phase speed at 1 MHz "
                  f"{c / mf.AL_S:.4f} c_S ({errors[-1]:+.2%} against Viktorov); burst crossings "
                  f"{crossing / mf.AL_S:.4f} c_S ({crossing / mf.AL_S / vik - 1:+.2%}); the S wave's own phase "
                  f"error on this grid {bulk:+.2%}")
        ax.semilogx(RAYLEIGH_CELLS, 100 * np.array(errors), style, label=f"order {order}, CFL {cfl:g}")
    for y in (-1, 1):
        ax.axhline(y, color="k", lw=0.6, ls=":")
    ax.set_xticks(RAYLEIGH_CELLS)
    ax.set_xticklabels([str(n) for n in RAYLEIGH_CELLS])
    ax.set(xlabel="cells per shear wavelength", ylabel="Rayleigh phase speed error (%)",
           title="free surface, aluminium, 1 MHz")
    ax.legend()
    mf.save_figure(fig, "validation_order4_rayleigh.png")
    for h in (0.05, 0.1):
        r, z = reflection_normal(mf.AL, 4, 0.5, h)
        print(f"reflection water/aluminium, order 4, CFL 0.5, H {h} ({WATER / 2 / h:.1f} cells per wavelength): "
              f"{r:.4f}, (Z2-Z1)/(Z2+Z1) {z:.4f} ({r / z - 1:+.2%})")


def section_layers():
    for name, extra in (("split (PML Type 0)", []), ("convolutional (PML Type 1)", mf.CPML)):
        res = layer_echo(order_keys(4, 0.5) + extra)
        print(f"layer echo, order 4, CFL 0.5, W = 10, {name}: "
              + ", ".join(f"{a:.0f} deg {e:.1f} dB" for a, e in res))


LAST_ERROR = [""]


def edge_code_long_run(codes, order, cfl, extra=(), steps=50000, **case):
    """make_figures.edge_code_long_run at a chosen stencil: the time step,
    the run length and the energy period follow the order and CFL."""
    return mf.edge_code_long_run(codes, order_keys(order, cfl) + list(extra), steps=steps, cfl=cfl,
                                 stencil_sum=dispersion.stencil_sum(order), last_error=LAST_ERROR, **case)


def section_long(steps=50000):
    """The cases of make_figures.EDGE_CASES with the convolutional layer at
    order 4, CFL 0.5, and the anisotropic solid with MPML Ratio 0.3 (the advised ratio of the wider stencils); the
    same strip of free edges at order 2 with CFL 0.5 and at order 4 without
    layers isolate a growth."""
    fig, ax = plt.subplots(figsize=(6, 3.8))
    rows = []
    cases = [(name, codes, quadrants, mf.AL, 6.4, mf.CPML) for name, codes, quadrants in mf.EDGE_CASES]
    cases.append(("anisotropic solid, layers on every edge", (0, 0, 0, 0), False, mf.ANISOTROPIC, 4.5, mf.CPML))
    cases.append(("anisotropic solid, MPML Ratio 0.3, layers on every edge", (0, 0, 0, 0), False, mf.ANISOTROPIC,
                  4.5, mf.CPML + [("MPML Ratio", 0.3)]))
    for name, codes, quadrants, material, vmax, extra in cases:
        energy = edge_code_long_run(codes, 4, 0.5, extra, steps=steps, quadrants=quadrants, material=material,
                                    vmax=vmax)
        rows.append((name, _verdict(energy, steps)))
        print(f"long run, order 4, CFL 0.5, C-PML, {name}: {rows[-1][1]}")
        ax.plot(1000 * np.arange(len(energy)), energy, lw=1, label=name)
    for label, order, cfl, codes in (("order 2, CFL 0.5, free Xm and Xp, C-PML on Ym and Yp", 2, 0.5, (2, 2, 0, 0)),
                                     ("order 4, CFL 0.5, free Xm and Xp, symmetry Ym and Yp (no layer)", 4, 0.5,
                                      (2, 2, 1, 1))):
        energy = edge_code_long_run(codes, order, cfl, mf.CPML, steps=steps)
        print(f"long run, {label}: {_verdict(energy, steps)}")
    ax.set(xlabel="step", ylabel="kinetic energy (dB of the start)", ylim=(-60, 20),
           title="order 4, CFL 0.5, C-PML W = 10, 60 x 60 cells")
    ax.legend(fontsize=6)
    mf.save_figure(fig, "validation_order4_edge_codes.png")
    return rows


def _verdict(energy, steps):
    if len(energy) == 0 and LAST_ERROR[0] and "unstable" not in LAST_ERROR[0]:
        return f"refused: {LAST_ERROR[0]}"
    if len(energy) < steps // 1000 or not np.all(np.isfinite(energy)):
        return f"blows up before step {1000 * (len(energy) + 1)}"
    change = energy[-10:].max() - energy[10:20].max()
    grows = energy.max() > 10 or change > 3
    start = 1000 * int(np.argmax(np.diff(energy) > 2)) if grows else None
    return ((f"GROWS (from about step {start:,}): " if grows else "bounded: ")
            + f"last 10,000 steps {change:+.1f} dB against steps 10,000-20,000, largest {energy.max():+.1f} dB "
              "of the start")


def symmetry_mirror(order=4, cfl=0.5, extra=()):
    """A symmetry edge (Xm code 1) against the doubled map with the mirrored
    source: a 1 MHz pressure source 6 cells from the plane, receivers of
    every component on three rows across the half map.  Returns the largest
    difference over the largest value."""
    half, ny, h, i0, j0 = 40, 50, 0.1, 6, 20
    rows = (j0, j0 + 7, j0 + 15)
    comps = ("T11", "T22", "T12", "V1", "V2")

    def recs(offset):
        return [io.ReceiverArray(c, f"{c}_{r}", "2", 0, offset, r, half, 1, 1) for c in comps for r in rows]

    keys = order_keys(order, cfl) + list(extra)
    a = mf.run_case(np.zeros((half, ny), np.uint8), h, WATER, 12.0, mf.pressure_source(i0, j0, 1.0, 1.5),
                    recs(0), edges=(1, 0, 0, 0), w=10, extra=keys)
    b = mf.run_case(np.zeros((2 * half, ny), np.uint8), h, WATER, 12.0,
                    mf.pressure_source(half + i0, j0, 1.0, 1.5) + mf.pressure_source(half - 1 - i0, j0, 1.0, 1.5),
                    recs(half), edges=(0, 0, 0, 0), w=10, extra=keys)
    diff, peak = 0.0, 0.0
    for c in comps:
        for r in rows:
            x, _ = io.read_receiver(a / f"{c}_{r}_{c}.rcv2D")
            y, _ = io.read_receiver(b / f"{c}_{r}_{c}.rcv2D")
            diff = max(diff, np.abs(x - y).max())
            peak = max(peak, np.abs(y).max())
    return diff / peak, peak


def section_symmetry():
    for name, extra in (("split", ()), ("C-PML", mf.CPML)):
        ratio, peak = symmetry_mirror(extra=extra)
        print(f"symmetry edge against the doubled map, order 4, CFL 0.5, {name} layers: largest difference "
              f"{ratio:.2e} of the largest value")


# ---------------------------------------------------------------- propagation, speeds, convergence


def section_propagation():
    # arrivals and cylindrical spreading at the recommended grid: 2 MHz, H = 1/11 mm (8.25 cells)
    h = 1.0 / 11
    d = mf.run_case(np.zeros((275, 165), np.uint8), h, WATER, 12.0, mf.pressure_source(55, 82, 2.0, 1.0),
                    [io.ReceiverArray("T22", "line", "2", 0, 66, 82, 14, 11, 1)], extra=order_keys(4, 0.5))
    data, info = io.read_receiver(d / "line_T22.rcv2D")
    dt = io.Params.read(d).dt
    r = np.arange(1, 15) * 1.0
    t0 = mf.burst_centre(1.0, dt) - 0.5 * dt
    arrivals = np.array([mf.centre_time(info.times(), tr, t0 + rk / WATER) for rk, tr in zip(r, data)]) - t0
    peaks = np.array([envelope(tr).max() for tr in data])
    speed = 1 / np.polyfit(r, arrivals, 1)[0]
    spread = (peaks * np.sqrt(r)).min() / (peaks * np.sqrt(r)).max()
    print("point source, order 4, CFL 0.5, 8.25 cells: arrival - r/1.5 (us) "
          + " ".join(f"{a:.3f}" for a in arrivals - r / WATER))
    print(f"  speed from arrival times {speed:.4f} mm/us (water 1.5, {speed / WATER - 1:+.2%}); "
          f"peak*sqrt(r) 1-14 mm min/max {spread:.3f}; theory of the phase speed at 2 MHz: axis "
          f"{float(dispersion.phase_velocity_error(4, 8.25, 0.5, 0)):+.2e}")
    fig, axes = plt.subplots(1, 3, figsize=(12, 3.2))
    mf.plot_spreading(axes, r, arrivals, peaks, "order 4, 8.25 cells, CFL 0.5")

    # P and S speeds in aluminium: a vertical force, P along y, S along x
    speeds = ps_speeds(8.25)
    fine = ps_speeds(16.5)
    for kind, c in (("P", mf.AL_L), ("S", mf.AL_S)):
        print(f"{kind} speed in aluminium, order 4, CFL 0.5, 8.25 cells per S wavelength: {speeds[kind]:.4f} mm/us "
              f"(exact {c:.4f}, {speeds[kind] / c - 1:+.2%}); at 16.5 cells {fine[kind]:.4f} "
              f"({fine[kind] / c - 1:+.2%})")
    speeds = {"p": speeds["P"], "s": speeds["S"]}
    axes[2].bar(["P", "S"], [speeds["p"] / mf.AL_L - 1, speeds["s"] / mf.AL_S - 1])
    axes[2].axhline(0, color="k", lw=0.8)
    axes[2].set(ylabel="speed / exact − 1", title="aluminium, 8.25 cells per S wavelength")
    mf.save_figure(fig, "validation_order4_propagation.png")
    return speed, spread, speeds


def ps_speeds(cells_per_s_wavelength, f=1.0):
    """A vertical force (Vy, 1 MHz burst) inside an aluminium block: the P
    wave along y and the S wave along x, each speed from the slope of the
    burst's centre crossings against distance over four receivers 12 to
    27 mm away."""
    h = mf.AL_S / f / cells_per_s_wavelength
    n = int(round(45 / h))
    s = int(round(5 / h))
    dist = np.arange(4) * int(round(5 / h)) + int(round(12 / h))
    recs = ([io.ReceiverArray("V2", f"p{k}", "2", 0, s, s + dk, 1, 1, 1) for k, dk in enumerate(dist)]
            + [io.ReceiverArray("V2", f"s{k}", "2", 0, s + dk, s, 1, 1, 1) for k, dk in enumerate(dist)])
    d = mf.run_case(np.ones((n, n), np.uint8), h, mf.AL_L, 16.0,
                    [io.Emitter("V2", 1, f, 1.5, 0.8, orientation="2", position1=s, position2=s)], recs,
                    materials=[mf.AL], extra=order_keys(4, 0.5))
    speeds = {}
    for kind, c in (("P", mf.AL_L), ("S", mf.AL_S)):
        times = []
        for k, dk in enumerate(dist):
            tr, info = io.read_receiver(d / f"{kind.lower()}{k}_V2.rcv2D")
            times.append(mf.centre_time(info.times(), tr[0], 1.5 + dk * h / c))
        speeds[kind] = 1 / np.polyfit(dist * h, times, 1)[0]
    return speeds


def plane_wave_delay(order, cfl, vmax, cells, f=2.0, distance=10.0):
    """The centre of a burst after about `distance` mm of a water strip
    (symmetry edges), minus the exact travel time of the distance on the
    grid (a whole number of cells).  The burst's samples are added over
    the step's stress update: in the receiver's time the burst is centred
    half a step before the sample it is built around."""
    h = WATER / f / cells
    j0 = int(round(2.0 / h))
    dj = int(round(distance / h))
    ny = j0 + dj + int(round(2.0 / h))
    d = mf.run_case(np.zeros((2, ny), np.uint8), h, vmax, 1.0 + distance / WATER + 1.5,
                    mf.pressure_source(0, j0, f, 1.0, width=2),
                    [io.ReceiverArray("T22", "r", "2", 0, 0, j0 + dj, 1, 1, 1)], edges=(1, 1, 0, 0),
                    extra=order_keys(order, cfl))
    data, info = io.read_receiver(d / "r_T22.rcv2D")
    dt = io.Params.read(d).dt
    start = mf.burst_centre(1.0, dt) - 0.5 * dt
    return mf.centre_time(info.times(), data[0], start + dj * h / WATER) - start - dj * h / WATER, dj * h


def burst_delay_theory(order, cfl, vmax, cells, distance, f=2.0, bandwidth=0.8):
    """The delay plane_wave_delay measures, from the dispersion relation: the
    burst (sin(2 pi f t) exp(-(2 b f t)^2)) with each frequency carried over
    `distance` at its numerical phase speed along the axis, the zero
    crossing nearest the exact arrival.  Above the working band the
    frequencies are weighted by the burst's spectrum, so the crossing moves
    more than the phase at f (about twice at order 4)."""
    n, span = 1 << 14, 64.0 / f
    t = (np.arange(n) - n // 2) * (span / n)
    burst = np.sin(2 * np.pi * f * t) * np.exp(-(2 * bandwidth * f * t) ** 2)
    freqs = np.fft.rfftfreq(n, span / n)
    h = WATER / f / cells
    band = (freqs > 0) & (freqs <= 3 * f)          # the burst holds nothing above 3 f
    err = np.zeros_like(freqs)
    err[band] = dispersion.phase_velocity_error(order, WATER / freqs[band] / h, cfl, 0, WATER / vmax)
    delay = distance / WATER * (1 / (1 + err) - 1)
    spectrum = np.where(band, np.fft.rfft(np.fft.ifftshift(burst)), 0)
    u = np.fft.irfft(spectrum * np.exp(-2j * np.pi * freqs * delay), n)
    u = np.fft.fftshift(u)
    return mf.centre_time(t, u, 0.0)


CONVERGENCE_CELLS = np.array([5.0, 6.0, 8.0, 10.0, 12.0, 16.0, 20.0])


def section_convergence():
    fig, ax = plt.subplots(figsize=(5.5, 4))
    curves = [("order 4, CFL 0.1, Vmax 6.3 (small time step)", 4, 0.1, 6.3, "o-"),
              ("order 4, CFL 0.5, Vmax 1.5 (recommended)", 4, 0.5, 1.5, "s-"),
              ("order 2, CFL 0.1, Vmax 6.3 (small time step)", 2, 0.1, 6.3, "^-")]
    slopes = {}
    for label, order, cfl, vmax, style in curves:
        res = [plane_wave_delay(order, cfl, vmax, n) for n in CONVERGENCE_CELLS]
        delay = np.array([r[0] for r in res])
        dist = np.array([r[1] for r in res])
        theory = np.array([burst_delay_theory(order, cfl, vmax, n, L) for n, L in zip(CONVERGENCE_CELLS, dist)])
        fine = CONVERGENCE_CELLS >= 8
        ok = delay[fine] > 0
        slope = np.polyfit(np.log(CONVERGENCE_CELLS[fine][ok]), np.log(np.abs(delay[fine][ok])), 1)[0] \
            if ok.sum() >= 2 else float("nan")
        slopes[label] = slope
        print(f"plane wave 2 MHz, {label}: cells {CONVERGENCE_CELLS.tolist()}")
        print("  delay (us) " + " ".join(f"{x:+.5f}" for x in delay))
        print("  theory (us) " + " ".join(f"{x:+.5f}" for x in theory))
        local = np.log(abs(delay[-2] / delay[-1])) / np.log(CONVERGENCE_CELLS[-1] / CONVERGENCE_CELLS[-2])
        local_theory = np.log(abs(theory[-2] / theory[-1])) / np.log(CONVERGENCE_CELLS[-1] / CONVERGENCE_CELLS[-2])
        print(f"  slope of log|delay| against log(cells), 8 to 20 cells: {slope:.2f}; from 16 to 20 cells "
              f"{-local:.2f} (theory {-local_theory:.2f})")
        pos = delay > 0
        ax.loglog(CONVERGENCE_CELLS[pos], delay[pos], style, label=f"{label}: slope {-local:.1f} at 16-20 cells")
        neg = ~pos
        if neg.any():
            ax.loglog(CONVERGENCE_CELLS[neg], -delay[neg], style[0], mfc="none", color=ax.lines[-1].get_color())
        ax.loglog(CONVERGENCE_CELLS, np.abs(theory), ":", color=ax.lines[-1].get_color(), lw=0.8)
    ax.set(xlabel="cells per wavelength (2 MHz)", ylabel="|delay| after 10 mm (µs)",
           title="plane wave, water (dotted: theory; open: early)")
    ax.legend(fontsize=6)
    mf.save_figure(fig, "validation_order4_convergence.png")
    return slopes


# ---------------------------------------------------------------- main


SECTIONS = {"green": section_green, "dispersion": section_dispersion, "surface": section_surface,
            "layers": section_layers, "long": section_long, "symmetry": section_symmetry,
            "propagation": section_propagation, "convergence": section_convergence}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", default=str(mf.EXE))
    parser.add_argument("--work", default=None, help="folder for the run directories (default: a temporary one)")
    parser.add_argument("--only", nargs="*", default=None, choices=sorted(SECTIONS))
    args = parser.parse_args()
    mf.EXE = Path(args.exe).resolve()
    mf.WORK = Path(args.work or tempfile.mkdtemp(prefix="wave2d_order4_"))
    IMAGES.mkdir(parents=True, exist_ok=True)
    for name in args.only or SECTIONS:
        print(f"## {name}")
        SECTIONS[name]()


if __name__ == "__main__":
    main()
