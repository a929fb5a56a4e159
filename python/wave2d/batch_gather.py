"""Gathering a batch's traces into one array (per run, element and sample),
saved and loaded as .npz or HDF5.

Part of :mod:`wave2d.batch`, which re-exports every name.
"""

import time
from pathlib import Path

import numpy as np

from . import io as _io
from .batch_sweep import read_manifest, run_dirs
from .geometry import element_positions


# ------------------------------------------------------------------ gather --

def gather(batch, out=None, receiver=None, component=None, pad=False):
    """Collects the receiver traces of every run into one array.

    A sweep gives data[run, trace, time] (every element of the chosen
    receiver array), an FMC gives data[transmitter, receiver, time].  Every
    run must hold the same number of samples, all finite: a ValueError names
    the runs that do not.  PAD true accepts runs of different lengths, the
    shorter ones ending in NaN (values that are not finite are still
    refused).  Also
    returned: time (µs), positions (x, y of each trace's element centre, mm),
    names, and for a sweep one array per swept name (param_NAME).  OUT, a
    ".npz" or ".h5" path, saves them.  RECEIVER and COMPONENT pick the
    receiver file NAME_COMPONENT.rcv2D (default: the FMC array, or the only
    receiver file of the runs).  Every run must be done."""
    batch = Path(batch)
    manifest = read_manifest(batch)
    dirs = run_dirs(batch)
    unfinished = [d.name for d in dirs if not (d / "done").exists()]
    if unfinished:
        raise RuntimeError(f"{len(unfinished)} runs not done: {', '.join(unfinished[:5])}")
    if manifest["kind"] == "fmc":
        receiver = receiver or manifest["receiver"]
        component = component or manifest["receiver_component"]
    path = _receiver_file(dirs[0], receiver, component)
    traces, infos = [], []
    for d in dirs:
        data, info = _io.read_receiver(d / path.name)
        traces.append(data)
        infos.append(info)
    if len({i.period for i in infos}) > 1:
        raise ValueError("the runs sample their receivers at different periods; "
                         "gather them one by one with wave2d.io.read_receiver")
    names = [d.name for d in dirs]
    bad = [f"{n} ({int(np.size(t) - np.isfinite(t).sum())} values)"
           for n, t in zip(names, traces) if not np.isfinite(t).all()]
    if bad:
        raise ValueError(f"{path.name}: values that are not finite in {len(bad)} runs: "
                         + ", ".join(bad) + "; the run blew up or read a bad input: "
                         "run wave2d-check on it")
    lengths = [i.n_samples for i in infos]
    usual = max(set(lengths), key=lambda k: (lengths.count(k), k))   # a tie: the longer
    odd = [f"{n} ({k})" for n, k in zip(names, lengths) if k != usual]
    if odd and not pad:
        raise ValueError(f"{path.name}: {len(odd)} runs do not hold the {usual} samples of the "
                         f"others: {', '.join(odd)}; check their parameter files with "
                         "wave2d-check, or gather with --pad (pad=True) to end the shorter "
                         "ones in NaN")
    # With PAD, runs of different lengths: the shorter ones end in NaN.
    info = max(infos, key=lambda i: i.n_samples)
    stacked = np.full((len(traces), traces[0].shape[0], info.n_samples), np.nan)
    for k, t in enumerate(traces):
        stacked[k, :, :t.shape[1]] = t
    result = {"data": stacked, "time": info.times(),
              "positions": element_positions(info),
              "names": np.array([r["name"] for r in manifest["runs"]]),
              "kind": np.array(manifest["kind"]),
              "receiver": np.array(path.name)}
    if manifest["kind"] == "fmc":
        result["pulse_centre"] = np.array(manifest["pulse_centre"])
        # The medium, for outlines on images (every run shares the map).
        result["materials"] = _io.read_map(_io.find_map(dirs[0]))
        result["h"] = np.array(info.h)
    else:
        for k in manifest["keys"] + manifest["variables"]:
            result["param_" + _safe(k)] = np.array([r["params"][k] for r in manifest["runs"]])
    if out is not None:
        save(out, result)
    return result


def _safe(name):
    return "".join(c if c.isalnum() else "_" for c in name.strip())


def _receiver_file(run_dir, receiver, component):
    files = sorted(run_dir.glob("*.rcv2D"))
    if receiver:
        files = [f for f in files if f.name.rsplit("_", 1)[0] == receiver]
    if component:
        files = [f for f in files if f.name.endswith(f"_{_io.component_name(component)}.rcv2D")]
    if len(files) != 1:
        found = ", ".join(f.name for f in files) or "none"
        raise ValueError(f"{len(files)} receiver files match in {run_dir} ({found}); "
                         "name the receiver and its component")
    return files[0]


def save(path, arrays):
    """Saves a dict of arrays as .npz (NumPy) or .h5/.hdf5 (HDF5)."""
    path = Path(path)
    if path.suffix in (".h5", ".hdf5"):
        import h5py
        with h5py.File(path, "w") as f:
            for k, v in arrays.items():
                v = np.asarray(v)
                f[k] = v.astype("S") if v.dtype.kind == "U" else v
    else:
        np.savez(path, **arrays)


def load(path):
    """Reads back a file written by save(): a dict of arrays."""
    path = Path(path)
    if path.suffix in (".h5", ".hdf5"):
        import h5py
        with h5py.File(path, "r") as f:
            out = {k: f[k][()] for k in f}
        return {k: (v.astype("U") if getattr(v, "dtype", None) is not None and v.dtype.kind == "S" else v)
                for k, v in out.items()}
    with np.load(path) as f:
        return {k: f[k] for k in f.files}
