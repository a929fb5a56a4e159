"""The model of a simulation: materials, :class:`Model` (map, grid step,
materials), :class:`Source` and :class:`Receiver` arrays and their layouts.

Part of :mod:`wave2d.sim`, which re-exports every name (see its text).
"""

from __future__ import annotations

import dataclasses
import math
import os
from typing import Optional, Sequence

import numpy as np

from . import io, maps
from .plot import QUANTITY_LABELS as _LONG_NAMES
from .signals import generate_signal


#: Edge conditions by name ("Xm Boundary" ... codes).
EDGES = {"absorbing": 0, "symmetry": 1, "free": 2, "rigid": 3, "antisymmetry": 4}
_EDGE_KEYS = {"xm": "Xm Boundary", "xp": "Xp Boundary", "ym": "Ym Boundary", "yp": "Yp Boundary"}

#: Generated signals by name (the simulator's signal codes): sine and cosine
#: bursts with a Gaussian envelope, the first derivative of a Gaussian with
#: the frequency as width parameter, and the first to fifth derivatives of a
#: Gaussian.
SIGNALS = {"sine": 1, "gaussian": 2, "cosine": 3, "gauss1": 10, "gauss2": 11, "gauss3": 12,
           "gauss4": 13, "gauss5": 14}

#: Element weights across an emitting array.
APODISATIONS = {"uniform": 0, "cosine": 1, "quarter-cosine": 2}

#: Source kinds: the field components an emitter array drives.
KINDS = {"pressure": ("T11", "T22")}


def _finite(name, value, *, above=None, at_least=None, hint=""):
    """VALUE as a float, or a ValueError naming NAME when it is not a finite
    number above ABOVE (or at least AT_LEAST)."""
    try:
        v = float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a number, not {value!r}") from None
    bad = not math.isfinite(v) or (above is not None and v <= above) or (at_least is not None and v < at_least)
    if bad:
        bound = (f" above {above:g}" if above is not None else "") + \
            (f" of at least {at_least:g}" if at_least is not None else "")
        raise ValueError(f"{name} must be a finite number{bound}, not {value!r}" + (f": {hint}" if hint else ""))
    return v


def _whole(name, value, *, at_least=0, hint=""):
    """VALUE as an int, or a ValueError when it is not a whole number of at
    least AT_LEAST."""
    v = _finite(name, value, at_least=at_least, hint=hint)
    if v != int(v):
        raise ValueError(f"{name} must be a whole number, not {value!r}")
    return int(v)


# ---------------------------------------------------------------------------
# Source levels


def source_amplitude(kind: str, level: float, *, h: float, dt: float, speed: Optional[float] = None,
                     density: Optional[float] = None, width: float = None) -> float:
    """Signal amplitude that gives a wanted level at an additive source.

    ``kind``:

    * "pressure": ``level`` is the peak pressure (MPa) on the face of an
      element driving Txx and Tyy (or the normal stress across it) in a
      medium of P-wave speed ``speed`` (mm/µs).  A stress source adds its
      signal to the stress at every step, a stress rate of signal/DeltaT in
      a cell of thickness H; half of it leaves on each side as a plane wave
      of stress (signal·H/DeltaT)/(2·c).  The amplitude is negative: a
      positive pressure is a negative (compressive) stress.  The level holds
      on the face of an element, or of an array fired together, several
      wavelengths wide; narrower elements give less.
    * "stress": the same for a level of normal stress (MPa), sign kept.
    * "force": ``level`` is the force per unit length out of the plane
      (N/mm) that a velocity source (Vx or Vy) puts on an element of
      ``width`` mm in a medium of ``density`` g/cm³: the signal adds
      force/(ρ·H²) per step to the velocity of each of its width/H cells.

    ``h`` is the grid step (mm) and ``dt`` the time step (µs).  Generated
    signals peak at 1, so the amplitude is the factor to give the source.
    """
    if kind in ("pressure", "stress"):
        if not speed or speed <= 0:
            raise ValueError("a pressure or stress level needs the wave speed of the medium (speed=)")
        amplitude = 2.0 * speed * dt * (level * 1e-3) / h
        return -amplitude if kind == "pressure" else amplitude
    if kind == "force":
        if not density or density <= 0:
            raise ValueError("a force level needs the density of the medium (density=)")
        if not width or width <= 0:
            raise ValueError("a force level needs the element width in mm (width=)")
        cells = max(1, int(round(width / h)))
        return (level * 1e-3) * dt / (density * h * h * cells)
    raise ValueError(f"unknown source kind {kind!r}: pressure, stress or force")


