"""Geometry maps from shapes or from a picture.

A map gives every cell (i, j) of the X x Y grid a material index (0 to 255);
cell (i, j) covers [i·H, (i+1)·H] x [j·H, (j+1)·H] in mm.  A shape paints
the cells whose centre ((i+½)·H, (j+½)·H) lies inside it; shapes are
painted in the order they are given, so a later shape covers an earlier
one.  Lengths are in mm.

    m = MapMaker(20, 15, 0.1)                 # 200 x 150 cells of water (0)
    m.layer(2, 12, 15)                        # a plate from y = 12 mm to 15 mm
    m.disc(1, 10, 10, 2)                      # an aluminium disc
    m.write("Geometry.map2D")

A picture is read one pixel per cell, its top row being the largest y, with
a table from colours to materials (:func:`map_from_image`).
"""

from __future__ import annotations

import os
import sys
import warnings
from typing import Iterable, Optional

import numpy as np

from . import io


class GridWarning(UserWarning):
    """A length that the grid cannot hold exactly (a map size, a pitch, an
    element width or a focal distance that is not a whole number of cells),
    or a signal array whose length is not the run's: the message gives the
    value asked and the value used."""


def _caller_level() -> int:
    """The ``stacklevel`` of warnings.warn, called from the function that
    calls this, that names the first frame outside this package: a warning
    then points at the user's line, whichever function of the package it
    comes through."""
    package = os.path.dirname(os.path.abspath(__file__))
    frame, level = sys._getframe(1), 1
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == package:
        frame, level = frame.f_back, level + 1
    return level

#: Density (g/cm³), compressional and shear wave speeds (mm/µs) of common
#: media; ``material(name, index)`` turns one into a materials-list line.
LIBRARY = {
    "water": (1.0, 1.5, 0.0),
    "glycerol": (1.26, 1.92, 0.0),
    "oil": (0.9, 1.45, 0.0),
    "aluminium": (2.7, 6.32, 3.13),
    "steel": (7.85, 5.9, 3.23),
    "copper": (8.93, 4.66, 2.26),
    "titanium": (4.5, 6.07, 3.13),
    "perspex": (1.18, 2.73, 1.43),
    "bone": (1.9, 3.5, 1.8),
    "glass": (2.5, 5.6, 3.4),
    "air": (0.0012, 0.34, 0.0),
}


def material(name: str, index: int) -> io.Material:
    """Materials-list line of a medium of :data:`LIBRARY` under an index."""
    try:
        density, vp, vs = LIBRARY[name.lower()]
    except KeyError:
        raise ValueError(f"unknown material {name!r}; known: {', '.join(sorted(LIBRARY))}") from None
    m = io.Material.isotropic(index, density, vp, vs)
    # six significant digits are far beyond what the tabulated speeds hold;
    # C12 follows from the rounded C11 and C33, so that the material stays
    # exactly isotropic ((C12 + C33)^2 = (C11 - C33)(C22 - C33), which the
    # layers' stability condition and wave2d-check test)
    m.c11, m.c33 = (float(f"{v:.6g}") for v in (m.c11, m.c33))
    m.c22 = m.c11
    m.c12 = float(f"{m.c11 - 2 * m.c33:.6g}")
    return m


def _check_material(value: int) -> int:
    if not 0 <= int(value) <= 255:
        raise ValueError(f"material index {value} outside 0 ... 255")
    return int(value)


