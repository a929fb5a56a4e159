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
