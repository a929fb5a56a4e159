"""Plots of snapshots, maximum maps and receiver traces.

Every ``plot_*`` function draws on a matplotlib ``ax`` (a new figure's when
none is given) and returns it, so plots compose in a user's own figure:

    import matplotlib.pyplot as plt
    from wave2d import io, plot
    values, info = io.read_snapshot("case/T22_004.snp2D")
    fig, (a, b) = plt.subplots(1, 2)
    plot.plot_snapshot(values, info, ax=a, materials=io.read_map("case/Geometry.map2D"))
    plot.plot_bscan(*io.read_receiver("case/pulse_echo_T22.rcv2D"), ax=b)

The ``*_file`` functions read a file, draw it on a figure of an exact size
in pixels and save it (what the command line calls).  Images are drawn with
x to the right and y upwards, in mm.
"""

from __future__ import annotations

import os
from typing import Optional, Sequence

import numpy as np

from . import io
from .signals import envelope  # noqa: F401  (part of this module's interface)

#: Names of the snapshot quantities for titles and colour bars, from the
#: simulator's quantity table.
QUANTITY_LABELS = {q["name"]: q["label"] for q in io.quantity_rows() if not q["maximum"]}

#: Units of the snapshot quantities and receiver components, as the
#: simulator writes them (stresses and energy densities in GPa).
QUANTITY_UNITS = {q["name"]: q["unit"] for q in io.quantity_rows() if not q["maximum"]}


def value_label(quantity) -> str:
    """"Tyy (GPa)": the name of a quantity with its unit."""
    name = QUANTITY_LABELS.get(quantity, quantity or "value")
    unit = QUANTITY_UNITS.get(quantity)
    return f"{name} ({unit})" if unit else name


def _axes(ax):
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt

    return plt.subplots(layout="constrained")[1]   # labels inside the figure


