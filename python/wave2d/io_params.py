"""The parameter file (:class:`Params`, kept line by line) and the paths of a
run directory's files (map, images folder, snapshots, receivers).

Part of :mod:`wave2d.io`, which re-exports every name.
"""

from __future__ import annotations

import dataclasses
import math
import os
from typing import Iterable, Optional

from .io_binary import component_name, read_receiver, _write_bytes
from .io_settings import (
    _ARRAY_KINDS, ArraySource, COEFFICIENTS_END, COEFFICIENTS_START, _convert, Emitter, _FLOAT_RE,
    _FREQUENCY_KEYS, _GROUP, _key, _key_conversion, key_line, Material, MATERIALS_END, MATERIALS_START,
    MAX_MAP_KEYS, _num, ReceiverArray, scan, SNAPSHOT_COUNT_KEY, SNAPSHOT_KEYS, spatial_order, _split_lines,
    _to_float, VALUE_COLUMN, _value_field, _word, _WORD_RE, _WS, RANGED, out_of_range, setting_refusal)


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

    def set(self, key: str, value, *, check: bool = True) -> "Params":
        """Sets a key: rewrites the value of the line that decides it (the
        line of an alias that the simulator scans later, if one is readable),
        or adds a key line after the last key line.

        A setting the simulator limits to a range (its settings table: "PML
        Type" 0 or 1, "Spatial Order" 2, 4, 6 or 8, "Grid Step" above 0, ...)
        is refused out of it with a ValueError naming what it allows, and the
        file is left as it was; ``check=False`` writes it all the same (a
        file made to be refused)."""
        key = _key(key)
        row = RANGED.get(key) if check else None
        if row is None:
            return self._set(key, value)
        before = list(self.lines)
        self._set(key, value)
        read = self.value(row["keys"][-1]["key"])
        if out_of_range(row, read):
            self.lines = before
            raise ValueError(setting_refusal(row, read))
        return self

    def _set(self, key: str, value) -> "Params":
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
