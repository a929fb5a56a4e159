"""A simulation built, run and read from Python.

    import wave2d as w
    maker = w.maps.MapMaker(20, 15, 0.1).disc(1, 10, 9, 2)
    model = w.Model(maker, materials={0: "water", 1: "steel"})
    sim = w.Simulation(model, duration=15)
    sim.add(w.Source(10, 1.5, elements=16, pitch=0.8, frequency=1))
    sim.add(w.Receiver("echo", 10, 1.5, elements=16, pitch=0.8))
    sim.snapshots("T22", count=10)
    result = sim.run()                  # a progress bar while the simulator runs
    result.snapshot("T22", 5)           # an xarray DataArray, coordinates in mm

Everything a :class:`Simulation` holds is in millimetres, microseconds,
mm/µs, g/cm³ and GPa, like the simulator.  Positions are converted to grid
cells when the run directory is written (cell i covers [i·H, (i+1)·H]); the
parameter file is written with :class:`wave2d.io.Params`, so a simulation
written with :meth:`Simulation.write` is an ordinary run directory for the
command line and the batch tools, and :meth:`Simulation.read` reads one back.

:func:`source_amplitude` turns a wanted pressure (MPa) or force per length
(N/mm) into the signal amplitude to give (``docs/physics.md``, "Source
levels in physical units").
"""

from __future__ import annotations

import dataclasses
import math
import os
import re
import shutil
import subprocess
import tempfile
import warnings
from pathlib import Path
from typing import Iterable, Optional, Sequence

import numpy as np

from . import io, maps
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

#: Units of the quantities the simulator writes.
from .plot import QUANTITY_LABELS as _LONG_NAMES, QUANTITY_UNITS as UNITS  # noqa: E402


class SimulationError(RuntimeError):
    """A run that stopped on an error: the message is the simulator's own
    line, followed by what it adds on standard error about the cause;
    ``stdout``, ``stderr``, ``returncode`` and ``run_dir`` keep the rest."""

    def __init__(self, message, stdout="", stderr="", returncode=1, run_dir=None):
        super().__init__(message)
        self.stdout, self.stderr, self.returncode, self.run_dir = stdout, stderr, returncode, run_dir


class DirectoryInUse(SimulationError):
    """A run directory that cannot be run now: a simulator is at work in it
    (``live`` true), or an earlier run left its "skip" marker behind
    (``live`` false).  Nothing was written or started."""

    def __init__(self, message, run_dir, live):
        super().__init__(message, returncode=1, run_dir=str(run_dir))
        self.live = live


class SimulatorWarning(UserWarning):
    """A warning of the simulator (the checks of wave2d-check, printed on
    its standard error before the first step), shown through the
    :mod:`warnings` module: ``warnings.simplefilter("ignore",
    wave2d.SimulatorWarning)`` silences them."""


from .maps import GridWarning, _caller_level  # noqa: E402  (defined beside the map maker, which warns too)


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


# ---------------------------------------------------------------------------
# The simulation


