"""Binary files of a run directory: geometry maps, signals (and their time-step
sidecars), snapshots and initial fields, receiver and array source files.

Part of :mod:`wave2d.io`, which re-exports every name (see its text for the
layouts of the files).
"""

from __future__ import annotations

import math
import os
import re
import struct
from dataclasses import dataclass
from typing import Optional

import numpy as np

from . import tables


# ---------------------------------------------------------------------------
# Field components and grid positions

#: The simulator's tables (settings, lists, components, quantities), as
#: ``wave2d-check --settings`` and ``--quantities`` export them.
_TABLES = tables.load()

#: The other spelling of each component in keys ("Nb of Txx Emitting
#: Array" and "Nb of T11 Emitters Array" name the same list).
_SPELLINGS = {"T11": "Txx", "T22": "Tyy", "T12": "Txy", "V1": "Vx", "V2": "Vy"}

#: The five stored field components, by the names used in file names, with
#: the other spelling used in keys and the extra extent over the X x Y grid.
COMPONENTS = {c["name"]: (_SPELLINGS[c["name"]],) + tuple(c["extent"])
              for c in _TABLES["quantities"]["components"]}
_ALIASES = {alias: name for name, (alias, _, _) in COMPONENTS.items()}

#: Extent over the X x Y grid of every snapshot quantity.
QUANTITY_EXTENTS = {q["name"]: tuple(q["extent"]) for q in _TABLES["quantities"]["quantities"]
                    if not q["maximum"]}

#: Position of element (0, 0) of each quantity, in cells, from its extent:
#: the staggered grid puts Txx and Tyy at cell centres (X x Y), Vx on
#: x-faces (X+1 x Y), Vy on y-faces (X x Y+1), Txy on corners (X+1 x Y+1);
#: the curl covers the interior corners only (X-1 x Y-1).
_ORIGIN_OF_EXTENT = {0: 0.5, 1: 0.0, -1: 1.0}
QUANTITY_ORIGINS = {name: (_ORIGIN_OF_EXTENT[dx], _ORIGIN_OF_EXTENT[dy])
                    for name, (dx, dy) in QUANTITY_EXTENTS.items()}


def quantity_rows() -> list:
    """The rows of the simulator's quantity table: name, label, unit, maximum
    map or not, computed or stored, extent, file name, keys."""
    return _TABLES["quantities"]["quantities"]

#: Initial-field file names read at start-up, by component.
INITIAL_FIELD_FILES = {
    "V1": "Vx0.snp2D",
    "V2": "Vy0.snp2D",
    "T11": "Txx0.snp2D",
    "T22": "T220.snp2D",
    "T12": "T120.snp2D",
}


def component_name(component: str) -> str:
    """Returns the file-name spelling ("T11", "V1", ...) of a component given
    either as "T11" or as "Txx"."""
    if component in COMPONENTS:
        return component
    if component in _ALIASES:
        return _ALIASES[component]
    raise ValueError(f"unknown field component: {component!r}")


def component_shape(component: str, X: int, Y: int) -> tuple:
    """Extent (nx, ny) of a component or snapshot quantity on an X x Y grid."""
    name = component if component in QUANTITY_EXTENTS else component_name(component)
    dx, dy = QUANTITY_EXTENTS[name]
    return X + dx, Y + dy


# ---------------------------------------------------------------------------
# Small binary helpers


def _read_bytes(path) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def _need(raw: bytes, size: int, path) -> None:
    if len(raw) < size:
        raise ValueError(f"{path}: file too short ({len(raw)} bytes, {size} expected)")


def _write_bytes(path, data: bytes) -> None:
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------
# Geometry maps


def read_map(path) -> np.ndarray:
    """Reads a geometry map (or photoacoustic map): an (X, Y) uint8 array of
    material indices, ``m[i, j]`` being the material of cell (i, j)."""
    raw = _read_bytes(path)
    _need(raw, 8, path)
    X, Y = struct.unpack_from("<ii", raw, 0)
    if X < 0 or Y < 0:
        raise ValueError(f"{path}: invalid grid size {X} x {Y}")
    _need(raw, 8 + X * Y, path)
    return np.frombuffer(raw, np.uint8, X * Y, 8).reshape(X, Y).copy()