class MapMaker:
    """Paints shapes of materials on a grid of ``width`` x ``height`` mm
    (rounded to whole cells of side ``h``, with a :class:`GridWarning`
    giving the size asked and the size made when a side is not a whole
    number of cells), filled with ``background``.  Every method returns the
    maker, so calls can be chained."""

    def __init__(self, width: float, height: float, h: float, background: int = 0):
        self.h = float(h)
        self.X = int(round(width / h))
        self.Y = int(round(height / h))
        if self.X < 1 or self.Y < 1:
            raise ValueError("the map needs at least one cell along x and y")
        rounded = [(name, float(asked), n) for name, asked, n in (("width", width, self.X), ("height", height, self.Y))
                   if abs(asked / self.h - n) > 1e-6 * max(1.0, n)]
        if rounded:
            said = ", ".join(f"{name} {asked:g} mm is {asked / self.h:.6g} cells: {n} cells = {n * self.h:.6g} mm"
                             for name, asked, n in rounded)
            warnings.warn(f"map of {float(width):g} x {float(height):g} mm on cells of {self.h:g} mm: {said}; the "
                          f"map is {self.X * self.h:.6g} x {self.Y * self.h:.6g} mm (give multiples of {self.h:g} mm "
                          "for the exact size)", GridWarning, stacklevel=_caller_level())
        self.materials = np.full((self.X, self.Y), _check_material(background), np.uint8)
        # cell centres
        self.x = (np.arange(self.X)[:, None] + 0.5) * self.h
        self.y = (np.arange(self.Y)[None, :] + 0.5) * self.h

    @classmethod
    def cells(cls, X: int, Y: int, h: float, background: int = 0) -> "MapMaker":
        """A maker for a grid given in cells."""
        return cls(X * h, Y * h, h, background)

    def paint(self, material: int, inside: np.ndarray) -> "MapMaker":
        """Gives ``material`` to the cells where the (X, Y) mask is true."""
        self.materials[np.broadcast_to(inside, self.materials.shape)] = _check_material(material)
        return self

    def layer(self, material: int, start: float, stop: float, axis: str = "y") -> "MapMaker":
        """A layer across the whole grid between two depths along ``axis``."""
        coord = self.y if axis == "y" else self.x
        return self.paint(material, (coord >= min(start, stop)) & (coord < max(start, stop)))

    def layers(self, thicknesses_and_materials: Iterable, start: float = 0.0, axis: str = "y") -> "MapMaker":
        """Stacked layers, ``[(thickness, material), ...]`` from ``start`` on."""
        for thickness, mat in thicknesses_and_materials:
            self.layer(mat, start, start + thickness, axis)
            start += thickness
        return self

    def rectangle(self, material: int, x0: float, y0: float, x1: float, y1: float) -> "MapMaker":
        """An axis-aligned rectangle between two opposite corners."""
        return self.paint(material, (self.x >= min(x0, x1)) & (self.x < max(x0, x1))
                          & (self.y >= min(y0, y1)) & (self.y < max(y0, y1)))

    def disc(self, material: int, cx: float, cy: float, r: float) -> "MapMaker":
        """A disc of centre (cx, cy) and radius r."""
        return self.ellipse(material, cx, cy, r, r)

    def ellipse(self, material: int, cx: float, cy: float, rx: float, ry: float,
                angle: float = 0.0) -> "MapMaker":
        """An ellipse of semi-axes rx, ry, turned by ``angle`` degrees
        anticlockwise from the x axis."""
        a = np.radians(angle)
        dx, dy = self.x - cx, self.y - cy
        u = dx * np.cos(a) + dy * np.sin(a)
        v = -dx * np.sin(a) + dy * np.cos(a)
        return self.paint(material, (u / rx) ** 2 + (v / ry) ** 2 <= 1.0)

    def polygon(self, material: int, points: Iterable) -> "MapMaker":
        """A polygon given by its corners [(x, y), ...] (even-odd rule)."""
        pts = np.asarray(list(points), float)
        if pts.ndim != 2 or len(pts) < 3:
            raise ValueError("a polygon needs at least three corners")
        inside = np.zeros(self.materials.shape, bool)
        x, y = np.broadcast_arrays(self.x, self.y)
        for (x0, y0), (x1, y1) in zip(pts, np.roll(pts, -1, axis=0)):
            if y0 == y1:
                continue
            crosses = (y0 > y) != (y1 > y)
            at = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
            inside ^= crosses & (x < at)
        return self.paint(material, inside)

    def write(self, path) -> None:
        """Writes the map file."""
        io.write_map(path, self.materials)


