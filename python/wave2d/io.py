"""Readers and writers for every file of a wave2d run directory.

Binary files are little-endian with no padding:

* geometry map (``Geometry.map2D``): int32 X, int32 Y, then X*Y material
  bytes, cell (i, j) at offset 8 + i*Y + j (y runs fastest);
* snapshot (``.snp2D``, also maximum maps and initial fields): int32 nx,
  int32 ny, double time, double H, double DeltaT, then nx*ny float32 values,
  element (x, y) at x*ny + y;
* receiver file (``NAME_V1.rcv2D`` ...), also read back as an array source
  file: char kind, int32 N, Position1, Position2, Pitch, ElementWidth,
  double H, int32 Ns, double sampling period, then N*Ns doubles, element
  after element;
* signal file (emitter signals, photoacoustic signal): int32 n, n doubles;
  the toolkit writes beside it a text sidecar ``NAME.dt`` holding the time
  step (µs) of its samples (:func:`write_signal_dt`).

Arrays come back as NumPy arrays indexed ``[x, y]`` (or ``[element,
sample]``), next to a small metadata object; every writer takes the same
pair, so ``write_snapshot(path, *read_snapshot(other))`` copies a file byte
for byte.

The parameter file is a text file of key lines (the key in the first 31
characters, the value from the 32nd) and lists; :class:`Params` keeps its
lines so that an unchanged file is written back byte for byte.
"""

from __future__ import annotations

import dataclasses
import math
import os
import re
import struct
from dataclasses import dataclass
from typing import Iterable, Optional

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

_SNAPSHOT_NAME = re.compile(r"^(T22|T11|T12|V1|U1|V2|U2|V|Ec|Div|Curl)_(\d+)\.snp2D$")
_MAX_NAME = re.compile(r"^Max(T11|T22|T12|V1|V2|V|Ec|Curl|Div)\.snp2D$")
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


def read_receivers(run_dir, params: Optional["Params"] = None) -> dict:
    """Every receiver file of a run that exists, by file name without
    ".rcv2D" ("pulse_echo_T22"): ``{name: (data, info)}``, in the order of
    the parameter file."""
    params = params if params is not None else read_params(run_dir)
    out = {}
    for receiver in params.receivers:
        path = receiver_path(run_dir, receiver)
        if os.path.isfile(path):
            out[receiver.file_name()[:-len(".rcv2D")]] = read_receiver(path)
    return out


def read_array_source(path):
    """Reads an array source file (the receiver-file layout): see :func:`read_receiver`."""
    return read_receiver(path)


def write_array_source(path, data, info: ReceiverInfo) -> None:
    """Writes an array source file: one trace per element, one sample per
    step (the grid step and period of the header are not used by a run)."""
    write_receiver(path, data, info)


# ---------------------------------------------------------------------------
# C-style conversions of the parameter file

_WS = " \t\n\r\f\v"
_INT_RE = re.compile(r"[+-]?(?:0[xX][0-9a-fA-F]+|0[0-7]*|[1-9][0-9]*)")
_FLOAT_RE = re.compile(r"[+-]?(?:(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?|inf(?:inity)?|nan(?:\([0-9A-Za-z_]*\))?)",
                       re.IGNORECASE)
_WORD_RE = re.compile(r"[^ \t\n\r\f\v]+")


def _to_int(text: str) -> int:
    sign = -1 if text[0] == "-" else 1
    digits = text.lstrip("+-")
    if digits[:2] in ("0x", "0X"):
        value = int(digits[2:], 16)
    elif len(digits) > 1 and digits[0] == "0":
        value = int(digits, 8)
    else:
        value = int(digits)
    value = (sign * value) & 0xFFFFFFFF
    return value - (1 << 32) if value >= 1 << 31 else value


def _to_float(text: str) -> float:
    return float(text.split("(")[0])


def scan(text: str, fmt: str) -> list:
    """Converts ``text`` like the C ``sscanf`` with a format made of "%i",
    "%lf", "%s", "%c" and spaces; returns the values converted before the
    first failure."""
    pos, out = 0, []
    for directive in re.findall(r"%lf|%[isc]| +", fmt):
        if directive.startswith(" "):
            while pos < len(text) and text[pos] in _WS:
                pos += 1
            continue
        if directive == "%c":
            if pos >= len(text):
                break
            out.append(text[pos])
            pos += 1
            continue
        while pos < len(text) and text[pos] in _WS:
            pos += 1
        regex, conv = {"%i": (_INT_RE, _to_int), "%lf": (_FLOAT_RE, _to_float), "%s": (_WORD_RE, str)}[directive]
        m = regex.match(text, pos)
        if not m:
            break
        out.append(conv(m.group(0)))
        pos = m.end()
    return out


