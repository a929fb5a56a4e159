"""The package installs with pip from its pyproject.toml without any
download, and the installed command line runs, from Python and as the
wave2d-py launcher."""

import shutil
import subprocess
import sys

from conftest import ROOT


def test_pip_installs_the_package_offline(tmp_path):
    source = tmp_path / "src"
    shutil.copytree(ROOT / "python", source, ignore=shutil.ignore_patterns("tests", "build", "*.egg-info",
                                                                           "__pycache__", ".pytest_cache"))
    site = tmp_path / "site"
    install = subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index", "--no-deps",
                              "--no-build-isolation", "--target", str(site), str(source)],
                             capture_output=True, text=True, timeout=300)
    assert install.returncode == 0, install.stdout + install.stderr
    assert (site / "wave2d" / "io.py").is_file()
    run = subprocess.run([sys.executable, "-c", "import wave2d, sys; print(wave2d.__file__); "
                          "from wave2d.cli import main; sys.exit(main(['info', sys.argv[1]]))",
                          str(ROOT / "examples" / "inclusion")],
                         cwd=tmp_path, env={"PYTHONPATH": str(site), "PATH": "/usr/bin:/bin"},
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith(str(site)) and "2520 steps" in run.stdout
    launcher = site / "bin" / "wave2d-py"
    assert launcher.read_text().startswith(f"#!{sys.executable}")
    run = subprocess.run([str(launcher), "info", str(ROOT / "examples" / "inclusion")], cwd=tmp_path,
                         env={"PYTHONPATH": str(site), "PATH": "/usr/bin:/bin"},
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert "2520 steps" in run.stdout


LOOKUP = "from wave2d.programs import default_exe, default_check_exe; print(default_exe()); print(default_check_exe())"


def test_an_installed_package_finds_the_programs_installed_beside_it(tmp_path):
    """The package in PREFIX/share/wave2d/python (CMake) or
    PREFIX/lib/pythonX.Y/site-packages (pip --prefix, ~/.local) finds
    PREFIX/bin/wave2d and wave2d-check without the PATH; without them, the
    message names where it looked and what to do."""
    for layout in ("share/wave2d/python", "lib/python3.11/site-packages"):
        prefix = tmp_path / layout.split("/")[0]
        shutil.copytree(ROOT / "python" / "wave2d", prefix / layout / "wave2d",
                        ignore=shutil.ignore_patterns("__pycache__"))
        env = {"PYTHONPATH": str(prefix / layout), "PATH": "/usr/bin:/bin"}
        missing = subprocess.run([sys.executable, "-c", LOOKUP], cwd=tmp_path, env=env, capture_output=True,
                                 text=True, timeout=300)
        assert missing.returncode == 1
        assert f"wave2d not found: looked in {prefix / 'bin' / 'wave2d'}, and on the PATH" in missing.stderr
        assert "cmake --install build --prefix PREFIX" in missing.stderr and "WAVE2D_EXE" in missing.stderr
        (prefix / "bin").mkdir()
        for program in ("wave2d", "wave2d-check"):
            (prefix / "bin" / program).write_text("#!/bin/sh\n")
            (prefix / "bin" / program).chmod(0o755)
        found = subprocess.run([sys.executable, "-c", LOOKUP], cwd=tmp_path, env=env, capture_output=True,
                               text=True, timeout=300)
        assert found.stdout.split() == [str(prefix / "bin" / "wave2d"), str(prefix / "bin" / "wave2d-check")]


def test_the_package_imports_without_a_circle():
    """No module of the package imports, even from inside a function, a
    module that imports it back (directly or through others)."""
    import ast

    package = ROOT / "python" / "wave2d"
    modules = {p.stem for p in package.glob("*.py")}
    graph = {}
    for path in package.glob("*.py"):
        found = set()
        for node in ast.walk(ast.parse(path.read_text())):
            if isinstance(node, ast.ImportFrom) and node.level == 1:
                if node.module:
                    found.add(node.module.split(".")[0])
                else:
                    found.update(a.name for a in node.names)
            elif isinstance(node, ast.ImportFrom) and (node.module or "").startswith("wave2d."):
                found.add(node.module.split(".")[1])
        graph[path.stem] = found & modules - {path.stem}

    def reach(start):
        seen, todo = set(), list(graph[start])
        while todo:
            m = todo.pop()
            if m not in seen:
                seen.add(m)
                todo += graph[m]
        return seen

    circles = sorted(m for m in graph if m in reach(m))
    assert not circles, {m: sorted(graph[m]) for m in circles}
