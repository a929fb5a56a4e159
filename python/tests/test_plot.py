"""Plots and movies of the small run's files: they are drawn at the pixel
size asked for, and movies hold one frame per snapshot."""

import json
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image

from wave2d import io, maps, movie, plot


@pytest.mark.parametrize("draw, name, kw", [
    (plot.plot_snapshot_file, "images/T22_002.snp2D", {}),
    (plot.plot_snapshot_file, "images/V1_002.snp2D", {"outlines": False}),
    (plot.plot_snapshot_file, "images/Curl_003.snp2D", {"size": (640, 480)}),
    (plot.plot_max_map_file, "images/MaxT22.snp2D", {"floor_db": -30}),
    (plot.plot_max_map_file, "images/MaxEc.snp2D", {"size": (500, 400)}),
    (plot.plot_bscan_file, "line_T22.rcv2D", {}),
    (plot.plot_bscan_file, "line_T22.rcv2D", {"db": True, "size": (300, 500)}),
    (plot.plot_ascans_file, "line_T22.rcv2D", {"elements": [0, 3, 7]}),
    (plot.plot_ascans_file, "steel_T12.rcv2D", {"elements": [1]}),
])
def test_plots_are_drawn_at_their_size(small_run, tmp_path, draw, name, kw):
    run_dir, _ = small_run
    out = draw(run_dir / name, tmp_path / "plot.png", **kw)
    with Image.open(out) as img:
        assert img.size == kw.get("size", (800, 600))
        assert len(set(img.convert("RGB").getdata())) > 10  # something was drawn


def test_plots_compose_on_given_axes(small_run):
    run_dir, params = small_run
    fig = plot.new_figure((900, 300))
    a, b, c = fig.subplots(1, 3)
    materials = io.read_map(run_dir / "Geometry.map2D")
    values, info = io.read_snapshot(io.snapshot_path(run_dir, "T22", 3, params))
    assert plot.plot_snapshot(values, info, ax=a, materials=materials) is a
    assert plot.plot_max_map(*io.read_snapshot(io.max_map_path(run_dir, "V", params)), ax=b) is b
    assert plot.plot_bscan(*io.read_receiver(run_dir / "line_T22.rcv2D"), ax=c, colorbar=False) is c
    assert a.images and a.collections  # the field and the steel block's outline
    assert tuple(a.images[0].get_extent()) == tuple(info.extent())
    assert len(fig.axes) == 5  # three plots and two colour bars


@pytest.mark.parametrize("name, magnitude", [
    ("images/V_002.snp2D", True), ("images/Ec_002.snp2D", True), ("images/MaxT22.snp2D", True),
    ("images/T22_002.snp2D", False), ("images/Curl_003.snp2D", False),
])
def test_magnitudes_get_a_colour_scale_from_zero(small_run, name, magnitude):
    """|V|, the energy density and maximum maps are never negative: their
    colour scale runs from 0 to the peak; signed fields keep one symmetric
    about 0.  Movie frames are drawn the same way."""
    run_dir, _ = small_run
    values, info = io.read_snapshot(run_dir / name)
    peak = float(np.abs(values).max())
    assert peak > 0 and (values.min() >= 0 or not magnitude)
    ax = plot.plot_snapshot(values, info, ax=plot.new_figure().add_subplot())
    assert ax.images[0].get_clim() == ((0.0, peak) if magnitude else (-peak, peak))
    assert ax.images[0].get_cmap().name == ("inferno" if magnitude else "seismic")
    frame = next(movie.render_frames([run_dir / name], size=(160, 120)))
    fig = plot.new_figure((160, 120), layout=None)
    plot.plot_snapshot(values, info, ax=fig.add_subplot(), vmax=peak)
    fig.canvas.draw()
    assert np.array_equal(frame, np.asarray(fig.canvas.buffer_rgba())[:, :, :3])