def _num(v) -> str:
    """Shortest text of a number that reads back to the same double."""
    if isinstance(v, (bool, np.bool_)):
        return str(int(v))
    if isinstance(v, (int, np.integer)):
        return str(int(v))
    text = repr(float(v))
    return text[:-2] if text.endswith(".0") else text


def _word(v) -> str:
    text = str(v)
    if not text or any(c in _WS for c in text):
        raise ValueError(f"a value must be one word without white space: {text!r}")
    return text


# ---------------------------------------------------------------------------
# Keys of the parameter file

#: Column of the value in a key line (the 32nd character).
VALUE_COLUMN = _TABLES["settings"]["value_column"]
_LINE_CHUNK = 499

_CONVERSIONS = {"int": "i", "real": "f", "frequency": "f", "word": "s"}

# Settings: (conversion, default, keys in the order the simulator scans them;
# the key scanned later wins).  "f" real, "i" integer, "s" word.
_SETTINGS = [(_CONVERSIONS[row["keys"][0]["conversion"]], row["default"] if row["default"] is None
              or row["keys"][0]["conversion"] != "int" else int(row["default"]),
              tuple(k["key"] for k in row["keys"])) for row in _TABLES["settings"]["settings"]]

#: The spatial orders ("Spatial Order"): order -> the stencil's coefficients
#: and their sum of magnitudes ("coefficient_sum", which divides the time
#: step), the recommended "cfl", the cells per wavelength of the working
#: rule ("cells_per_wavelength") and of the floor ("min_cells_per_wavelength"),
#: counted as wave2d-check counts them, and the cost of a cell update
#: relative to order 2 (docs/physics.md#spatial-order).
SPATIAL_ORDERS = {row["order"]: row for row in _TABLES["settings"]["spatial_orders"]}


def spatial_order(order) -> dict:
    """The row of SPATIAL_ORDERS for ``order``; a ValueError, worded as the
    simulator's, for an order it does not offer."""
    if isinstance(order, bool) or not isinstance(order, (int, np.integer)) or int(order) not in SPATIAL_ORDERS:
        raise ValueError(f"Spatial Order {order} is not available: "
                         + ", ".join(str(k) for k in sorted(SPATIAL_ORDERS)[:-1]) + f" or {max(SPATIAL_ORDERS)}")
    return SPATIAL_ORDERS[int(order)]


#: Snapshot switches: quantity (file-name prefix) -> keys in scan order.
SNAPSHOT_KEYS = {q["name"]: tuple(q["keys"]) for q in _TABLES["quantities"]["quantities"] if not q["maximum"]}

#: Maximum-map switches: quantity (file "Max" + quantity + ".snp2D") -> keys in scan order.
MAX_MAP_KEYS = {q["name"]: tuple(q["keys"]) for q in _TABLES["quantities"]["quantities"] if q["maximum"]}

for _keys in list(SNAPSHOT_KEYS.values()) + list(MAX_MAP_KEYS.values()):
    _SETTINGS.append(("i", 0, _keys))


def builtin_quantity_table() -> dict:
    """The tables of the five field components and of the recorded quantities
    as this module knows them, in the form ``wave2d-check --quantities``
    exports the simulator's own: ``components`` (name, extent over the X x Y
    grid, receiver-file suffix) and ``quantities`` (name, maximum map or not,
    extent, file name with NNN for the snapshot number, keys in scan order)."""
    return _TABLES["quantities"]


def quantity_table(check_exe=None) -> dict:
    """The simulator's own tables, from ``CHECK_EXE --quantities`` (default:
    $WAVE2D_CHECK_EXE, else wave2d-check on the PATH); the quantities carry
    one more field, ``computed`` (made from the velocities when written rather
    than stored).  Without a check tool that runs, the built-in tables
    (:func:`builtin_quantity_table`), so that reading files needs no binary."""
    import json
    import shutil
    import subprocess
    exe = check_exe or os.environ.get("WAVE2D_CHECK_EXE") or shutil.which("wave2d-check")
    if exe:
        try:
            out = subprocess.run([str(exe), "--quantities"], capture_output=True, text=True, timeout=60)
            if out.returncode == 0:
                return json.loads(out.stdout)
        except (OSError, ValueError, subprocess.SubprocessError):
            pass
    return builtin_quantity_table()

_FREQUENCY_KEYS = {k["key"] for row in _TABLES["settings"]["settings"] for k in row["keys"]
                   if k["conversion"] == "frequency"}
_GROUP = {key: group for group in _SETTINGS for key in group[2]}

