"""The command line, end to end: a case made by ``new`` runs in the
simulator and behaves physically; the drawing commands write their files."""

import os
import shutil
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

from conftest import ROOT, run_simulator
from wave2d import case, cli, io


def wave2d_command(*args, cwd):
    env = dict(os.environ, PYTHONPATH=str(ROOT / "python"))
    return subprocess.run([sys.executable, "-m", "wave2d", *map(str, args)], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=300)


@pytest.mark.parametrize("order, cells, cfl", [(2, 15, 0.99), (4, 5.5, 0.5)])
def test_new_case_runs_and_the_pulse_crosses_the_tank(tmp_path, wave2d_exe, order, cells, cfl,
                                                      check_exe):
    """At order 2 and at order 4 (``--order 4``: its own cells per wavelength
    and CFL coefficient, which wave2d-check accepts without a warning)."""
    from wave2d import batch
    result = wave2d_command("new", "tank", "--size", "4x3", "--frequency", "2", "--snapshots", "3",
                            "--pml", "8", *(["--order", order] if order != 2 else []), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "cells per shortest wavelength" in result.stdout
    run_dir = tmp_path / "tank"
    params = io.read_params(run_dir)
    h = params.value("Grid Step")
    assert h == case.nice_step(1.5 / 3.0 / cells)  # cells per wavelength at the top of the band
    assert params.value("Spatial Order") == order and params.value("CFL Coefficient") == cfl
    check = subprocess.run([batch.default_check_exe(str(wave2d_exe)), f"{run_dir}/"], capture_output=True,
                           text=True, timeout=300)
    assert check.returncode == 0 and check.stdout.rstrip().endswith("No warnings."), check.stdout
    run_simulator(wave2d_exe, run_dir)

    assert len(io.list_snapshots(run_dir / "images", "T22")) == 3
    sent, info = io.read_receiver(run_dir / "pulse_echo_T22.rcv2D")
    received, far = io.read_receiver(run_dir / "transmitted_T22.rcv2D")
    assert sent.shape == received.shape == (info.n_elements, params.n_steps)
    middle = info.n_elements // 2
    t = info.times()
    distance = (far.position2 - info.position2) * h
    delay = np.average(t, weights=received[middle] ** 2) - np.average(t, weights=sent[middle] ** 2)
    assert delay == pytest.approx(distance / 1.5, rel=0.15)


@pytest.mark.parametrize("medium, inclusions, slowest, fastest", [
    ("water", [], 1.5, 1.5),
    ("water", [("disc", "steel", (2.0, 1.5, 0.5))], 1.5, 5.9),          # shear of steel 3.2 > water
    ("steel", [], 3.23, 5.9),                                           # shear decides in a solid
    ("steel", [("disc", "water", (2.0, 1.5, 0.5))], 1.5, 5.9),
    ("water", [("disc", "steel", (9.0, 9.0, 0.5))], 1.5, 1.5),          # outside the tank: unused
    ("water", [("disc", "aluminium", (2.0, 1.5, 0.5)),
               ("rectangle", "perspex", (0.0, 0.0, 4.0, 3.0))], 1.43, 2.73),   # aluminium painted over
    ("steel", [("disc", "air", (2.0, 1.5, 0.5))], 3.23, 5.9),            # an air hole is a void
])
def test_new_counts_cells_per_wavelength_like_the_check(medium, inclusions, slowest, fastest, tmp_path,
                                                        wave2d_exe, check_exe):
    """The grid step of a new case: 15 cells per wavelength of the slowest
    non-zero speed of the materials the map uses, at the top of the band
    (1.5 times the frequency), rounded down; Vmax is the fastest speed of
    those materials, CFL 0.99.  wave2d-check, which counts the same way,
    finds nothing to warn about."""
    from wave2d import batch, maps
    params = case.new_case(tmp_path / "case", size=(4, 3), frequency=2.0, medium=medium,
                           inclusions=inclusions, snapshots=0, pml=8)
    h = params.value("Grid Step")
    used = set(np.unique(io.read_map(tmp_path / "case" / "Geometry.map2D")).tolist())
    v_slow = case.slowest_speed(m for m in params.materials if m.index in used)
    assert v_slow == pytest.approx(slowest, abs=0.01)
    assert h == case.nice_step(v_slow / 3.0 / 15)
    assert v_slow / 3.0 / h >= 15
    assert params.value("Vmax") == pytest.approx(fastest, abs=0.01)
    assert params.value("CFL Coefficient") == 0.99
    check = subprocess.run([batch.default_check_exe(str(wave2d_exe)), f"{tmp_path / 'case'}/"],
                           capture_output=True, text=True, timeout=300)
    assert check.returncode == 0, check.stdout
    assert check.stdout.rstrip().endswith("No warnings.")


def test_echo_of_an_inclusion_comes_after_the_round_trip(tmp_path, wave2d_exe):
    """The same tank with and without a steel disc: the traces of the
    pulse-echo array differ only once the wave has been to the disc and back."""
    traces = {}
    for name, inclusions in [("water", []), ("disc", [("disc", "steel", (2.0, 2.2, 0.4))])]:
        run_dir = tmp_path / name
        params = case.new_case(run_dir, size=(4, 3), frequency=2.0, inclusions=inclusions, snapshots=0, pml=8)
        params.set("Vmax    ", 5.9)  # the same time step for both
        params.write(run_dir / "Parameters.ini2D")
        run_simulator(wave2d_exe, run_dir)
        traces[name], info = io.read_receiver(run_dir / "pulse_echo_T22.rcv2D")
    echo = np.abs(traces["disc"] - traces["water"]).max(axis=0)
    assert echo.max() > 0.01 * np.abs(traces["water"]).max()
    h = params.value("Grid Step")
    start_of_burst = 2.5 / 2.0 - 1.0  # envelope below 2 % of its peak before
    round_trip = 2 * ((2.2 - 0.4) - info.position2 * h) / 1.5
    early = info.times() < start_of_burst + round_trip
    assert echo[early].max() < 0.02 * echo.max()


@pytest.mark.parametrize("args, output, size", [
    (["plot", "{run}/images/T22_003.snp2D", "-o", "{out}/a.png"], "a.png", (800, 600)),
    (["plot", "{run}/images/MaxV.snp2D", "-o", "{out}/b.png", "--size", "400x300"], "b.png", (400, 300)),
    (["plot", "{run}/line_T22.rcv2D", "-o", "{out}/c.png"], "c.png", (800, 600)),
    (["bscan", "{run}/column_V1.rcv2D", "--db", "-o", "{out}/d.png", "--size", "300x400"], "d.png", (300, 400)),
    (["ascan", "{run}/line_T22.rcv2D", "-e", "2", "5", "-o", "{out}/e.png"], "e.png", (800, 600)),
    (["map", "{out}/m.map2D", "--size", "3x2", "--h", "0.05", "--layer", "2:1.5,2", "--disc", "1:1,1,0.5",
      "--polygon", "3:2,0.2,2.8,0.2,2.4,1", "--png", "{out}/m.png"], "m.png", (60, 40)),
    (["movie", "{run}", "V2", "-o", "{out}/v2.gif", "--size", "160x120", "--fps", "4"], "v2.gif", (160, 120)),
])
def test_drawing_commands_write_their_files(small_run, tmp_path, args, output, size):
    run_dir, _ = small_run
    argv = [a.format(run=run_dir, out=tmp_path) for a in args]
    assert cli.main(argv) == 0
    with Image.open(tmp_path / output) as img:
        assert img.size == size
        if output.endswith(".gif"):
            assert img.n_frames == 3


def test_ascan_and_bscan_draw_the_mean_over_each_element_and_say_so(small_run, tmp_path, monkeypatch):
    """The command line's A-scans and B-scans show what Result.traces gives,
    the field's mean over each element's cells, and their labels name that
    reduction."""
    from wave2d import plot, sim
    run_dir, params = small_run
    figures = []
    save = plot.save_figure
    monkeypatch.setattr(plot, "save_figure", lambda fig, path, dpi=100: figures.append(fig) or save(fig, path, dpi))
    traces = sim.Result(run_dir, params, "", "").traces("line")    # elements of 2 cells
    assert cli.main(["ascan", str(run_dir / "line_T22.rcv2D"), "-e", "4", "-o", str(tmp_path / "a.png")]) == 0
    ax = figures[-1].axes[0]
    assert ax.get_ylabel() == "Tyy, mean of 2 cells (GPa)"
    assert np.array_equal(ax.lines[0].get_ydata(), traces.values[4])
    assert cli.main(["bscan", str(run_dir / "line_T22.rcv2D"), "-o", str(tmp_path / "b.png")]) == 0
    image, colour_bar = figures[-1].axes
    assert colour_bar.get_ylabel() == "Tyy, mean of 2 cells (GPa)"
    assert np.array_equal(image.images[0].get_array(), traces.values.T)


def test_plot_draws_many_files_next_to_them(small_run, tmp_path):
    run_dir, _ = small_run
    for name in ("T22_001.snp2D", "T22_002.snp2D", "MaxT22.snp2D"):
        shutil.copy(run_dir / "images" / name, tmp_path)
    assert cli.main(["plot", *map(str, sorted(tmp_path.glob("*.snp2D"))), "--size", "320x240"]) == 0
    for name in ("T22_001.png", "T22_002.png", "MaxT22.png"):
        with Image.open(tmp_path / name) as img:
            assert img.size == (320, 240)
    assert cli.main(["plot", str(tmp_path / "T22_001.snp2D"), str(tmp_path / "T22_002.snp2D"),
                     "-o", str(tmp_path / "x.png")]) == 1


def test_map_command_paints_shapes_in_order(tmp_path):
    assert cli.main(["map", str(tmp_path / "m.map2D"), "--size", "2x2", "--h", "0.1",
                     "--rectangle", "1:0,0,2,2", "--disc", "2:1,1,0.5", "--layer", "3:0,0.2"]) == 0
    m = io.read_map(tmp_path / "m.map2D")
    assert m[10, 10] == 2 and m[10, 0] == 3 and m[0, 10] == 1
    maps_png = tmp_path / "m.png"
    from wave2d import maps
    maps.map_to_image(maps_png, m, {1: "#ff0000", 2: "#00ff00", 3: "#0000ff"})
    assert cli.main(["map", str(tmp_path / "n.map2D"), "--image", str(maps_png), "--colour", "#ff0000=1",
                     "--colour", "#00ff00=2", "--colour", "0,0,255=3"]) == 0
    assert np.array_equal(io.read_map(tmp_path / "n.map2D"), m)


def test_info_describes_every_kind_of_file(small_run, capsys):
    run_dir, params = small_run
    files = [run_dir, run_dir / "Geometry.map2D", run_dir / "pulse.sig", run_dir / "line_T22.rcv2D",
             run_dir / "images" / "MaxCurl.snp2D"]
    assert cli.main(["info", *map(str, files)]) == 0
    out = capsys.readouterr().out
    assert f"{params.n_steps} steps" in out and "30 x 24 cells" in out and "Curl 29 x 23" in out


def test_errors_are_one_line_and_status_1(tmp_path, capsys):
    assert cli.main(["plot", str(tmp_path / "missing.snp2D")]) == 1
    assert "missing.snp2D" in capsys.readouterr().err


@pytest.mark.parametrize("driven, at_rest", [(("T11", "T22"), True), (("T22",), False)])
def test_new_case_source_leaves_the_water_at_rest(tmp_path, wave2d_exe, driven, at_rest):
    """Driving both normal stresses is a pressure source: once the pulse has
    left through the absorbing layers the water is still.  Driving Tyy alone
    leaves a slow flow behind."""
    params = case.new_case(tmp_path, size=(3, 3), frequency=2.0, duration=8, snapshots=4, pml=10, elements=4)
    params.set("Record V Snapshots", 1)
    params.set_emitters([e for e in params.emitters if e.component in driven])
    params.write(tmp_path / "Parameters.ini2D")
    run_simulator(wave2d_exe, tmp_path)
    peak, _ = io.read_snapshot(tmp_path / "images" / "MaxV.snp2D")
    last, info = io.read_snapshot(io.list_snapshots(tmp_path / "images", "V")[-1])
    assert info.time > 3 * 3.0 / 1.5  # the pulse has crossed the tank more than twice
    remaining = last.max() / peak.max()
    assert (remaining < 1e-4) if at_rest else (remaining > 1e-2)