def parse_colour(colour) -> tuple:
    """An (r, g, b) tuple from "#rrggbb", "rrggbb", "r,g,b" or a sequence."""
    if isinstance(colour, str):
        text = colour.strip().lstrip("#")
        if "," in text:
            values = tuple(int(v) for v in text.split(","))
        elif len(text) == 6:
            values = tuple(int(text[k:k + 2], 16) for k in (0, 2, 4))
        else:
            raise ValueError(f"colour not understood: {colour!r}")
    else:
        values = tuple(int(v) for v in colour)[:3]
    if len(values) != 3 or not all(0 <= v <= 255 for v in values):
        raise ValueError(f"colour not understood: {colour!r}")
    return values


def map_from_image(path, colours: dict, size: Optional[tuple] = None, nearest: bool = False) -> np.ndarray:
    """Reads a picture (PNG, ...) as a map: one pixel per cell, the top row
    at the largest y, each colour turned into its material by ``colours``
    ({"#0000ff": 1, (255, 255, 255): 0, ...}).

    ``size`` = (X, Y) resamples the picture to that many cells first (nearest
    pixel).  A colour missing from the table is an error, unless ``nearest``
    is set: then every pixel takes the material of the closest listed colour
    (for pictures with smoothed edges)."""
    from PIL import Image

    with Image.open(path) as img:
        img = img.convert("RGB")
        if size is not None:
            img = img.resize((int(size[0]), int(size[1])), Image.NEAREST)
        pixels = np.asarray(img, dtype=np.int32)  # (rows, columns, 3), row 0 at the top
    table = [(parse_colour(c), _check_material(m)) for c, m in colours.items()]
    if not table:
        raise ValueError("the colour table is empty")
    rgb = np.array([c for c, _ in table], np.int32)
    mats = np.array([m for _, m in table], np.uint8)
    distance = ((pixels[:, :, None, :] - rgb[None, None, :, :]) ** 2).sum(axis=3)
    choice = distance.argmin(axis=2)
    if not nearest:
        unknown = distance.min(axis=2) != 0
        if unknown.any():
            found = {tuple(int(v) for v in p) for p in pixels[unknown][:1000]}
            listed = ", ".join("#%02x%02x%02x" % c for c in sorted(found)[:5])
            raise ValueError(f"{path}: {int(unknown.sum())} pixels of colours missing from the table "
                             f"(for example {listed}); list them, or allow the nearest colour")
    materials = mats[choice]  # [row, column]
    return np.ascontiguousarray(materials[::-1, :].T)


def map_to_image(path, materials, colours: Optional[dict] = None) -> None:
    """Writes a map as a picture, one pixel per cell, top row at the largest y.
    ``colours`` maps material -> colour; missing materials get distinct
    colours of a fixed palette."""
    from PIL import Image

    m = np.asarray(materials, np.uint8)
    palette = default_palette()
    for mat, colour in (colours or {}).items():
        palette[_check_material(mat)] = parse_colour(colour)
    rgb = palette[m.T[::-1, :]]
    Image.fromarray(rgb.astype(np.uint8), "RGB").save(path)