_BLOCKS = _TABLES["settings"]["blocks"]
SNAPSHOT_COUNT_KEY = _BLOCKS["selected_snapshots"]


def _list_keys(kind: str) -> dict:
    out = {}
    for row in _TABLES["settings"]["lists"]:
        if row["kind"] == kind:
            out.setdefault(row["component"], []).append(row["key"])
    return {component: tuple(keys) for component, keys in out.items()}


#: Count keys of the array lists, per kind and component, in scan order
#: (the key scanned later wins).
EMITTER_KEYS = _list_keys("emitters")
ARRAY_SOURCE_KEYS = _list_keys("array_source_files")
RECEIVER_KEYS = _list_keys("receivers")

MATERIALS_START, MATERIALS_END = _BLOCKS["materials"]
COEFFICIENTS_START, COEFFICIENTS_END = _BLOCKS["coefficients"]


@dataclass
class Material:
    """One line of the materials list: density (g/cm³), stiffnesses (GPa,
    Voigt notation, 33 = shear), viscosities, and the attenuation a·c
    (dB per µs as the product of the two columns)."""

    index: int
    density: float = 1.0
    c11: float = 2.25
    c22: float = 2.25
    c12: float = 2.25
    c33: float = 0.0
    x11: float = 0.0
    x22: float = 0.0
    x12: float = 0.0
    x33: float = 0.0
    a: float = 0.0
    c: float = 0.0

    @classmethod
    def isotropic(cls, index: int, density: float, vp: float, vs: float = 0.0, **kw) -> "Material":
        """A material from its density and wave speeds (mm/µs):
        C11 = C22 = ρ·vp², C33 = μ = ρ·vs², C12 = λ = C11 − 2μ."""
        c11 = density * vp * vp
        mu = density * vs * vs
        return cls(index, density, c11, c11, c11 - 2 * mu, mu, **kw)

    def vp(self) -> float:
        """Compressional wave speed along x (mm/µs)."""
        return math.sqrt(self.c11 / self.density)

    def vs(self) -> float:
        """Shear wave speed (mm/µs); 0 in a fluid."""
        return math.sqrt(self.c33 / self.density)

    def rayleigh_speed(self) -> float:
        """Speed of the surface wave on a free edge of this isotropic solid
        (mm/µs): the root of the Rayleigh equation, from Poisson's ratio
        λ / (2(λ + μ)) with λ = C12 and μ = C33."""
        return self.vs() * rayleigh_ratio(self.c12 / (2 * (self.c12 + self.c33)))


def rayleigh_ratio(nu: float) -> float:
    """c_R / c_S for Poisson's ratio nu: the root in (0.5, 1) of the Rayleigh
    equation (2 − x)² = 4 √(1 − x) √(1 − k² x), x = (c_R / c_S)², k² = (c_S / c_L)²."""
    k2 = (1 - 2 * nu) / (2 * (1 - nu))
    lo, hi = 0.5, 0.999
    for _ in range(60):
        r = (lo + hi) / 2
        x = r * r
        f = (2 - x) ** 2 - 4 * math.sqrt(1 - x) * math.sqrt(1 - k2 * x)
        lo, hi = (lo, r) if f > 0 else (r, hi)
    return (lo + hi) / 2


@dataclass
class Emitter:
    """One emitter array (five descriptor lines) driving ``component``."""

    component: str = "T22"
    signal_type: int = 1
    frequency: float = 0.0
    delay: float = 0.0
    bandwidth: float = 0.0
    signal_file: str = ""
    orientation: str = "1"
    position1: int = 0
    position2: int = 0
    n_elements: int = 1
    pitch: int = 1
    element_width: int = 1
    apodisation: int = 0
    focus: int = 0
    steering_angle: float = 0.0
    velocity: float = 0.0

    def lines(self) -> list:
        if self.signal_type > 0:
            first = f"{self.signal_type} {_num(self.frequency)} {_num(self.delay)} {_num(self.bandwidth)}"
        else:
            first = f"{self.signal_type} {_word(self.signal_file)}"
        return [first, self.orientation,
                f"{self.position1} {self.position2}",
                f"{self.n_elements} {self.pitch} {self.element_width} {self.apodisation} {self.focus}",
                f"{_num(self.steering_angle)} {_num(self.velocity)}"]

    @classmethod
    def parse(cls, component: str, lines: list) -> "Emitter":
        e = cls(component=component, signal_type=0, orientation="", n_elements=0, pitch=0, element_width=0)
        first = scan(lines[0], "%i")
        e.signal_type = first[0] if first else 0
        if e.signal_type > 0:
            v = scan(lines[0], "%i %lf %lf %lf") + [0.0] * 4
            e.frequency, e.delay, e.bandwidth = v[1:4]
        else:
            v = scan(lines[0], "%i %s")
            e.signal_file = v[1] if len(v) > 1 else ""
        e.orientation = lines[1][:1]
        e.position1, e.position2 = (scan(lines[2], "%i %i") + [0, 0])[:2]
        (e.n_elements, e.pitch, e.element_width, e.apodisation,
         e.focus) = (scan(lines[3], "%i %i %i %i %i") + [0] * 5)[:5]
        e.steering_angle, e.velocity = (scan(lines[4], "%lf %lf") + [0.0, 0.0])[:2]
        return e