# ---------------------------------------------------------------------------
# Materials and model


def make_material(given, index: int) -> io.Material:
    """A materials-list line from a name of :data:`wave2d.maps.LIBRARY`, a
    tuple (density, vp[, vs]), a dict (density with vp and vs, or with the
    stiffnesses c11, c22, c12, c33 in GPa) or an :class:`io.Material`."""
    if isinstance(given, io.Material):
        return dataclasses.replace(given, index=index)
    if isinstance(given, str):
        return maps.material(given, index)
    if isinstance(given, dict):
        given = dict(given)
        if "vp" in given:
            density, vp, vs = given.pop("density"), given.pop("vp"), given.pop("vs", 0.0)
            return io.Material.isotropic(index, density, vp, vs, **given)
        return io.Material(index, **given)
    values = [float(v) for v in given]
    if len(values) in (2, 3):
        return io.Material.isotropic(index, *values)
    raise ValueError(f"material {index}: give a name, (density, vp[, vs]), a dict or an io.Material")


#: Absorbing layer types by name, as "PML Type" values: the split-field PML
#: and the convolutional PML (docs/physics.md, "Absorbing layers").
PML_TYPES = {"split": 0, "cpml": 1}


class Model:
    """The medium: an (X, Y) array of material indices (``map[x, y]``, or a
    :class:`wave2d.maps.MapMaker`, which brings its cell size) with cells of
    ``h`` mm, and the materials by index ({0: "water", 1: "steel", 2:
    (7.8, 5.9, 3.2), 3: {"density": 1.2, "c11": 5, ...}}).  Indices that the
    table does not name are water for the simulator."""

    def __init__(self, map, h: Optional[float] = None, materials=None):
        if isinstance(map, maps.MapMaker):
            h = map.h if h is None else h
            map = map.materials
        if h is None:
            raise ValueError("the model needs its cell size h (mm)")
        h = _finite("the cell size h (mm)", h, above=0)
        m = np.asarray(map)
        if m.ndim != 2 or m.size == 0:
            raise ValueError(f"the map is a non-empty 2-D array indexed [x, y], not an array of shape {m.shape}")
        if m.dtype.kind not in "biuf":
            raise ValueError(f"the map holds material indices (whole numbers 0 ... 255), not {m.dtype} values")
        if m.dtype.kind == "f":
            for bad, what in ((~np.isfinite(m), "not finite"), (np.isfinite(m) & (m != np.round(m)), "not whole")):
                if bad.any():
                    i, j = np.argwhere(bad)[0]
                    raise ValueError(f"the map holds {int(bad.sum())} values that are {what} (the first, "
                                     f"{m[i, j]!r}, at cell [{i}, {j}]): material indices are whole numbers "
                                     "0 ... 255; round the map or paint it with wave2d.maps.MapMaker")
        if m.min() < 0 or m.max() > 255:
            where = np.argwhere((m < 0) | (m > 255))[0]
            raise ValueError(f"material indices must lie in 0 ... 255 ({m[tuple(where)]!r} at cell "
                             f"[{where[0]}, {where[1]}])")
        self.map = np.ascontiguousarray(m, np.uint8)
        self.h = h
        self.materials = {}
        items = materials.items() if isinstance(materials, dict) else enumerate(materials or [])
        for index, given in items:
            self.materials[int(index)] = make_material(given, int(index))
        for index, m in self.materials.items():
            values = dataclasses.astuple(m)[1:]
            if not all(math.isfinite(v) for v in values) or m.density <= 0:
                raise ValueError(f"material {index}: its density must be a finite number above 0 and its "
                                 f"stiffnesses finite ({m})")

    @property
    def shape(self):
        return self.map.shape

    @property
    def x(self) -> np.ndarray:
        """Cell centres along x (mm)."""
        return (np.arange(self.map.shape[0]) + 0.5) * self.h

    @property
    def y(self) -> np.ndarray:
        """Cell centres along y (mm)."""
        return (np.arange(self.map.shape[1]) + 0.5) * self.h

    def material_at(self, x: float, y: float) -> io.Material:
        """The material of the cell holding the point (x, y) mm (water when unnamed)."""
        i = min(max(int(math.floor(x / self.h)), 0), self.map.shape[0] - 1)
        j = min(max(int(math.floor(y / self.h)), 0), self.map.shape[1] - 1)
        index = int(self.map[i, j])
        return self.materials.get(index, io.Material(index))

    def used(self) -> list:
        """The materials that the map uses (water for unnamed indices)."""
        return [self.materials.get(int(k), io.Material(int(k))) for k in np.unique(self.map)]

    def fastest(self) -> float:
        """The largest wave speed of the materials on the map (mm/µs): the
        P speed along x or y, or, for an anisotropic material whose fastest
        mode on the grid is faster (a quasi-P wave across the diagonal, when
        C12 + C33 is large), that mode's speed √(λ/(2ρ)), the speed of the
        simulator's stability rule (:func:`beyond_stability_limit`).  For
        an isotropic material both are the P speed."""
        def speed(m):
            vp = math.sqrt(max(m.c11, m.c22) / m.density)
            mode = _mode_speed(m)
            return mode if mode > vp * (1 + 1e-9) else vp
        return max(speed(m) for m in self.used())

    def edge_speed(self) -> float:
        """P-wave speed of the material most present along the edges of the map."""
        border = np.concatenate([self.map[0], self.map[-1], self.map[:, 0], self.map[:, -1]])
        index = int(np.bincount(border).argmax())
        m = self.materials.get(index, io.Material(index))
        return math.sqrt(m.c22 / m.density)

    def to_xarray(self):
        import xarray as xr

        return xr.DataArray(self.map, dims=("x", "y"), coords={"x": _coord("x", self.x), "y": _coord("y", self.y)},
                            attrs={"long_name": "material", "h": self.h})