def test_outlines_follow_the_cell_faces():
    m = np.zeros((5, 4), np.uint8)
    m[1:3, 1:2] = 1  # two cells: a 2 x 1 block from (0.1, 0.1) to (0.3, 0.2) mm
    segments = plot.outline_segments(m, 0.1)
    assert len(segments) == 6
    assert np.allclose(segments.min(axis=(0, 1)), [0.1, 0.1]) and np.allclose(segments.max(axis=(0, 1)), [0.3, 0.2])
    assert len(plot.outline_segments(np.zeros((3, 3)), 0.1)) == 0


def test_decibels_are_relative_to_the_peak():
    db = plot.to_db(np.array([[2.0, 0.2, 0.0]]), floor_db=-30)
    assert db.tolist() == [[0.0, -20.0, -30.0]]
    assert plot.to_db(np.array([4.0, 0.4]), power=True).tolist() == [0.0, -10.0]


def _probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                          "-show_entries", "stream=nb_read_frames,width,height,codec_name", "-of", "json",
                          str(path)], capture_output=True, text=True, check=True).stdout
    return json.loads(out)["streams"][0]


def test_mp4_movie_through_ffmpeg(small_run, tmp_path):
    if movie.ffmpeg_path() is None or shutil.which("ffprobe") is None:
        pytest.skip("ffmpeg is not installed")
    run_dir, _ = small_run
    out = movie.movie_of_run(run_dir / "images", "T22", tmp_path / "t22.mp4", size=(320, 240), fps=5)
    stream = _probe(out)
    assert (stream["codec_name"], stream["width"], stream["height"]) == ("h264", 320, 240)
    assert int(stream["nb_read_frames"]) == 3


@pytest.mark.parametrize("output, ffmpeg", [("v1.gif", "ffmpeg"), ("v1.mp4", "no-such-ffmpeg")])
def test_gif_movie_through_pillow(small_run, tmp_path, output, ffmpeg):
    run_dir, _ = small_run
    paths = io.list_snapshots(run_dir / "images", "V1")
    materials = io.read_map(run_dir / "Geometry.map2D")
    with pytest.warns(UserWarning, match="ffmpeg not found") if ffmpeg != "ffmpeg" else _nothing():
        out = movie.make_movie(paths, tmp_path / output, materials=materials, size=(200, 150), ffmpeg=ffmpeg)
    assert out == str(tmp_path / "v1.gif")
    with Image.open(out) as gif:
        assert gif.size == (200, 150) and gif.n_frames == len(paths) == 3


class _nothing:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


def test_map_picture_of_the_run_is_one_pixel_per_cell(small_run, tmp_path):
    run_dir, _ = small_run
    m = io.read_map(run_dir / "Geometry.map2D")
    maps.map_to_image(tmp_path / "m.png", m)
    with Image.open(tmp_path / "m.png") as img:
        assert img.size == m.shape


def test_envelope_of_a_burst_is_its_gaussian():
    t = np.arange(400) * 0.01
    gauss = np.exp(-((t - 2.0) / 0.4) ** 2)
    env = plot.envelope(np.sin(2 * np.pi * 5.0 * t) * gauss)
    assert np.abs(env - gauss)[50:350].max() < 1e-3


@pytest.mark.parametrize("name, xlabel, first", [
    ("line_T22.rcv2D", "x (mm)", 0.2 + 0.05 + 0.05),   # cells 2-3 along x: centre 0.3 mm (cell centres)
    ("column_V1.rcv2D", "y (mm)", 0.2 + 0.05),        # cell 2 along y, Vx on the x-face at x = 1.2 mm
    ("steel_T12.rcv2D", "element", 0.0),              # kind C: element numbers
])
def test_bscans_are_drawn_against_element_positions(small_run, name, xlabel, first):
    run_dir, _ = small_run
    data, info = io.read_receiver(run_dir / name)
    ax = plot.plot_bscan(data, info, ax=plot.new_figure().add_subplot())
    assert ax.get_xlabel() == xlabel
    left, right, bottom, top = ax.images[0].get_extent()
    pitch = info.pitch * info.h if xlabel != "element" else 1.0
    assert left == pytest.approx(first - pitch / 2) and right == pytest.approx(left + info.n_elements * pitch)
    assert top < 0 < bottom  # time downwards, from the first sample
    # the line's elements add up two cells each; kind C records a mean
    unit = {"T22": "Tyy, sum of 2 cells (GPa)", "V1": "Vx (mm/µs)", "T12": "Txy (GPa)"}[info.component]
    assert ax.figure.axes[-1].get_ylabel() == unit  # the colour bar


