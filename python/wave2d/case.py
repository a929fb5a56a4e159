"""A ready-to-run case from a few choices.

:func:`new_case` writes a run directory: a tank of ``size`` mm filled with a
medium, optional inclusions (discs, rectangles, layers of other media), a
linear array near the low-y edge that emits a sine burst into +y and
records the echoes, a receiver line near the far edge, snapshots in an
``images/`` folder and the maximum maps of the speed and of Tyy.

The choices it makes:

* the grid step gives at least ``cells_per_wavelength`` cells per
  wavelength of the slowest non-zero wave speed of the materials the map
  uses (shear in solids, P in fluids) at the top frequency of the burst's
  band, counted the way wave2d-check counts them: by default the working
  rule of the spatial ``order`` (15 at order 2, where wave2d-check warns
  below 10; 5.5 at order 4; :data:`wave2d.io.SPATIAL_ORDERS`,
  docs/physics.md);
* the time step follows from the fastest wave of the materials the map
  uses (``Vmax``) and the order's CFL coefficient: 0.99 at order 2 (the
  scheme is stable up to 1 with ``Vmax`` the fastest speed; a lower
  coefficient only adds steps), 0.5 at order 4, where the time step's own
  error would otherwise dominate;
* the array drives both normal stresses Txx and Tyy with the same signal, a
  pressure source that leaves a fluid at rest after the pulse (a single
  stress component would also push a shear-free fluid sideways and leave a
  slow drift);
* the duration, unless given, lets a wave cross the tank along y and come
  back in the background medium;
* convolutional absorbing layers (`PML Type` 1) of 10 cells on the four edges.
"""

from __future__ import annotations

import math
import os
import warnings
from typing import Iterable, Optional

import numpy as np

from . import io, maps


class CaseWarning(UserWarning):
    """A choice given to :func:`new_case` that the case could not follow as
    given (more array elements than fit across the tank): the message gives
    the value asked and the value written.  A tank size that is not a whole
    number of cells comes as a :class:`wave2d.maps.GridWarning`."""

#: Relative bandwidth of the generated burst (Gaussian envelope).
BANDWIDTH = 0.5

#: Cells per wavelength that new_case() gives by default at order 2: the
#: working rule (wave2d-check warns below 10, the floor).  Other orders: the
#: "cells_per_wavelength" of io.SPATIAL_ORDERS.
CELLS_PER_WAVELENGTH = io.SPATIAL_ORDERS[2]["cells_per_wavelength"]

#: CFL coefficient that new_case() writes at order 2 (io.SPATIAL_ORDERS: "cfl").
CFL = io.SPATIAL_ORDERS[2]["cfl"]


#: A material whose impedance (density x P speed) is below this share of the
#: largest one acts as a void (air beside a solid or water): waves inside it
#: do not count for the resolution, as in wave2d-check.
VOID_IMPEDANCE_RATIO = 0.01


def slowest_speed(materials) -> float:
    """The slowest non-zero wave speed of MATERIALS: the shear speed of a
    solid, the P speed of a fluid; voids (see VOID_IMPEDANCE_RATIO) are left
    out."""
    materials = list(materials)
    largest = max(m.density * m.vp() for m in materials)
    kept = [m for m in materials if m.density * m.vp() >= VOID_IMPEDANCE_RATIO * largest]
    return min(m.vs() if m.vs() > 0 else m.vp() for m in kept)


def nice_step(h: float) -> float:
    """The largest round value (1, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6, 7.5 or 8 times a
    power of ten) that is not above h."""
    exponent = math.floor(math.log10(h))
    for mantissa in (8.0, 7.5, 6.0, 5.0, 4.0, 3.0, 2.5, 2.0, 1.5, 1.25, 1.0):
        value = mantissa * 10.0 ** exponent
        if value <= h * (1 + 1e-12):
            return float(f"{value:.12g}")
    return float(f"{10.0 ** exponent:.12g}")