# ---------------------------------------------------------------------------
# Arrays of elements


def _cell(position: float) -> int:
    """The cell holding a position given in cells: its integer part, a
    position on a cell edge to rounding (0.7 / 0.1 = 6.999999999999999)
    counting as that edge, so that y = the map's height is its edge row."""
    return int(math.floor(position + 1e-9))


def _cells(length_mm, h, minimum=1):
    return max(minimum, int(round(float(length_mm) / h)))


class _Layout:
    """Elements along x or y, given by the centre of the array in mm."""

    def __init__(self, x: float, y: float, elements: int = 1, pitch: Optional[float] = None,
                 width: Optional[float] = None, along: str = "x"):
        x, y = _finite("x (mm)", x), _finite("y (mm)", y)
        elements = _whole("elements", elements, at_least=1)
        if pitch is not None:
            pitch = _finite("pitch (mm)", pitch, at_least=0)
            if pitch == 0 and elements > 1:
                raise ValueError(f"pitch must be above 0 for an array of {elements} elements (the distance "
                                 "between the starts of two neighbouring elements, mm)")
        if width is not None:
            width = _finite("width (mm)", width, above=0, hint="the width of each element")
        if along not in ("x", "y"):
            raise ValueError(f"along must be 'x' or 'y', not {along!r}")
        self.x, self.y, self.elements, self.pitch, self.width, self.along = x, y, elements, pitch, width, along

    def __repr__(self):
        shown = {k: v for k, v in vars(self).items() if v is not None and not isinstance(v, np.ndarray)}
        return f"{type(self).__name__}({', '.join(f'{k}={v!r}' for k, v in shown.items())})"

    def cells(self, h):
        """(orientation, position1, position2, n, pitch, width) in cells."""
        width = _cells(self.width, h) if self.width is not None else (
            max(1, _cells(self.pitch, h) - 1) if self.pitch is not None and self.elements > 1 else 1)
        pitch = _cells(self.pitch, h) if self.pitch is not None else width
        span = (self.elements - 1) * pitch + width
        if self.along == "x":
            first = _cell(self.x / h - span / 2 + 0.5)
            return "2", first, _cell(self.y / h), self.elements, pitch, width
        if self.along == "y":
            first = _cell(self.y / h - span / 2 + 0.5)
            return "1", _cell(self.x / h), first, self.elements, pitch, width
        raise ValueError(f"along must be 'x' or 'y', not {self.along!r}")

    def rounding(self, h, label) -> list:
        """Messages for the lengths of this array that are not whole numbers
        of cells of H mm, with the values used."""
        said = []
        for name, value in (("pitch", self.pitch), ("width", self.width),
                            ("focus", getattr(self, "focus", None) or None)):
            if value is None:
                continue
            cells = value / h
            used = _cells(value, h) if name != "focus" else int(round(cells))
            if abs(cells - round(cells)) > 1e-6 * max(1.0, abs(cells)) or (name != "focus" and used != round(cells)):
                said.append(f"{label}: {name} {value:g} mm is {cells:.4g} cells of {h:g} mm; the run uses "
                            f"{used} cells = {used * h:.6g} mm (give a multiple of {h:g} mm for an exact length)")
        return said

    def outside(self, component, h, X, Y, label) -> Optional[str]:
        """A message when the cells of this array on COMPONENT's grid do not
        all lie on the field, as the simulator tests it; None when they do."""
        orientation, p1, p2, n, pitch, width = self.cells(h)
        if orientation not in ("1", "2", "X", "Y"):
            return None
        nx, ny = io.component_shape(component, X, Y)
        last = (n - 1) * pitch + width - 1
        if orientation in ("1", "X"):
            xs, ys = (p1, p1), (p2, p2 + last)
        else:
            xs, ys = (p1, p1 + last), (p2, p2)
        if min(xs[0], ys[0]) >= 0 and xs[1] < nx and ys[1] < ny:
            return None
        name = _LONG_NAMES.get(component, component)
        return (f"{label} ({name}, {n} element{'s' if n != 1 else ''} along {self.along}) lies outside "
                f"the map: its cells x {xs[0]} ... {xs[1]}, y {ys[0]} ... {ys[1]} cover x {xs[0] * h:g} to "
                f"{(xs[1] + 1) * h:g} mm, y {ys[0] * h:g} to {(ys[1] + 1) * h:g} mm, where the {name} grid has "
                f"cells x 0 ... {nx - 1}, y 0 ... {ny - 1} (the map is {X * h:g} x {Y * h:g} mm, "
                f"{X} x {Y} cells of {h:g} mm); move it inside or enlarge the map")

    @staticmethod
    def from_cells(orientation, p1, p2, n, pitch, width, h):
        span = (n - 1) * pitch + width
        if orientation in ("2", "Y"):
            return dict(x=(p1 + span / 2) * h, y=(p2 + 0.5) * h, along="x")
        return dict(x=(p1 + 0.5) * h, y=(p2 + span / 2) * h, along="y")


