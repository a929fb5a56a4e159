"""The parameter file's pieces: C-style value conversions, the settings table
(keys, defaults, spatial orders, list keys) and the list entries.

Material, Emitter, ReceiverArray and ArraySource are lines of the file's
lists.  Part of :mod:`wave2d.io`, which re-exports every name.
"""

from __future__ import annotations

import math
import os
import re
from dataclasses import dataclass
from typing import Optional

import numpy as np

from .io_binary import _TABLES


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


#: The settings whose values the simulator limits to a range, by every key
#: that sets them (``min``/``max`` in the settings table, or the spatial orders).
RANGED = {k["key"]: row for row in _TABLES["settings"]["settings"]
          if row["min"] is not None or row["max"] is not None for k in row["keys"]}


def range_text(row) -> str:
    """What a setting of the settings table allows, in words: "from 0 to 4",
    "above 0", "at least 1", "0 or 1" (two whole numbers), "2, 4, 6 or 8"
    (the spatial orders)."""
    if row["name"] == "Spatial Order":
        orders = sorted(SPATIAL_ORDERS)
        return ", ".join(str(k) for k in orders[:-1]) + f" or {orders[-1]}"
    low, high = row["min"], row["max"]
    whole = row["keys"][0]["conversion"] == "int"
    if whole and low is not None and high is not None and high - low == 1:
        return f"{low:g} or {high:g}"
    if low is not None and high is not None:
        return f"from {low:g} to {high:g}"
    if low is not None:
        return f"above {low:g}" if row["min_exclusive"] else f"at least {low:g}"
    return f"at most {high:g}" if high is not None else "any number"


def out_of_range(row, value) -> bool:
    """Whether the simulator refuses VALUE (as read from the parameter file)
    for the setting ROW: out of its range, not a number, or a spatial order
    it does not offer."""
    if isinstance(value, float) and math.isnan(value):
        return True
    if row["name"] == "Spatial Order":
        return value not in SPATIAL_ORDERS
    low, high = row["min"], row["max"]
    if low is not None and not (value > low if row["min_exclusive"] else value >= low):
        return True
    return high is not None and value > high


def setting_refusal(row, value, allowed=None, argument=None) -> str:
    """The words of a refused setting: "ARGUMENT (NAME) must be ALLOWED UNIT,
    not VALUE: DESCRIPTION", the setting named as a key of the parameter file
    when no ARGUMENT (of :class:`wave2d.sim.Simulation`) sets it; ALLOWED
    defaults to :func:`range_text`."""
    allowed = range_text(row) if allowed is None else allowed
    unit = f" {row['unit']}" if row["unit"] and row["unit"] not in ("cells", "steps") else ""
    name = f"{argument} ({row['name']})" if argument else f"{row['name']} (a key of the parameter file)"
    return f"{name} must be {allowed}{unit}, not {value!r}: {row['description']}"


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