def write_map(path, materials) -> None:
    """Writes an (X, Y) array of material indices (0 to 255) as a map."""
    m = np.asarray(materials)
    if m.ndim != 2:
        raise ValueError("a map is a 2-D array indexed [x, y]")
    if m.size and (m.min() < 0 or m.max() > 255):
        raise ValueError("material indices must lie in 0 ... 255")
    X, Y = m.shape
    _write_bytes(path, struct.pack("<ii", X, Y) + np.ascontiguousarray(m, np.uint8).tobytes())


# ---------------------------------------------------------------------------
# Signal files


def read_signal(path) -> np.ndarray:
    """Reads a signal file: a 1-D float64 array, sample k used at step k."""
    raw = _read_bytes(path)
    _need(raw, 4, path)
    (n,) = struct.unpack_from("<i", raw, 0)
    n = max(n, 0)
    _need(raw, 4 + 8 * n, path)
    return np.frombuffer(raw, "<f8", n, 4).astype(np.float64)


def write_signal(path, samples, dt: Optional[float] = None) -> None:
    """Writes a 1-D sequence of samples as a signal file.  With ``dt``, the
    time step (µs) the samples were taken at, the sidecar ``PATH.dt`` says
    it (:func:`write_signal_dt`); without, a sidecar left beside the path
    by earlier samples is removed, since it no longer describes them."""
    s = np.asarray(samples, dtype="<f8").ravel()
    _write_bytes(path, struct.pack("<i", s.size) + s.tobytes())
    if dt is not None:
        write_signal_dt(path, dt)
    else:
        try:
            os.remove(signal_dt_path(path))
        except FileNotFoundError:
            pass


def signal_dt_path(path) -> str:
    """The sidecar of a signal file: its path followed by ".dt"
    (``pulse.sig`` -> ``pulse.sig.dt``)."""
    return os.fspath(path) + ".dt"


def write_signal_dt(path, dt: float) -> None:
    """Writes the sidecar of the signal file PATH: one line, the time step
    (µs) its samples were taken at, as Python's shortest text that reads
    back to the same double, then a line end.  The simulator reads it only
    to warn when its run's DeltaT differs."""
    dt = float(dt)
    if not (math.isfinite(dt) and dt > 0):
        raise ValueError(f"the time step of a signal file must be a finite number above 0, not {dt!r}")
    _write_bytes(signal_dt_path(path), (repr(dt) + "\n").encode("ascii"))


def read_signal_dt(path) -> Optional[float]:
    """The time step (µs) the sidecar of the signal file PATH gives, or None
    when the signal file has no sidecar."""
    try:
        raw = _read_bytes(signal_dt_path(path))
    except FileNotFoundError:
        return None
    text = raw.decode("ascii", "replace").strip()
    try:
        dt = float(text.split()[0]) if text else float("nan")
    except ValueError:
        dt = float("nan")
    if not (math.isfinite(dt) and dt > 0):
        raise ValueError(f"{signal_dt_path(path)}: not a time step in µs: {text[:40]!r}")
    return dt


# ---------------------------------------------------------------------------
# Snapshots, maximum maps and initial fields

def _names(maximum: bool) -> str:
    """The quantities of the simulator's table as a pattern, longest first
    (so that "V1" is not read as "V" followed by "1")."""
    names = {q["name"] for q in _TABLES["quantities"]["quantities"] if q["maximum"] == maximum}
    return "|".join(re.escape(n) for n in sorted(names, key=lambda n: (-len(n), n)))


_SNAPSHOT_NAME = re.compile(rf"^({_names(False)})_(\d+)\.snp2D$")
_MAX_NAME = re.compile(rf"^Max({_names(True)})\.snp2D$")
_INITIAL_NAMES = {name: comp for comp, name in INITIAL_FIELD_FILES.items()}


