"""Generated pulses: the toolkit computes the samples the simulator plays,
to the bit."""

import numpy as np
from conftest import run_simulator
from wave2d import io, maps
from wave2d.signals import emitted_signal

PULSES = [(1, 2.0, 0.8, 0.5), (3, 1.5, 0.0, 0.7), (2, 1.2, 0.6, 0), (10, 2.0, 0.5, 0), (11, 2.0, 0.5, 0),
          (12, 2.5, 0.4, 0), (13, 2.0, 0.55, 0), (14, 2.0, 0.5, 0), (7, 3.0, 1.9, 0.3)]


def test_imposed_generated_pulses_are_recorded_as_computed(tmp_path, wave2d_exe):
    """Every pulse is imposed on one Tyy cell ("Type of Source" 2) and a
    receiver element on that cell records the value after the sources."""
    maps.MapMaker.cells(20, 40, 0.1).write(tmp_path / "Geometry.map2D")
    p = io.Params().set("Simulation Length", 2.0).set("PML Thickness", 4).set("Type of Source", 2)
    p.set_emitters([io.Emitter("T22", code, f, d, b, orientation="1", position1=10, position2=3 + 4 * k)
                    for k, (code, f, d, b) in enumerate(PULSES)])
    p.set_receivers([io.ReceiverArray("T22", "cells", "1", 0, 10, 3, len(PULSES), 4, 1)])
    p.write(tmp_path / "Parameters.ini2D")
    run_simulator(wave2d_exe, tmp_path)
    data, _ = io.read_receiver(tmp_path / "cells_T22.rcv2D")
    for k, emitter in enumerate(p.emitters):
        expected = emitted_signal(emitter, p.dt, p.n_steps).astype(np.float32).astype(np.float64)
        assert np.array_equal(data[k], expected), PULSES[k]


def test_file_signals_are_cut_or_padded(tmp_path):
    io.write_signal(tmp_path / "s.sig", [1.0, -2.0, 3.0])
    e = io.Emitter(signal_type=-1, signal_file="s.sig")
    assert emitted_signal(e, 0.1, 5, tmp_path).tolist() == [1.0, -2.0, 3.0, 0.0, 0.0]
    assert emitted_signal(e, 0.1, 2, tmp_path).tolist() == [1.0, -2.0]
