"""Shared fixtures: the package from this clone, the simulator, and one
small run directory made with the writers and run once per session."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))

from wave2d import io, maps  # noqa: E402


def simulator_path() -> Path:
    return Path(os.environ.get("WAVE2D_EXE", ROOT / "build" / "wave2d"))


@pytest.fixture(scope="session")
def wave2d_exe() -> Path:
    exe = simulator_path().resolve()
    if not (exe.is_file() and os.access(exe, os.X_OK)):
        pytest.skip(f"simulator not built at {exe}: build it with "
                    "'cmake --build build --target wave2d' or set WAVE2D_EXE")
    return exe


@pytest.fixture(scope="session")
def check_exe() -> Path:
    """The check tool, found as the batch tool finds it ($WAVE2D_CHECK_EXE,
    beside the simulator, build/wave2d-check, the PATH); the test is
    skipped without it."""
    from wave2d.programs import default_check_exe

    try:
        return Path(default_check_exe())
    except FileNotFoundError as error:
        pytest.skip(f"check tool not built ('cmake --build build --target wave2d-check'): {error}")


@pytest.fixture(scope="session")
def gnu_parallel() -> str:
    """GNU parallel, which runs the batches; the test is skipped without it."""
    found = shutil.which("parallel")
    if found is None:
        pytest.skip("GNU parallel is not installed (Debian: apt-get install parallel)")
    return found


def run_simulator(exe, run_dir, cwd=None):
    """Runs the simulator on a run directory; fails the test on a non-zero status."""
    result = subprocess.run([str(exe), str(run_dir).rstrip("/") + "/"], cwd=cwd,
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
    return result


# A 3 mm x 2.4 mm water tank holding a steel block, thin absorbing layers.
X, Y = 30, 24


def write_small_case(run_dir: Path) -> io.Params:
    """Writes a small run directory exercising every kind of file: map,
    materials, a signal file, emitters, receivers, snapshots of every
    quantity in an images folder, and maximum maps."""
    run_dir.mkdir(parents=True, exist_ok=True)
    (run_dir / "images").mkdir(exist_ok=True)
    maps.MapMaker.cells(X, Y, 0.1).rectangle(1, 1.8, 0.6, 2.6, 1.8).write(run_dir / "Geometry.map2D")
    p = io.Params("A small tank for the tests of the Python toolkit.\n\n")
    for key, value in [("Vmax    ", 6.0), ("Grid Step", 0.1), ("Simulation Length", 1.5),
                       ("CFL Coefficient", 0.9), ("PML Thickness", 5), ("Snapshots Record Period", 0.49),
                       ("Receivers Downsampling", 2), ("Images Folder", "images/")]:
        p.set(key, value)
    for keys in list(io.SNAPSHOT_KEYS.values()) + list(io.MAX_MAP_KEYS.values()):
        p.set(keys[0], 1)
    p.set_materials([io.Material(0), io.Material.isotropic(1, 7.8, 5.9, 3.2)])
    n = p.n_steps
    t = np.arange(n) * p.dt
    io.write_signal(run_dir / "pulse.sig", np.sin(2 * np.pi * 2.0 * t) * np.exp(-((t - 0.5) / 0.2) ** 2), dt=p.dt)
    p.set_emitters([
        io.Emitter("T11", signal_type=-1, signal_file="pulse.sig", orientation="1",
                   position1=8, position2=10, n_elements=1, element_width=2),
        io.Emitter("T22", signal_type=-1, signal_file="pulse.sig", orientation="1",
                   position1=8, position2=10, n_elements=1, element_width=2),
        io.Emitter("V2", signal_type=3, frequency=2.0, delay=0.4, bandwidth=0.6, orientation="2",
                   position1=4, position2=3, n_elements=4, pitch=3, element_width=2, apodisation=2),
    ])
    p.set_receivers([
        io.ReceiverArray("T22", "line", "2", 0, 2, 20, 8, 3, 2),
        io.ReceiverArray("V1", "column", "1", 0, 12, 2, 5, 4, 1),
        io.ReceiverArray("T12", "steel", "C", 1, 18, 6, 3, 2, 4),
    ])
    p.write(run_dir / "Parameters.ini2D")
    return p


@pytest.fixture(scope="session")
def small_run(tmp_path_factory, wave2d_exe):
    """The small case, run once: (run directory, its Params)."""
    run_dir = tmp_path_factory.mktemp("small") / "case"
    params = write_small_case(run_dir)
    run_simulator(wave2d_exe, run_dir)
    return run_dir, params


@pytest.fixture
def fresh_copy(small_run, tmp_path):
    """A copy of the small run directory without its outputs, safe to change."""
    run_dir, params = small_run
    target = tmp_path / "case"
    shutil.copytree(run_dir, target, ignore=shutil.ignore_patterns("*.snp2D", "*.rcv2D"))
    return target, params.copy()