def default_palette() -> np.ndarray:
    """256 distinct colours: blue for material 0 (water), then a fixed cycle."""
    base = np.array([(31, 119, 180), (200, 200, 200), (255, 127, 14), (44, 160, 44), (214, 39, 40),
                     (148, 103, 189), (140, 86, 75), (227, 119, 194), (127, 127, 127), (188, 189, 34),
                     (23, 190, 207), (0, 0, 0)], np.int32)
    palette = np.zeros((256, 3), np.int32)
    for k in range(256):
        r, g, b = base[k % len(base)]
        shade = (k // len(base)) * 7 % 64
        palette[k] = ((r + shade) % 256, (g + 2 * shade) % 256, (b + 3 * shade) % 256)
    return palette


def boundaries(materials) -> np.ndarray:
    """(X, Y) mask of the cells that touch a cell of another material."""
    m = np.asarray(materials)
    edge = np.zeros(m.shape, bool)
    edge[1:, :] |= m[1:, :] != m[:-1, :]
    edge[:-1, :] |= m[1:, :] != m[:-1, :]
    edge[:, 1:] |= m[:, 1:] != m[:, :-1]
    edge[:, :-1] |= m[:, 1:] != m[:, :-1]
    return edge


# ---------------------------------------------------------------------------
# Command line

_SHAPES = {"layer": 2, "rectangle": 4, "disc": 3, "ellipse": (4, 5), "polygon": None}


def _shape_argument(shape):
    def parse(text: str):
        material, _, numbers = text.partition(":")
        values = [float(v) for v in numbers.split(",") if v.strip()]
        wanted = _SHAPES[shape]
        if shape == "polygon":
            if len(values) < 6 or len(values) % 2:
                raise ValueError(f"a polygon needs x,y pairs of at least three corners: {text!r}")
        elif len(values) not in (wanted if isinstance(wanted, tuple) else (wanted,)):
            raise ValueError(f"--{shape} {text!r}: wrong number of values")
        return shape, int(material), values
    return parse


def add_parser(subparsers) -> None:
    import argparse

    class InOrder(argparse.Action):
        """Keeps every shape, of whatever kind, in command-line order."""

        def __call__(self, parser, namespace, values, option_string=None):
            getattr(namespace, self.dest).append(values)

    p = subparsers.add_parser(
        "map", help="make a geometry map from shapes or from a picture",
        description="Writes a geometry map. Shapes are MATERIAL:numbers in mm, painted in the order given, "
                    "e.g. --disc 1:10,10,2 --layer 2:12,15. With --image, every pixel is a cell and "
                    "--colour '#rrggbb=MATERIAL' gives the material of each colour.")
    p.add_argument("output", help="map file to write (.map2D)")
    p.add_argument("--size", type=lambda t: tuple(float(v) for v in t.lower().split("x")),
                   help="WIDTHxHEIGHT in mm (with shapes)")
    p.add_argument("--h", type=float, default=0.1, help="grid step in mm (0.1)")
    p.add_argument("--background", type=int, default=0, help="material of the cells no shape covers (0)")
    p.set_defaults(shapes=[])
    for shape, example in [("layer", "Y0,Y1"), ("rectangle", "X0,Y0,X1,Y1"), ("disc", "CX,CY,R"),
                           ("ellipse", "CX,CY,RX,RY[,ANGLE]"), ("polygon", "X,Y,X,Y,X,Y...")]:
        p.add_argument(f"--{shape}", dest="shapes", action=InOrder, type=_shape_argument(shape),
                       metavar=f"M:{example}", help=f"a {shape} of material M")
    p.add_argument("--image", help="picture to read, one pixel per cell, top row at the largest y")
    p.add_argument("--colour", action="append", default=[], metavar="COLOUR=MATERIAL",
                   help="material of a colour of the picture (#rrggbb or r,g,b)")
    p.add_argument("--nearest", action="store_true", help="give unlisted colours the nearest listed one")
    p.add_argument("--cells", type=lambda t: tuple(int(v) for v in t.lower().split("x")),
                   help="resample the picture to XxY cells")
    p.add_argument("--png", help="also write a picture of the map")
    p.set_defaults(func=_map)


def _map(args) -> int:
    if args.image:
        table = {}
        for item in args.colour:
            colour, _, mat = item.rpartition("=")
            table[colour] = int(mat)
        materials = map_from_image(args.image, table, size=args.cells, nearest=args.nearest)
        io.write_map(args.output, materials)
    else:
        if args.size is None:
            raise ValueError("give --size WIDTHxHEIGHT (mm) for a map made of shapes, or --image")
        maker = MapMaker(args.size[0], args.size[1], args.h, args.background)
        for shape, mat, values in args.shapes:
            if shape == "polygon":
                maker.polygon(mat, list(zip(values[0::2], values[1::2])))
            else:
                getattr(maker, shape)(mat, *values)
        materials = maker.materials
        maker.write(args.output)
    if args.png:
        map_to_image(args.png, materials)
    X, Y = materials.shape
    counts = ", ".join(f"{m}: {n}" for m, n in zip(*np.unique(materials, return_counts=True)))
    print(f"{args.output}: {X} x {Y} cells (cells per material {counts})")
    return 0
