"""The small simulation the tests of wave2d.sim share, a stand-in for tqdm,
and the comparison of two runs' output files."""

import filecmp

import numpy as np

import wave2d as w


def outputs(run_dir):
    """Relative paths of the files a run writes (receivers, snapshots, maximum maps)."""
    return sorted(str(p.relative_to(run_dir)) for p in run_dir.rglob("*")
                  if p.suffix in (".rcv2D", ".snp2D"))


def assert_same_outputs(a, b):
    names = outputs(a)
    assert names and names == outputs(b)
    _, mismatch, errors = filecmp.cmpfiles(a, b, names, shallow=False)
    assert not mismatch and not errors


def small_simulation(**settings):
    """A water tank with a steel disc: a focused pressure array with a level
    in MPa (a signal file), a Vy source playing a NumPy array, a free top
    edge, receivers, snapshots and maximum maps."""
    maker = w.maps.MapMaker(4, 3, 0.1).disc(1, 2, 2, 0.6)
    model = w.Model(maker, materials={0: "water", 1: (7.8, 5.9, 3.2)})
    sim = w.Simulation(model, duration=2.0, pml=8, edges={"yp": "free"}, **settings)
    array = w.Source(2, 0.5, elements=4, pitch=0.4, frequency=2, focus=1.5, pressure=0.5, name="array")
    t = sim.times
    sim.add(array, w.Receiver.on(array, "echo"),
            w.Source(0.5, 2, kind="Vy", signal=np.sin(2 * np.pi * 3 * t) * np.exp(-((t - 0.4) / 0.15) ** 2)),
            w.Receiver("column", 3.5, 1.5, elements=5, pitch=0.4, along="y", quantity="Vx"))
    return sim.snapshots("T22", "V", count=3).max_maps("V", "T22")


class _Bar:
    """A stand-in for tqdm: records the counts it is given."""
    seen = []

    def __init__(self, total, **kw):
        self.total, self.n = total, 0
        _Bar.seen = []

    def update(self, k):
        self.n += k
        _Bar.seen.append(self.n)

    def close(self):
        pass


def _water(X=40, Y=30, value=0):
    return w.Model(np.full((X, Y), value), 0.1, {0: "water", 1: (7.8, 5.9, 3.2)})