@dataclass
class SnapshotInfo:
    """Header of a snapshot file, with what its name tells.

    ``quantity`` is "V1", "T22", "Curl", ... (None for a name of another
    form); ``number`` is the image number of a snapshot series; ``maximum``
    marks a maximum map ("MaxT22.snp2D") and ``initial`` an initial field
    ("T220.snp2D")."""

    time: float = 0.0
    h: float = 0.1
    dt: float = 0.0
    nx: Optional[int] = None
    ny: Optional[int] = None
    quantity: Optional[str] = None
    number: Optional[int] = None
    maximum: bool = False
    initial: bool = False
    path: Optional[str] = None

    def coordinates(self):
        """Positions (x, y) in mm of the rows and columns of the values,
        on the staggered grid of the quantity (cell centres when unknown)."""
        ox, oy = QUANTITY_ORIGINS.get(self.quantity, (0.5, 0.5))
        return (np.arange(self.nx) + ox) * self.h, (np.arange(self.ny) + oy) * self.h

    def extent(self):
        """(left, right, bottom, top) in mm, for ``imshow(values.T, origin="lower")``."""
        x, y = self.coordinates()
        return (x[0] - self.h / 2 if len(x) else 0.0, x[-1] + self.h / 2 if len(x) else 0.0,
                y[0] - self.h / 2 if len(y) else 0.0, y[-1] + self.h / 2 if len(y) else 0.0)


def snapshot_name_info(path) -> dict:
    """What a snapshot file name tells: quantity, number, maximum, initial."""
    name = os.path.basename(str(path))
    m = _SNAPSHOT_NAME.match(name)
    if m:
        return {"quantity": m.group(1), "number": int(m.group(2))}
    m = _MAX_NAME.match(name)
    if m:
        return {"quantity": m.group(1), "maximum": True}
    if name in _INITIAL_NAMES:
        return {"quantity": _INITIAL_NAMES[name], "initial": True}
    return {}


def read_snapshot(path):
    """Reads a snapshot, maximum map or initial field.

    Returns ``(values, info)``: an (nx, ny) float32 array, ``values[x, y]``,
    and a :class:`SnapshotInfo`."""
    raw = _read_bytes(path)
    _need(raw, 32, path)
    nx, ny = struct.unpack_from("<ii", raw, 0)
    t, h, dt = struct.unpack_from("<ddd", raw, 8)
    if nx < 0 or ny < 0:
        raise ValueError(f"{path}: invalid extents {nx} x {ny}")
    _need(raw, 32 + 4 * nx * ny, path)
    values = np.frombuffer(raw, "<f4", nx * ny, 32).astype(np.float32).reshape(nx, ny)
    info = SnapshotInfo(time=t, h=h, dt=dt, nx=nx, ny=ny, path=str(path), **snapshot_name_info(path))
    return values, info


def write_snapshot(path, values, info: Optional[SnapshotInfo] = None, *, time=None, h=None, dt=None) -> None:
    """Writes an (nx, ny) array in the snapshot format.

    The header's time, grid step and time step come from ``info`` (a
    :class:`SnapshotInfo`) and may be overridden by the keywords."""
    v = np.asarray(values)
    if v.ndim != 2:
        raise ValueError("snapshot values are a 2-D array indexed [x, y]")
    info = info or SnapshotInfo()
    t = info.time if time is None else time
    hh = info.h if h is None else h
    step = info.dt if dt is None else dt
    nx, ny = v.shape
    header = struct.pack("<iiddd", nx, ny, float(t), float(hh), float(step))
    _write_bytes(path, header + np.ascontiguousarray(v, dtype="<f4").tobytes())


def read_initial_field(path):
    """Reads an initial field ("Vx0.snp2D", ...): same as :func:`read_snapshot`."""
    return read_snapshot(path)


def initial_field_path(run_dir, component: str) -> str:
    """Path of the initial field of a component ("V1" or "Vx", ...) in a run directory."""
    return os.path.join(str(run_dir), INITIAL_FIELD_FILES[component_name(component)])


def write_initial_field(run_dir, component: str, values, h: float, dt: float = 0.0) -> str:
    """Writes the initial field of a component into a run directory; the
    array must have the component's extent. Returns the path written."""
    path = initial_field_path(run_dir, component)
    write_snapshot(path, values, time=0.0, h=h, dt=dt)
    return path


def list_snapshots(folder, quantity: str) -> list:
    """Paths of the snapshot series of one quantity ("T22", "V1", ...) in a
    folder, in image-number order."""
    found = []
    for name in os.listdir(folder):
        m = _SNAPSHOT_NAME.match(name)
        if m and m.group(1) == quantity:
            found.append((int(m.group(2)), os.path.join(str(folder), name)))
    return [p for _, p in sorted(found)]


