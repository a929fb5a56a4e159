#!/usr/bin/env python3
"""Grid dispersion of the staggered leapfrog scheme at each spatial order:
the theory behind the recommended CFL fraction and cells per wavelength of
each "Spatial Order", printed as a table, and docs/images/validation_dispersion.png.

usage: dispersion.py [--no-figure] [--no-search]

No simulator run: everything follows from the dispersion relation of the
scheme for a plane wave exp(i (k.x - w t)) in a fluid of speed c,

    sin(w dt / 2) / (c dt / 2) = |K|,
    K_x = (2 / H) sum_k a_k sin((2k - 1) k_x H / 2)   (the same for y),

with a_k the staggered stencil's coefficients (src/common/stencils.h) and
dt = CFL H / (sqrt 2 Vmax S), S = sum |a_k|.  The wave sees the Courant number
r = c dt / H = q CFL / (sqrt 2 S), q = c / Vmax (1 for water alone).

The waveform model: the pulse of signal code 11 (a Gaussian's second
derivative, spectrum f^2 exp(-(pi f / (3.116 f0))^2), peak at 0.992 f0), each
frequency carried over 20 wavelengths (at f0) with the numerical wavenumber
of that frequency, compared with the exact pulse: relative L2 norm of the
difference over the pulse window (two periods either side of the exact
arrival), worst of the directions 0 to 45 degrees.  Cells per wavelength are
counted at f0; the project's rule counts them at the top of the band, 1.5 f0,
so "by the rule" is a third less.

The recommendation for each order is the CFL fraction and grid that reach
the accuracy of the order-2 default (15 cells by the rule, CFL 0.99) at the
least cost in cell updates per unit area and time, cells^3 S / CFL (cells per
wavelength squared for the area, times the steps per unit time).

Import it to overlay measured points on the theory::

    sys.path.insert(0, "docs/validation")
    import dispersion
    ax = dispersion.draw_figure(measured={(4, 0.5, 0): [(8.5, 0.31)]})

or call waveform_error(order, cells, cfl, angle) for single numbers.
"""
import argparse
import sys
from functools import lru_cache
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[2]
IMAGES = ROOT / "docs" / "images"

ORDERS = (2, 4, 6, 8)
#: Envelope factor of signal code 11: s(t) ~ d/dt [t exp(-(A f0 t)^2)].
PULSE_FACTOR = 3.116
#: Wavelengths (at f0) the pulse travels.
WAVELENGTHS = 20.0
#: The pulse window: periods (1 / f0) either side of the exact arrival.
WINDOW = 2.0
#: The directions judged (degrees): the axis, the diagonal and between.
ANGLES = tuple(range(0, 46, 5))
#: The rule counts cells at the top of the band, 1.5 f0.
RULE_BAND = 1.5
#: The order-2 default the other orders must match: 15 cells by the rule, CFL 0.99;
#: and the floor, 10 by the rule.
REFERENCE_CELLS, FLOOR_CELLS, REFERENCE_CFL = 15.0 * RULE_BAND, 10.0 * RULE_BAND, 0.99


@lru_cache(maxsize=None)
def taylor_coefficients(order: int) -> tuple:
    """a_1 .. a_K (K = order / 2) of the staggered first derivative:
    sum_k a_k (2k - 1)^(2m - 1) = 1 for m = 1, 0 for m = 2 .. K."""
    K = order // 2
    m = np.arange(1, K + 1)
    A = (2.0 * m[None, :] - 1) ** (2 * m[:, None] - 1)
    b = np.zeros(K)
    b[0] = 1.0
    return tuple(np.linalg.solve(A, b))


def stencil_sum(order: int) -> float:
    """S = sum |a_k|: the stability limit of the time step is smaller by S."""
    return float(np.sum(np.abs(taylor_coefficients(order))))


def courant(order: int, cfl: float, speed_ratio: float = 1.0) -> float:
    """r = c dt / H for a wave of speed c = speed_ratio Vmax."""
    return speed_ratio * cfl / (np.sqrt(2.0) * stencil_sum(order))


