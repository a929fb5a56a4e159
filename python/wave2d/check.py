"""What wave2d-check says of a run directory, read from ``wave2d-check --json
DIR/``: its summary, the reader's lines, the error the run would stop on, its warnings.

:func:`check_directory` runs the check tool; :func:`parse_report` reads its
output.  Simulation (the cause of a run's error) and the batch tool (the
check before starting runs) both read the check this way.
"""

from __future__ import annotations

import json
import re
import subprocess
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

#: The line of the summary that gives the run's count of steps.
_STEPS = re.compile(r"^Steps\s+(\d+)")


@dataclass
class Finding:
    """A warning of the check, or the cause of its error: the line of the
    parameter file it is about (0: none), its text and its fix."""
    line: int
    text: str
    fix: Optional[str] = None


@dataclass
class StopError:
    """The error the run would stop on: the reader's message ("Error: ...",
    "Pb on ..."), its line (0: none) and, where the check says more, the
    cause's text and fix."""
    message: str
    line: int = 0
    text: Optional[str] = None
    fix: Optional[str] = None


@dataclass
class CheckReport:
    """The check of one run directory: exit status (0 clean, 2 warnings, 1
    the run would stop), summary lines, the reader's lines, the error (None
    unless the run would stop) and the warnings."""
    directory: str
    parameter_file: str
    status: int
    summary: list = field(default_factory=list)
    reader: list = field(default_factory=list)
    error: Optional[StopError] = None
    warnings: list = field(default_factory=list)

    @property
    def steps(self) -> Optional[int]:
        """The run's count of steps, as the summary gives it (None without one)."""
        return next((int(m.group(1)) for m in map(_STEPS.match, self.summary) if m), None)

    def _where(self, line: int) -> str:
        path = self.parameter_file or self.directory
        return f"{path}:{line}" if line > 0 else path

    def warning_lines(self) -> list:
        """Each warning as the text mode prints it, its fix on the same line:
        "PATH:LINE: warning: TEXT fix: FIX"."""
        return [f"{self._where(w.line)}: warning: {w.text}" + (f" fix: {w.fix}" if w.fix else "")
                for w in self.warnings]

    def error_line(self) -> str:
        """The error as one line, worded as the text mode words it ("" when
        the run would not stop)."""
        if self.error is None:
            return ""
        said = ["The run would stop while reading its inputs:"] + list(self.reader) + [self.error.message]
        if self.error.text:
            said.append(f"{self._where(self.error.line)}: error: {self.error.text}")
            if self.error.fix:
                said.append(f"fix: {self.error.fix}")
        return " ".join(s.strip() for s in said if s.strip())


def parse_report(text: str, returncode: Optional[int] = None) -> CheckReport:
    """Reads the object ``wave2d-check --json`` prints.  Raises ValueError
    when TEXT is not that object (a check tool without --json prints its
    usage instead).  RETURNCODE, when given, is the status kept (the
    program's exit status, which the object repeats)."""
    try:
        data = json.loads(text)
    except json.JSONDecodeError as error:
        raise ValueError(f"the check tool's output is not JSON ({error}): {text.strip()[:200]!r}") from None
    if not isinstance(data, dict) or "status" not in data or "warnings" not in data:
        raise ValueError(f"the check tool's output is not its report: {text.strip()[:200]!r}")
    error = data.get("error")
    return CheckReport(
        directory=data.get("directory") or "",
        parameter_file=data.get("parameter_file") or "",
        status=int(data["status"] if returncode is None else returncode),
        summary=list(data.get("summary") or []),
        reader=list(data.get("reader") or []),
        error=None if error is None else StopError(error.get("message") or "", int(error.get("line") or 0),
                                                   error.get("text"), error.get("fix")),
        warnings=[Finding(int(w.get("line") or 0), w.get("text") or "", w.get("fix")) for w in data["warnings"]])


def check_directory(run_dir, check_exe=None, exe=None, timeout: float = 300) -> CheckReport:
    """Runs ``wave2d-check --json RUN_DIR/`` (CHECK_EXE, default: the one
    beside the simulator EXE, see :mod:`wave2d.programs`) and returns its
    report.  Raises OSError or subprocess.TimeoutExpired when the program
    cannot run, ValueError when it prints no report (a crash, or a check
    tool without --json: the message carries what it printed)."""
    if not check_exe:
        from .programs import default_check_exe

        check_exe = default_check_exe(exe)
    out = subprocess.run([str(check_exe), "--json", str(run_dir).rstrip("/") + "/"], capture_output=True,
                         text=True, errors="replace", timeout=timeout, stdin=subprocess.DEVNULL)
    try:
        return parse_report(out.stdout, out.returncode)
    except ValueError as error:
        said = out.stderr.strip() or f"it ended with status {out.returncode}"
        raise ValueError(f"{Path(check_exe).name} --json {run_dir}/: {error}; {said}") from None
