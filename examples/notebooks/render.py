#!/usr/bin/python3
"""Runs the notebooks of this folder at full size and writes their pictures
into docs/images/ (notebook_*.png), for the documentation.

    /usr/bin/python3 examples/notebooks/render.py [NOTEBOOK ...]

The notebooks themselves stay without outputs; the pictures are reduced
to 256 colours to stay small.  Needs nbclient, ipykernel, Pillow, the
simulator (build/wave2d or $WAVE2D_EXE) and GNU parallel.
"""

import os
import sys
from pathlib import Path

import nbclient
import nbformat
from PIL import Image

HERE = Path(__file__).resolve().parent
IMAGES = HERE.parents[1] / "docs" / "images"


def render(path):
    before = {p: p.stat().st_mtime for p in IMAGES.glob("notebook_*.png")}
    notebook = nbformat.read(path, as_version=4)
    nbclient.NotebookClient(notebook, timeout=3600, kernel_name="python3",
                            resources={"metadata": {"path": str(HERE)}}).execute()
    for picture in sorted(IMAGES.glob("notebook_*.png")):
        if before.get(picture) != picture.stat().st_mtime:
            with Image.open(picture) as img:
                small = img.convert("RGB").quantize(256)
            small.save(picture, optimize=True)
            print(f"{picture}: {picture.stat().st_size // 1024} KB")
    print(f"{path.name}: done")


def main(argv):
    os.environ["WAVE2D_NOTEBOOK_FIGURES"] = str(IMAGES)
    os.environ.pop("WAVE2D_NOTEBOOK_QUICK", None)
    names = argv or sorted(p.name for p in HERE.glob("*.ipynb"))
    for name in names:
        render(HERE / name)


if __name__ == "__main__":
    main(sys.argv[1:])