class Simulation:
    """A run: a :class:`Model`, a duration (µs), the time step's CFL
    coefficient and ``vmax`` (default the fastest P speed of the map), edge
    conditions (a name of :data:`EDGES` for all four, or a dict over "xm",
    "xp", "ym", "yp"), absorbing layers of ``pml`` cells (``pml_type``
    "cpml", the convolutional layer, 10 cells by default; "split" for the
    split-field layer, which is also what a parameter file without "PML
    Type" runs), sources, receivers, snapshots and maximum maps.

    ``order`` is the "Spatial Order" of the stencil (2, 4, 6 or 8); ``cfl``
    defaults to the order's recommended fraction of the stability limit
    (0.99 at order 2, 0.5 at order 4: :data:`wave2d.io.SPATIAL_ORDERS`, which
    also gives the cells per wavelength each order needs).

    ``absorption`` is the "Absorption Type" (0 none, 1 the viscosities of
    the materials, 2 their attenuation a·c); ``imposed`` makes the sources
    set the field to their signal instead of adding it ("Type of Source" 2).

    ``params()`` gives the parameter file, ``write(dir)`` the run directory,
    ``run()`` runs it and returns a :class:`Result`."""

    def __repr__(self):
        X, Y = self.model.shape
        return (f"<Simulation: {X} x {Y} cells of {self.model.h:g} mm, {self.duration:g} us in {self.n_steps} "
                f"steps, {len(self.sources)} sources, {len(self.receivers)} receivers>")

    def __init__(self, model: Model, duration: float, *, cfl: Optional[float] = None, vmax: Optional[float] = None,
                 edges="absorbing", pml: int = 10, pml_efficiency: float = 80.0,
                 pml_speed: Optional[float] = None, pml_type="cpml", downsampling: int = 1, absorption: int = 0,
                 imposed: bool = False, title: Optional[str] = None, order: int = 2):
        self.model = model
        self.duration = duration
        self.order = io.spatial_order(order)["order"]
        self.cfl = cfl if cfl is not None else io.spatial_order(order)["cfl"]
        self.vmax = vmax if vmax is not None else _round_up(model.fastest())
        self.edges = edges
        self.pml, self.pml_efficiency = pml, pml_efficiency
        self.pml_speed = pml_speed if pml_speed is not None else float(f"{model.edge_speed():.6g}")
        if pml_type not in PML_TYPES and pml_type not in PML_TYPES.values():
            raise ValueError(f"pml_type: one of {', '.join(PML_TYPES)} (or 0, 1), not {pml_type!r}")
        self.pml_type = PML_TYPES.get(pml_type, pml_type)  # "PML Type": 0 split field, 1 convolutional
        self.downsampling = downsampling
        self.absorption = int(absorption)
        self.source_type = 2 if imposed else 1  # "Type of Source" (other values switch sources off)
        self.title = title
        self.sources: list = []
        self.receivers: list = []
        self.snapshot_quantities: list = []
        self.snapshot_every: Optional[float] = None
        self.snapshot_spread: Optional[int] = None  # a count spread over the run, whatever its length
        self.snapshot_times: list = []
        self.max_map_quantities: list = []
        self.images = "images/"  # folder of the snapshots and maximum maps ("" for the run directory)
        self._base: Optional[io.Params] = None
        self._check_settings()

    # -- checks

    def _check_settings(self):
        """The numbers of the run, made floats and ints; a ValueError names
        the first one the simulator could not use."""
        self.duration = _finite("duration (µs)", self.duration, above=0)
        self.order = io.spatial_order(self.order)["order"]
        advice = io.spatial_order(self.order)
        self.cfl = _finite("cfl", self.cfl, above=0,
                           hint=f"the time step is cfl·h/(√2·vmax·S), and {advice['cfl']:g} suits most runs at "
                                f"order {self.order}")
        self.vmax = _finite("vmax (mm/µs)", self.vmax, above=0,
                            hint="give at least the fastest wave speed of the map, or leave it out")
        self.pml = _whole("pml (cells)", self.pml, at_least=0)
        self.pml_efficiency = _finite("pml_efficiency", self.pml_efficiency, at_least=0)
        self.pml_speed = _finite("pml_speed (mm/µs)", self.pml_speed, above=0)
        self.downsampling = _whole("downsampling", self.downsampling, at_least=1)
        absorbing = [k for k, v in self._edge_codes().items() if v == 0]
        if self.pml == 0 and absorbing:
            raise ValueError(f"pml=0 leaves the absorbing edges ({', '.join(absorbing)}) without their layers: "
                             "give pml=1 or more, or other edge conditions")
        if self.duration / self.dt + 1 > 2147483647:
            raise ValueError(f"duration {self.duration:g} µs takes more than 2^31 - 1 steps of {self.dt:.3g} µs")

    def _check_stability(self):
        """The simulator's stability rule, before anything is written: for
        each material of the map, DeltaT²·λ·L may not exceed H²·(1 + 1e-9),
        L = 1/ρ and λ the largest eigenvalue of the grid's fastest mode,
        [[C11 + C33, C12 + C33], [C12 + C33, C22 + C33]], times the square
        of the stencil's sum S (for an isotropic material, cfl times its P
        speed may not exceed vmax).  :func:`beyond_stability_limit` computes
        it in the simulator's order of operations, so that the same case is
        refused here exactly when the simulator refuses it."""
        h, dt = self.model.h, self.dt
        s = io.spatial_order(self.order)["coefficient_sum"]
        for index in np.unique(self.model.map):
            m = self.model.materials.get(int(index), io.Material(int(index)))
            required = beyond_stability_limit(m, dt, h, s, self.cfl)
            if required is not None:
                raise ValueError(f"the time step is beyond the stability limit of material {int(index)}: "
                                 f"vmax must be at least {required:.6g} mm/µs (vmax is {self.vmax!r}); "
                                 "leave vmax out to take the fastest speed of the map")

    def _check_run_settings(self, p: io.Params):
        """What the simulator refuses of the parameter file P it would read
        and of the map, in the order it reads them: the ranges of its
        settings table, the time step and the step counts, the absorbing
        layers (thickness, size, memory), materials that would amplify, the
        record periods.  A ValueError names the setting and what it allows."""
        X, Y = self.model.shape
        if (X + 1) * (Y + 1) >= 2 ** 31:
            raise ValueError(f"the map of {X} x {Y} cells is too large for the simulator: (X + 1)·(Y + 1) "
                             "must stay below 2^31")
        for row in _SETTING_ROWS:
            if row["min"] is None and row["max"] is None:
                continue
            key = row["keys"][-1]["key"]
            value = p.value(key)
            low, high = row["min"], row["max"]
            fine = not (isinstance(value, float) and math.isnan(value))
            if fine and low is not None:
                fine = value > low if row["min_exclusive"] else value >= low
            if fine and high is not None:
                fine = value <= high
            if not fine:
                raise ValueError(_setting_refusal(row, value, _range_text(row)))
        for name in ("CPML Reflection", "CPML Alpha", "CPML Kappa", "MPML Ratio"):
            value = p.value(name)
            if not math.isfinite(value):
                row = _SETTING_BY_NAME[name]
                raise ValueError(_setting_refusal(row, value, "a finite number" + (
                    f" {_range_text(row)}" if row["min"] is not None else "")))
        dt = p.dt
        if not (math.isfinite(dt) and dt > 0):
            raise ValueError(f"the time step cfl·h/(√2·vmax·S) = {dt!r} µs is not a finite number above 0 "
                             f"(cfl {self.cfl!r}, h {self.model.h!r} mm, vmax {self.vmax!r} mm/µs)")
        length = p.value("Simulation Length") / dt + 1.0
        if not math.isfinite(length) or length > 2147483647.0:
            raise ValueError(f"duration {p.value('Simulation Length')!r} µs takes more than 2^31 - 1 steps of "
                             f"{dt:.3g} µs")
        n = p.n_steps
        selected = p.selected_snapshot_count()
        if selected > max(n, 0):
            raise ValueError(f"{selected} snapshot times for a run of {n} steps: at most one snapshot a step")
        # the absorbing layers
        edges = self._edge_codes()
        absorbing = any(v == 0 for v in edges.values())
        w = p.value("PML Thickness")
        if w < 0 or (w == 0 and absorbing):
            raise ValueError(f"pml (PML Thickness) is {w}: it must be at least 1 when an edge is absorbing "
                             "(and never below 0)")
        limit, side = 2 ** 31, max(X, Y) + 1
        if 2 * w + 1 >= limit or (absorbing and ((w + 1) * side >= limit or (w + 1) ** 2 >= limit)):
            most = min((limit - 2) // 2, (limit - 1) // side - 1 if absorbing else limit,
                       math.isqrt(limit - 1) - 1 if absorbing else limit)
            raise ValueError(f"pml (PML Thickness) {w} is too large for the simulator's layer arrays on a "
                             f"{X} x {Y} map: at most {most} cells")
        needed, available = _least_bytes(X, Y, w, edges, p.value("PML Type")), _physical_memory()
        if needed > available:
            raise ValueError(f"pml (PML Thickness) {w}: the run would need more than {needed / 2 ** 30:.3g} GiB "
                             f"of memory, and the machine has {available / 2 ** 30:.3g} GiB (the simulator "
                             "refuses with \"not enough memory\"); give thinner layers or a smaller map")
        # materials whose attenuation would amplify the waves
        absorption = p.value("Absorption Type")
        for m in p.materials:
            if (absorption == 1 and min(m.x11, m.x22, m.x12, m.x33) < 0) or (absorption == 2 and m.a * m.c < 0):
                raise ValueError(f"the attenuation of material {m.index & 0xFF} would amplify the waves: "
                                 + ("its viscosities x11, x22, x12, x33 must not be negative" if absorption == 1
                                    else "the product of its last two values (a·c) must not be negative"))
        # record periods and downsampling: at least one step each
        periods = [("Signals Refresh Period", p.value("Signals Refresh Period"))]
        if selected == 0:
            periods.append(("Snapshots Record Period", p.value("Snapshots Record Period")))
        for name, period in periods:
            steps = period / dt + 1.0
            if math.isnan(steps):
                raise ValueError(f"{name} {period!r} µs is not a period")
            if steps < 1:
                raise ValueError(f"{name} {period!r} µs must give at least one step: give 0 µs or more")

    def _labels(self):
        sources = [f"source {k + 1}" + (f" {s.name!r}" if s.name else "") for k, s in enumerate(self.sources)]
        receivers = [f"receiver {r.name!r}" for r in self.receivers]
        return sources, receivers

    def check(self) -> "Simulation":
        """Raises ValueError on what the simulator could not run (numbers
        that are not finite or out of range, a time step beyond the
        stability limit, arrays outside the map, signal arrays that are not
        finite) or would refuse in the parameter file written (settings out
        of the range of its settings table, absorbing layers too thick for
        its arrays or the machine's memory, materials whose attenuation
        would amplify, more snapshot times than steps) and warns (:class:`GridWarning`) of lengths rounded to
        whole cells and of signal arrays whose length is not the run's.
        :meth:`write` and :meth:`run` call it before writing anything."""
        self._check_settings()
        self._check_stability()
        self._check_run_settings(self.params())
        X, Y = self.model.shape
        h = self.model.h
        source_labels, receiver_labels = self._labels()
        said = []
        for s, label in zip(self.sources, source_labels):
            for c in s.components():
                problem = s.outside(c, h, X, Y, label)
                if problem:
                    raise ValueError(problem)
            said += s.rounding(h, label)
            played = s.array_at(self.dt, self.n_steps, self.duration) if isinstance(s.signal, np.ndarray) else None
            if played is not None and played.size != self.n_steps:
                n, k = self.n_steps, played.size
                said.append(f"{label}: its signal array has {k} samples and the run {n} steps: "
                            + (f"the last {n - k} steps play 0 (pad it with zeros to {n} samples to say so)"
                               if k < n else f"the samples after the first {n} are not played"))
        for r, label in zip(self.receivers, receiver_labels):
            problem = r.outside(r.quantity, h, X, Y, label)
            if problem:
                raise ValueError(problem)
            said += r.rounding(h, label)
        for text in said:
            warnings.warn(text, GridWarning, stacklevel=_caller_level())
        return self

    def layout(self) -> list:
        """Where the grid puts each array: (label, component, first and last
        element centres (x, y) in mm, pitch and width in mm), for display:
        rounded to 12 significant digits, which drops the binary noise of
        cells times H (5.355 mm, not 5.3549999999999995) and keeps every
        multiple of H/2.  The exact positions are the cells the run directory
        holds (:meth:`params`), times H."""
        h = self.model.h
        out = []
        source_labels, receiver_labels = self._labels()
        items = [(s, label, c) for s, label in zip(self.sources, source_labels) for c in s.components()]
        items += [(r, label, r.quantity) for r, label in zip(self.receivers, receiver_labels)]
        for a, label, component in items:
            orientation, p1, p2, n, pitch, width = a.cells(h)
            ox, oy = io.QUANTITY_ORIGINS.get(component, (0.5, 0.5))
            if orientation in ("1", "X", "A", "C"):
                first = ((p1 + ox) * h, (p2 + (width - 1) / 2 + oy) * h)
                last = (first[0], first[1] + (n - 1) * pitch * h)
            else:
                first = ((p1 + (width - 1) / 2 + ox) * h, (p2 + oy) * h)
                last = (first[0] + (n - 1) * pitch * h, first[1])
            out.append((label, component, (_tidy(first[0]), _tidy(first[1])), (_tidy(last[0]), _tidy(last[1])),
                        _tidy(pitch * h), _tidy(width * h)))
        return out

    # -- building

    def add(self, *items) -> "Simulation":
        """Adds sources and receivers; returns the simulation."""
        for item in items:
            if isinstance(item, Source):
                if isinstance(item.signal, np.ndarray) and item.sample_dt is None:
                    item.sample_dt = self.dt  # the step its samples were taken at
                self.sources.append(item)
            elif isinstance(item, Receiver):
                self.receivers.append(item)
            else:
                raise TypeError(f"not a Source or a Receiver: {item!r}")
        return self

    def snapshots(self, *quantities, every: Optional[float] = None, times: Optional[Iterable] = None,
                  count: Optional[int] = None) -> "Simulation":
        """Records snapshots of ``quantities`` ("T22" by default; "Tyy",
        "V", "Curl", ...) every ``every`` µs, at the steps nearest to
        ``times`` (µs), or ``count`` times evenly over the run."""
        self.snapshot_quantities = [_quantity(q) for q in (quantities or ("T22",))]
        self.snapshot_times, self.snapshot_every, self.snapshot_spread = [], None, None
        if times is not None:
            self.snapshot_times = [float(t) for t in times]
        elif every is not None:
            self.snapshot_every = float(every)
        else:
            self.snapshot_spread = max(1, int(count or 10))
        return self

    def snapshot_period(self) -> Optional[float]:
        """Time between snapshots (µs) in the periodic mode."""
        if self.snapshot_spread:
            steps = max(1, self.n_steps // self.snapshot_spread)
            return (steps - 0.5) * self.dt  # exactly ``steps`` steps apart
        return self.snapshot_every

    def max_maps(self, *quantities) -> "Simulation":
        """Keeps the maximum maps of ``quantities`` ("T22", "V", ...)."""
        self.max_map_quantities = [_quantity(q) for q in (quantities or ("T22",))]
        return self

    # -- derived values

    @property
    def dt(self) -> float:
        """Time step (µs)."""
        return self._timing().dt

    @property
    def n_steps(self) -> int:
        """Number of time steps."""
        return self._timing().steps_of(self.duration)

    def _timing(self) -> io.Params:
        """The keys that set the time step, as the parameter file carries them."""
        p = io.Params().set("Vmax    ", self.vmax).set("Grid Step", self.model.h).set("CFL Coefficient", self.cfl)
        return p.set("Spatial Order", self.order) if self.order != 2 else p

    @property
    def times(self) -> np.ndarray:
        """Time of every step (µs): the sampling of a signal array."""
        return np.arange(self.n_steps) * self.dt

    def _edge_codes(self) -> dict:
        if isinstance(self.edges, dict):
            unknown = set(self.edges) - set(_EDGE_KEYS)
            if unknown:
                raise ValueError(f"edges are named xm, xp, ym, yp, not {sorted(unknown)}")
            chosen = {k: self.edges.get(k, "absorbing") for k in _EDGE_KEYS}
        else:
            chosen = {k: self.edges for k in _EDGE_KEYS}
        for v in chosen.values():
            if not isinstance(v, int) and v not in EDGES:
                raise ValueError(f"unknown edge condition {v!r}: one of {', '.join(EDGES)}")
        return {k: v if isinstance(v, int) else EDGES[v] for k, v in chosen.items()}

    # -- files

    def _signal_names(self) -> list:
        names, used = [], set()
        for k, s in enumerate(self.sources):
            base = re.sub(r"[^A-Za-z0-9_.-]", "_", s.name or f"source{k + 1}")
            name, n = base, 2
            while name in used:
                name, n = f"{base}_{n}", n + 1
            used.add(name)
            names.append(name + ".sig")
        return names

    def _signals(self) -> list:
        """(file name, samples) of every source that plays a signal file."""
        out = []
        for s, name in zip(self.sources, self._signal_names()):
            samples = s.samples(self.model, self.dt, self.n_steps, self.duration)
            out.append((name, samples))
        return out

    def params(self) -> io.Params:
        """The parameter file of the run."""
        self._check_settings()
        if self._base is not None:
            p = self._base.copy()
        else:
            p = io.Params((self.title or "A simulation written by wave2d.Simulation.") +
                          "\nUnits: mm, us, mm/us, g/cm3, GPa.  Key lines: the key, then its value "
                          "from the 32nd character.\n\n")
        edges = self._edge_codes()
        settings = [("Vmax    ", self.vmax), ("Grid Step", self.model.h), ("Simulation Length", self.duration),
                    ("CFL Coefficient", self.cfl)]
        settings += [(_EDGE_KEYS[k], edges[k]) for k in _EDGE_KEYS]
        settings += [("PML Thickness", self.pml), ("PML Efficiency", self.pml_efficiency),
                     ("Vmax in PML", self.pml_speed), ("Type of Source", self.source_type)]
        if self.pml_type != 0 or "PML Type" in p:
            settings.append(("PML Type", self.pml_type))
        if self.order != 2 or "Spatial Order" in p:
            settings.insert(4, ("Spatial Order", self.order))
        if self.absorption != 0 or "Absorption Type" in p:
            settings.insert(0, ("Absorption Type", self.absorption))
        elif any(dataclasses.astuple(m)[6:] != (0.0,) * 6 for m in self.model.materials.values()):
            raise ValueError("materials with viscosities or attenuation need absorption=1 or 2")
        for key, value in settings:
            p.set(key, value)
        if "Carte map2D file name" in p:  # the map is written as Geometry.map2D
            p.remove("Carte map2D file name")
        if self.downsampling != 1 or "Receivers Downsampling" in p:
            p.set("Receivers Downsampling", self.downsampling)
        # about a hundred progress lines per run (when the command line asks for them)
        p.set("Time information step period", max(1, p.n_steps // 100))
        p.set_materials([self.model.materials[k] for k in sorted(self.model.materials)])
        if self.images and (self.snapshot_quantities or self.max_map_quantities):
            p.set("Images Folder", self.images)
        if self.snapshot_times:
            p.set_snapshot_times(self.snapshot_times)
        else:
            if p.selected_snapshot_count():
                p.set_snapshot_times([])
            if self.snapshot_period() is not None:
                p.set("Snapshots Record Period", self.snapshot_period())
        for table, wanted in ((io.SNAPSHOT_KEYS, self.snapshot_quantities),
                              (io.MAX_MAP_KEYS, self.max_map_quantities)):
            for q, keys in table.items():
                if q in wanted:
                    p.set(keys[0], 1)
                elif p.value(keys[0]) != 0:
                    p.set(keys[0], 0)
        emitters = []
        for s, (name, samples) in zip(self.sources, self._signals()):
            emitters += s.emitters(self.model, name if samples is not None else "")
        p.set_emitters(emitters)
        p.set_receivers([r.record(self.model.h) for r in self.receivers])
        return p

    def write(self, run_dir) -> Path:
        """Writes the run directory (map, parameter file, signal files,
        images folder) and returns its path."""
        run_dir = Path(run_dir)
        self.check()
        p = self.params()
        _refuse_busy(run_dir, stale_ok=True)
        run_dir.mkdir(parents=True, exist_ok=True)
        io.write_map(run_dir / "Geometry.map2D", self.model.map)
        for name, samples in self._signals():
            if samples is not None:
                io.write_signal(run_dir / name, samples, dt=self.dt)
        folder = p.value("Images Folder")
        if folder and (self.snapshot_quantities or self.max_map_quantities):
            (run_dir / folder).mkdir(parents=True, exist_ok=True)
        from .locks import remove_dead_skip

        remove_dead_skip(run_dir)  # only while no run holds it
        for stale in ("Parametres.ini2D", "carte.map2D", "done"):
            if (run_dir / stale).exists():
                (run_dir / stale).unlink()
        p.write(run_dir / "Parameters.ini2D")
        return run_dir

    @classmethod
    def read(cls, run_dir) -> "Simulation":
        """Reads a run directory back.  Keys it does not model (photoacoustic
        sources, array source files, batch markers, ...) are kept as they
        are when it is written again."""
        run_dir = Path(run_dir)
        p = io.read_params(run_dir)
        h = p.value("Grid Step")
        model = Model(io.read_map(io.find_map(run_dir, p)), h, {m.index: m for m in p.materials})
        codes = {v: k for k, v in EDGES.items()}
        edges = {k: codes.get(p.value(key), p.value(key)) for k, key in _EDGE_KEYS.items()}
        if len(set(edges.values())) == 1:
            edges = next(iter(edges.values()))
        sim = cls(model, p.value("Simulation Length"), cfl=p.value("CFL Coefficient"), vmax=p.value("Vmax"),
                  edges=edges, pml=p.value("PML Thickness"), pml_efficiency=p.value("PML Efficiency"),
                  pml_speed=p.value("Vmax in PML"), pml_type=p.value("PML Type"),
                  downsampling=p.value("Receivers Downsampling"),
                  absorption=p.value("Absorption Type"), order=p.value("Spatial Order"))
        sim.source_type = p.value("Type of Source")
        sim.images = p.value("Images Folder") or ""
        sim._base = p
        for group in _pair_pressure_sources(p.emitters):
            sim.sources.append(Source.from_emitters(group, h, run_dir, p.dt))
        sim.receivers = [Receiver.from_record(r, h) for r in p.receivers]
        sim.snapshot_quantities = p.snapshot_quantities()
        sim.max_map_quantities = p.max_map_quantities()
        if p.selected_snapshot_count():
            sim.snapshot_times = p.snapshot_times
        else:
            sim.snapshot_every = p.value("Snapshots Record Period")
        return sim

    # -- running

    def run(self, run_dir=None, *, progress=True, exe=None, threads: Optional[int] = None) -> "Result":
        """Writes the run directory (a temporary one, removed with the
        result, unless ``run_dir`` is given), runs the simulator on it with a
        progress bar and returns its :class:`Result`.  Raises
        :class:`SimulationError` with the simulator's message when the run
        stops on an error."""
        keep = None
        exe = find_simulator(exe)
        if run_dir is None:
            keep = tempfile.TemporaryDirectory(prefix="wave2d-")
            run_dir = keep.name
        self.write(run_dir)
        result = run(run_dir, progress=progress, exe=exe, threads=threads,
                     label="wave2d" if keep is not None else None)
        result._keep = keep
        result.model = self.model
        return result


def _mode_speed(material: io.Material) -> float:
    """√(λ·L/2) of the simulator's stability rule (stencil sum 1): the
    speed of the grid's fastest mode, the P speed of an isotropic material."""
    a = material.c11 + material.c33
    d = material.c22 + material.c33
    b = material.c12 + material.c33
    half = (a - d) / 2
    lam = (a + d) / 2 + math.sqrt(half * half + b * b)
    return math.sqrt(lam * (1.0 / material.density) / 2)


def beyond_stability_limit(material: io.Material, dt: float, h: float, coefficient_sum: float = 1.0,
                           cfl: float = 1.0) -> Optional[float]:
    """None when a time step ``dt`` (µs) on a grid of ``h`` mm keeps
    ``material`` stable with a stencil of sum ``coefficient_sum``, else the
    Vmax (mm/µs) the simulator asks for with the CFL coefficient ``cfl``.

    The simulator's test, operation for operation in double precision: with
    a = C11 + C33, d = C22 + C33, b = C12 + C33, h2 = (a − d)/2,
    λ = ((a + d)/2 + √(h2·h2 + b·b))·(S·S) and L = 1/ρ, the step is beyond
    the limit when dt·dt·λ·L > h·h·(1 + 1e-9); a product that is not finite,
    or L ≤ 0, is not judged."""
    a = material.c11 + material.c33
    d = material.c22 + material.c33
    b = material.c12 + material.c33
    half = (a - d) / 2
    lam = ((a + d) / 2 + math.sqrt(half * half + b * b)) * (coefficient_sum * coefficient_sum)
    lightness = 1.0 / material.density
    product = dt * dt * lam * lightness
    if not math.isfinite(product) or not lightness > 0:
        return None
    if not product > h * h * (1 + 1e-9):
        return None
    return cfl * math.sqrt(lam * lightness / 2) / coefficient_sum


#: The simulator's settings table (``wave2d-check --settings``): ranges,
#: keys and descriptions of the parameter file's settings.
_SETTING_ROWS = io._TABLES["settings"]["settings"]
_SETTING_BY_NAME = {row["name"]: row for row in _SETTING_ROWS}

#: The argument of Simulation that writes a setting.
_ARGUMENTS = {"Vmax": "vmax", "Grid Step": "the model's h", "CFL Coefficient": "cfl", "Spatial Order": "order",
              "Absorption Type": "absorption", "PML Efficiency": "pml_efficiency", "PML Thickness": "pml",
              "PML Type": "pml_type", "Receivers Downsampling": "downsampling", "Xm Boundary": "edges['xm']",
              "Xp Boundary": "edges['xp']", "Ym Boundary": "edges['ym']", "Yp Boundary": "edges['yp']",
              "Vmax in PML": "pml_speed", "Simulation Length": "duration"}


def _range_text(row) -> str:
    low, high = row["min"], row["max"]
    if low is not None and high is not None:
        return f"from {low:g} to {high:g}"
    if low is not None:
        return f"above {low:g}" if row["min_exclusive"] else f"at least {low:g}"
    return f"at most {high:g}" if high is not None else "any number"


def _setting_refusal(row, value, allowed) -> str:
    argument = _ARGUMENTS.get(row["name"])
    unit = f" {row['unit']}" if row["unit"] and row["unit"] not in ("cells", "steps") else ""
    name = f"{argument} ({row['name']})" if argument else f"{row['name']} (a key of the parameter file)"
    return f"{name} must be {allowed}{unit}, not {value!r}: {row['description']}"


def _physical_memory() -> int:
    """The machine's physical memory in bytes, as the simulator reads it."""
    try:
        pages, size = os.sysconf("SC_PHYS_PAGES"), os.sysconf("SC_PAGE_SIZE")
    except (ValueError, OSError, AttributeError):
        return 2 ** 64 - 1
    return pages * size if pages > 0 and size > 0 else 2 ** 64 - 1


def _least_bytes(X: int, Y: int, w: int, edges: dict, pml_type: int) -> int:
    """A lower bound of the bytes the simulator allocates for an X x Y map
    with layers of W cells: the map, the layers' profile (2W + 1 doubles;
    with the convolutional layer also its 6(W + 1) coefficients and a block
    of (W + 1)·(max(X, Y, W) + 1) float zeros), and five arrays (float) of W x length
    for every absorbing edge and of W x W for every corner between two
    absorbing edges (at every order: beyond order 2 the frame that holds the
    layers takes more).  The simulator counts more (the fields, both parts
    of a split field, memory variables, profiles): what this bound refuses,
    it refuses too."""
    total = X * Y
    w = max(int(w), 0)
    absorbing = {k: v == 0 for k, v in edges.items()}
    layer = 0
    layer += (absorbing["xm"] + absorbing["xp"]) * w * Y
    layer += (absorbing["ym"] + absorbing["yp"]) * w * X
    corners = sum(absorbing[a] and absorbing[b] for a in ("xm", "xp") for b in ("ym", "yp"))
    layer += corners * w * w
    total += (2 * w + 1) * 8
    if pml_type == 1:
        total += 6 * (w + 1) * 8 + (w + 1) * (max(X, Y, w) + 1) * 4
    return total + 5 * 4 * layer


def _tidy(v: float) -> float:
    """A length for display: 12 significant digits."""
    return float(f"{v:.12g}")


def _round_up(v: float, digits: int = 4) -> float:
    """v rounded up to ``digits`` significant digits (a Vmax never below the fastest speed)."""
    r = float(f"{v:.{digits}g}")
    if r < v:
        r = float(f"{r + 10.0 ** (math.floor(math.log10(v)) - digits + 1):.{digits}g}")
    return r


def _quantity(q: str) -> str:
    if q in io.QUANTITY_EXTENTS:
        return q
    return io.component_name(q)


def _pair_pressure_sources(emitters: list) -> list:
    """Groups emitter records into sources: a Txx array followed, in the
    same place of the Tyy list, by an identical Tyy array is one pressure
    source.  The order of every component's list is kept."""
    txx = [e for e in emitters if e.component == "T11"]
    tyy = [e for e in emitters if e.component == "T22"]
    groups, i, j = [], 0, 0

    def same(a, b):
        return dataclasses.replace(a, component="T22") == b

    while i < len(txx) or j < len(tyy):
        if i < len(txx) and j < len(tyy) and same(txx[i], tyy[j]):
            groups.append([txx[i], tyy[j]])
            i, j = i + 1, j + 1
        elif i < len(txx):
            groups.append([txx[i]])
            i += 1
        else:
            groups.append([tyy[j]])
            j += 1
    groups += [[e] for e in emitters if e.component not in ("T11", "T22")]
    return groups


# ---------------------------------------------------------------------------
# Running the simulator


def find_simulator(exe=None) -> str:
    """The simulator: ``exe``, else $WAVE2D_EXE, else build/wave2d of this
    source tree, else wave2d in the bin folder of the prefix this package is
    installed in, else wave2d on the PATH (:mod:`wave2d.programs`)."""
    if exe:
        path = Path(exe).resolve()
        if not (path.is_file() and os.access(path, os.X_OK)):
            raise FileNotFoundError(f"the simulator {exe} is not an executable file")
        return str(path)
    from .programs import default_exe

    return default_exe()


_STEP = re.compile(r"Step: (-?\d+)/(-?\d+) ")
_AFTER_PROGRESS = re.compile(r"^Computed: .*?Remaining time: -?\d+h -?\d+m -?\d+s ")


def _progress_bar(progress, total, name):
    """A progress bar, or None: none asked, tqdm missing, or no standard
    error to draw it on (a program started with it closed)."""
    if progress is False or progress is None:
        return None
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    if progress is True and not _stderr_usable():
        return None
    factory = tqdm if progress is True else progress
    try:
        return _SafeBar(factory(total=total, unit="step", desc=name, leave=True))
    except (OSError, ValueError, AttributeError):
        return None


def _stderr_usable() -> bool:
    """Whether sys.stderr can be written: it is None when the interpreter
    started with descriptor 2 closed, and a closed file when closed since."""
    import sys

    stream = sys.stderr
    if stream is None or getattr(stream, "closed", False):
        return False
    try:
        fd = stream.fileno()
    except (OSError, ValueError, AttributeError):
        return True  # not a file of the system (a notebook's stream): tqdm knows it
    try:
        os.fstat(fd)
    except OSError:
        return False
    return True


class _SafeBar:
    """A progress bar that goes quiet, instead of stopping the run, when it
    cannot write (standard error closed or gone while the run goes on)."""

    def __init__(self, bar):
        self.bar = bar
        self.total = bar.total

    def update(self, k):
        if self.bar is not None:
            try:
                self.bar.update(k)
            except (OSError, ValueError, AttributeError):
                self.bar = None

    def close(self):
        if self.bar is not None:
            try:
                self.bar.close()
            except (OSError, ValueError, AttributeError):
                pass
            self.bar = None


def _refuse_busy(run_dir, stale_ok=False):
    """Raises DirectoryInUse when a run is going on in RUN_DIR, or (unless
    STALE_OK) when an earlier run left its "skip" there."""
    from .locks import directory_state

    state = directory_state(run_dir)
    if state is not None and (state[0] or not stale_ok):
        raise DirectoryInUse(state[1], run_dir, state[0])


#: A warning of the simulator on its standard error: "PATH:LINE: warning:
#: TEXT" (or "PATH: warning: TEXT"), then "    fix: FIX", and a last line
#: counting them.
_WARNING = re.compile(r"^(?P<path>.*?):(?:(?P<line>\d+):)? warning: (?P<text>.*)$")
_FIX = re.compile(r"^\s+fix: (?P<fix>.*)$")
_WARNING_COUNT = re.compile(r"^\d+ warnings? \(wave2d-check ")


def _split_stderr(stderr: str):
    """The simulator's standard error as (warnings, other lines): each
    warning one text with its line and its fix."""
    found, other = [], []
    lines = stderr.splitlines()
    k = 0
    while k < len(lines):
        m = _WARNING.match(lines[k])
        if m:
            where = os.path.basename(m.group("path")) + (f" line {m.group('line')}" if m.group("line") else "")
            text = f"{m.group('text')} ({where})"
            fix = _FIX.match(lines[k + 1]) if k + 1 < len(lines) else None
            if fix:
                text += f"; fix: {fix.group('fix')}"
                k += 1
            found.append(text)
        elif lines[k].strip() and not _WARNING_COUNT.match(lines[k]):
            other.append(lines[k].strip())
        k += 1
    return found, other


def _check_errors(run_dir, exe) -> list:
    """What wave2d-check says of the error of a run directory (the array
    that does not fit, its cells and the field's), or where to ask it."""
    from .programs import default_check_exe

    ask = [f"wave2d-check {run_dir}/ names the cells of each array that lie outside the map"]
    try:
        out = subprocess.run([default_check_exe(exe), f"{run_dir}/"], capture_output=True, text=True,
                             errors="replace", timeout=300, stdin=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired):
        return ask
    lines = out.stdout.splitlines()
    said = []
    for k, line in enumerate(lines):
        if ": error: " in line:
            said.append("wave2d-check: " + line.split(": error: ", 1)[1])
            if k + 1 < len(lines) and lines[k + 1].lstrip().startswith("fix:"):
                said.append(lines[k + 1].strip())
    return said or ask


def run(run_dir, *, progress=True, exe=None, threads: Optional[int] = None,
        label: Optional[str] = None) -> "Result":
    """Runs the simulator on a run directory and returns its
    :class:`Result`.  ``progress`` shows a tqdm bar fed by the simulator's
    progress lines (False: none; a tqdm class: that kind of bar);
    ``threads`` sets OMP_NUM_THREADS.

    The simulator's warnings come as :class:`SimulatorWarning` through the
    :mod:`warnings` module (and stay in ``result.stderr``).  Raises
    :class:`DirectoryInUse`, before starting anything, when a run is going
    on in the directory or an earlier one left its "skip" there, and
    :class:`SimulationError` with the simulator's message (and the cause it
    names on standard error) when the run fails."""
    run_dir = Path(run_dir)
    params = io.read_params(run_dir)
    exe = find_simulator(exe)
    _refuse_busy(run_dir)
    command = [exe, str(run_dir.resolve()) + "/"]
    bar = _progress_bar(progress, max(params.n_steps, 0), label or run_dir.name)
    # progress lines need a period of at least one step (the run refuses less)
    if bar is not None and params.value("Time information step period") >= 1:
        command.append("progress")
        if shutil.which("stdbuf"):  # the simulator does not flush its progress lines
            command = ["stdbuf", "-o0"] + command
    env = dict(os.environ)
    if threads is not None:
        env["OMP_NUM_THREADS"] = str(int(threads))
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors, stdin=subprocess.DEVNULL,
                                   env=env)
        chunks, seen = [], 0
        try:
            text = ""
            while True:
                chunk = os.read(process.stdout.fileno(), 65536)
                if not chunk:
                    break
                chunks.append(chunk)
                if bar is not None:
                    text += chunk.decode("latin-1")
                    lines = list(_STEP.finditer(text))
                    if lines:
                        step = int(lines[-1].group(1)) + 1
                        if step > seen:
                            bar.update(step - seen)
                            seen = step
                        text = text[lines[-1].end():]
                    text = text[-200:]  # a line that is still coming
            process.wait()
        except BaseException:
            process.kill()
            process.wait()
            raise
        finally:
            process.stdout.close()
            if bar is not None:
                if process.returncode == 0 and seen < bar.total:
                    bar.update(bar.total - seen)
                bar.close()
        errors.seek(0)
        stderr = errors.read().decode("latin-1")
    stdout = b"".join(chunks).decode("latin-1")
    said, other = _split_stderr(stderr)
    for text in said:
        warnings.warn(f"{run_dir}: {text}", SimulatorWarning, stacklevel=_caller_level())
    if process.returncode != 0:
        lines = [ln.strip() for ln in stdout.splitlines() if ln.strip()]
        message = lines[-1] if lines else f"the simulator stopped with status {process.returncode}"
        # a progress line has no line end of its own: an error during the run follows it
        message = _AFTER_PROGRESS.sub("", message) or message
        if message == "skip file found...":
            from .locks import directory_state

            state = directory_state(run_dir)
            if state is not None:   # another run took the directory meanwhile
                raise DirectoryInUse(f"{message} {state[1]}", run_dir, state[0])
        if message.startswith("Pb on "):
            other += _check_errors(run_dir, exe)
        raise SimulationError("\n".join([message] + other), stdout, stderr, process.returncode, str(run_dir))
    return Result(run_dir, params, stdout, stderr)


# ---------------------------------------------------------------------------
# Results


def _coord(dim, values, units=None, name=None):
    """A coordinate along DIM with its unit in attrs (mm for x and y, µs for
    the time), so that xarray's plots label their axes with it."""
    units = units or ("µs" if dim == "time" else "mm")
    return (dim, np.asarray(values), {"units": units, "long_name": name or dim})


class Result:
    """The outputs of a run, read on demand from its directory, as xarray
    DataArrays with coordinates in mm and µs and their unit in
    ``attrs["units"]``."""

    def __init__(self, run_dir, params: Optional[io.Params] = None, stdout: str = "", stderr: str = ""):
        self.run_dir = Path(run_dir)
        self.params = params if params is not None else io.read_params(run_dir)
        self.stdout, self.stderr = stdout, stderr
        self.model = None
        self._keep = None  # the temporary directory, removed with the result

    def __repr__(self):
        return f"<Result of {self.run_dir}: {self.params.n_steps} steps, receivers {self.receivers}>"

    @property
    def h(self) -> float:
        return self.params.value("Grid Step")

    @property
    def dt(self) -> float:
        return self.params.dt

    @property
    def materials(self) -> np.ndarray:
        """The map of the run: material indices [x, y]."""
        return io.read_map(io.find_map(self.run_dir, self.params))

    @property
    def receivers(self) -> list:
        """Names of the receiver files ("echo_T22", ...)."""
        return [r.file_name()[:-len(".rcv2D")] for r in self.params.receivers]

    # -- snapshots

    def snapshot_count(self, quantity: str = "T22") -> int:
        return len(io.list_snapshots(io.image_folder(self.run_dir, self.params), _quantity(quantity)))

    def _snapshot_array(self, values, info):
        import xarray as xr

        x, y = info.coordinates()
        q = info.quantity
        return xr.DataArray(values, dims=("x", "y"), coords={"x": _coord("x", x), "y": _coord("y", y)},
                            attrs={"units": UNITS.get(q, ""), "long_name": _LONG_NAMES.get(q, q),
                                   "quantity": q, "time": info.time, "h": info.h, "dt": info.dt,
                                   "path": info.path})

    def snapshot(self, quantity: str = "T22", number: int = -1):
        """One snapshot: ``number`` 1, 2, ... or counted from the end (-1,
        the last), as a DataArray [x, y] with its time in ``attrs``."""
        quantity = _quantity(quantity)
        paths = io.list_snapshots(io.image_folder(self.run_dir, self.params), quantity)
        if not paths:
            raise FileNotFoundError(f"no {quantity} snapshot in {self.run_dir}")
        path = paths[number - 1] if number > 0 else paths[number]
        return self._snapshot_array(*io.read_snapshot(path))

    def snapshots(self, quantity: str = "T22"):
        """Every snapshot of a quantity: a DataArray [time, x, y]."""
        import xarray as xr

        values, infos = io.read_snapshot_series(io.image_folder(self.run_dir, self.params), _quantity(quantity))
        first = self._snapshot_array(values[0], infos[0])
        return xr.DataArray(values, dims=("time", "x", "y"),
                            coords={"time": _coord("time", [i.time for i in infos]), "x": first.x, "y": first.y},
                            attrs={k: v for k, v in first.attrs.items() if k not in ("time", "path")})

    def max_map(self, quantity: str = "T22"):
        """The maximum map of a quantity: a DataArray [x, y]."""
        return self._snapshot_array(*io.read_snapshot(io.max_map_path(self.run_dir, _quantity(quantity),
                                                                      self.params)))

    # -- receivers

    def _receiver_file(self, name: str) -> Path:
        names = self.receivers
        if name in names:
            return self.run_dir / (name + ".rcv2D")
        matches = [n for n in names if n.rsplit("_", 1)[0] == name]
        if len(matches) != 1:
            raise KeyError(f"receiver {name!r}: the run has {', '.join(names) or 'none'}")
        return self.run_dir / (matches[0] + ".rcv2D")

    def traces(self, name: str, mean: bool = True):
        """The traces of a receiver array (its name, or its file name without
        ".rcv2D"): a DataArray [element, time] with the element centres in mm
        as coordinates "x" and "y" and the time in µs.  The simulator adds
        up the cells of each element; the traces are divided by their count
        (the field's mean over the element, in the field's unit) unless
        ``mean`` is False."""
        import xarray as xr
        from .plot import summed_cells

        data, info = io.read_receiver(self._receiver_file(name))
        cells = summed_cells(info)
        if mean and cells > 1:
            data = data / cells
        coords = {"element": np.arange(info.n_elements), "time": _coord("time", info.times())}
        centres = info.element_centres()
        if centres is not None:
            from .geometry import element_positions

            pos = element_positions(info)
            coords["x"] = _coord("element", pos[:, 0], "mm", "x")
            coords["y"] = _coord("element", pos[:, 1], "mm", "y")
        return xr.DataArray(data, dims=("element", "time"), coords=coords,
                            attrs={"units": UNITS.get(info.component, ""),
                                   "long_name": _LONG_NAMES.get(info.component, info.component),
                                   "quantity": info.component, "name": info.name, "period": info.period,
                                   "cells": cells, "mean": bool(mean or cells == 1)})

    # -- pictures

    def plot_snapshot(self, number: int = -1, quantity: str = "T22", ax=None, **kw):
        """Draws a snapshot with the outlines of the map (see :func:`wave2d.plot.plot_snapshot`)."""
        from . import plot

        a = self.snapshot(quantity, number)
        values, info = io.read_snapshot(a.attrs["path"])
        return plot.plot_snapshot(values, info, ax=ax, materials=self.materials, **kw)

    def plot_max_map(self, quantity: str = "T22", ax=None, **kw):
        """Draws a maximum map in dB with the outlines of the map."""
        from . import plot

        return plot.plot_max_map(*io.read_snapshot(io.max_map_path(self.run_dir, _quantity(quantity),
                                                                   self.params)),
                                 ax=ax, materials=self.materials, **kw)

    def plot_bscan(self, name: str, ax=None, mean: bool = True, **kw):
        """Draws a receiver array's traces against element position and time
        (see :func:`wave2d.plot.plot_bscan`: ``gate``, ``db``), as the mean
        over each element's cells unless ``mean`` is False."""
        from . import plot

        return plot.plot_bscan(*io.read_receiver(self._receiver_file(name)), ax=ax, mean=mean, **kw)

    def plot_ascans(self, name: str, elements=None, ax=None, mean: bool = True, **kw):
        """Draws the traces of chosen elements against time (see
        :func:`wave2d.plot.plot_ascans`: ``gate``, ``stack``)."""
        from . import plot

        return plot.plot_ascans(*io.read_receiver(self._receiver_file(name)), elements=elements, ax=ax,
                                mean=mean, **kw)

    def movie(self, output=None, quantity: str = "T22", **kw) -> str:
        """A movie of every snapshot of a quantity (MP4 with ffmpeg, else
        GIF); by default QUANTITY.mp4 in the run's images folder."""
        from . import movie

        folder = io.image_folder(self.run_dir, self.params)
        quantity = _quantity(quantity)
        output = output or os.path.join(folder, f"{quantity}.mp4")
        return movie.make_movie(io.list_snapshots(folder, quantity), output, materials=self.materials, **kw)