def new_figure(size=(800, 600), dpi: int = 100, layout: Optional[str] = "constrained"):
    """A figure of exactly ``size`` = (width, height) pixels when saved at
    ``dpi``, with an Agg canvas and no pyplot state.  ``layout`` is
    matplotlib's layout engine (None: fixed margins, the same on every frame
    of a movie)."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    # the constrained layout keeps every label inside the picture (a long
    # y label beside wide tick labels, a colour bar's label)
    fig = Figure(figsize=(size[0] / dpi, size[1] / dpi), dpi=dpi, layout=layout)
    FigureCanvasAgg(fig)
    return fig


def save_figure(fig, path, dpi: int = 100) -> str:
    """Saves a figure made by :func:`new_figure` at its exact pixel size."""
    fig.savefig(path, dpi=dpi)
    return str(path)


def quantity_label(info) -> str:
    q = getattr(info, "quantity", None) or getattr(info, "component", None)
    label = QUANTITY_LABELS.get(q, q or "")
    if getattr(info, "maximum", False):
        label = "maximum of " + label
    return label


def outline_segments(materials, h: float) -> np.ndarray:
    """Cell faces between two materials, as (n, 2, 2) segments in mm: the
    staircase the simulator sees."""
    m = np.asarray(materials)
    i, j = np.nonzero(m[1:, :] != m[:-1, :])  # faces x = (i+1)·h
    across_x = np.stack([np.stack([i + 1, j], -1), np.stack([i + 1, j + 1], -1)], 1)
    i, j = np.nonzero(m[:, 1:] != m[:, :-1])  # faces y = (j+1)·h
    across_y = np.stack([np.stack([i, j + 1], -1), np.stack([i + 1, j + 1], -1)], 1)
    return np.concatenate([across_x, across_y]).astype(float) * h


def plot_outlines(materials, h: float, ax=None, color: str = "k", linewidth: float = 0.7):
    """Draws the outlines between the materials of a map (cells of side h)."""
    from matplotlib.collections import LineCollection

    ax = _axes(ax)
    segments = outline_segments(materials, h)
    if len(segments):
        ax.add_collection(LineCollection(segments, colors=color, linewidths=linewidth))
    return ax


#: Quantities that are never negative (the speed |V| and the kinetic
#: energy density): drawn on a colour scale from 0 up.
MAGNITUDES = frozenset({"V", "Ec"})


def is_magnitude(info) -> bool:
    """The snapshot holds a quantity that is never negative: a magnitude of
    :data:`MAGNITUDES` or a maximum map."""
    return bool(getattr(info, "maximum", False)) or getattr(info, "quantity", None) in MAGNITUDES


def plot_snapshot(values, info: io.SnapshotInfo, ax=None, materials=None, cmap: Optional[str] = None,
                  vmax: Optional[float] = None, colorbar: bool = True, title: Optional[str] = None,
                  magnitude: Optional[bool] = None):
    """Draws a snapshot in mm, and the outlines of the map's materials when
    ``materials`` is given.  A signed quantity gets a colour scale symmetric
    about 0 (``cmap`` "seismic" by default); a magnitude (``magnitude``,
    by default :func:`is_magnitude`: |V|, the energy density, a maximum
    map, or any values you know are never negative) a scale from 0 to
    ``vmax`` ("inferno" by default), which spends every colour on values it
    can hold."""
    ax = _axes(ax)
    v = np.asarray(values, float)
    one_sided = is_magnitude(info) if magnitude is None else bool(magnitude)
    if vmax is None:
        vmax = float(np.nanmax(np.abs(v))) if v.size else 1.0
        vmax = vmax if vmax > 0 else 1.0
    cmap = cmap or ("inferno" if one_sided else "seismic")
    image = ax.imshow(v.T, origin="lower", extent=info.extent(), cmap=cmap, vmin=0.0 if one_sided else -vmax,
                      vmax=vmax, interpolation="nearest")
    if materials is not None:
        plot_outlines(materials, info.h, ax, color="w" if one_sided else "k")
    _finish_map_axes(ax, info, image, colorbar, value_label(info.quantity) if info.quantity else "value",
                     title if title is not None else f"{quantity_label(info)} at t = {info.time:.3f} µs")
    return ax


def to_db(values, floor_db: float = -40.0, power: bool = False) -> np.ndarray:
    """Values in dB relative to their maximum (10·log10 for energies, else
    20·log10), clipped at ``floor_db``."""
    v = np.abs(np.asarray(values, float))
    peak = v.max() if v.size else 0.0
    if peak <= 0:
        return np.full(v.shape, floor_db)
    with np.errstate(divide="ignore"):
        db = (10.0 if power else 20.0) * np.log10(v / peak)
    return np.maximum(db, floor_db)


def plot_max_map(values, info: io.SnapshotInfo, ax=None, materials=None, floor_db: float = -40.0,
                 cmap: str = "inferno", colorbar: bool = True, title: Optional[str] = None):
    """Draws a maximum map in dB relative to its peak (energy maps as power)."""
    ax = _axes(ax)
    db = to_db(values, floor_db, power=info.quantity == "Ec")
    image = ax.imshow(db.T, origin="lower", extent=info.extent(), cmap=cmap, vmin=floor_db, vmax=0.0,
                      interpolation="nearest")
    if materials is not None:
        plot_outlines(materials, info.h, ax, color="w")
    _finish_map_axes(ax, info, image, colorbar, "dB re. peak (" + ("power" if info.quantity == "Ec" else "amplitude") + ")",
                     title if title is not None else quantity_label(info))
    return ax


def _finish_map_axes(ax, info, image, colorbar, label, title):
    ax.set_xlabel("x (mm)")
    ax.set_ylabel("y (mm)")
    ax.set_aspect("equal")
    if title:
        ax.set_title(title)
    if colorbar:
        ax.figure.colorbar(image, ax=ax, label=label)


def element_axis(info: io.ReceiverInfo):
    """Positions of the elements along their array (mm) and the axis label:
    x for arrays along x (kinds "2"/"Y"), y for arrays along y ("1"/"X"),
    each element at its centre on the component's staggered grid; the
    element numbers for the other kinds."""
    n = info.n_elements
    if info.element_centres() is None:
        return np.arange(n, dtype=float), "element"
    from .geometry import element_positions

    pos = element_positions(info)
    if info.orientation in ("2", "Y"):
        return pos[:, 0], "x (mm)"
    return pos[:, 1], "y (mm)"


def summed_cells(info: io.ReceiverInfo) -> int:
    """Cells whose values an element of a receiver file adds up: the element
    width for the kinds 1, 2, A and B; 1 for C and D, which record a mean."""
    return 1 if info.orientation in ("C", "D") else max(1, int(info.element_width))


def trace_label(info: io.ReceiverInfo, mean: bool = False) -> str:
    """Amplitude label of a receiver file's traces: "Tyy (GPa)" for
    elements of one cell, else the reduction over the element's cells:
    "Tyy, sum of 5 cells (GPa)" as the file holds them, or "Tyy, mean of 5
    cells (GPa)" for traces divided by that count (``mean``)."""
    cells = summed_cells(info)
    if cells == 1:
        return value_label(info.component)
    name = QUANTITY_LABELS.get(info.component, info.component or "value")
    unit = QUANTITY_UNITS.get(info.component)
    return f"{name}, {'mean' if mean else 'sum'} of {cells} cells" + (f" ({unit})" if unit else "")