class Source(_Layout):
    """An emitting array of ``elements`` elements centred at (x, y) mm,
    following one another ``along`` "x" or "y", ``pitch`` and ``width`` mm
    apart and wide (one cell wide by default).

    ``kind`` is "pressure" (Txx and Tyy together, the source of a fluid) or
    one component ("Txx", "Tyy", "Txy", "Vx", "Vy", or "T11" ... "V2").
    ``signal`` is a name of :data:`SIGNALS` with ``frequency`` (MHz),
    ``delay`` (µs, the pulse centre; 2.5 periods by default) and
    ``bandwidth``, or a 1-D array of one sample per time step (written as a
    signal file), sampled at ``dt`` µs: by default the time step of the
    simulation when the source is added to it.  A simulation whose time
    step then changes (another ``cfl``, ``vmax``, grid step or order)
    re-samples the array at its own step when it writes the run, so that the
    pulse keeps its times and frequencies.  ``amplitude`` scales the signal; ``pressure`` (MPa) or
    ``force`` (N/mm) set it from a physical level instead (see
    :func:`source_amplitude`).  ``focus`` (mm from the array centre),
    ``steering`` (degrees) and ``speed`` (mm/µs, default the medium's at the
    array) delay the elements; ``apodisation`` is "uniform", "cosine" or
    "quarter-cosine"."""

    def __init__(self, x: float, y: float, *, elements: int = 1, pitch: Optional[float] = None,
                 width: Optional[float] = None, along: str = "x", kind="pressure", signal="sine",
                 frequency: float = 1.0, delay: Optional[float] = None, bandwidth: float = 0.5,
                 amplitude: float = 1.0, pressure: Optional[float] = None, force: Optional[float] = None,
                 focus: float = 0.0, steering: float = 0.0, speed: Optional[float] = None,
                 apodisation="uniform", name: Optional[str] = None, dt: Optional[float] = None):
        super().__init__(x, y, elements, pitch, width, along)
        self.kind = kind
        self.components()  # an unknown component is refused here
        if isinstance(signal, str):
            if signal not in SIGNALS:
                raise ValueError(f"unknown signal {signal!r}: the generated signals are "
                                 f"{', '.join(SIGNALS)}, or give a 1-D array of one sample per time step")
        elif isinstance(signal, (int, np.integer)) and not isinstance(signal, bool):
            if signal <= 0:
                raise ValueError(f"signal code {signal}: the generated signals have codes above 0 "
                                 f"({', '.join(f'{k} {v}' for k, v in SIGNALS.items())}); give a signal "
                                 "file's samples as an array")
            signal = int(signal)
        else:
            samples = np.asarray(signal)
            if samples.dtype.kind not in "biuf" or samples.ndim != 1 or samples.size == 0:
                raise ValueError(f"a signal array is 1-D, one number per time step (Simulation.times), "
                                 f"not an array of shape {samples.shape} and type {samples.dtype}")
            signal = samples.astype(float)
            if not np.isfinite(signal).all():
                k = int(np.flatnonzero(~np.isfinite(signal))[0])
                raise ValueError(f"the signal array holds {int((~np.isfinite(signal)).sum())} values that "
                                 f"are not finite (the first, {signal[k]!r}, at sample {k})")
        self.signal = signal
        generated = not isinstance(signal, np.ndarray)
        self.frequency = _finite("frequency (MHz)", frequency, above=0 if generated else None,
                                 hint="the centre frequency of the generated signal")
        self.delay = (_finite("delay (µs)", delay) if delay is not None
                      else round(2.5 / self.frequency, 12) if self.frequency > 0 else 0.0)
        self.bandwidth = _finite("bandwidth", bandwidth, at_least=0 if generated else None,
                                 hint="the relative bandwidth of the Gaussian envelope")
        self.amplitude = _finite("amplitude", amplitude)
        self.pressure = _finite("pressure (MPa)", pressure) if pressure is not None else None
        self.force = _finite("force (N/mm)", force) if force is not None else None
        self.focus, self.steering = _finite("focus (mm)", focus), _finite("steering (degrees)", steering)
        self.speed = _finite("speed (mm/µs)", speed, above=0) if speed is not None else None
        if apodisation not in APODISATIONS and apodisation not in APODISATIONS.values():
            raise ValueError(f"apodisation: one of {', '.join(APODISATIONS)}, not {apodisation!r}")
        self.apodisation = apodisation
        self.name = name
        #: the time step (µs) of a signal array's samples; None: not known yet
        self.sample_dt = _finite("dt (µs)", dt, above=0) if dt is not None else None

    def components(self) -> tuple:
        if isinstance(self.kind, (tuple, list)):
            return tuple(io.component_name(c) for c in self.kind)
        return KINDS.get(self.kind) or (io.component_name(self.kind),)

    def code(self) -> int:
        if isinstance(self.signal, np.ndarray):
            return -1
        return SIGNALS[self.signal] if isinstance(self.signal, str) else int(self.signal)

    def array_at(self, dt: float, n_run: Optional[int] = None, duration: Optional[float] = None) -> np.ndarray:
        """The signal array at the time step ``dt``: as given when it was
        sampled at that step (or at an unknown one), else re-sampled
        (:func:`wave2d.signals.resample`) over the same span of time.  An
        array that covered a run of ``duration`` µs at its own step covers
        the run's ``n_run`` steps at the new one."""
        s = self.signal.ravel()
        if self.sample_dt is None or self.sample_dt == dt:
            return s
        from .signals import resample

        n = int(math.floor((s.size - 1) * self.sample_dt / dt + 1e-9)) + 1
        if n_run is not None and duration is not None and s.size == io.Params.steps_for(duration, self.sample_dt):
            n = n_run
        return resample(s, self.sample_dt, dt, n)

    def samples(self, model: Model, dt: float, n: int, duration: Optional[float] = None) -> Optional[np.ndarray]:
        """The samples to write as a signal file (None for a generated
        signal that the simulator makes itself), at the time step ``dt`` of
        a run of ``n`` steps."""
        scale = self.scale(model, dt)
        if isinstance(self.signal, np.ndarray):
            s = self.array_at(dt, n, duration)
            return s * scale if scale != 1.0 else s
        if scale == 1.0:
            return None
        return generate_signal(self.code(), self.frequency, self.delay, self.bandwidth, dt, n) * scale

    def scale(self, model: Model, dt: float) -> float:
        if self.pressure is None and self.force is None:
            return self.amplitude
        m = model.material_at(self.x, self.y)
        if self.pressure is not None:
            a = source_amplitude("pressure", self.pressure, h=model.h, dt=dt, speed=m.vp())
        else:
            _, _, _, _, _, width = self.cells(model.h)
            a = source_amplitude("force", self.force, h=model.h, dt=dt, density=m.density,
                                 width=width * model.h)
        return a * self.amplitude

    def emitters(self, model: Model, signal_file: str = "") -> list:
        h = model.h
        orientation, p1, p2, n, pitch, width = self.cells(h)
        code = self.code()
        apod = self.apodisation if isinstance(self.apodisation, int) else APODISATIONS[self.apodisation]
        speed = 0.0
        if self.focus or self.steering:
            speed = float(self.speed) if self.speed else model.material_at(self.x, self.y).vp()
        elif self.speed:
            speed = float(self.speed)
        common = dict(signal_type=code if signal_file == "" else -1, orientation=orientation,
                      position1=p1, position2=p2, n_elements=n, pitch=pitch, element_width=width,
                      apodisation=apod, focus=int(round(self.focus / h)), steering_angle=self.steering,
                      velocity=speed)
        if signal_file:
            common["signal_file"] = signal_file
        elif code > 0:
            common.update(frequency=self.frequency, delay=self.delay, bandwidth=self.bandwidth)
        return [io.Emitter(c, **common) for c in self.components()]

    @classmethod
    def from_emitters(cls, emitters: Sequence[io.Emitter], h: float, run_dir=None,
                      dt: Optional[float] = None) -> "Source":
        """The source of emitter records (one, or a Txx and a Tyy array
        fired together); a signal file's samples are taken at the step its
        sidecar gives (:func:`wave2d.io.read_signal_dt`), else at ``dt``."""
        e = emitters[0]
        layout = _Layout.from_cells(e.orientation, e.position1, e.position2, e.n_elements, e.pitch,
                                    e.element_width, h)
        comps = tuple(x.component for x in emitters)
        kind = "pressure" if comps == KINDS["pressure"] else (comps[0] if len(comps) == 1 else comps)
        if e.signal_type > 0:
            name = {v: k for k, v in SIGNALS.items()}.get(e.signal_type, e.signal_type)
            sig = dict(signal=name, frequency=e.frequency, delay=e.delay, bandwidth=e.bandwidth)
        else:
            path = e.signal_file if e.signal_type == 0 else os.path.join(str(run_dir), e.signal_file)
            sig = dict(signal=io.read_signal(path), dt=io.read_signal_dt(path) or dt)
        apod = {v: k for k, v in APODISATIONS.items()}.get(e.apodisation, e.apodisation)
        src = cls(layout["x"], layout["y"], elements=e.n_elements, pitch=e.pitch * h, width=e.element_width * h,
                  along=layout["along"], kind=kind, focus=e.focus * h, steering=e.steering_angle,
                  speed=e.velocity or None, apodisation=apod, **sig)
        if e.signal_type <= 0:
            src.name = os.path.splitext(os.path.basename(e.signal_file))[0]
        return src


