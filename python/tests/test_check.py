"""The report of ``wave2d-check --json``, read once (wave2d.check) for the
simulation's errors and the batch's check: the object as the check tool
prints it, and what the text mode says of the same run directories."""

import json
import re
import subprocess

import pytest

from conftest import write_small_case
from wave2d import batch, check, io

WARNED = r"""{"directory": "tank/", "parameter_file": "tank/Parameters.ini2D", "status": 2,
 "summary": ["Parameter file  tank/Parameters.ini2D", "Grid            40 x 30 cells", "Steps           215"],
 "reader": ["Emission signals will be truncated, as longer than simulation time"],
 "error": null,
 "warnings": [{"line": 12, "text": "\"Simulation Lenght\" is not a key", "fix": "write \"Simulation Length\""},
              {"line": 0, "text": "the map holds material 3, which no line describes", "fix": "describe it"}]}"""

STOPPED = r"""{"directory": "tank/", "parameter_file": "tank/Parameters.ini2D", "status": 1, "summary": [],
 "reader": ["a line before"], "warnings": [],
 "error": {"message": "Pb on emitters array T22 number 2", "line": 24,
           "text": "does not fit: its last cell is outside the map", "fix": "move it"}}"""


def test_a_report_with_warnings_reads_as_the_text_mode_words_them():
    r = check.parse_report(WARNED)
    assert (r.directory, r.parameter_file, r.status, r.steps, r.error) == \
        ("tank/", "tank/Parameters.ini2D", 2, 215, None)
    assert r.reader == ["Emission signals will be truncated, as longer than simulation time"]
    assert r.warnings[0] == check.Finding(12, '"Simulation Lenght" is not a key', 'write "Simulation Length"')
    assert r.warning_lines() == [
        'tank/Parameters.ini2D:12: warning: "Simulation Lenght" is not a key fix: write "Simulation Length"',
        "tank/Parameters.ini2D: warning: the map holds material 3, which no line describes fix: describe it"]
    assert r.error_line() == ""


@pytest.mark.parametrize("error, said", [
    ({"message": "Error: PML Thickness must be at least 1", "line": 0, "text": None, "fix": None},
     "The run would stop while reading its inputs: a line before Error: PML Thickness must be at least 1"),
    (None, "The run would stop while reading its inputs: a line before Pb on emitters array T22 number 2 "
           "tank/Parameters.ini2D:24: error: does not fit: its last cell is outside the map fix: move it"),
])
def test_a_report_of_a_stop_gives_its_error_in_one_line(error, said):
    text = STOPPED
    if error is not None:
        data = json.loads(STOPPED)
        data["error"] = error
        text = json.dumps(data)
    r = check.parse_report(text)
    assert r.status == 1 and r.steps is None and r.warning_lines() == []
    assert r.error_line() == said
    assert check.parse_report(text, returncode=1).status == 1


@pytest.mark.parametrize("text", ["usage: wave2d-check DIR/\n", "", "[1, 2]", '{"status": 0}'])
def test_what_is_not_a_report_is_refused(text):
    with pytest.raises(ValueError):
        check.parse_report(text)


def _text_mode(check_exe, run_dir):
    out = subprocess.run([str(check_exe), f"{run_dir}/"], capture_output=True, text=True, timeout=120)
    lines = out.stdout.splitlines()
    warned = [line.strip() + " " + lines[k + 1].strip() for k, line in enumerate(lines) if ": warning: " in line]
    steps = [int(m.group(1)) for m in map(re.compile(r"^Steps\s+(\d+)").match, lines) if m]
    return out.returncode, warned, steps[0] if steps else None, out.stdout


@pytest.mark.parametrize("spoil", ["none", "misspelt", "stop"])
def test_the_json_report_says_what_the_text_mode_says(tmp_path, check_exe, spoil):
    """On a clean directory, one with a warning and one the run would stop
    on, the report agrees with the text mode: status, warnings with their
    lines and fixes, step count, and the stop's message; the batch's check
    and the simulation's account of an error read it."""
    run_dir = tmp_path / "case"
    write_small_case(run_dir)
    params = run_dir / "Parameters.ini2D"
    if spoil == "misspelt":
        params.write_text(params.read_text().replace("Simulation Length ", "Simulation Lenght "))
    elif spoil == "stop":
        io.read_params(run_dir).set("PML Thickness", -1, check=False).write(params)
    status, warned, steps, text = _text_mode(check_exe, run_dir)
    report = check.check_directory(run_dir, check_exe)
    assert report.status == status and report.warning_lines() == warned and report.steps == steps
    assert (status == 2) == bool(warned) and status == (1 if spoil == "stop" else 2)   # its grid is coarse
    assert any('"Simulation Lenght" is not a key' in w for w in warned) == (spoil == "misspelt")
    checked = batch.check_run(run_dir, str(check_exe))
    assert (checked.status, checked.warnings, checked.steps) == (status, warned, steps)
    if spoil == "stop":
        assert status == 1 and report.error is not None
        assert report.error.message in text and checked.error == report.error_line()
        assert checked.error.startswith("The run would stop while reading its inputs: ")
    else:
        assert report.error is None and checked.error == ""
