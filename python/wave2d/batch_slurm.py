"""Running a batch as a Slurm job array: the script, its submission, the
states of its tasks (squeue, sacct, scontrol) and the wait for them.

Part of :mod:`wave2d.batch`, which re-exports every name.
"""

import itertools
import json
import shlex
import subprocess
import time
from pathlib import Path

from .batch_parallel import _stream, TAKEN, _watch
from .batch_status import (
    ACTIVE, _clear_stale, live_runs, missing, preflight, report, _runner_lock, _slurm_jobs, _slurm_states,
    status)
from .batch_sweep import PENDING, read_manifest, RUN_LIST, SLURM_SCRIPT, SLURM_STATE
from .programs import default_exe


# ------------------------------------------------------------------- Slurm --

def slurm_script(batch, indices=None, threads=1, exe=None, limit=None,
                 options=()):
    """The text of a Slurm job-array script: task i runs the i-th line of
    runs.txt unless that run is done.  INDICES restricts the array to those
    tasks (default: every run); LIMIT caps the tasks running at once;
    OPTIONS are extra "#SBATCH" options such as "--partition=short"."""
    batch = Path(batch).resolve()
    exe = str(Path(exe or default_exe()).resolve())
    if indices is None:
        indices = range(len(read_manifest(batch)["runs"]))
    tasks = _index_ranges(indices) + (f"%{limit}" if limit else "")
    lines = [
        "#!/bin/bash",
        f"#SBATCH --job-name=wave2d-{batch.name}",
        f"#SBATCH --array={tasks}",
        "#SBATCH --ntasks=1",
        f"#SBATCH --cpus-per-task={threads}",
        "#SBATCH --no-requeue",
        f"#SBATCH --output={batch}/logs/slurm-%A_%a.out",
    ]
    lines += [f"#SBATCH {o}" for o in options]
    q = shlex.quote
    lines += [
        f"export OMP_NUM_THREADS={threads}",
        f'name=$(sed -n "$((SLURM_ARRAY_TASK_ID + 1))p" {q(str(batch / RUN_LIST))})',
        f'dir={q(str(batch / "runs"))}/"$name"',
        f'log={q(str(batch / "logs"))}/"$name"',
        'test -e "$dir/done" && exit 0',
        # Another process holds the run: leave it and its log alone.
        f'test -e "$dir/skip" && {{ echo "$name: skip exists, another process runs it"; exit {TAKEN}; }}',
        f'{q(exe)} "$dir/" > "$log" 2>&1',
        "status=$?",
        'cat "$log"',
        "exit $status",
        "",
    ]
    return "\n".join(lines)


def _index_ranges(indices):
    indices = sorted(set(indices))
    parts = []
    for _, group in itertools.groupby(enumerate(indices), lambda p: p[1] - p[0]):
        g = [v for _, v in group]
        parts.append(str(g[0]) if len(g) == 1 else f"{g[0]}-{g[-1]}")
    return ",".join(parts)


def submit_slurm(batch, threads=1, exe=None, limit=None, options=(), check=True,
                 strict=False):
    """Writes BATCH/slurm.sh for the runs still missing and submits it with
    sbatch.  Runs whose simulator is alive (it holds the lock on "skip") are
    left out; the others are first read by wave2d-check as in
    run_parallel() (CHECK, STRICT).  Returns the job id, or None when no run
    is left to start."""
    batch = Path(batch)
    # Under the runner's lock, like run_parallel(): no other runner of this
    # host clears stale markers or starts runs meanwhile.
    with _runner_lock(batch):
        _clear_stale(batch, runner=False)
        live = set(live_runs(batch))
        names = [r["name"] for r in read_manifest(batch)["runs"]]
        todo = [i for i in missing(batch) if names[i] not in live]
        if not todo:
            return None
        if check:
            preflight(batch, [names[i] for i in todo], strict, exe=exe)
        script = batch / SLURM_SCRIPT
        script.write_text(slurm_script(batch, todo, threads, exe, limit, options))
        out = subprocess.run(["sbatch", "--parsable", str(script)], check=True,
                             capture_output=True, text=True).stdout
        job = out.strip().split(";")[0]
        jobs = _slurm_jobs(batch)
        jobs.append({"job": job, "tasks": todo, "submitted": time.time()})
        (batch / SLURM_STATE).write_text(json.dumps(jobs))
        return job


def wait_slurm(batch, progress=True, interval=2.0, timeout=None):
    """Waits until no task of the batch's job arrays is pending or running,
    printing progress lines on PROGRESS (True: standard output; None:
    silent).  Returns the final status."""
    progress = _stream(progress)
    t0 = time.monotonic()

    def finished():
        active = any(s == "PENDING" or s in ACTIVE for s in _slurm_states(batch).values())
        if active and timeout is not None and time.monotonic() - t0 > timeout:
            raise TimeoutError(f"Slurm jobs of {batch} still active")
        return None if active else True

    _watch(batch, finished, progress, interval)
    return report(batch, progress) if progress else status(batch)
