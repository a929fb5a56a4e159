"""Command line: ``python3 -m wave2d COMMAND ...``.

Each module of :data:`COMMAND_MODULES` provides ``add_parser(subparsers)``,
which registers its subcommands with ``set_defaults(func=...)``; ``func``
receives the parsed arguments and returns the exit status.  Adding a
module to the list adds its commands.
"""

from __future__ import annotations

import argparse
import importlib
import sys
import warnings

COMMAND_MODULES = [
    "wave2d.cli",
    "wave2d.case",
    "wave2d.maps",
    "wave2d.plot",
    "wave2d.movie",
    "wave2d.batch",
]


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="python3 -m wave2d",
                                     description="Tools around the wave2d simulator: make cases and maps, "
                                                 "read, plot and animate its files.")
    subparsers = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)
    for name in COMMAND_MODULES:
        importlib.import_module(name).add_parser(subparsers)
    return parser


def main(argv=None) -> int:
    args = build_parser().parse_args(argv)

    def show(message, category, filename, lineno, file=None, line=None):
        print(f"{args.command}: warning: {message}", file=sys.stderr)

    # What a command changed on the way (a rounded size, fewer elements) is
    # said as "COMMAND: warning: ...", not with Python's source location.
    with warnings.catch_warnings():
        warnings.showwarning = show
        try:
            return int(args.func(args) or 0)
        except (OSError, ValueError, RuntimeError) as error:
            print(f"{args.command}: {error}", file=sys.stderr)
            return 1


# ---------------------------------------------------------------------------
# info: what a file holds


def add_parser(subparsers) -> None:
    p = subparsers.add_parser("info", help="describe a file or a run directory",
                              description="Prints the header of a snapshot, receiver, signal or map file, or "
                                          "the derived values of a parameter file or run directory.")
    p.add_argument("path", nargs="+")
    p.set_defaults(func=_info)


def describe(path) -> str:
    """One or a few lines about what a file of a run holds."""
    import os

    import numpy as np

    from . import io

    text = str(path)
    if os.path.isdir(text) or text.endswith(".ini2D"):
        p = io.read_params(text)
        lines = [f"{text}: DeltaT {p.dt:.9g} us, {p.n_steps} steps, H {p.value('Grid Step'):g} mm, "
                 f"{len(p.materials)} materials, {len(p.emitters)} emitter arrays, "
                 f"{len(p.array_sources)} array source files, {len(p.receivers)} receiver arrays"]
        steps = p.snapshot_steps()
        if p.snapshot_quantities():
            lines.append(f"  snapshots of {', '.join(p.snapshot_quantities())} at {len(steps)} steps")
        if p.max_map_quantities():
            lines.append(f"  maximum maps of {', '.join(p.max_map_quantities())}")
        for r in p.receivers:
            lines.append(f"  {r.file_name()}: {r.n_elements} elements, {p.n_receiver_samples} samples")
        return "\n".join(lines)
    if text.endswith(".snp2D"):
        v, i = io.read_snapshot(text)
        return (f"{text}: {i.quantity or '?'} {i.nx} x {i.ny}, t {i.time:.6g} us, H {i.h:g} mm, "
                f"DeltaT {i.dt:.6g} us, values {float(v.min()) if v.size else 0:.4g} ... "
                f"{float(v.max()) if v.size else 0:.4g}")
    if text.endswith(".rcv2D"):
        d, i = io.read_receiver(text)
        return (f"{text}: kind {i.orientation}, {i.n_elements} elements at ({i.position1}, {i.position2}), "
                f"pitch {i.pitch}, width {i.element_width}, {i.n_samples} samples every {i.period:.6g} us, "
                f"peak {float(np.abs(d).max()) if d.size else 0:.4g}")
    if text.endswith(".map2D"):
        m = io.read_map(text)
        counts = ", ".join(f"{k}: {n}" for k, n in zip(*np.unique(m, return_counts=True)))
        return f"{text}: {m.shape[0]} x {m.shape[1]} cells, cells per material {counts}"
    s = io.read_signal(text)
    return f"{text}: signal of {s.size} samples, peak {float(np.abs(s).max()) if s.size else 0:.4g}"


def _info(args) -> int:
    for path in args.path:
        print(describe(path))
    return 0
