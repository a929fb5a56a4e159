"""A batch's folder and manifest, and the batches made from a template: parameter
sweeps (one run per point) and full matrix capture (one run per element).

Part of :mod:`wave2d.batch`, which re-exports every name (see its text).
"""

import csv
import dataclasses
import itertools
import json
import shutil
from pathlib import Path

from . import io as _io


MANIFEST = "batch.json"
RUN_LIST = "runs.txt"
JOBLOG = "parallel.joblog"
SLURM_SCRIPT = "slurm.sh"
SLURM_STATE = "slurm.json"
LOCK = ".running"

DONE, RUNNING, FAILED, UNFINISHED, PENDING = (
    "done", "running", "failed", "unfinished", "pending")
STATES = (DONE, RUNNING, FAILED, UNFINISHED, PENDING)


# ---------------------------------------------------------------- manifest --

def read_manifest(batch):
    with open(Path(batch) / MANIFEST) as f:
        return json.load(f)


def _write_manifest(batch, manifest):
    batch = Path(batch)
    with open(batch / MANIFEST, "w") as f:
        json.dump(manifest, f, indent=1)
    with open(batch / RUN_LIST, "w") as f:
        f.writelines(run["name"] + "\n" for run in manifest["runs"])
    # The same table as CSV, for a spreadsheet or a shell loop.
    names = sorted({k for run in manifest["runs"] for k in run["params"]})
    with open(batch / "batch.csv", "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["name"] + names)
        for run in manifest["runs"]:
            w.writerow([run["name"]] + [run["params"].get(k, "") for k in names])


def run_dirs(batch):
    """The run directories of a batch, in manifest order."""
    batch = Path(batch)
    return [batch / "runs" / run["name"] for run in read_manifest(batch)["runs"]]


def _new_batch(template, batch):
    template, batch = Path(template), Path(batch)
    params = _io.read_params(template)
    if (batch / MANIFEST).exists():
        raise FileExistsError(f"{batch} already holds a batch")
    (batch / "runs").mkdir(parents=True, exist_ok=True)
    (batch / "logs").mkdir(exist_ok=True)
    return template, batch, params


def _copy_run(template, run_dir, params):
    """A run directory: the template's files, with PARAMS as its parameter
    file and the batch markers switched on."""
    shutil.copytree(template, run_dir, ignore=shutil.ignore_patterns(
        "skip", "done", "*.rcv2D", "*.snp2D", "*.ver", "Parametres.ini2D"))
    params = params.copy()
    params.set("Is skip file created", 1)
    params.set("Is done file created", 1)
    params.write(run_dir / "Parameters.ini2D")


def sweep_points(values, mode="product"):
    """The points of a sweep: VALUES maps a name to a list of values; "product"
    takes every combination, "zip" takes the lists side by side."""
    names = list(values)
    lists = [list(values[n]) for n in names]
    if mode == "product":
        combos = itertools.product(*lists)
    elif mode == "zip":
        if len({len(v) for v in lists}) > 1:
            raise ValueError("zip sweep: lists of different lengths")
        combos = zip(*lists)
    else:
        raise ValueError(f"unknown sweep mode {mode!r}")
    return [dict(zip(names, c)) for c in combos]


def expand_sweep(template, batch, keys=None, variables=None, mode="product",
                 make_map=None):
    """One run directory per point of a sweep.

    KEYS maps parameter-file keys (e.g. "Simulation Length") to lists of
    values written into each run's parameter file; VARIABLES maps free names
    (e.g. "radius") to lists of values for MAKE_MAP only.  MAKE_MAP, when
    given, is called as make_map(point) for every point and returns the map
    of that run (a wave2d.maps.MapMaker or an (X, Y) array of material
    indices), written as the run's Geometry.map2D.  Returns the manifest.
    """
    template, batch, params = _new_batch(template, batch)
    keys, variables = dict(keys or {}), dict(variables or {})
    points = sweep_points({**keys, **variables}, mode)
    runs = []
    width = len(str(max(len(points) - 1, 0)))
    for n, point in enumerate(points):
        name = f"run{n:0{width}d}"
        run_params = params.copy()
        for key in keys:
            run_params.set(key, point[key], check=False)   # the check refuses it before a run
        run_dir = batch / "runs" / name
        _copy_run(template, run_dir, run_params)
        if make_map is not None:
            m = make_map(point)
            if hasattr(m, "write"):
                m.write(run_dir / "Geometry.map2D")
            else:
                _io.write_map(run_dir / "Geometry.map2D", m)
        runs.append({"name": name, "params": point})
    manifest = {"kind": "sweep", "template": str(template.resolve()),
                "keys": list(keys), "variables": list(variables), "runs": runs}
    _write_manifest(batch, manifest)
    return manifest


GEOMETRY = ("orientation", "position1", "position2", "n_elements", "pitch", "element_width")


def fmc_emitters(params, components=None):
    """The emitting arrays that an FMC fires element by element: every
    emitter array of PARAMS, or those driving COMPONENTS (e.g. ["T11",
    "T22"], the pair of a pressure source).  They must lie on the same
    elements."""
    wanted = None if not components else {_io.component_name(c) for c in components}
    emitters = [e for e in params.emitters if wanted is None or e.component in wanted]
    if not emitters:
        raise ValueError("no emitting array to fire")
    shapes = {tuple(getattr(e, f) for f in GEOMETRY) for e in emitters}
    if len(shapes) > 1:
        found = ", ".join(f"{e.component} at ({e.position1}, {e.position2})" for e in emitters)
        raise ValueError(f"emitting arrays on different elements ({found}); "
                         "name the components to fire")
    return emitters


def single_element(emitter, k):
    """Element K of an emitting array as an array of its own: the same
    signal and cells, uniform weight, no focusing and no steering."""
    step = k * emitter.pitch
    along_y = emitter.orientation in ("1", "X")
    return dataclasses.replace(
        emitter, n_elements=1, apodisation=0, focus=0, steering_angle=0.0, velocity=0.0,
        position1=emitter.position1 + (0 if along_y else step),
        position2=emitter.position2 + (step if along_y else 0))


def expand_fmc(template, batch, components=None, receiver="fmc", receiver_component=None):
    """One run directory per element of the template's emitting array: run k
    fires element k alone (of every array in COMPONENTS, default all, which
    must share their elements), and a receiver array named RECEIVER on the
    same elements records on every element.  It samples RECEIVER_COMPONENT
    (default: the last fired component in the order T11, T22, T12, V1, V2,
    so Tyy for a T11 + T22 pressure source) and is added to the template's
    receivers unless one of that name is there.  Returns the manifest."""
    template, batch, params = _new_batch(template, batch)
    if isinstance(components, str):
        components = [components]
    fired = fmc_emitters(params, components)
    first = fired[0]
    sampled = _io.component_name(receiver_component or fired[-1].component)
    receivers = params.receivers
    if not any(r.name == receiver and r.component == sampled for r in receivers):
        receivers.append(_io.ReceiverArray(
            sampled, receiver, first.orientation, 0, first.position1,
            first.position2, first.n_elements, first.pitch, first.element_width))
        params.set_receivers(receivers)
    others = [e for e in params.emitters if e not in fired]
    runs = []
    width = len(str(max(first.n_elements - 1, 0)))
    for k in range(first.n_elements):
        name = f"tx{k:0{width}d}"
        run_params = params.copy()
        run_params.set_emitters(others + [single_element(e, k) for e in fired])
        _copy_run(template, batch / "runs" / name, run_params)
        runs.append({"name": name, "params": {"element": k}})
    # The pulse peaks at its centre sample: the time origin of the echoes.
    centre = int(first.delay / params.dt) * params.dt if first.signal_type > 0 else 0.0
    manifest = {"kind": "fmc", "template": str(template.resolve()),
                "array": dataclasses.asdict(first),
                "fired": [e.component for e in fired],
                "receiver": receiver, "receiver_component": sampled,
                "pulse_centre": centre, "runs": runs}
    _write_manifest(batch, manifest)
    return manifest
