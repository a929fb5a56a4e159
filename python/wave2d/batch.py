"""Many runs of the simulator: parameter sweeps and full matrix capture (FMC).

A batch is a folder:

    BATCH/batch.json       the manifest: kind, template, runs and their parameters
    BATCH/runs.txt         the run names, one a line, in manifest order (the job list)
    BATCH/runs/NAME/       one run directory per run
    BATCH/logs/NAME        the console output of the run's last attempt
    BATCH/parallel.joblog  GNU parallel's job log (one line per finished attempt)
    BATCH/slurm.sh         the Slurm job-array script, BATCH/slurm.json its job ids

Every run directory asks the simulator for its "skip" and "done" markers, so a
run is done when "done" exists, taken when "skip" exists, and the engines
(GNU parallel, Slurm) only ever start ``wave2d DIR/`` on directories without
"done".  A simulator holds an exclusive flock on its "skip" for as long as it
lives: a "skip" whose lock can be taken belongs to a run that died, one whose
lock is held to a live run, which is never started a second time.  Nothing
here schedules jobs itself.  Before starting runs, every run directory is
read by wave2d-check, and runs it refuses are not started.

The module gathers its parts: :mod:`wave2d.batch_sweep` (manifest, sweeps,
FMC), :mod:`wave2d.batch_status` (states of the runs, the check),
:mod:`wave2d.batch_parallel` (GNU parallel), :mod:`wave2d.batch_slurm`
(Slurm), :mod:`wave2d.batch_gather` (traces gathered) and
:mod:`wave2d.batch_cli` (command line); every name of theirs is a name of
this module, and a name set here (a test's monkeypatch) is set in the parts too.
"""

from . import _facade, batch_cli, batch_gather, batch_parallel, batch_slurm, batch_status, batch_sweep
from .geometry import element_positions  # noqa: F401  (part of this module's interface)
from .locks import DEAD, LIVE, NOT_A_FILE, not_a_file_message, remove_dead_skip, run_lock  # noqa: F401
from .programs import default_check_exe, default_exe  # noqa: F401

_facade.gather(__name__, batch_sweep, batch_status, batch_parallel, batch_slurm, batch_gather, batch_cli)