@dataclass
class ReceiverArray:
    """One receiver array (four descriptor lines) sampling ``component``;
    the run writes it to ``name + "_" + component + ".rcv2D"``."""

    component: str = "T22"
    name: str = "receiver"
    orientation: str = "1"
    material: int = 0
    position1: int = 0
    position2: int = 0
    n_elements: int = 1
    pitch: int = 1
    element_width: int = 1

    def lines(self) -> list:
        kind = self.orientation if self.material == 0 else f"{self.orientation} {self.material}"
        return [_word(self.name), kind, f"{self.position1} {self.position2}",
                f"{self.n_elements} {self.pitch} {self.element_width}"]

    @classmethod
    def parse(cls, component: str, lines: list) -> "ReceiverArray":
        name = scan(lines[0], "%s")
        kind = scan(lines[1], "%c %i")
        p = scan(lines[2], "%i %i") + [0, 0]
        g = scan(lines[3], "%i %i %i") + [0, 0, 0]
        return cls(component, name[0] if name else "", kind[0] if kind else "",
                   kind[1] if len(kind) > 1 else 0, p[0], p[1], g[0], g[1], g[2])

    def file_name(self) -> str:
        return f"{self.name}_{self.component}.rcv2D"


@dataclass
class ArraySource:
    """One array source file (one descriptor line: its path) driving ``component``."""

    component: str = "T22"
    file_name: str = ""

    def lines(self) -> list:
        return [_word(self.file_name)]

    @classmethod
    def parse(cls, component: str, lines: list) -> "ArraySource":
        word = scan(lines[0], "%s")
        return cls(component, word[0] if word else "")


def _new_list_key(keys: dict) -> str:
    """The key written for a new list, as a pattern over the component's
    name: the spelling of the count key that uses the file-name name (T11)."""
    key = next(k for k in keys["T11"] if "T11" in k)
    return key.replace("T11", "{}")


# (record class, descriptor lines per array, count keys, key written for new lists)
_ARRAY_KINDS = {
    "emitters": (Emitter, 5, EMITTER_KEYS, _new_list_key(EMITTER_KEYS)),
    "array_sources": (ArraySource, 1, ARRAY_SOURCE_KEYS, _new_list_key(ARRAY_SOURCE_KEYS)),
    "receivers": (ReceiverArray, 4, RECEIVER_KEYS, _new_list_key(RECEIVER_KEYS)),
}


def key_line(key: str, value) -> str:
    """A key line: the key padded with spaces to the 32nd character, then the value."""
    if len(key) >= VALUE_COLUMN:
        raise ValueError(f"key longer than {VALUE_COLUMN - 1} characters: {key!r}")
    text = value if isinstance(value, str) else _num(value)
    return key.ljust(VALUE_COLUMN) + text


def _value_field(line: str) -> Optional[str]:
    return line[VALUE_COLUMN:] if len(line) > VALUE_COLUMN else None


def _convert(line: str, conversion: str):
    field = _value_field(line)
    if field is None:
        return None
    v = scan(field, {"i": "%i", "f": "%lf", "s": "%s"}[conversion])
    return v[0] if v else None


def _key(key: str) -> str:
    # "Vmax" alone would also match "Vmax in PML": the simulator's key has
    # four spaces after it
    return "Vmax    " if key == "Vmax" else key


def _key_conversion(key: str) -> str:
    if key in _GROUP:
        return _GROUP[key][0]
    if key == SNAPSHOT_COUNT_KEY or any(key in keys for kinds in (EMITTER_KEYS, ARRAY_SOURCE_KEYS, RECEIVER_KEYS)
                                        for keys in kinds.values()):
        return "i"
    return "s"


def _split_lines(text: str) -> list:
    """Splits like fgets with a 500-byte buffer: at line feeds, and a longer
    line into pieces of at most 499 characters."""
    out = []
    for line in re.findall(r"[^\n]*\n|[^\n]+", text):
        while len(line) > _LINE_CHUNK:
            out.append(line[:_LINE_CHUNK])
            line = line[_LINE_CHUNK:]
        out.append(line)
    return out