def _traces(data, info, mean):
    d = np.asarray(data, float)
    return d / summed_cells(info) if mean else d


def _gate(info, n_samples, gate):
    """Sample range [i0, i1) of a time gate (t0, t1) in µs; all samples when None."""
    if gate is None or not info.period:
        return 0, n_samples
    t0, t1 = gate
    i0 = max(0, int(np.ceil(t0 / info.period - 1e-9))) if t0 is not None else 0
    i1 = min(n_samples, int(np.floor(t1 / info.period + 1e-9)) + 1) if t1 is not None else n_samples
    if i1 <= i0:
        raise ValueError(f"the time gate {gate} holds no sample")
    return i0, i1


def plot_bscan(data, info: io.ReceiverInfo, ax=None, db: bool = False, floor_db: float = -40.0,
               cmap: Optional[str] = None, colorbar: bool = True, title: Optional[str] = None,
               gate: Optional[Sequence[float]] = None, mean: bool = False):
    """Draws the traces of a receiver array side by side: the position of
    each element along the array in mm across (the element number for the
    kinds A to D), time downwards.  ``gate`` = (t0, t1) µs keeps that time
    window; with ``db``, the envelopes in dB of the largest in the window.
    ``mean`` divides the traces by the number of cells each element adds up
    (the field's mean over the element)."""
    ax = _axes(ax)
    d = _traces(data, info, mean)
    n, ns = d.shape
    if db:
        d = envelope(d)
    i0, i1 = _gate(info, ns, gate)
    d = d[:, i0:i1]
    along, xlabel = element_axis(info)
    step = float(along[1] - along[0]) if n > 1 else (info.h if xlabel != "element" else 1.0)
    period = info.period or 1.0
    extent = (along[0] - step / 2, along[-1] + step / 2, (i1 - 0.5) * period, (i0 - 0.5) * period)
    if db:
        image = ax.imshow(to_db(d, floor_db).T, aspect="auto", extent=extent, cmap=cmap or "inferno",
                          vmin=floor_db, vmax=0, interpolation="nearest")
        label = "dB re. peak"
    else:
        vmax = float(np.abs(d).max()) if d.size else 1.0
        vmax = vmax if vmax > 0 else 1.0
        image = ax.imshow(d.T, aspect="auto", extent=extent, cmap=cmap or "gray", vmin=-vmax, vmax=vmax,
                          interpolation="nearest")
        label = trace_label(info, mean)
    ax.set_xlabel(xlabel)
    ax.set_ylabel("time (µs)" if info.period else "sample")
    name = QUANTITY_LABELS.get(info.component, info.component or "")
    ax.set_title(title if title is not None else f"B-scan {info.name or ''} {name}".strip())
    if colorbar:
        ax.figure.colorbar(image, ax=ax, label=label)
    return ax