def read_snapshot_series(folder, quantity: str):
    """Reads every snapshot of one quantity in a folder: a (n, nx, ny) array
    and the list of their :class:`SnapshotInfo`."""
    paths = list_snapshots(folder, quantity)
    if not paths:
        raise FileNotFoundError(f"no {quantity}_NNN.snp2D file in {folder}")
    pairs = [read_snapshot(p) for p in paths]
    return np.stack([v for v, _ in pairs]), [i for _, i in pairs]


# ---------------------------------------------------------------------------
# Receiver files and array source files

_RECEIVER_HEADER = struct.Struct("<ciiiiidid")
_RECEIVER_NAME = re.compile(r"^(.*)_(T11|T22|T12|V1|V2)\.rcv2D$")


@dataclass
class ReceiverInfo:
    """Header of a receiver file (or array source file), with the array name
    and component that the file name tells ("pulse_echo", "T22")."""

    orientation: str = "1"
    n_elements: int = 0
    position1: int = 0
    position2: int = 0
    pitch: int = 1
    element_width: int = 1
    h: float = 0.1
    n_samples: Optional[int] = None
    period: float = 0.0
    name: Optional[str] = None
    component: Optional[str] = None
    path: Optional[str] = None

    def times(self) -> np.ndarray:
        """Time of every sample (µs)."""
        return np.arange(self.n_samples) * self.period

    def element_centres(self):
        """Centre of every element (x, y) in mm, as cell indices times H for
        the kinds "1"/"X" (along y) and "2"/"Y" (along x); None otherwise."""
        k = np.arange(self.n_elements)
        along = k * self.pitch + (self.element_width - 1) / 2.0
        if self.orientation in ("1", "X"):
            return np.full(k.shape, float(self.position1)) * self.h, (self.position2 + along) * self.h
        if self.orientation in ("2", "Y"):
            return (self.position1 + along) * self.h, np.full(k.shape, float(self.position2)) * self.h
        return None


def read_receiver(path):
    """Reads a receiver file: ``(data, info)``, data an (N, Ns) float64 array
    (``data[k, t]`` is sample t of element k) and a :class:`ReceiverInfo`."""
    raw = _read_bytes(path)
    _need(raw, _RECEIVER_HEADER.size, path)
    o, n, p1, p2, pitch, width, h, ns, period = _RECEIVER_HEADER.unpack_from(raw, 0)
    if n < 0 or ns < 0:
        raise ValueError(f"{path}: invalid sizes {n} x {ns}")
    _need(raw, 41 + 8 * n * ns, path)
    data = np.frombuffer(raw, "<f8", n * ns, 41).astype(np.float64).reshape(n, ns)
    m = _RECEIVER_NAME.match(os.path.basename(str(path)))
    info = ReceiverInfo(orientation=o.decode("latin-1"), n_elements=n, position1=p1, position2=p2,
                        pitch=pitch, element_width=width, h=h, n_samples=ns, period=period,
                        name=m.group(1) if m else None, component=m.group(2) if m else None,
                        path=str(path))
    return data, info


def write_receiver(path, data, info: ReceiverInfo) -> None:
    """Writes an (N, Ns) array of traces with the header of ``info`` (N and
    Ns are taken from the array)."""
    d = np.asarray(data, dtype="<f8")
    if d.ndim == 1:
        d = d.reshape(1, -1)
    n, ns = d.shape
    o = info.orientation.encode("latin-1")
    if len(o) != 1:
        raise ValueError("the orientation is one character")
    header = _RECEIVER_HEADER.pack(o, n, info.position1, info.position2, info.pitch,
                                   info.element_width, float(info.h), ns, float(info.period))
    _write_bytes(path, header + np.ascontiguousarray(d).tobytes())


def read_array_source(path):
    """Reads an array source file (the receiver-file layout): see :func:`read_receiver`."""
    return read_receiver(path)


def write_array_source(path, data, info: ReceiverInfo) -> None:
    """Writes an array source file: one trace per element, one sample per
    step (the grid step and period of the header are not used by a run)."""
    write_receiver(path, data, info)