class Params:
    """A parameter file, kept as its lines so that whatever is not changed is
    written back unchanged.

    ``get(key)`` reads one key as the simulator does (the key anywhere in a
    line, the value from the 32nd character, the last readable line wins);
    ``value(key)`` gives the setting the run will use, aliases and defaults
    included; ``set(key, value)`` changes it.  The lists (materials,
    selected snapshot times, emitters, array source files, receivers,
    photoacoustic coefficients) are read by properties and replaced whole by
    the ``set_*`` methods."""

    def __init__(self, text: str = ""):
        self.lines = _split_lines(text)
        self.newline = "\r\n" if self.lines and self.lines[0].endswith("\r\n") else "\n"

    # -- files

    @classmethod
    def read(cls, path) -> "Params":
        """Reads a parameter file, or the parameter file of a run directory."""
        if os.path.isdir(path):
            path = find_params(path)
        with open(path, "rb") as f:
            return cls(f.read().decode("latin-1"))

    def text(self) -> str:
        return "".join(self.lines)

    def __repr__(self) -> str:
        return f"<Params: {len(self.lines)} lines, DeltaT {self.dt:.6g} us, {self.n_steps} steps>"

    def __bytes__(self) -> bytes:
        return self.text().encode("latin-1")

    def write(self, path) -> None:
        _write_bytes(path, bytes(self))

    def copy(self) -> "Params":
        return Params(self.text())

    # -- keys

    def _matches(self, key: str):
        return [i for i, line in enumerate(self.lines) if key in line]

    def _last_readable(self, key: str, conversion: str):
        found = None
        for i in self._matches(key):
            v = _convert(self.lines[i], conversion)
            if v is not None:
                found = (i, v)
        return found

    def get(self, key: str, default=None):
        """Value of one key as written in the file (a frequency key gives the
        frequency), or ``default`` when no line holds a readable value."""
        key = _key(key)
        found = self._last_readable(key, _key_conversion(key))
        return default if found is None else found[1]

    def __contains__(self, key: str) -> bool:
        key = _key(key)
        return self._last_readable(key, _key_conversion(key)) is not None

    def value(self, key: str):
        """Value that the run uses for the setting of ``key``: the aliases
        are applied in scan order, a frequency key is turned into a period,
        and the default stands when no key is readable."""
        key = _key(key)
        if key not in _GROUP:
            raise KeyError(f"not a setting key: {key!r}")
        conversion, result, keys = _GROUP[key]
        for k in keys:
            for i in self._matches(k):
                v = _convert(self.lines[i], conversion)
                if v is None:
                    continue
                if k in _FREQUENCY_KEYS:
                    v = 1.0 / v if v != 0 else math.copysign(math.inf, v)
                result = v
        return result

    def set(self, key: str, value) -> "Params":
        """Sets a key: rewrites the value of the line that decides it (the
        line of an alias that the simulator scans later, if one is readable),
        or adds a key line after the last key line."""
        key = _key(key)
        if key == SNAPSHOT_COUNT_KEY or any(key in keys for kind in _ARRAY_KINDS.values()
                                            for keys in kind[2].values()):
            raise ValueError(f"{key!r} heads a list: use the set_* method of the list")
        conversion = _key_conversion(key)
        if key in _GROUP:
            keys = _GROUP[key][2]
            deciding = [k for k in keys[keys.index(key) + 1:] if self._last_readable(k, conversion)]
            if deciding:
                # a later alias decides: change its line, in its own terms
                later = deciding[-1]
                if later in _FREQUENCY_KEYS and key not in _FREQUENCY_KEYS:
                    value = 1.0 / value if value != 0 else math.inf
                key = later
        text = _word(value) if conversion == "s" else _num(value)
        found = self._last_readable(key, conversion)
        # a key line without a readable value is completed; text that only
        # mentions the key elsewhere in a line is left alone
        bare = [i for i in self._matches(key) if self.lines[i].startswith(key)]
        index = found[0] if found else (bare[-1] if bare else None)
        if index is None:
            self._insert_lines(self._after_last_key(), [key_line(key, text)])
            return self
        line = self.lines[index]
        end = len(line) - len(line.rstrip("\r\n"))
        body, ending = line[:len(line) - end], line[len(line) - end:]
        if body.find(key) + len(key) <= VALUE_COLUMN:
            field = body[VALUE_COLUMN:]
            lead = len(field) - len(field.lstrip(_WS)) if field.strip(_WS) else 0
            rest = field[lead:]
            m = _WORD_RE.match(rest)
            tail = rest[m.end():] if (m and found) else ""
            body = body[:VALUE_COLUMN].ljust(VALUE_COLUMN) + field[:lead] + text + tail
        else:
            body = key_line(key, text)
        self.lines[index] = body + (ending or "")
        return self

    def remove(self, key: str) -> "Params":
        """Removes every line holding the key."""
        self.lines = [ln for ln in self.lines if key not in ln]
        return self

    def _after_last_key(self) -> int:
        keys = list(_GROUP) + [SNAPSHOT_COUNT_KEY]
        last = None
        for i, line in enumerate(self.lines):
            if any(line.startswith(k) for k in keys):
                last = i
        if last is None:
            return len(self.lines)
        # a selected-times list stands right after its key line
        if self.lines[last].startswith(SNAPSHOT_COUNT_KEY):
            span = self._snapshot_span()
            if span and span[0] == last:
                return span[1]
        return last + 1

    def _insert_lines(self, index: int, new_lines: list) -> None:
        if index > 0 and index == len(self.lines) and not self.lines[-1].endswith("\n"):
            self.lines[-1] += self.newline
        self.lines[index:index] = [ln + self.newline for ln in new_lines]

    # -- derived values

    @property
    def dt(self) -> float:
        """Time step DeltaT (µs): the stability limit of the run's spatial
        order is smaller by the sum of its stencil's magnitudes."""
        cfl_h, order = self.value("CFL Coefficient") * self.value("Grid Step"), self.value("Spatial Order")
        if order == 2:
            return cfl_h / (1.4142135623730951 * self.value("Vmax    "))
        return cfl_h / (1.4142135623730951 * self.value("Vmax    ") * spatial_order(order)["coefficient_sum"])

    def steps_of(self, duration: float) -> int:
        """Integer part of duration/DeltaT + 1, saturated to the 32-bit range."""
        return self.steps_for(duration, self.dt)

    @staticmethod
    def steps_for(duration: float, dt: float) -> int:
        """Integer part of duration/dt + 1, saturated to the 32-bit range,
        as the simulator counts the steps of a duration."""
        v = duration / dt + 1
        if math.isnan(v):
            return 0
        return int(max(min(v, 2147483647.0), -2147483648.0))

    @property
    def n_steps(self) -> int:
        """Number of time steps of the run."""
        return self.steps_of(self.value("Simulation Length"))

    @property
    def n_receiver_samples(self) -> int:
        """Samples per element in every receiver file."""
        return (max(self.n_steps, 0) - 1) // self.value("Receivers Downsampling") + 1 if self.n_steps > 0 else 1

    def snapshot_steps(self) -> list:
        """Steps at which snapshots are written (image 1, 2, ...)."""
        n = self.n_steps
        times = self.snapshot_times
        if self.selected_snapshot_count() != 0:
            steps, last = [], -1
            for t in times:
                s = int(math.floor(t / self.dt + 0.5))
                if s <= last or s >= n:
                    break
                steps.append(s)
                last = s
            return steps
        period = self.steps_of(self.value("Snapshots Record Period"))
        return [s for s in range(period - 1, n, period)] if period >= 1 else []

    # -- materials

    def _material_spans(self):
        """(start, end) line ranges of every materials list, end line included."""
        spans, i = [], 0
        while i < len(self.lines):
            if MATERIALS_START in self.lines[i]:
                j = i + 1
                while j < len(self.lines) and MATERIALS_END not in self.lines[j]:
                    j += 1
                spans.append((i, min(j + 1, len(self.lines))))
                i = j + 1
            else:
                i += 1
        return spans

    @property
    def materials(self) -> list:
        """The lines of the materials lists, in file order, read in the form
        that "Absorption Type" selects; lines with too few values are skipped."""
        twelve = self.value("Absorption Type") != 0
        fmt = "%i" + " %lf" * (11 if twelve else 5)
        out = []
        for a, b in self._material_spans():
            for line in self.lines[a + 1:b]:
                if MATERIALS_END in line:
                    break
                v = scan(line, fmt)
                if len(v) == (12 if twelve else 6):
                    out.append(Material(*v))
        return out

    def set_materials(self, materials: Iterable[Material]) -> "Params":
        """Replaces every materials list by one list, written in the form that
        the current "Absorption Type" selects (set that key first)."""
        twelve = self.value("Absorption Type") != 0
        lines = [MATERIALS_START]
        for m in materials:
            values = dataclasses.astuple(m)[1:12 if twelve else 6]
            lines.append(" ".join([str(int(m.index))] + [_num(float(v)) for v in values]))
        lines.append(MATERIALS_END)
        self._replace_spans(self._material_spans(), lines)
        return self

    def _replace_spans(self, spans: list, new_lines: list) -> None:
        at = spans[0][0] if spans else None
        for a, b in reversed(spans):
            del self.lines[a:b]
        if at is None:
            at = len(self.lines)
            if self.lines and self.lines[-1].strip():
                new_lines = [""] + new_lines
        self._insert_lines(at, new_lines)

    # -- photoacoustic coefficients

    def _coefficient_span(self):
        for i, line in enumerate(self.lines):
            if COEFFICIENTS_START in line:
                j = i + 1
                while j < len(self.lines) and COEFFICIENTS_END not in self.lines[j]:
                    j += 1
                return i, min(j + 1, len(self.lines))
        return None

    @property
    def photoacoustic_coefficients(self) -> dict:
        """Photoacoustic coefficient by photoacoustic-map index (first list only)."""
        span = self._coefficient_span()
        out = {}
        if span:
            for line in self.lines[span[0] + 1:span[1]]:
                if COEFFICIENTS_END in line:
                    break
                v = scan(line, "%i %lf")
                if len(v) == 2:
                    out[v[0] & 0xFF] = v[1]
        return out

    def set_photoacoustic_coefficients(self, coefficients: dict) -> "Params":
        lines = [COEFFICIENTS_START] + [f"{int(k)} {_num(float(v))}" for k, v in coefficients.items()]
        span = self._coefficient_span()
        self._replace_spans([span] if span else [], lines + [COEFFICIENTS_END])
        return self

    # -- selected snapshot times

    def selected_snapshot_count(self) -> int:
        count = self.get(SNAPSHOT_COUNT_KEY, 0)
        return max(count, 0)

    def _snapshot_blocks(self):
        """For every line holding the count key: (line, end line, times)."""
        blocks, i = [], 0
        while i < len(self.lines):
            if SNAPSHOT_COUNT_KEY not in self.lines[i]:
                i += 1
                continue
            field = _value_field(self.lines[i])
            v = scan(field, "%i") if field is not None else []
            count = v[0] if v else None
            times, j, pos, t = [], i + 1, 0, 0.0
            if count is not None and count > 0:
                rest = "".join(self.lines[i + 1:])
                for _ in range(count):
                    while pos < len(rest) and rest[pos] in _WS:
                        pos += 1
                    m = _FLOAT_RE.match(rest, pos)
                    if m:
                        t = _to_float(m.group(0))
                        pos = m.end()
                    times.append(t)
                consumed = rest[:pos]
                j = i + 1 + consumed.count("\n") + (0 if consumed.endswith("\n") or not consumed else 1)
            blocks.append((i, j, count, times))
            i = j
        return blocks

    def _snapshot_span(self):
        blocks = [b for b in self._snapshot_blocks() if b[2] is not None]
        return (blocks[-1][0], blocks[-1][1]) if blocks else None

    @property
    def snapshot_times(self) -> list:
        """Selected snapshot times (µs); empty in the periodic mode."""
        blocks = [b for b in self._snapshot_blocks() if b[2] is not None]
        return blocks[-1][3] if blocks and blocks[-1][2] > 0 else []

    def set_snapshot_times(self, times: Iterable[float]) -> "Params":
        """Selects snapshots at these times (µs), in increasing order; an
        empty list returns to the periodic schedule."""
        times = [float(t) for t in times]
        spans = [(a, b) for a, b, _, _ in self._snapshot_blocks()]
        lines = [key_line(SNAPSHOT_COUNT_KEY, len(times))]
        if times:
            lines.append(" ".join(_num(t) for t in times))
        if spans:
            self._replace_spans(spans, lines)
        else:
            self._insert_lines(self._after_last_key(), lines)
        return self

    # -- array lists

    def _array_blocks(self, kind: str):
        """Every count line of a kind, in scan order: (component, key, start,
        end, count) with the descriptor lines start+1 .. end-1."""
        cls, per, keys, _ = _ARRAY_KINDS[kind]
        blocks = []
        for component, aliases in keys.items():
            for key in aliases:
                i = 0
                while i < len(self.lines):
                    if key not in self.lines[i]:
                        i += 1
                        continue
                    field = _value_field(self.lines[i])
                    v = scan(field, "%i") if field is not None else []
                    count = v[0] if v else None
                    end = i + 1 + (count * per if count and count > 0 else 0)
                    blocks.append((component, key, i, end, count))
                    i = end
        return blocks

    def _arrays(self, kind: str) -> list:
        cls, per, keys, _ = _ARRAY_KINDS[kind]
        chosen = {}
        for component, key, start, end, count in self._array_blocks(kind):
            if count is None:
                continue
            lines = self.lines[start + 1:end] + [""] * max(0, end - len(self.lines))
            chosen[component] = [cls.parse(component, lines[k * per:(k + 1) * per])
                                 for k in range(max(count, 0))]
        return [a for component in keys for a in chosen.get(component, [])]

    def _set_arrays(self, kind: str, arrays: Iterable) -> "Params":
        cls, per, keys, template = _ARRAY_KINDS[kind]
        arrays = list(arrays)
        lines = []
        for component in keys:
            group = [a for a in arrays if component_name(a.component) == component]
            if group:
                lines.append(key_line(template.format(component), len(group)))
                for a in group:
                    lines.extend(a.lines())
        spans = sorted({(s, e) for _, _, s, e, _ in self._array_blocks(kind)})
        if spans or lines:
            self._replace_spans(spans, lines)
        return self

    @property
    def emitters(self) -> list:
        """Emitter arrays of the run, field by field (Txx, Tyy, Txy, Vx, Vy)."""
        return self._arrays("emitters")

    def set_emitters(self, emitters: Iterable[Emitter]) -> "Params":
        """Replaces every emitter list."""
        return self._set_arrays("emitters", emitters)

    @property
    def receivers(self) -> list:
        """Receiver arrays of the run, field by field."""
        return self._arrays("receivers")

    def set_receivers(self, receivers: Iterable[ReceiverArray]) -> "Params":
        """Replaces every receiver list."""
        return self._set_arrays("receivers", receivers)

    @property
    def array_sources(self) -> list:
        """Array source files of the run, field by field."""
        return self._arrays("array_sources")

    def set_array_sources(self, sources: Iterable[ArraySource]) -> "Params":
        """Replaces every array-source-file list."""
        return self._set_arrays("array_sources", sources)

    # -- recording switches

    def snapshot_quantities(self) -> list:
        """Quantities written at every snapshot time ("T22", "V1", ...)."""
        return [q for q, keys in SNAPSHOT_KEYS.items() if self.value(keys[0]) != 0]

    def max_map_quantities(self) -> list:
        """Quantities whose maximum map is kept ("T22" for MaxT22.snp2D, ...)."""
        return [q for q, keys in MAX_MAP_KEYS.items() if self.value(keys[0]) != 0]


