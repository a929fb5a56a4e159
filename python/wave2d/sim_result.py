"""The :class:`Result` of a run: its snapshots, maximum maps and traces as
xarray arrays with coordinates in mm and µs, and their plots.

Part of :mod:`wave2d.sim`, which re-exports every name.
"""

from __future__ import annotations

import os
from pathlib import Path
from typing import Optional

import numpy as np

from . import io
from .plot import QUANTITY_LABELS as _LONG_NAMES, QUANTITY_UNITS as UNITS  # UNITS: units of the quantities written
from .sim_model import _coord, _quantity


# ---------------------------------------------------------------------------
# Results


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
