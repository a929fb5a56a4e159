"""The simulator and the check tool: where the toolkit finds them.

In order: the environment ($WAVE2D_EXE, $WAVE2D_CHECK_EXE); the build
folder of the source tree this package comes from (python/wave2d beside
build/); the bin folder of the prefix the package is installed in, whether
by CMake (PREFIX/share/wave2d/python/wave2d, programs in PREFIX/bin) or by
pip (PREFIX/lib/pythonX.Y/site-packages/wave2d, programs in PREFIX/bin);
then the PATH.
"""

import os
import shutil
from pathlib import Path

_HERE = Path(__file__).resolve().parent


def _executable(path):
    return path.is_file() and os.access(path, os.X_OK)


def candidates(name):
    """The places looked at for program NAME ("wave2d", "wave2d-check"), in
    order, before the PATH."""
    places = []
    tree = _HERE.parents[1]
    if (tree / "CMakeLists.txt").is_file():
        places.append(tree / "build" / name)
    # Installed: PREFIX/share/wave2d/python/wave2d or
    # PREFIX/lib/pythonX.Y/site-packages/wave2d (4 levels below PREFIX).
    if len(_HERE.parents) > 3:
        places.append(_HERE.parents[3] / "bin" / name)
    return places


def find_program(name, variable):
    """The path of program NAME: $VARIABLE, else the first executable of
    candidates(NAME), else NAME on the PATH.  Raises FileNotFoundError
    naming every place looked at."""
    given = os.environ.get(variable)
    if given:
        path = Path(given).resolve()
        if not _executable(path):
            raise FileNotFoundError(f"{variable}={given} does not name an executable file")
        return str(path)
    places = candidates(name)
    for path in places:
        if _executable(path):
            return str(path)
    found = shutil.which(name)
    if found:
        return found
    looked = ", ".join(str(p) for p in places)
    raise FileNotFoundError(
        f"{name} not found: looked in {looked + ', ' if looked else ''}and on the PATH. Build it "
        f"(cmake --build build), install it beside this package (cmake --install build --prefix PREFIX), "
        f"put its folder on the PATH, or set {variable} to its path")


def default_exe():
    """The simulator (see the module's text for where it is looked for)."""
    return find_program("wave2d", "WAVE2D_EXE")


def default_check_exe(exe=None):
    """The check tool: $WAVE2D_CHECK_EXE, else wave2d-check beside the
    simulator EXE (default: the one default_exe() finds), else where the
    simulator is looked for."""
    if os.environ.get("WAVE2D_CHECK_EXE"):
        return find_program("wave2d-check", "WAVE2D_CHECK_EXE")
    try:
        simulator = Path(exe).resolve() if exe else Path(default_exe())
    except FileNotFoundError:
        simulator = None
    if simulator is not None and _executable(simulator.parent / "wave2d-check"):
        return str(simulator.parent / "wave2d-check")
    return find_program("wave2d-check", "WAVE2D_CHECK_EXE")