def read_params(path) -> Params:
    """Reads a parameter file (or the one of a run directory)."""
    return Params.read(path)


def write_params(path, params: Params) -> None:
    """Writes a parameter file."""
    params.write(path)


# ---------------------------------------------------------------------------
# Paths of a run directory


def find_params(run_dir) -> str:
    """Path of the parameter file of a run directory ("Parametres.ini2D"
    first, then "Parameters.ini2D")."""
    for name in ("Parametres.ini2D", "Parameters.ini2D"):
        path = os.path.join(str(run_dir), name)
        if os.path.isfile(path):
            return path
    raise FileNotFoundError(f"no Parametres.ini2D or Parameters.ini2D in {run_dir}")


def find_map(run_dir, params: Optional[Params] = None) -> str:
    """Path of the geometry map the run reads: the name given by "Carte
    map2D file name" (relative to the current directory) or "carte.map2D",
    then "Geometry.map2D" in the run directory."""
    params = params if params is not None else read_params(run_dir)
    configured = params.value("Carte map2D file name")
    first = configured if configured else os.path.join(str(run_dir), "carte.map2D")
    for path in (first, os.path.join(str(run_dir), "Geometry.map2D")):
        if os.path.isfile(path):
            return path
    raise FileNotFoundError(f"no geometry map for {run_dir}")


def image_folder(run_dir, params: Optional[Params] = None) -> str:
    """Folder of the snapshots and maximum maps of a run."""
    params = params if params is not None else read_params(run_dir)
    return os.path.join(str(run_dir), params.value("Images Folder") or "")


def snapshot_path(run_dir, quantity: str, number: int, params: Optional[Params] = None) -> str:
    """Path of snapshot ``number`` (1, 2, ...) of a quantity ("T22", "V1", ...)."""
    return os.path.join(image_folder(run_dir, params), f"{quantity}_{number:03d}.snp2D")


def max_map_path(run_dir, quantity: str, params: Optional[Params] = None) -> str:
    """Path of the maximum map of a quantity ("T22" gives MaxT22.snp2D)."""
    return os.path.join(image_folder(run_dir, params), f"Max{quantity}.snp2D")


def receiver_path(run_dir, receiver) -> str:
    """Path of the file of a receiver array (a :class:`ReceiverArray`)."""
    return os.path.join(str(run_dir), receiver.file_name())
