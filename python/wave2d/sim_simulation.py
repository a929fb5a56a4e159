"""The :class:`Simulation`: settings and arrays, their checks against the
simulator's tables, the run directory written and read back.

Part of :mod:`wave2d.sim`, which re-exports every name.
"""

from __future__ import annotations

import dataclasses
import math
import os
import re
import tempfile
import warnings
from pathlib import Path
from typing import Iterable, Optional

import numpy as np

from . import io
from .maps import _caller_level, GridWarning
from .sim_model import _EDGE_KEYS, EDGES, _finite, Model, PML_TYPES, _quantity, Receiver, Source, _whole
from .sim_result import Result
from .sim_run import find_simulator, _refuse_busy, run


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
            value = p.value(row["keys"][-1]["key"])
            if io.out_of_range(row, value):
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
        p = io.Params().set("Vmax    ", self.vmax, check=False).set("Grid Step", self.model.h, check=False)
        p.set("CFL Coefficient", self.cfl, check=False)
        return p.set("Spatial Order", self.order, check=False) if self.order != 2 else p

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
        for key, value in settings:   # check() names the argument of a setting out of range
            p.set(key, value, check=False)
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
    return io.range_text(row)


def _setting_refusal(row, value, allowed) -> str:
    """The words of wave2d.io.setting_refusal, the setting named by the
    argument of Simulation that writes it."""
    return io.setting_refusal(row, value, allowed, _ARGUMENTS.get(row["name"]))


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