def plot_ascans(data, info: io.ReceiverInfo, elements: Optional[Sequence[int]] = None, ax=None,
                spacing: Optional[float] = None, title: Optional[str] = None,
                gate: Optional[Sequence[float]] = None, stack: bool = False, mean: bool = False):
    """Draws the traces of chosen elements (all by default) against time,
    on an amplitude axis in the unit of the component, each labelled with
    its element number and position.  ``stack`` (or a ``spacing``) shifts
    them apart instead, by ``spacing`` (twice the largest amplitude by
    default), with the element numbers on the axis.  ``gate`` = (t0, t1) µs
    limits the time axis; ``mean`` divides the traces by the number of cells
    each element adds up."""
    ax = _axes(ax)
    d = _traces(data, info, mean)
    elements = list(range(d.shape[0])) if elements is None else list(elements)
    t = info.times() if info.period else np.arange(d.shape[1])
    i0, i1 = _gate(info, d.shape[1], gate)
    stack = (stack or spacing is not None) and len(elements) > 1
    peak = float(np.abs(d[elements, i0:i1]).max()) if elements and d.size else 0.0
    step = (spacing if spacing is not None else (2.0 * peak if peak > 0 else 1.0)) if stack else 0.0
    along, axis_label = element_axis(info)
    where = axis_label.split(" ")[0]
    for row, k in enumerate(elements):
        label = f"element {k}" + (f" ({where} = {along[k]:.3g} mm)" if where != "element" else "")
        ax.plot(t[i0:i1], d[k, i0:i1] + row * step, lw=0.8, label=label)
    ax.set_xlabel("time (µs)" if info.period else "sample")
    if stack:
        ax.set_yticks([row * step for row in range(len(elements))], [str(k) for k in elements])
        ax.set_ylabel(f"element (traces {step:.3g} {QUANTITY_UNITS.get(info.component, '')} apart)")
    else:
        ax.set_ylabel(trace_label(info, mean))
        if 1 < len(elements) <= 10:
            ax.legend(fontsize="small")
    ax.set_title(title if title is not None else f"A-scans {info.name or ''}".strip())
    return ax


# ---------------------------------------------------------------------------
# From files to picture files


def map_for(path) -> Optional[np.ndarray]:
    """The material map of the run that wrote a snapshot: looked for in the
    file's folder and its parent; None when there is none."""
    folder = os.path.dirname(os.path.abspath(str(path)))
    for run_dir in (folder, os.path.dirname(folder)):
        try:
            return io.read_map(io.find_map(run_dir))
        except (FileNotFoundError, ValueError):
            continue
    return None


def _materials(path, map_path, outlines):
    if not outlines:
        return None
    return io.read_map(map_path) if map_path else map_for(path)


def plot_snapshot_file(path, output, map_path=None, outlines: bool = True, size=(800, 600), **kw) -> str:
    """Draws a snapshot file to a picture, with the outlines of its run's map."""
    values, info = io.read_snapshot(path)
    fig = new_figure(size)
    draw = plot_max_map if info.maximum else plot_snapshot
    draw(values, info, ax=fig.add_subplot(), materials=_materials(path, map_path, outlines), **kw)
    return save_figure(fig, output)


def plot_max_map_file(path, output, map_path=None, outlines: bool = True, size=(800, 600), **kw) -> str:
    """Draws a maximum map in dB to a picture."""
    values, info = io.read_snapshot(path)
    fig = new_figure(size)
    plot_max_map(values, info, ax=fig.add_subplot(), materials=_materials(path, map_path, outlines), **kw)
    return save_figure(fig, output)


def plot_bscan_file(path, output, size=(800, 600), **kw) -> str:
    """Draws the B-scan of a receiver file to a picture."""
    data, info = io.read_receiver(path)
    fig = new_figure(size)
    plot_bscan(data, info, ax=fig.add_subplot(), **kw)
    return save_figure(fig, output)


def plot_ascans_file(path, output, elements=None, size=(800, 600), **kw) -> str:
    """Draws A-scans of a receiver file to a picture."""
    data, info = io.read_receiver(path)
    fig = new_figure(size)
    plot_ascans(data, info, elements=elements, ax=fig.add_subplot(), **kw)
    return save_figure(fig, output)


# ---------------------------------------------------------------------------
# Command line


