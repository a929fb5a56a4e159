"""Map maker: shapes paint the cells whose centre they hold, pictures are
read one pixel per cell through a colour table."""

import math

import numpy as np
import pytest

from conftest import ROOT
from wave2d import io, maps


def test_disc_reproduces_the_bundled_example_map():
    made = maps.MapMaker(20, 15, 0.05).disc(1, 10, 10, 2).materials
    assert np.array_equal(made, io.read_map(ROOT / "examples/inclusion/Geometry.map2D"))


@pytest.mark.parametrize("paint, cells", [
    (lambda m: m.rectangle(3, 1.0, 2.0, 3.0, 2.5), 20 * 5),
    (lambda m: m.layer(3, 4.0, 5.0), 100 * 10),
    (lambda m: m.layer(3, 4.0, 5.0, axis="x"), 10 * 80),
    (lambda m: m.layers([(1.0, 3), (2.0, 4)], start=1.0), 100 * 10),
    (lambda m: m.polygon(3, [(1, 1), (5, 1), (5, 5), (1, 5)]), 40 * 40),
    (lambda m: m.polygon(3, [(0, 0), (4, 0), (0, 4)]), 40 * 41 / 2 - 20),
])
def test_shapes_cover_their_cells(paint, cells):
    m = paint(maps.MapMaker(10, 8, 0.1))
    assert (m.materials == 3).sum() == pytest.approx(cells, abs=20)


def test_ellipse_area_and_rotation():
    a = maps.MapMaker(10, 10, 0.05).ellipse(2, 5, 5, 3, 1).materials == 2
    b = maps.MapMaker(10, 10, 0.05).ellipse(2, 5, 5, 3, 1, angle=90).materials == 2
    assert a.sum() == pytest.approx(math.pi * 3 * 1 / 0.05 ** 2, rel=0.01)
    assert np.array_equal(a, b.T)


def test_later_shapes_cover_earlier_ones():
    m = maps.MapMaker(4, 4, 0.1, background=7).rectangle(1, 0, 0, 4, 4).disc(2, 2, 2, 1)
    assert set(np.unique(m.materials)) == {1, 2}
    assert m.materials[20, 20] == 2 and m.materials[0, 0] == 1


def test_picture_round_trip(tmp_path):
    made = maps.MapMaker(6, 4, 0.1).layer(2, 3, 4).disc(1, 2, 2, 1).polygon(5, [(4, 0.5), (5.5, 0.5), (5, 2)])
    colours = {0: "#1f77b4", 1: "#c8c8c8", 2: (255, 127, 14), 5: "10,20,30"}
    path = tmp_path / "medium.png"
    maps.map_to_image(path, made.materials, colours)
    back = maps.map_from_image(path, {c: m for m, c in colours.items()})
    assert back.shape == (60, 40)
    assert np.array_equal(back, made.materials)
    assert back[0, 39] == 2  # the top-left pixel is cell (0, Y-1)


def test_picture_colours_must_be_listed_unless_nearest(tmp_path):
    from PIL import Image
    pixels = np.zeros((2, 3, 3), np.uint8)
    pixels[:, :, 2] = 255
    pixels[0, 0] = (250, 250, 250)  # a smoothed white
    Image.fromarray(pixels, "RGB").save(tmp_path / "m.png")
    table = {"#0000ff": 0, "#ffffff": 4}
    with pytest.raises(ValueError, match="missing from the table"):
        maps.map_from_image(tmp_path / "m.png", table)
    m = maps.map_from_image(tmp_path / "m.png", table, nearest=True)
    assert m.tolist() == [[0, 4], [0, 0], [0, 0]]
    assert maps.map_from_image(tmp_path / "m.png", table, size=(6, 4), nearest=True).shape == (6, 4)


def test_library_materials_have_their_wave_speeds():
    steel = maps.material("Steel", 3)
    assert steel.index == 3 and steel.vp() == pytest.approx(5.9) and steel.vs() == pytest.approx(3.23)
    assert maps.material("water", 0) == io.Material(0, 1.0, 2.25, 2.25, 2.25, 0.0)
    with pytest.raises(ValueError):
        maps.material("unobtainium", 1)
    # rounded to six digits, every library material stays isotropic: the
    # layers' stability condition (C12 + C33)^2 <= (C11 - C33)(C22 - C33)
    # holds as the equality it is in an isotropic solid
    for name in maps.LIBRARY:
        m = maps.material(name, 1)
        assert m.c22 == m.c11 and (m.c12 + m.c33) ** 2 <= (m.c11 - m.c33) * (m.c22 - m.c33) * (1 + 1e-12), name
