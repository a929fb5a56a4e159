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


def test_a_size_that_is_not_whole_cells_is_warned_with_both_sizes():
    """20 mm on cells of 0.075 mm is 266.67 cells: the map has 267, 20.025
    mm, and says so; a side of whole cells is not mentioned."""
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        maps.MapMaker(20, 15, 0.1)
        maps.MapMaker.cells(30, 24, 0.1)
    with pytest.warns(maps.GridWarning) as said:
        maker = maps.MapMaker(20, 15, 0.075)
    (message,) = [str(x.message) for x in said]
    assert maker.X == 267 and maker.Y == 200
    assert "width 20 mm is 266.667 cells: 267 cells = 20.025 mm" in message and "height" not in message.split(";")[0]
    assert "the map is 20.025 x 15 mm" in message
    assert said[0].filename == __file__


def test_new_case_says_when_it_writes_fewer_elements_than_asked(tmp_path):
    """--elements 16 on a tank where 10 fit: the case has 10, and the
    warning gives both counts (standard output stays the summary)."""
    import os
    import subprocess
    import sys

    from wave2d import case

    with pytest.warns(case.CaseWarning, match=r"elements: 16 asked, (\d+) written") as said:
        params = case.new_case(tmp_path / "api", size=(5, 3), frequency=1, elements=16, h=0.05)
    written = int(said[0].message.args[0].split(", ")[1].split()[0])
    assert written < 16 and params.emitters[0].n_elements == written
    assert f"the array has {written}" in str(said[0].message)
    with pytest.warns(case.CaseWarning, match="elements: 0 asked, 1 written"):
        case.new_case(tmp_path / "one", size=(5, 3), frequency=1, elements=0, h=0.05)
    ran = subprocess.run([sys.executable, "-m", "wave2d", "new", str(tmp_path / "cli"), "--size", "5x3",
                          "--h", "0.05", "--elements", "16"], capture_output=True, text=True, timeout=300,
                         env=dict(os.environ, PYTHONPATH=str(ROOT / "python")))
    assert ran.returncode == 0, ran.stderr
    assert f"elements: 16 asked, {written} written" in ran.stderr
    assert "16 asked" not in ran.stdout and ran.stdout.startswith(str(tmp_path / "cli"))