def parse_size(text: str):
    """(width, height) in pixels from "800x600"."""
    parts = text.lower().split("x")
    if len(parts) != 2:
        raise ValueError(f"size not understood: {text!r} (use WIDTHxHEIGHT in pixels)")
    return int(parts[0]), int(parts[1])


def _outputs(args, suffix: str = ".png"):
    """(file, picture) pairs: -o for a single file, else each file's name
    with ``suffix``."""
    files = getattr(args, "files", None) or [args.file]
    if args.output and len(files) > 1:
        raise ValueError("-o names the picture of a single file")
    return [(f, args.output or os.path.splitext(str(f))[0] + suffix) for f in files]


def add_parser(subparsers) -> None:
    p = subparsers.add_parser("plot", help="draw a snapshot, maximum map or receiver file",
                              description="Draws a snapshot (with the outlines of its run's map), a maximum "
                                          "map in dB, or the B-scan of a receiver file, to a picture.")
    p.add_argument("files", nargs="+", metavar="file", help=".snp2D or .rcv2D files")
    p.add_argument("-o", "--output", help="picture to write, for one file (the file's name with .png)")
    p.add_argument("--map", dest="map_path", help="map whose outlines to draw (found in the run directory)")
    p.add_argument("--no-outlines", action="store_true", help="do not draw the map's outlines")
    p.add_argument("--floor", type=float, default=-40.0, help="lowest level of dB plots (-40)")
    p.add_argument("--size", type=parse_size, default=(800, 600), help="picture size in pixels (800x600)")
    p.set_defaults(func=_plot)

    b = subparsers.add_parser("bscan", help="draw the B-scan of a receiver file",
                              description="Draws the traces of a receiver file side by side, each element's "
                                          "the mean of the field over its cells (as wave2d.Result.traces "
                                          "gives them).")
    b.add_argument("files", nargs="+", metavar="file", help=".rcv2D files")
    b.add_argument("-o", "--output", help="picture to write, for one file (the file's name with .png)")
    b.add_argument("--db", action="store_true", help="in dB of the peak")
    b.add_argument("--floor", type=float, default=-40.0, help="lowest level in dB (-40)")
    b.add_argument("--gate", type=float, nargs=2, metavar=("T0", "T1"), help="time window to draw (µs)")
    b.add_argument("--size", type=parse_size, default=(800, 600), help="picture size in pixels (800x600)")
    b.set_defaults(func=_bscan)

    a = subparsers.add_parser("ascan", help="draw A-scans of a receiver file",
                              description="Draws traces of a receiver file against time, each element's "
                                          "the mean of the field over its cells (as wave2d.Result.traces "
                                          "gives them).")
    a.add_argument("file", help=".rcv2D file")
    a.add_argument("-e", "--elements", type=int, nargs="+", help="elements to draw (all)")
    a.add_argument("--gate", type=float, nargs=2, metavar=("T0", "T1"), help="time window to draw (µs)")
    a.add_argument("--stack", action="store_true", help="shift the traces apart, one row per element")
    a.add_argument("-o", "--output", help="picture to write (the file's name with _ascan.png)")
    a.add_argument("--size", type=parse_size, default=(800, 600), help="picture size in pixels (800x600)")
    a.set_defaults(func=_ascan)


def _plot(args) -> int:
    for path, out in _outputs(args):
        if str(path).endswith(".rcv2D"):
            plot_bscan_file(path, out, size=args.size, mean=True)
        else:
            _, info = io.read_snapshot(path)
            kw = {"floor_db": args.floor} if info.maximum else {}
            plot_snapshot_file(path, out, map_path=args.map_path, outlines=not args.no_outlines,
                               size=args.size, **kw)
        print(out)
    return 0


def _bscan(args) -> int:
    for path, out in _outputs(args):
        plot_bscan_file(path, out, size=args.size, db=args.db, floor_db=args.floor, gate=args.gate, mean=True)
        print(out)
    return 0


def _ascan(args) -> int:
    ((path, out),) = _outputs(args, "_ascan.png")
    plot_ascans_file(path, out, elements=args.elements, size=args.size, gate=args.gate, stack=args.stack,
                     mean=True)
    print(out)
    return 0
