"""The CTest test "python": runs the pytest suite with the interpreter it is
started with (WAVE2D_PYTHON), after checking that this interpreter has the
packages the suite needs.  Without one of them it says which and how to
install it, and exits with 77, which CTest reports as a skipped test.

    WAVE2D_PYTHON python/tests/run_tests.py [PYTEST ARGS...]
"""

import importlib.util
import sys

SKIPPED = 77

# module: (Debian package, what needs it); the optional ones only skip the
# tests that use them.
REQUIRED = {"pytest": "python3-pytest", "numpy": "python3-numpy",
            "matplotlib": "python3-matplotlib", "PIL": "python3-pil"}
OPTIONAL = {"h5py": "python3-h5py"}


def missing(modules):
    return {m: p for m, p in modules.items() if importlib.util.find_spec(m) is None}


def main(argv):
    lacking = missing(REQUIRED)
    if lacking:
        print(f"{sys.executable} lacks {', '.join(lacking)}, which the Python tests need: "
              f"install {' '.join(lacking.values())} (Debian: apt-get install "
              f"{' '.join(lacking.values())}), or configure with -DWAVE2D_PYTHON=<an interpreter "
              "that has them>; the Python tests are skipped.")
        return SKIPPED
    for module, package in missing(OPTIONAL).items():
        print(f"{sys.executable} lacks {module} ({package}): the tests that use it are skipped.")
    import pytest
    return pytest.main(argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
