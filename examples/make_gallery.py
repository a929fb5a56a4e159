#!/usr/bin/env python3
"""Runs the gallery examples and draws their pictures into docs/images/.

usage: make_gallery.py [NAME ...] [--exe build/wave2d] [--no-run]

Run it from the project root. NAME is one of inclusion, plate_flaw,
rayleigh, time_reversal (all of them by default). Each example runs in its
own directory, then its picture is drawn from the files the run wrote."""
import argparse
import shutil
import subprocess
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))
from wave2d import io, plot  # noqa: E402

IMAGES = ROOT / "docs" / "images"


def run(exe, run_dir):
    subprocess.run([str(exe), f"{run_dir}/"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def field(ax, path, run_dir, title, clip=99.5):
    """A snapshot with the outlines of the map's materials and its colour
    bar; the colour scale saturates at the given percentile of |value| so
    that weak waves show (symmetric about 0 for a signed field, from 0 for a
    magnitude such as the speed |V|)."""
    values, info = io.read_snapshot(path)
    vmax = float(np.percentile(np.abs(values), clip))
    return plot.plot_snapshot(values, info, ax=ax, materials=io.read_map(Path(run_dir) / "Geometry.map2D"),
                              vmax=vmax, title=title)


def decibels(ax, path, run_dir, title, floor=-40):
    values, info = io.read_snapshot(path)
    return plot.plot_max_map(values, info, ax=ax, materials=io.read_map(Path(run_dir) / "Geometry.map2D"),
                             floor_db=floor, title=title)


def bscan(ax, path, title, gate):
    """B-scan (each element's mean over its cells) with the samples before
    `gate` (µs) set to zero: the emission itself would otherwise set the
    grey scale."""
    data, info = io.read_receiver(path)
    data = np.where(info.times() < gate, 0.0, data)
    ax = plot.plot_bscan(data, info, ax=ax, title=title, mean=True)
    ax.set_ylim(info.times()[-1], gate)
    return ax


def wiggles(ax, path, title):
    data, info = io.read_receiver(path)
    return plot.plot_ascans(data, info, ax=ax, title=title)


def save(fig, name):
    IMAGES.mkdir(parents=True, exist_ok=True)
    fig.savefig(IMAGES / f"{name}.png", dpi=72)
    plt.close(fig)


def inclusion(exe, do_run):
    d = ROOT / "examples" / "inclusion"
    if do_run:
        run(exe, "examples/inclusion")
    fig, axes = plt.subplots(1, 3, layout="constrained", figsize=(13.5, 3.4))
    field(axes[0], d / "T22_003.snp2D", d, "Tyy at 10.5 µs: echo, scattered waves", clip=99)
    decibels(axes[1], d / "MaxT22.snp2D", d, "largest |Tyy| over the run")
    bscan(axes[2], d / "pulse_echo_T22.rcv2D", "pulse-echo traces from 5 µs", 5.0)
    save(fig, "inclusion")


def plate_flaw(exe, do_run):
    d = ROOT / "examples" / "plate_flaw"
    if do_run:
        run(exe, "examples/plate_flaw")
    fig, axes = plt.subplots(1, 2, layout="constrained", figsize=(10.5, 3.6))
    field(axes[0], d / "V_004.snp2D", d, "speed |V| at 10 µs", clip=99)
    bscan(axes[1], d / "array_T22.rcv2D", "B-scan after the front wall: hole, back wall", 8.4)
    save(fig, "plate_flaw")


def rayleigh(exe, do_run):
    d = ROOT / "examples" / "rayleigh"
    if do_run:
        run(exe, "examples/rayleigh")
    fig, axes = plt.subplots(1, 2, layout="constrained", figsize=(12, 3.2), gridspec_kw={"width_ratios": [2, 1]})
    field(axes[0], d / "V_002.snp2D", d, "speed at 6 µs: P, head, S and Rayleigh waves",
          clip=97)
    wiggles(axes[1], d / "surface_V2.rcv2D", "Vy on the surface, every 5 mm")
    save(fig, "rayleigh")


def time_reversal(exe, do_run):
    d = ROOT / "examples" / "time_reversal"
    if do_run:
        run(exe, "examples/time_reversal/record")
        for side in ("bottom", "top", "left", "right"):
            data, info = io.read_receiver(d / "record" / f"{side}_T22.rcv2D")
            io.write_array_source(d / "playback" / f"{side}.rcv2D", data[:, ::-1], info)
        run(exe, "examples/time_reversal/playback")
        for comp, name in (("V1", "Vx0"), ("V2", "Vy0"), ("T11", "Txx0"), ("T22", "T220"),
                           ("T12", "T120")):
            shutil.copy(d / "record" / f"{comp}_001.snp2D", d / "restart" / f"{name}.snp2D")
        run(exe, "examples/time_reversal/restart")
    fig, axes = plt.subplots(1, 3, layout="constrained", figsize=(13.5, 3.4))
    field(axes[0], d / "record" / "T22_001.snp2D", d / "record", "run 1: Tyy at 3.5 µs")
    decibels(axes[1], d / "playback" / "MaxT22.snp2D", d / "playback",
             "playback of the reversed traces: max |Tyy|", floor=-20)
    decibels(axes[2], d / "restart" / "MaxT22.snp2D", d / "restart",
             "restart in time-reversal mode: max |Tyy|", floor=-20)
    for ax in axes:
        ax.plot(50.5 * 0.1, 40.5 * 0.1, "w+", ms=10)
    save(fig, "time_reversal")


EXAMPLES = {"inclusion": inclusion, "plate_flaw": plate_flaw, "rayleigh": rayleigh,
            "time_reversal": time_reversal}

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("names", nargs="*", metavar="NAME", help=", ".join(EXAMPLES))
    parser.add_argument("--exe", default=str(ROOT / "build" / "wave2d"))
    parser.add_argument("--no-run", action="store_true", help="draw from the files already there")
    args = parser.parse_args()
    for name in args.names or list(EXAMPLES):
        if name not in EXAMPLES:
            parser.error(f"unknown example {name}")
        EXAMPLES[name](args.exe, not args.no_run)
        print(f"docs/images/{name}.png")
