#!/usr/bin/env python3
"""Free edges at the wider stencils: prints the figures of "Free edges at
orders 4, 6 and 8" in docs/validation.md.

usage: free_edges.py [--exe build/wave2d] [--work DIR] [--only box|sources]
                     [--steps N]

box: a box of aluminium with four free edges (code 2) and no layer, the
Txx and Tyy Gaussian pulse of tests/test_spatial_order.cpp at its centre,
run N steps (100,000 by default) at each order's advised CFL; the peak of
a Tyy receiver (a third of the way in) over each tenth of the run, and the
growth: the last tenth's peak over the first's, in dB.  About half a
minute for the six boxes at 100,000 steps on one core.

sources: the level a one-cell source radiates on or next to an edge at
orders 4, 6 and 8 against order 2 (the runs of
tests/test_bords_ordres.cpp, 0.05 mm cells, 2 MHz, the same time step at
every order): the peaks of Vy and Tyy (Vx and Txy for a Vx source) 2.5 mm
straight below the source.  About a minute.
"""
import argparse
import math
import struct
import subprocess
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
ALUMINIUM = "Starts Materials List\n0 2.7 107.2 107.2 55.4 25.9\nEnds Materials List\n"
SUM = {2: 1.0, 4: 9 / 8 + 1 / 24, 6: 75 / 64 + 25 / 384 + 3 / 640,
       8: 1225 / 1024 + 245 / 3072 + 49 / 5120 + 5 / 7168}
ADVISED = {4: 0.5, 6: 0.35, 8: 0.3}


def key(name, value):
    return name.ljust(31) + str(value) + "\n"


def write_map(path, nx, ny):
    path.write_bytes(struct.pack("<ii", nx, ny) + bytes(nx * ny))


def write_field(path, nx, ny, values):
    path.write_bytes(struct.pack("<iiddd", nx, ny, 0.0, 0.1, 0.0) + struct.pack(f"<{len(values)}f", *values))


def read_trace(path):
    b = path.read_bytes()
    n_elements = struct.unpack_from("<i", b, 1)[0]
    n_samples = struct.unpack_from("<i", b, 29)[0]
    data = struct.unpack_from(f"<{n_elements * n_samples}d", b, 41)
    return data[:n_samples]


def run(exe, d, params):
    (d / "Parameters.ini2D").write_text(params)
    subprocess.run([str(exe), f"{d}/"], check=True, stdout=subprocess.DEVNULL)


def box(exe, work, n, order, steps):
    d = work / f"box_{n}_{order}"
    d.mkdir(parents=True, exist_ok=True)
    write_map(d / "Geometry.map2D", n, n)
    pulse = [math.exp(-((i - n // 2) ** 2 + (j - n // 2) ** 2) / 18.0) for i in range(n) for j in range(n)]
    write_field(d / "Txx0.snp2D", n, n, pulse)
    write_field(d / "T220.snp2D", n, n, pulse)
    cfl = ADVISED[order]
    dt = cfl * 0.1 / (math.sqrt(2) * 6.4 * SUM[order])
    p = key("Vmax    ", 6.4) + key("Grid Step", 0.1) + key("CFL Coefficient", cfl)
    p += key("Simulation Length", f"{(steps - 0.5) * dt:.9f}") + key("Spatial Order", order)
    p += "".join(key(e + " Boundary", 2) for e in ("Xm", "Xp", "Ym", "Yp"))
    p += key("Snapshots Record Period", 0) + key("Nb of T22 Receivers Array", 1)
    p += f"line\n2\n{n // 3} {n // 3 + 1}\n1 1 1\n" + ALUMINIUM
    run(exe, d, p)
    t = read_trace(d / "line_T22.rcv2D")
    tenth = len(t) // 10
    peaks = [max(abs(v) for v in t[k * tenth:(k + 1) * tenth]) for k in range(10)]
    return peaks, 20 * math.log10(peaks[-1] / peaks[0])


CASES = [  # name, field, row, Ym edge
    ("Vy on the free edge line", "Vy", 0, 2),
    ("Vy one line below it", "Vy", 1, 2),
    ("Vx next to the free edge", "Vx", 0, 2),
    ("Tyy next to the free edge", "Tyy", 0, 2),
    ("Tyy one cell further", "Tyy", 1, 2),
    ("Tyy next to a symmetry edge", "Tyy", 0, 1),
    ("Vy in the interior", "Vy", 25, 0),
]


def source(exe, work, field, row, edge, order):
    d = work / f"source_{field}_{row}_{edge}_{order}"
    d.mkdir(parents=True, exist_ok=True)
    nx, ny, x, depth = 160, 110, 80, 50
    write_map(d / "Geometry.map2D", nx, ny)
    p = key("Vmax    ", 6.4) + key("Grid Step", 0.05) + key("CFL Coefficient", f"{0.3 * SUM[order]:.15g}")
    p += key("Simulation Length", 2.2) + key("Spatial Order", order) + key("PML Type", 1) + key("PML Thickness", 10)
    p += key("Xm Boundary", 0) + key("Xp Boundary", 0) + key("Ym Boundary", edge) + key("Yp Boundary", 0)
    p += key(f"Nb of {field} Emitting Array", 1) + f"1 2 0.8 0.5\n2\n{x} {row}\n1 1 1 0 0\n0 0\n"
    along = field == "Vx"
    position = f"{x} {row + depth}\n1 1 1\n"
    p += key("Nb of Vx Receiving Array" if along else "Nb of Vy Receiving Array", 1) + "v\n2\n" + position
    p += key("Nb of Txy Receiving Array" if along else "Nb of Tyy Receiving Array", 1) + "t\n2\n" + position
    run(exe, d, p + ALUMINIUM)
    v = read_trace(d / ("v_V1.rcv2D" if along else "v_V2.rcv2D"))
    t = read_trace(d / ("t_T12.rcv2D" if along else "t_T22.rcv2D"))
    return max(abs(s) for s in v), max(abs(s) for s in t)


def main():
    a = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    a.add_argument("--exe", default=str(ROOT / "build" / "wave2d"))
    a.add_argument("--work")
    a.add_argument("--only", choices=["box", "sources"])
    a.add_argument("--steps", type=int, default=100000)
    args = a.parse_args()
    work = Path(args.work) if args.work else Path(tempfile.mkdtemp(prefix="wave2d_free_edges_"))
    if args.only in (None, "box"):
        print(f"| box | order | peak, each tenth of {args.steps} steps | growth |")
        print("|---|---|---|---|")
        for n in (30, 60):
            for order in (4, 6, 8):
                peaks, db = box(args.exe, work, n, order, args.steps)
                print(f"| {n} x {n} | {order} | {' '.join(f'{p:.3f}' for p in peaks)} | {db:+.1f} dB |", flush=True)
    if args.only in (None, "sources"):
        print("| source | order 4 | order 6 | order 8 |")
        print("|---|---|---|---|")
        for name, field, row, edge in CASES:
            ref = source(args.exe, work, field, row, edge, 2)
            cells = []
            for order in (4, 6, 8):
                v, t = source(args.exe, work, field, row, edge, order)
                cells.append(f"{v / ref[0]:.3f} / {t / ref[1]:.3f}")
            print(f"| {name} | " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
