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

The module gathers its parts: :mod:`wave2d.sim_model` (materials, Model,
Source, Receiver), :mod:`wave2d.sim_simulation` (Simulation),
:mod:`wave2d.sim_run` (running the simulator, its warnings and errors) and
:mod:`wave2d.sim_result` (Result); every name of theirs is a name of this
module, and a name set here (a test's monkeypatch) is set in the parts too.
"""

from . import _facade, sim_model, sim_result, sim_run, sim_simulation

_facade.gather(__name__, sim_model, sim_simulation, sim_run, sim_result)
