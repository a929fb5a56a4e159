"""The batch command line (``python3 -m wave2d batch ...``): sweep, fmc, run,
slurm, status, gather and tfm.

Part of :mod:`wave2d.batch`, which re-exports every name.
"""

import numpy as np

from .batch_gather import gather, load, save
from .batch_parallel import Interrupted, run_parallel
from .batch_slurm import submit_slurm, wait_slurm
from .batch_status import live_runs, missing, report, status
from .batch_sweep import DONE, expand_fmc, expand_sweep


# ------------------------------------------------------------ command line --

def _value(text):
    for convert in (int, float):
        try:
            return convert(text)
        except ValueError:
            pass
    return text


def _assignment(text):
    name, sep, values = text.partition("=")
    if not sep or not name.strip():
        raise ValueError(f"expected NAME=V1,V2,...: {text!r}")
    return name, [_value(v) for v in values.split(",")]


def _load_map_maker(path):
    import importlib.util
    loader = importlib.util.spec_from_file_location("wave2d_batch_maps", path)
    module = importlib.util.module_from_spec(loader)
    loader.loader.exec_module(module)
    return module.make_map


def _range(text):
    start, stop, step = (float(v) for v in text.split(":"))
    return np.arange(start, stop + step / 2, step)


def add_parser(subparsers):
    """Registers the "batch" subcommand and its actions."""
    p = subparsers.add_parser(
        "batch", help="many runs: sweeps and FMC on GNU parallel or Slurm",
        description="Sweeps and full matrix capture: expand a template run "
                    "directory into many runs, run them with GNU parallel or a "
                    "Slurm job array, follow them, gather their traces, image an FMC.")
    sub = p.add_subparsers(dest="action", required=True)

    s = sub.add_parser("sweep", help="one run per point of a sweep")
    s.add_argument("template")
    s.add_argument("batch")
    s.add_argument("--set", action="append", default=[], metavar="KEY=V1,V2",
                   help="a parameter-file key and its values (repeatable)")
    s.add_argument("--var", action="append", default=[], metavar="NAME=V1,V2",
                   help="a variable of the map maker and its values (repeatable)")
    s.add_argument("--map", metavar="FILE.py",
                   help="Python file defining make_map(point), returning a "
                        "wave2d.maps.MapMaker or an (X, Y) material array")
    s.add_argument("--zip", action="store_true",
                   help="take the lists side by side instead of every combination")
    s.set_defaults(func=_cmd_sweep)

    f = sub.add_parser("fmc", help="one run per element of the emitting array")
    f.add_argument("template")
    f.add_argument("batch")
    f.add_argument("--component", action="append",
                   help="field of the emitting arrays to fire (T11, T22, T12, V1, V2; "
                        "repeatable; default: every emitting array)")
    f.add_argument("--receiver", default="fmc", help="name of the receiving array (default %(default)s)")
    f.add_argument("--receiver-component",
                   help="field it samples (default: the last fired one, T22 for T11 and T22)")
    f.set_defaults(func=_cmd_fmc)

    r = sub.add_parser("run", help="run what is missing with GNU parallel")
    r.add_argument("batch")
    r.add_argument("--jobs", "-j", help="jobs at a time per host (default: one per core)")
    r.add_argument("--threads", type=int, default=1, help="OMP_NUM_THREADS of each run")
    r.add_argument("--sshlogin", "-S", action="append",
                   help="host for GNU parallel (repeatable; ':' is this host, "
                        "'4/node2' runs 4 jobs on node2)")
    r.add_argument("--exe", help="simulator (default $WAVE2D_EXE, build/wave2d, or wave2d on the PATH)")
    _check_options(r)
    r.set_defaults(func=_cmd_run)

    q = sub.add_parser("slurm", help="submit what is missing as a Slurm job array")
    q.add_argument("batch")
    q.add_argument("--threads", type=int, default=1, help="cores (OMP_NUM_THREADS) per run")
    q.add_argument("--limit", type=int, help="at most this many runs at once")
    q.add_argument("--option", action="append", default=[],
                   help="extra #SBATCH option, e.g. --option=--partition=short")
    q.add_argument("--exe", help="simulator (default $WAVE2D_EXE, build/wave2d, or wave2d on the PATH)")
    q.add_argument("--wait", action="store_true", help="wait for the job array, showing progress")
    _check_options(q)
    q.set_defaults(func=_cmd_slurm)

    t = sub.add_parser("status", help="done, running, failed, unfinished and pending runs")
    t.add_argument("batch")
    t.set_defaults(func=_cmd_status)

    g = sub.add_parser("gather", help="collect the traces of every run into one file")
    g.add_argument("batch")
    g.add_argument("out", help="output file, .npz or .h5")
    g.add_argument("--receiver", help="receiver array name")
    g.add_argument("--component", help="its field component (T11, T22, T12, V1, V2)")
    g.add_argument("--pad", action="store_true",
                   help="accept runs of different lengths, the shorter ones ending in NaN")
    g.set_defaults(func=_cmd_gather)

    m = sub.add_parser("tfm", help="TFM image of a gathered FMC")
    m.add_argument("gathered", help="file written by 'batch gather' for an FMC")
    m.add_argument("--speed", type=float, required=True, help="wave speed (mm/us)")
    m.add_argument("--x", type=_range, required=True, metavar="START:STOP:STEP", help="pixels along x (mm)")
    m.add_argument("--y", type=_range, required=True, metavar="START:STOP:STEP", help="pixels along y (mm)")
    m.add_argument("--gate", type=float, nargs="+", metavar="T",
                   help="T0 [T1]: keep the samples of the traces from T0 to T1 µs (T1 left out: to "
                        "their end), as bscan --gate: from after the emitted pulse, it keeps the "
                        "array's own emission out of the pixels near the array")
    m.add_argument("--png", help="save the plot there")
    m.add_argument("--save", help="save the image as .npz (image, x, y)")
    m.set_defaults(func=_cmd_tfm)
    return p


