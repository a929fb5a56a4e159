"""The notebooks of examples/notebooks run from top to bottom, at the
reduced size their WAVE2D_NOTEBOOK_QUICK switch selects, in a python3
kernel (nbclient and ipykernel)."""

import shutil

import pytest

from conftest import ROOT

NOTEBOOKS = ROOT / "examples" / "notebooks"


@pytest.mark.parametrize("name, needs, check_tool", [
    ("first_simulation.ipynb", [], True),
    ("fmc_tfm_study.ipynb", ["parallel"], True),
    # after the quick start, which builds the simulator alone
    ("fmc_tfm_study.ipynb", ["parallel"], False),
], ids=["first_simulation", "fmc_tfm_study", "fmc_tfm_study-without-wave2d-check"])
def test_notebook_runs(wave2d_exe, monkeypatch, tmp_path, request, name, needs, check_tool):
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    pytest.importorskip("ipykernel")
    for program in needs:
        if shutil.which(program) is None:
            pytest.skip(f"{program} is not installed")
    monkeypatch.setenv("WAVE2D_NOTEBOOK_QUICK", "1")
    monkeypatch.setenv("WAVE2D_EXE", str(wave2d_exe))
    monkeypatch.delenv("MPLBACKEND", raising=False)  # the kernel's inline pictures
    monkeypatch.setenv("PYDEVD_DISABLE_FILE_VALIDATION", "1")
    monkeypatch.delenv("WAVE2D_NOTEBOOK_FIGURES", raising=False)
    if check_tool and name == "fmc_tfm_study.ipynb":
        request.getfixturevalue("check_exe")      # its warnings are those of the check tool
    if not check_tool:
        monkeypatch.setenv("WAVE2D_CHECK_EXE", str(tmp_path / "not-built" / "wave2d-check"))
    notebook = nbformat.read(NOTEBOOKS / name, as_version=4)
    client = nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3",
                                     resources={"metadata": {"path": str(NOTEBOOKS)}})
    client.execute()  # raises CellExecutionError with the cell and its traceback
    outputs = [o for cell in notebook.cells if cell.cell_type == "code" for o in cell.get("outputs", [])]
    assert not [o for o in outputs if o.output_type == "error"]
    # the warnings a notebook shows are those its text explains
    warned = [line for o in outputs if o.output_type == "stream" and o.name == "stderr"
              for line in o.text.splitlines() if "warning" in line.lower()]
    explained = {"first_simulation.ipynb": [],
                 "fmc_tfm_study.ipynb": ["cells: waves below 10 cells per wavelength are distorted"]}[name]
    assert all(any(e in line for e in explained) for line in warned), "\n".join(warned)
    text = "".join(cell.source for cell in notebook.cells if cell.cell_type == "markdown")
    assert not explained or "shear waves of steel get 7.2 cells per wavelength" in text
    said = "".join(o.text for o in outputs if o.output_type == "stream" and o.name == "stdout")
    assert ("wave2d-check is not built: the runs start without being read first" in said) == \
        (name == "fmc_tfm_study.ipynb" and not check_tool)
    pictures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(pictures) >= (5 if name.startswith("first") else 1)
