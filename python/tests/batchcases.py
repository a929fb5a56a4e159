"""What the batch tests share: the batch command line, a small template run
directory, traces of a plain run, stand-ins for runs at work, process helpers."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import ROOT, run_simulator
from wave2d import batch, io, maps


sys.path.insert(0, str(ROOT / "examples" / "fmc_sdh"))
import fmc_sdh  # noqa: E402

PY = "/usr/bin/python3"
TIMEOUT = 600   # a bound for a hung engine, not a timing check


def cli(*args, **kw):
    env = {**os.environ, "PYTHONPATH": str(ROOT / "python")}
    return subprocess.run([PY, "-m", "wave2d", "batch", *map(str, args)], env=env,
                          capture_output=True, text=True, timeout=TIMEOUT, **kw)


def write_template(run_dir, cells=(40, 30), length=1.5):
    """A steel block with a water-filled hole, a 4-element T22 array on top
    and its receivers: a few hundred steps on a small grid."""
    run_dir.mkdir(parents=True)
    X, Y = cells
    maps.MapMaker.cells(X, Y, 0.1).disc(1, X * 0.05, Y * 0.07, 0.4).write(run_dir / "Geometry.map2D")
    p = io.Params("Tiny block for batch tests.\n")
    for key, value in [("Vmax    ", 6.0), ("Grid Step", 0.1), ("Simulation Length", length),
                       ("CFL Coefficient", 0.9), ("PML Thickness", 8), ("Vmax in PML", 6.0),
                       ("Receivers Downsampling", 2)]:
        p.set(key, value)
    p.set_materials([maps.material("steel", 0), maps.material("water", 1)])
    first = X // 2 - 7
    p.set_emitters([io.Emitter("T22", signal_type=3, frequency=3.0, delay=0.3, bandwidth=0.5,
                               orientation="2", position1=first, position2=3, n_elements=4,
                               pitch=4, element_width=3, apodisation=1, focus=20,
                               steering_angle=10.0, velocity=5.9)])
    p.set_receivers([io.ReceiverArray("T22", "top", "2", 0, first, 3, 4, 4, 3)])
    p.write(run_dir / "Parameters.ini2D")
    return p


def reference_traces(tmp, template, exe, changes):
    """The traces of one plain run of the template with some keys changed."""
    d = tmp / "reference"
    shutil.rmtree(d, ignore_errors=True)
    shutil.copytree(template, d)
    p = io.read_params(d)
    for key, value in changes.items():
        p.set(key, value)
    p.write(d / "Parameters.ini2D")
    run_simulator(exe, d)
    return io.read_receiver(d / "top_T22.rcv2D")[0]


def _descendants(pid):
    """The processes below PID (children, their children...)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            parent = _stat_field(entry, 1)
            if parent is not None:
                parents.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        children = parents.get(todo.pop(), [])
        found += children
        todo += children
    return found


def _alive(pid):
    """PID names a process that has not ended (a zombie has)."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def _signal(pid, sig):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:   # it ended meanwhile
        pass


def _stat_field(pid, k):
    try:
        return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[k])
    except (OSError, IndexError, ValueError):
        return None


# A stand-in for a simulator at work: creates and locks DIR/skip as the
# simulator does, says "held", waits, then writes the files it is given
# (such as "done") and ends, which releases the lock.
HOLDER = """import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o644)
fcntl.flock(fd, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(float(sys.argv[2]))
for path in sys.argv[3:]:
    open(path, "w").close()
"""


def hold(run_dir, seconds, then=()):
    proc = subprocess.Popen([PY, "-c", HOLDER, str(run_dir / "skip"), str(seconds), *map(str, then)],
                            stdout=subprocess.PIPE, text=True)
    assert proc.stdout.readline() == "held\n"
    return proc