def _check_options(p):
    p.add_argument("--strict", action="store_true",
                   help="refuse runs with warnings of wave2d-check too, not only those with errors")
    p.add_argument("--no-check", dest="check", action="store_false",
                   help="start the runs without reading them with wave2d-check first")


def _cmd_sweep(args):
    keys = dict(_assignment(a) for a in args.set)
    variables = dict(_assignment(a) for a in args.var)
    make_map = _load_map_maker(args.map) if args.map else None
    m = expand_sweep(args.template, args.batch, keys, variables,
                     "zip" if args.zip else "product", make_map)
    print(f"{len(m['runs'])} runs in {args.batch}")
    return 0


def _cmd_fmc(args):
    m = expand_fmc(args.template, args.batch, args.component, args.receiver,
                   args.receiver_component)
    print(f"{len(m['runs'])} runs in {args.batch}")
    return 0


def _all_done(states):
    return all(e["state"] == DONE for e in states)


def _cmd_run(args):
    try:
        states = run_parallel(args.batch, args.jobs, args.threads, args.sshlogin, args.exe,
                              check=args.check, strict=args.strict)
    except Interrupted as stop:
        return 128 + stop.signum
    return 0 if _all_done(states) else 1


def _cmd_slurm(args):
    job = submit_slurm(args.batch, args.threads, args.exe, args.limit, args.option,
                       check=args.check, strict=args.strict)
    if job is None:
        live = live_runs(args.batch)
        if live:
            print(f"no run to submit; {len(live)} runs are still running elsewhere: "
                  + ", ".join(live[:5]))
            return 0
        print("every run is done")
        return 0
    print(f"submitted job array {job}")
    if args.wait:
        return 0 if _all_done(wait_slurm(args.batch)) else 1
    return 0


def _cmd_status(args):
    return 0 if _all_done(report(args.batch)) else 1


def _cmd_gather(args):
    g = gather(args.batch, args.out, args.receiver, args.component, pad=args.pad)
    print(f"{args.out}: data {g['data'].shape}")
    return 0


def _cmd_tfm(args):
    from . import tfm
    g = load(args.gathered)
    gate = args.gate
    if gate is not None:
        if len(gate) > 2:
            raise ValueError(f"--gate takes T0 and, if you like, T1 (µs), not {len(gate)} values")
        gate = (gate[0], gate[1] if len(gate) == 2 else None)
    image = tfm.tfm_from_gather(g, args.speed, args.x, args.y, gate=gate)
    px, py = tfm.peak(image, args.x, args.y)
    print(f"peak at x = {px:.3f} mm, y = {py:.3f} mm")
    if args.save:
        np.savez(args.save, image=image, x=args.x, y=args.y)
    if args.png:
        import matplotlib
        matplotlib.use("Agg")
        ax = tfm.plot_tfm(image, args.x, args.y, g.get("materials"),
                          float(g["h"]) if "h" in g else None, positions=g.get("positions"))
        ax.figure.savefig(args.png, dpi=120, bbox_inches="tight")
    return 0
