"""Running the simulator on a run directory (:func:`run`): where the program
is, the progress bar, its warnings and the errors a run stops on.

Part of :mod:`wave2d.sim`, which re-exports every name.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
import warnings
from pathlib import Path
from typing import Optional

from . import io
from .check import check_directory
from .maps import _caller_level
from .sim_result import Result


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
    ask = [f"wave2d-check {run_dir}/ names the cells of each array that lie outside the map"]
    try:
        report = check_directory(run_dir, exe=exe)
    except (OSError, ValueError, subprocess.TimeoutExpired):
        return ask
    if report.error is None or not report.error.text:
        return ask
    return ["wave2d-check: " + report.error.text] + ([f"fix: {report.error.fix}"] if report.error.fix else [])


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