def new_case(run_dir, size=(20.0, 15.0), frequency: float = 1.0, medium: str = "water",
             inclusions: Iterable = (), h: Optional[float] = None, duration: Optional[float] = None,
             elements: int = 16, focus: float = 0.0, snapshots: int = 10,
             cells_per_wavelength: Optional[float] = None, pml: int = 10, order: int = 2) -> io.Params:
    """Writes a run directory and returns its parameters.

    ``inclusions`` lists shapes of other media, painted in order:
    ``("disc", "steel", (cx, cy, r))``, ``("rectangle", "perspex", (x0, y0,
    x1, y1))``, ``("ellipse", name, (cx, cy, rx, ry[, angle]))``,
    ``("layer", name, (y0, y1))`` or ``("polygon", name, [(x, y), ...])``,
    lengths in mm.  ``focus`` is the focal depth in mm (0: no focusing).
    ``order`` is the "Spatial Order" (2, 4, 6 or 8): it sets the default
    cells per wavelength and the CFL coefficient."""
    advice = io.spatial_order(order)
    if cells_per_wavelength is None:
        cells_per_wavelength = advice["cells_per_wavelength"]
    width, height = float(size[0]), float(size[1])
    inclusions = list(inclusions)
    names = [medium.lower()]
    for _, name, _ in inclusions:
        if name.lower() not in names:
            names.append(name.lower())
    if len(names) > 256:
        raise ValueError("at most 256 materials")
    materials = [maps.material(name, index) for index, name in enumerate(names)]
    top_frequency = frequency * (1.0 + BANDWIDTH)

    def paint(h):
        maker = maps.MapMaker(width, height, h)
        for shape, name, geometry in inclusions:
            index = names.index(name.lower())
            if shape == "polygon":
                maker.polygon(index, geometry)
            elif shape in ("disc", "rectangle", "ellipse", "layer"):
                getattr(maker, shape)(index, *geometry)
            else:
                raise ValueError(f"unknown shape {shape!r}")
        return maker

    def step(used):
        return nice_step(slowest_speed(used) / top_frequency / cells_per_wavelength)

    def used(h):
        with warnings.catch_warnings():  # a trial step: only the map written says what it rounds
            warnings.simplefilter("ignore", maps.GridWarning)
            return [materials[i] for i in np.unique(paint(h).materials)]

    if h is None:
        # The materials the map uses decide: a medium painted over or outside
        # the tank does not.  The map depends on the step: a coarser step is
        # taken only when the materials of its own map allow it.
        h = step(materials)
        for _ in range(4):
            coarser = step(used(h))
            if coarser <= h or step(used(coarser)) < coarser:
                break
            h = coarser
    maker = paint(h)
    X, Y = maker.X, maker.Y
    # Vmax: the fastest wave of the materials the map uses.
    fastest = max(materials[i].vp() for i in np.unique(maker.materials))

    background = materials[0]
    if duration is None:
        duration = 2.0 * height / background.vp()

    p = io.Params(
        f"A {width:g} mm x {height:g} mm tank of {medium} insonified by a {frequency:g} MHz linear array.\n"
        "Units: mm, us, mm/us, g/cm3, GPa.  Key lines: the key, then its value from the 32nd character.\n\n")
    for key, value in [("Vmax    ", fastest), ("Grid Step", h), ("Simulation Length", duration),
                       ("CFL Coefficient", advice["cfl"]), ("Xm Boundary", 0), ("Xp Boundary", 0),
                       ("Ym Boundary", 0), ("Yp Boundary", 0), ("PML Type", 1), ("PML Thickness", pml),
                       ("PML Efficiency", 80), ("Vmax in PML", background.vp()), ("Type of Source", 1)]:
        p.set(key, round(value, 12) if isinstance(value, float) else value)
    if order != 2:
        p.set("Spatial Order", int(order))
    p.set_materials(materials)
    if snapshots > 0:
        # a period of whole steps that fits the run ``snapshots`` times
        period_steps = max(1, p.n_steps // snapshots)
        p.set("Snapshots Record Period", float(f"{(period_steps - 0.5) * p.dt:.6g}"))
        p.set("Images Folder", "images/")
        p.set("Record T22 Snapshots", 1)
    p.set("Record V_max Snapshots", 1)
    p.set("Record T22_max Snapshots", 1)

    # The array: elements half a wavelength apart in the background medium,
    # along x on the line 1.5 wavelengths from the low-y edge.
    wavelength = background.vp() / frequency
    pitch = max(1, int(round(wavelength / 2 / h)))
    width_cells = max(1, pitch - 1)
    asked = int(elements)
    fit = max(1, (X - width_cells) // pitch + 1)
    elements = max(1, min(asked, fit))
    if elements != asked:
        warnings.warn(f"elements: {asked} asked, {elements} written: "
                      + (f"at most {fit} elements {pitch * h:.6g} mm apart ({pitch} cells of {h:g} mm, half a "
                         f"wavelength) fit across the {X * h:.6g} mm tank" if asked > fit else
                         "an array has at least one element")
                      + f"; the array has {elements}", CaseWarning, stacklevel=maps._caller_level())
    span = (elements - 1) * pitch + width_cells
    first = (X - span) // 2
    row = min(Y - 1, max(1, int(round(1.5 * wavelength / h))))
    burst = dict(signal_type=1, frequency=frequency, delay=round(2.5 / frequency, 12), bandwidth=BANDWIDTH,
                 orientation="2", position1=first, position2=row, n_elements=elements, pitch=pitch,
                 element_width=width_cells, apodisation=0,
                 focus=int(round(focus / h)), velocity=round(background.vp(), 12) if focus else 0.0)
    p.set_emitters([io.Emitter("T11", **burst), io.Emitter("T22", **burst)])
    far = max(0, Y - 1 - row)
    p.set_receivers([
        io.ReceiverArray("T22", "pulse_echo", "2", 0, first, row, elements, pitch, width_cells),
        io.ReceiverArray("T22", "transmitted", "2", 0, first, far, elements, pitch, width_cells),
    ])

    os.makedirs(run_dir, exist_ok=True)
    if snapshots > 0:
        os.makedirs(os.path.join(str(run_dir), "images"), exist_ok=True)
    maker.write(os.path.join(str(run_dir), "Geometry.map2D"))
    p.write(os.path.join(str(run_dir), "Parameters.ini2D"))
    return p


def summary(params: io.Params, run_dir) -> str:
    """A few lines describing a case: grid, steps, cells per wavelength."""
    X, Y = io.read_map(io.find_map(run_dir, params)).shape
    h = params.value("Grid Step")
    lines = [f"{run_dir}: {X} x {Y} cells of {h:g} mm, DeltaT {params.dt:.6g} us, {params.n_steps} steps",
             "materials: " + ", ".join(f"{m.index} (vp {m.vp():.3g}, vs {m.vs():.3g} mm/us)"
                                       for m in params.materials)]
    emitter = params.emitters[0] if params.emitters else None
    if emitter is not None and emitter.frequency > 0:
        used = set(np.unique(io.read_map(io.find_map(run_dir, params))).tolist())
        slowest = slowest_speed([m for m in params.materials if m.index in used] or params.materials)
        top = emitter.frequency * (1 + BANDWIDTH)
        order = params.value("Spatial Order")
        advice = io.spatial_order(order)
        lines.append(f"{slowest / top / h:.1f} cells per shortest wavelength at {top:g} MHz "
                     f"(top of the band; {advice['cells_per_wavelength']:g} is the working rule, "
                     f"{advice['min_cells_per_wavelength']:g} the floor"
                     + (f", at Spatial Order {order} and CFL {advice['cfl']:g})" if order != 2 else ")"))
    lines.append(f"run it with: wave2d {str(run_dir).rstrip('/')}/")
    return "\n".join(lines)


# ---------------------------------------------------------------------------
# Command line


def _size(text: str):
    parts = text.lower().replace(",", "x").split("x")
    if len(parts) != 2:
        raise ValueError(f"size not understood: {text!r} (use WIDTHxHEIGHT in mm)")
    return float(parts[0]), float(parts[1])


def _inclusion(shape):
    def parse(text: str):
        name, _, numbers = text.partition(":")
        values = [float(v) for v in numbers.replace(":", ",").split(",") if v]
        if shape == "polygon":
            return shape, name, list(zip(values[0::2], values[1::2]))
        return shape, name, tuple(values)
    return parse


def add_parser(subparsers) -> None:
    p = subparsers.add_parser(
        "new", help="write a ready-to-run case",
        description="Writes a run directory: map, parameter file and images folder, with a linear array "
                    "emitting a sine burst on Txx and Tyy and recording the echoes. "
                    "Inclusions are MEDIUM:numbers in mm, e.g. --disc steel:10,8,2. "
                    f"Media: {', '.join(sorted(maps.LIBRARY))}.")
    p.add_argument("run_dir", help="directory to write (created if needed)")
    p.add_argument("--size", type=_size, default=(20.0, 15.0), help="tank WIDTHxHEIGHT in mm (20x15)")
    p.add_argument("--frequency", type=float, default=1.0, help="centre frequency in MHz (1)")
    p.add_argument("--medium", default="water", help="background medium (water)")
    p.add_argument("--h", type=float, default=None, help="grid step in mm (from the wavelength)")
    p.add_argument("--duration", type=float, default=None, help="simulated time in us (a return trip)")
    p.add_argument("--elements", type=int, default=16, help="number of array elements (16)")
    p.add_argument("--focus", type=float, default=0.0, help="focal depth in mm (0: none)")
    p.add_argument("--snapshots", type=int, default=10, help="number of Tyy snapshots (10)")
    p.add_argument("--pml", type=int, default=10, help="convolutional absorbing layer thickness in cells (10)")
    p.add_argument("--order", type=int, default=2, choices=sorted(io.SPATIAL_ORDERS),
                   help="spatial order of the stencil (2); sets the cells per wavelength and the CFL coefficient")
    for shape, example in [("disc", "CX,CY,R"), ("rectangle", "X0,Y0,X1,Y1"), ("ellipse", "CX,CY,RX,RY[,ANGLE]"),
                           ("layer", "Y0,Y1"), ("polygon", "X,Y,X,Y,X,Y...")]:
        p.add_argument(f"--{shape}", dest="inclusions", action="append", type=_inclusion(shape),
                       default=[], metavar=f"MEDIUM:{example}", help=f"a {shape} of another medium")
    p.set_defaults(func=_run)


def _run(args) -> int:
    params = new_case(args.run_dir, size=args.size, frequency=args.frequency, medium=args.medium,
                      inclusions=args.inclusions, h=args.h, duration=args.duration, elements=args.elements,
                      focus=args.focus, snapshots=args.snapshots, pml=args.pml, order=args.order)
    print(summary(params, args.run_dir))
    return 0