def _grid_k(order, kappa, angle):
    """|K| H for wavenumbers kappa = k H along direction angle (radians)."""
    a = np.array(taylor_coefficients(order))
    j = np.arange(1, len(a) + 1)[:, None]
    kappa = np.asarray(kappa, float)[None, ...]
    kx = 2 * np.sum(a[:, None] * np.sin((2 * j - 1) * kappa * np.cos(angle) / 2), 0)
    ky = 2 * np.sum(a[:, None] * np.sin((2 * j - 1) * kappa * np.sin(angle) / 2), 0)
    return np.hypot(kx, ky)


def phase_velocity_error(order: int, cells, cfl: float, angle: float = 0.0, speed_ratio: float = 1.0):
    """Relative error of the numerical phase speed, c_num / c - 1, at
    ``cells`` per wavelength along ``angle`` degrees."""
    kappa = 2 * np.pi / np.asarray(cells, float)
    r = courant(order, cfl, speed_ratio)
    w = 2 * np.arcsin(np.minimum(r * _grid_k(order, kappa, np.radians(angle)) / 2, 1.0))
    return w / (r * kappa) - 1


@lru_cache(maxsize=64)
def _omega_table(order, r, angle):
    """w dt against k H along the direction, up to the grid's last wavenumber
    (k_x H or k_y H = pi), where w is largest."""
    kmax = np.pi / max(abs(np.cos(angle)), abs(np.sin(angle)))
    kappa = np.linspace(1e-9, kmax, 8001)
    w = 2 * np.arcsin(np.minimum(r * _grid_k(order, kappa, angle) / 2, 1.0))
    return kappa, w