class Receiver(_Layout):
    """A receiver array ``name``, laid out like a :class:`Source`, recording
    ``quantity`` ("Tyy", "Vx", ... or "T22", "V1", ...) on every element (the
    sum of the element's cells).  The run writes ``NAME_T22.rcv2D``.

    ``kind`` "A" or "C" (elements along y, their cells along x) and "B" or
    "D" (elements along x, cells along y) select the other receiver kinds;
    "C" and "D" record the mean over the element's cells of ``material``."""

    def __init__(self, name: str, x: float, y: float, *, elements: int = 1, pitch: Optional[float] = None,
                 width: Optional[float] = None, along: str = "x", quantity: str = "T22",
                 kind: Optional[str] = None, material: int = 0):
        if kind is not None:
            if kind not in ("1", "2", "X", "Y", "A", "B", "C", "D"):
                raise ValueError(f"receiver kind: one of 1, 2, X, Y, A, B, C, D, not {kind!r}")
            along = "y" if kind in ("A", "C", "1", "X") else "x"
        super().__init__(x, y, elements, pitch, width, along)
        self.name = name
        self.quantity = io.component_name(quantity)
        self.kind, self.material = kind, int(material)

    @classmethod
    def on(cls, source: Source, name: str, quantity: str = "T22") -> "Receiver":
        """A receiver on the elements of a source (pulse-echo)."""
        return cls(name, source.x, source.y, elements=source.elements, pitch=source.pitch, width=source.width,
                   along=source.along, quantity=quantity)

    def record(self, h: float) -> io.ReceiverArray:
        orientation, p1, p2, n, pitch, width = self.cells(h)
        return io.ReceiverArray(self.quantity, self.name, self.kind or orientation, self.material,
                                p1, p2, n, pitch, width)

    @classmethod
    def from_record(cls, r: io.ReceiverArray, h: float) -> "Receiver":
        along_y = r.orientation in ("1", "X", "A", "C")
        layout = _Layout.from_cells("1" if along_y else "2", r.position1, r.position2, r.n_elements, r.pitch,
                                    r.element_width, h)
        kind = None if r.orientation in ("1", "2") else r.orientation
        return cls(r.name, layout["x"], layout["y"], elements=r.n_elements, pitch=r.pitch * h,
                   width=r.element_width * h, along=layout["along"], quantity=r.component, kind=kind,
                   material=r.material)


def _mode_speed(material: io.Material) -> float:
    """√(λ·L/2) of the simulator's stability rule (stencil sum 1): the
    speed of the grid's fastest mode, the P speed of an isotropic material."""
    a = material.c11 + material.c33
    d = material.c22 + material.c33
    b = material.c12 + material.c33
    half = (a - d) / 2
    lam = (a + d) / 2 + math.sqrt(half * half + b * b)
    return math.sqrt(lam * (1.0 / material.density) / 2)


def _quantity(q: str) -> str:
    if q in io.QUANTITY_EXTENTS:
        return q
    return io.component_name(q)


def _coord(dim, values, units=None, name=None):
    """A coordinate along DIM with its unit in attrs (mm for x and y, µs for
    the time), so that xarray's plots label their axes with it."""
    units = units or ("µs" if dim == "time" else "mm")
    return (dim, np.asarray(values), {"units": units, "long_name": name or dim})