def test_a_time_gate_keeps_its_window_and_the_db_scale_its_peak(small_run):
    run_dir, _ = small_run
    data, info = io.read_receiver(run_dir / "line_T22.rcv2D")
    t0, t1 = 0.6, 1.2
    ax = plot.plot_bscan(data, info, ax=plot.new_figure().add_subplot(), db=True, gate=(t0, t1), floor_db=-50)
    shown = ax.images[0].get_array()
    i0, i1 = int(np.ceil(t0 / info.period)), int(np.floor(t1 / info.period)) + 1
    assert shown.shape == (i1 - i0, info.n_elements)
    _, _, bottom, top = ax.images[0].get_extent()
    assert top == pytest.approx((i0 - 0.5) * info.period) and bottom == pytest.approx((i1 - 0.5) * info.period)
    assert shown.max() == 0.0 and shown.min() >= -50  # in dB of the largest envelope inside the gate
    assert ax.figure.axes[-1].get_ylabel() == "dB re. peak"
    with pytest.raises(ValueError, match="holds no sample"):
        plot.plot_bscan(data, info, ax=plot.new_figure().add_subplot(), gate=(5.0, 6.0))


def test_ascans_have_an_amplitude_axis_with_its_unit(small_run):
    run_dir, _ = small_run
    data, info = io.read_receiver(run_dir / "line_T22.rcv2D")
    ax = plot.plot_ascans(data, info, elements=[1, 4], ax=plot.new_figure().add_subplot(), gate=(0.2, 1.0))
    assert ax.get_ylabel() == "Tyy, sum of 2 cells (GPa)" and len(ax.lines) == 2
    assert ax.lines[1].get_label() == "element 4 (x = 1.5 mm)"  # cells 14 and 15: 1.4 to 1.6 mm
    t = ax.lines[0].get_xdata()
    assert t[0] >= 0.2 and t[-1] <= 1.0 + 1e-9
    assert np.array_equal(ax.lines[1].get_ydata(), data[4][(info.times() >= 0.2 - 1e-9) & (info.times() <= 1.0 + 1e-9)])
    mean = plot.plot_ascans(data, info, elements=[4], ax=plot.new_figure().add_subplot(), mean=True)
    assert mean.get_ylabel() == "Tyy, mean of 2 cells (GPa)" and np.array_equal(mean.lines[0].get_ydata(), data[4] / 2)
    stacked = plot.plot_ascans(data, info, elements=[1, 4], ax=plot.new_figure().add_subplot(), stack=True)
    assert stacked.get_ylabel().startswith("element (traces ") and stacked.get_ylabel().endswith(" GPa apart)")


@pytest.mark.parametrize("stack", [False, True])
@pytest.mark.parametrize("figure", ["file", "pyplot"])
def test_ascan_labels_lie_inside_the_picture(small_run, tmp_path, stack, figure):
    """The amplitude axis's label beside tick labels such as "−0.0025"
    stays inside the picture, in the pictures of the command line and in
    the pyplot figures of a session."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    run_dir, _ = small_run
    data, info = io.read_receiver(run_dir / "line_T22.rcv2D")
    ax = plot.plot_ascans(data * 1e-3, info, elements=[1, 4], stack=stack,
                          ax=plot.new_figure((400, 300)).add_subplot() if figure == "file" else None)
    fig = ax.figure
    fig.savefig(tmp_path / "a.png")
    renderer = fig.canvas.get_renderer()
    box = fig.bbox
    low, high = sorted(ax.get_ylim())
    shown = [t for t, y in zip(ax.get_yticklabels(), ax.get_yticks()) if low <= y <= high]
    for text in (ax.yaxis.label, ax.xaxis.label, *shown):
        extent = text.get_window_extent(renderer)
        assert box.x0 <= extent.x0 and extent.x1 <= box.x1 and box.y0 <= extent.y0, text.get_text()
    plt.close("all")