_N = 4096
_T = 64.0  # record length in periods
_t = (np.arange(_N) - _N // 2) * (_T / _N)
_f = np.fft.rfftfreq(_N, _T / _N)  # in units of f0
_SPECTRUM = _f ** 2 * np.exp(-(np.pi * _f / PULSE_FACTOR) ** 2)
_SHIFT = np.exp(-2j * np.pi * _f * _t[0])  # puts t = 0 at the exact arrival
_EXACT = np.fft.irfft(_SPECTRUM * _SHIFT, _N)
_WINDOWED = np.abs(_t) <= WINDOW


def waveform_error(order: int, cells: float, cfl: float, angle: float = 0.0, speed_ratio: float = 1.0,
                   wavelengths: float = WAVELENGTHS) -> float:
    """Relative L2 error, over the pulse window, of the signal-11 pulse after
    ``wavelengths`` wavelengths along ``angle`` degrees, at ``cells`` per
    wavelength at its frequency f0."""
    r = courant(order, cfl, speed_ratio)
    kappa, w = _omega_table(order, r, float(np.radians(angle)))
    wdt = 2 * np.pi * _f * r / cells  # w dt = 2 pi f (H / c) r
    numerical = np.interp(wdt, w, kappa)
    exact = 2 * np.pi * _f / cells
    # frequencies above the grid's highest one do not propagate
    field = np.where(wdt <= w[-1], _SPECTRUM * np.exp(-1j * (numerical - exact) * wavelengths * cells), 0)
    u = np.fft.irfft(field * _SHIFT, _N)
    return float(np.linalg.norm((u - _EXACT)[_WINDOWED]) / np.linalg.norm(_EXACT[_WINDOWED]))


def worst_waveform_error(order: int, cells: float, cfl: float, speed_ratio: float = 1.0, angles=ANGLES):
    """(error, angle): the worst waveform error over the directions."""
    errors = [waveform_error(order, cells, cfl, a, speed_ratio) for a in angles]
    k = int(np.argmax(errors))
    return errors[k], angles[k]


def cells_needed(order: int, cfl: float, target: float, speed_ratio: float = 1.0, low=2.5, high=80.0) -> float:
    """The fewest cells per wavelength (at f0, to 0.01) whose worst error is
    within target: the least grid above which every grid checked on a
    0.05-cell scan and a bisection meets it."""
    def ok(n):
        return worst_waveform_error(order, n, cfl, speed_ratio)[0] <= target
    # scan down from above, so that a lucky cancellation at a coarser grid
    # under a finer one that fails is not taken
    n = high
    while n - 0.25 > low and ok(n - 0.25):
        n -= 0.25
    lo, hi = max(low, n - 0.25), n
    while hi - lo > 0.01:
        mid = 0.5 * (lo + hi)
        if ok(mid) and ok(0.5 * (mid + hi)):
            hi = mid
        else:
            lo = mid
    return hi


def cost(order: int, cells: float, cfl: float) -> float:
    """Cell updates per unit area and time, relative units: cells^3 S / CFL."""
    return cells ** 3 * stencil_sum(order) / cfl


def reference_error(cells: float = REFERENCE_CELLS, speed_ratio: float = 1.0) -> float:
    """Worst waveform error of order 2 at ``cells`` per wavelength (at f0) and CFL 0.99."""
    return worst_waveform_error(2, cells, REFERENCE_CFL, speed_ratio)[0]


def optimum(order: int, target: float, cfls=None) -> dict:
    """The CFL fraction (of ``cfls``) and cells per wavelength that meet
    ``target`` at least cost."""
    if order == 2:
        return {"cfl": REFERENCE_CFL, "cells": cells_needed(2, REFERENCE_CFL, target)}
    cfls = np.round(np.arange(0.2, 0.991, 0.01), 2) if cfls is None else cfls
    best = None
    for cfl in cfls:
        n = cells_needed(order, float(cfl), target, high=25.0)
        c = cost(order, n, float(cfl))
        if best is None or c < best["cost"]:
            best = {"cfl": float(cfl), "cells": n, "cost": c}
    return best


def _table_of_the_tools():
    """order -> (CFL, working rule, floor) as the tools read them: the table
    of src/common/stencils.h, exported to python/wave2d/tables.json."""
    sys.path.insert(0, str(ROOT / "python"))
    from wave2d import tables
    rows = tables.load()["settings"]["spatial_orders"]
    return {r["order"]: (r["cfl"], r["cells_per_wavelength"], r["min_cells_per_wavelength"]) for r in rows}


#: The recommended values, rounded to what a parameter file carries (the CFL
#: just below the cliff where the time error takes over, the cells rounded up
#: to half a cell): the table the tools read.
RECOMMENDED = _table_of_the_tools()


def recommended_table():
    """Rows (order, CFL, cells by the rule for the order-2 default's
    accuracy, floor by the rule, error at those cells, cost relative to
    order 2), for RECOMMENDED, checked against the model."""
    rows = []
    base = cost(2, REFERENCE_CELLS, REFERENCE_CFL)
    for order, (cfl, rule, floor) in RECOMMENDED.items():
        cells = rule * RULE_BAND
        error, angle = worst_waveform_error(order, cells, cfl)
        floor_error = worst_waveform_error(order, floor * RULE_BAND, cfl)[0]
        rows.append((order, cfl, rule, floor, error, angle, floor_error, cost(order, cells, cfl) / base))
    return rows


# ---------------------------------------------------------------- figure


def draw_figure(measured=None, path=None):
    """Phase-speed error against cells per wavelength (axis and diagonal)
    and the waveform error of the pulse, for each order at its recommended
    CFL.  ``measured`` maps (order, cfl, angle) to [(cells at f0, waveform
    error), ...] drawn as points over the theory of that order and CFL.
    Returns the axes; writes ``path`` when given."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.2))
    cells = np.geomspace(3, 40, 200)
    colours = {2: "C0", 4: "C1", 6: "C2", 8: "C3"}
    for order in ORDERS:
        cfl = RECOMMENDED[order][0]
        for angle, style in ((0, "-"), (45, "--")):
            left.plot(cells, np.abs(phase_velocity_error(order, cells, cfl, angle)), style, color=colours[order],
                      label=f"order {order}, CFL {cfl:g}, {angle}°")
    left.plot(cells, np.abs(phase_velocity_error(4, cells, 0.99, 45)), ":", color=colours[4],
              label="order 4, CFL 0.99, 45°")
    left.set(xscale="log", yscale="log", ylim=(1e-6, 0.3), xlabel="cells per wavelength",
             ylabel="|phase speed error|", title="Phase speed (water alone)")
    left.grid(True, which="both", alpha=0.3)
    left.legend(fontsize=7, ncol=2)

    grid = np.geomspace(4, 40, 40)
    for order in ORDERS:
        cfl = RECOMMENDED[order][0]
        errors = [worst_waveform_error(order, n, cfl)[0] for n in grid]
        right.plot(grid / RULE_BAND, errors, color=colours[order], label=f"order {order}, CFL {cfl:g}")
    errors = [worst_waveform_error(4, n, 0.99)[0] for n in grid]
    right.plot(grid / RULE_BAND, errors, ":", color=colours[4], label="order 4, CFL 0.99")
    target = reference_error()
    right.axhline(target, color="k", lw=0.8)
    right.annotate("order 2 at 15 cells, CFL 0.99", (2.8, target * 1.1), fontsize=8)
    for (order, cfl, angle), points in (measured or {}).items():
        p = np.array(points, float)
        right.plot(p[:, 0] / RULE_BAND, p[:, 1], "o", color=colours.get(order, "k"),
                   label=f"measured: order {order}, CFL {cfl:g}, {angle}°")
    right.set(xscale="log", yscale="log", ylim=(1e-3, 2), xlabel="cells per wavelength by the rule (at 1.5 f)",
              ylabel="relative L2 error", title="Signal-11 pulse after 20 wavelengths (worst direction)")
    right.grid(True, which="both", alpha=0.3)
    right.legend(fontsize=7)
    from matplotlib.ticker import NullFormatter, ScalarFormatter
    for ax, ticks in ((left, [3, 5, 7.5, 10, 15, 22.5, 40]), (right, [3, 4, 5.5, 7.5, 10, 15, 20])):
        ax.set_xticks(ticks)
        ax.xaxis.set_major_formatter(ScalarFormatter())
        ax.xaxis.set_minor_formatter(NullFormatter())
    fig.tight_layout()
    if path is not None:
        fig.savefig(path, dpi=72)
    return left, right


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--no-figure", action="store_true", help="print the tables only")
    parser.add_argument("--no-search", action="store_true", help="skip the search of the optimum CFL of each order")
    args = parser.parse_args()

    target, floor = reference_error(REFERENCE_CELLS), reference_error(FLOOR_CELLS)
    print(f"order 2, CFL 0.99: worst error {target:.3f} at 15 cells by the rule, {floor:.3f} at 10")
    print(f"order 4 at 8.5 cells (at f0), CFL 0.5: {worst_waveform_error(4, 8.5, 0.5)[0]:.3f}")
    if not args.no_search:
        print("\nleast-cost optimum per order (cells at f0; the cost counts cells^3 S / CFL, order 2 = 1)")
        base = cost(2, REFERENCE_CELLS, REFERENCE_CFL)
        for order in ORDERS[1:]:
            o = optimum(order, target)
            print(f"  order {order}: CFL {o['cfl']:.2f}, {o['cells']:.2f} cells ({o['cells'] / RULE_BAND:.2f} by the "
                  f"rule), cost {o['cost'] / base:.3f}")
    print("\nrecommended (cells by the rule, at 1.5 f)")
    print("order  CFL   cells  floor  error  angle  error at floor  cost")
    for order, cfl, rule, floor_cells, error, angle, floor_error, c in recommended_table():
        print(f"{order:5d}  {cfl:4.2f}  {rule:5.1f}  {floor_cells:5.1f}  {error:5.3f}  {angle:4d}°  "
              f"{floor_error:14.3f}  {c:.3f}")
    if not args.no_figure:
        draw_figure(path=IMAGES / "validation_dispersion.png")
        print(f"\nwrote {IMAGES / 'validation_dispersion.png'}")


if __name__ == "__main__":
    sys.exit(main())
