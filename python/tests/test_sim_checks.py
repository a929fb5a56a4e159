"""What a Simulation refuses or warns of before writing anything, as the simulator would: settings
out of its tables, the stability limit to one ulp, arrays outside the map, rounded lengths."""

import dataclasses
import re
import subprocess
import warnings

import numpy as np
import pytest

import wave2d as w
from conftest import run_simulator
from simcases import small_simulation, _water
from wave2d import io


@pytest.mark.parametrize("build, said", [
    # positions outside the map: the array, its cells and the map's extent
    (lambda: small_simulation().add(w.Receiver("far", 2, 3.0)),
     ["receiver 'far' (Tyy, 1 element along x) lies outside the map", "y 30 ... 30",
      "y 3 to 3.1 mm", "4 x 3 mm"]),
    (lambda: small_simulation().add(w.Source(3.9, 1, kind="Tyy", elements=3, pitch=0.5)),
     ["source 3 (Tyy, 3 elements along x) lies outside the map", "cells x 32 ... 45", "x 3.2 to 4.6 mm", "cells x 0 ... 39"]),
    (lambda: small_simulation().add(w.Source(-0.05, 1, kind="Vx")),
     ["source 3 (Vx, 1 element along x) lies outside the map", "x -1 ... -1"]),
    # maps and signals that are not finite or not of the right shape
    (lambda: w.Model(np.full((4, 3), np.nan), 0.1), ["12 values that are not finite", "cell [0, 0]"]),
    (lambda: w.Model(np.array([[0, 1.5], [1, 0]]), 0.1), ["not whole (the first, 1.5, at cell [0, 1])"]),
    (lambda: w.Model(np.zeros(5), 0.1), ["2-D array indexed [x, y]", "(5,)"]),
    (lambda: w.Source(1, 1, kind="Vy", signal=np.r_[0.0, 1.0, np.nan, 0.0]),
     ["1 values that are not finite (the first, nan, at sample 2)"]),
    (lambda: w.Source(1, 1, signal=np.zeros((10, 2))), ["1-D, one number per time step", "(10, 2)"]),
    (lambda: w.Source(1, 1, signal="sinus"), ["unknown signal 'sinus'", "sine, gaussian, cosine, gauss1"]),
    # sizes and frequencies that are zero or negative
    (lambda: w.Simulation(_water(), 2, cfl=0), ["cfl must be a finite number above 0, not 0"]),
    (lambda: w.Source(1, 1, frequency=0), ["frequency (MHz) must be a finite number above 0, not 0"]),
    (lambda: w.Source(1, 1, elements=4, pitch=-0.4), ["pitch (mm) must be a finite number of at least 0"]),
    (lambda: w.Source(1, 1, elements=4, pitch=0), ["pitch must be above 0 for an array of 4 elements"]),
    (lambda: w.Source(1, 1, width=0), ["width (mm) must be a finite number above 0"]),
    (lambda: w.Simulation(_water(), 0), ["duration (µs) must be a finite number above 0"]),
    (lambda: w.Model(np.zeros((4, 3)), -0.1), ["cell size h (mm) must be a finite number above 0"]),
    (lambda: w.Simulation(_water(), 2, pml=0), ["pml=0 leaves the absorbing edges (xm, xp, ym, yp)"]),
    (lambda: w.Simulation(_water(), 2, edges="open"), ["unknown edge condition 'open'"]),
    (lambda: w.Simulation(_water(), 2, order=3), ["Spatial Order 3 is not available: 2, 4, 6 or 8"]),
    # a time step beyond the stability limit: the simulator's own rule
    (lambda: w.Simulation(_water(value=1), 2, vmax=5.0),
     ["beyond the stability limit of material 1: vmax must be at least 5.841 mm/µs"]),
])
def test_what_cannot_run_is_refused_before_anything_is_written(tmp_path, build, said):
    with pytest.raises(ValueError) as caught:
        made = build()
        if isinstance(made, w.Simulation):
            made.write(tmp_path / "case")
    for text in said:
        assert text in str(caught.value)
    assert not (tmp_path / "case").exists()


@pytest.mark.parametrize("order", [2, 4])
def test_the_stability_rule_agrees_with_the_simulator(tmp_path, wave2d_exe, order):
    """Python refuses exactly when the simulator does: aluminium whose P
    speed is 6.301 mm/µs, with Vmax 6.237 and CFL 0.99 (just beyond), and
    with Vmax 6.2381 (just within); at order 4 too, whose time step is
    smaller by the stencil's sum, as its limit is."""
    aluminium = io.Material(1, 2.7, 107.2, 107.2, 55.4, 25.9)
    model = w.Model(np.ones((40, 30)), 0.1, {1: aluminium})
    sim = w.Simulation(model, 2, vmax=6.237, pml=5, cfl=0.99, order=order)
    with pytest.raises(ValueError, match="stability limit of material 1: vmax must be at least 6.23808 mm/µs"):
        sim.write(tmp_path / "beyond")
    sim.vmax = 6.2381
    run_dir = sim.write(tmp_path / "within")
    assert run_simulator(wave2d_exe, run_dir).returncode == 0


@pytest.mark.parametrize("order, cfl, written", [(2, None, 0.99), (4, None, 0.5), (4, 0.8, 0.8), (8, None, 0.3)])
def test_the_spatial_order_sets_its_key_its_cfl_and_the_simulators_steps(tmp_path, wave2d_exe, order, cfl,
                                                                         written, check_exe):
    """``order=`` writes "Spatial Order" (order 2 leaves the file as it
    was) and, unless a cfl is given, the order's recommended one; the time
    step divides by the stencil's sum as the simulator's does: the same
    count of steps as wave2d-check reads, and the key reads back."""
    from wave2d.batch import default_check_exe
    sim = w.Simulation(_water(), 2.5, order=order, cfl=cfl).add(w.Source(1, 1))
    run_dir = sim.write(tmp_path / "case")
    p = io.read_params(run_dir)
    assert ("Spatial Order" in p) == (order != 2) and p.value("Spatial Order") == order
    assert p.value("CFL Coefficient") == written
    assert w.Simulation.read(run_dir).order == order
    said = subprocess.run([default_check_exe(str(wave2d_exe)), f"{run_dir}/"], capture_output=True, text=True)
    assert f"Steps           {sim.n_steps}, for 2.5 us" in said.stdout, said.stdout
    assert sim.n_steps == p.n_steps


def test_lengths_the_grid_cannot_hold_are_warned_with_the_value_used(tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("error")          # whole cells: nothing to say
        small_simulation().write(tmp_path / "exact")
    sim = small_simulation()
    sim.add(w.Source(2, 2, kind="Vy", elements=3, pitch=0.45, width=0.25, name="odd"))
    short = w.Source(1, 1, kind="Vx", signal=np.ones(10))
    sim.add(short)
    idle = tmp_path / "idle"
    idle.write_text("#!/bin/sh\nexit 0\n")
    idle.chmod(0o755)
    with pytest.warns(w.GridWarning) as through_run:
        sim.run(tmp_path / "idle-run", exe=idle, progress=False)
    assert through_run[0].filename == __file__
    with pytest.warns(w.GridWarning) as said:
        sim.write(tmp_path / "rounded")
    texts = [str(x.message) for x in said]
    assert "source 3 'odd': pitch 0.45 mm is 4.5 cells of 0.1 mm; the run uses 4 cells = 0.4 mm" in texts[0]
    assert "source 3 'odd': width 0.25 mm is 2.5 cells of 0.1 mm; the run uses 2 cells = 0.2 mm" in texts[1]
    assert f"source 4: its signal array has 10 samples and the run {sim.n_steps} steps" in texts[2]
    assert all(x.filename == __file__ for x in said)   # pointing at the caller's line
    # the values used are those written
    (odd,) = [e for e in io.read_params(tmp_path / "rounded").emitters if e.n_elements == 3]
    assert (odd.component, odd.pitch, odd.element_width) == ("V2", 4, 2)
    (first_label, component, first, last, pitch, width) = sim.layout()[3]
    assert first_label == "source 3 'odd'" and np.isclose(pitch, 0.4) and np.isclose(width, 0.2)


# ---------------------------------------------------------------------------
# Positions on the staggered grid


@pytest.mark.parametrize("kind, x, y, elements, along", [
    ("Vy", 1.0, 1.0, 1, "x"),     # row Y: the edge nodes of Vy, outside the map's cells for Tyy
    ("Tyy", 1.0, 1.0, 1, "x"),
    ("Vx", 2.0, 0.5, 1, "x"),     # column X: the edge nodes of Vx
    ("Vy", 2.0, 0.5, 1, "x"),
    ("Txy", 2.0, 1.0, 1, "x"),    # the corner node
    ("Tyy", 1.95, 0.95, 1, "x"),  # the map's last cell
    ("Tyy", 1.0, -0.05, 1, "x"),
    ("Tyy", 1.0, 0.5, 4, "x"),    # an array whose last cell is the map's last column
    ("Tyy", 1.1, 0.5, 4, "x"),    # ... or one beyond
    ("Vx", 1.1, 0.5, 4, "x"),
    ("Vy", 0.5, 0.75, 4, "y"),    # along y, rows 4 to Y
    ("Tyy", 0.5, 0.75, 4, "y"),
    ("Tyy", 0.5, 0.65, 4, "y"),
])
def test_the_position_check_agrees_with_the_simulator(tmp_path, wave2d_exe, check_exe, kind, x, y, elements,
                                                      along):
    """Python refuses an array exactly when the simulator would stop on it
    ("Pb on ..."), on the staggered grid of each component."""
    from wave2d.programs import default_check_exe

    sim = w.Simulation(w.Model(np.zeros((20, 10)), 0.1, {0: "water"}), 0.5, pml=2)
    pitch = {"x": 0.5, "y": 0.2}[along] if elements > 1 else None   # 4 elements: 19 or 7 cells
    sim.add(w.Source(x, y, kind=kind, elements=elements, pitch=pitch, along=along))
    try:
        sim.check()
        refused = None
    except ValueError as error:
        refused = str(error)
    run_dir = tmp_path / "case"
    run_dir.mkdir()
    io.write_map(run_dir / "Geometry.map2D", sim.model.map)
    sim.params().write(run_dir / "Parameters.ini2D")
    check = subprocess.run([default_check_exe(str(wave2d_exe)), f"{run_dir}/"], capture_output=True, text=True)
    assert ("Pb on emitters array" in check.stdout) == (refused is not None), (refused, check.stdout)
    assert refused is None or "lies outside the map" in refused


def test_a_position_on_a_cell_edge_is_that_edge_despite_rounding():
    """0.7 / 0.1 is 6.999999999999999 in floating point: a probe at y =
    0.7 mm on a map 0.7 mm high is on the surface row all the same."""
    sim = w.Simulation(w.Model(np.zeros((20, 7)), 0.1, {0: "water"}), 0.5, pml=2, edges={"yp": "free"})
    sim.add(w.Source(1.0, 0.7, kind="Vy"), w.Source(0.3, 0.5, kind="Vy", along="y"))
    surface, column = sim.params().emitters
    assert (surface.position1, surface.position2) == (10, 7) and column.position1 == 3


def test_layout_gives_lengths_without_binary_noise():
    """Cell 1 of 0.1 mm has its centre at 0.15 mm, not at
    0.15000000000000002; the cells written stay exact."""
    sim = w.Simulation(w.Model(np.zeros((20, 20)), 0.1, {0: "water"}), 0.5, pml=2)
    sim.add(w.Receiver("r", 0.4, 1.05, elements=3, pitch=0.3, width=0.1))
    (label, component, first, last, pitch, width) = sim.layout()[0]
    assert (first, last, pitch, width) == ((0.15, 1.05), (0.75, 1.05), 0.3, 0.1)
    assert repr(first[0]) == "0.15" and repr(pitch) == "0.3"     # (1 + 0.5)·0.1 and 3·0.1 have noise
    r = sim.params().receivers[0]
    assert (r.position1, r.position2, r.pitch, r.element_width) == (1, 10, 3, 1)


# ---------------------------------------------------------------------------
# What the simulator refuses, refused first


def _material_with(**values):
    return dataclasses.replace(io.Material.isotropic(1, 7.8, 5.9, 3.2), **values)


@pytest.mark.parametrize("build, python_says, simulator_says", [
    (lambda: w.Simulation(_water(), 2, pml=10 ** 9),
     "pml (PML Thickness) 1000000000 is too large for the simulator's layer arrays on a 40 x 30 map: at most 46339",
     "Error: PML Thickness too large"),
    (lambda: w.Simulation(_water(), 2, pml=10 ** 9, edges="free"),
     "pml (PML Thickness) 1000000000: the run would need more than", "Error: not enough memory"),
    (lambda: w.Simulation(w.Model(np.ones((40, 30)), 0.1, {1: _material_with(x11=-0.1)}), 2, absorption=1),
     "the attenuation of material 1 would amplify the waves: its viscosities",
     "Error: the attenuation of material 1 would amplify the waves"),
    (lambda: w.Simulation(w.Model(np.ones((40, 30)), 0.1, {1: _material_with(a=-1.0, c=2.0)}), 2, absorption=2),
     "the attenuation of material 1 would amplify the waves: the product", "would amplify the waves"),
])
def test_what_the_simulator_refuses_is_refused_before_anything_is_written(tmp_path, wave2d_exe, build,
                                                                          python_says, simulator_says):
    """The simulator refuses the parameter file these settings give (run on
    it, written without the checks); Simulation.write and run refuse them
    first, naming the setting and what it allows, and write nothing."""
    sim = build()
    run_dir = tmp_path / "unchecked"
    run_dir.mkdir()
    io.write_map(run_dir / "Geometry.map2D", sim.model.map)
    sim.params().write(run_dir / "Parameters.ini2D")
    ran = subprocess.run([str(wave2d_exe), f"{run_dir}/"], capture_output=True, text=True, timeout=120)
    assert ran.returncode == 1 and simulator_says in ran.stdout, ran.stdout
    with pytest.raises(ValueError) as caught:
        sim.write(tmp_path / "case")
    assert python_says in str(caught.value)
    assert not (tmp_path / "case").exists()
    with pytest.raises(ValueError):
        sim.run(tmp_path / "run", exe=wave2d_exe, progress=False)
    assert not (tmp_path / "run").exists()


@pytest.mark.parametrize("key, value, said", [
    ("CPML Kappa", 0.5, "CPML Kappa (a key of the parameter file) must be at least 1"),
    ("CPML Reflection", -3, "CPML Reflection (a key of the parameter file) must be at least 0 dB"),
    ("MPML Ratio", -0.5, "MPML Ratio (a key of the parameter file) must be from 0 to 1"),
    ("CPML Alpha", "inf", "CPML Alpha (a key of the parameter file) must be a finite number"),
])
def test_settings_read_from_a_run_directory_are_checked_against_the_simulators_table(tmp_path, wave2d_exe, key,
                                                                                     value, said):
    """A run directory whose parameter file holds a setting out of the
    range the simulator's settings table gives: the simulator refuses it,
    and so does the Simulation read from it before writing it again."""
    sim = w.Simulation(_water(), 2, pml=4)
    run_dir = sim.write(tmp_path / "case")
    p = io.read_params(run_dir)
    p.set(key, value, check=False)   # a file the simulator refuses
    p.write(run_dir / "Parameters.ini2D")
    ran = subprocess.run([str(wave2d_exe), f"{run_dir}/"], capture_output=True, text=True, timeout=120)
    assert ran.returncode == 1 and f"Error: {key}" in ran.stdout, ran.stdout
    with pytest.raises(ValueError, match=re.escape(said)):
        w.Simulation.read(run_dir).write(tmp_path / "again")
    assert not (tmp_path / "again").exists()


@pytest.mark.parametrize("build, said", [
    (lambda: w.Simulation(_water(), 2, absorption=3), "absorption (Absorption Type) must be from 0 to 2, not 3"),
    (lambda: w.Simulation(_water(), 2, edges={"xm": 7}), "edges['xm'] (Xm Boundary) must be from 0 to 4, not 7"),
    (lambda: w.Simulation(_water(), 2, pml=-1, edges="free"), "pml (cells) must be a finite number of at least 0"),
    (lambda: w.Simulation(_water(), 2).snapshots(times=np.linspace(0, 1.9, 200)),
     "200 snapshot times for a run of"),
])
def test_settings_out_of_the_tables_range_are_refused(tmp_path, build, said):
    with pytest.raises(ValueError, match=re.escape(said)):
        build().write(tmp_path / "case")
    assert not (tmp_path / "case").exists()


# ---------------------------------------------------------------------------
# The stability rule, to the last bit


def _formula_refuses(material, vmax, h, cfl, order):
    """The simulator's test written out: DeltaT from its formula, then
    DeltaT·DeltaT·λ·L > H·H·(1 + 1e-9)."""
    s = io.spatial_order(order)["coefficient_sum"]
    dt = (cfl * h) / (1.4142135623730951 * vmax) if order == 2 else (cfl * h) / (1.4142135623730951 * vmax * s)
    a, d, b = material.c11 + material.c33, material.c22 + material.c33, material.c12 + material.c33
    lam = ((a + d) / 2 + np.sqrt(((a - d) / 2) * ((a - d) / 2) + b * b)) * (s * s)
    return bool(dt * dt * lam * (1.0 / material.density) > h * h * (1 + 1e-9))


def _limit_vmax(material, h, cfl, order):
    """The smallest Vmax (a double) that the formula accepts: a search over
    the bits of positive doubles, where the verdict is monotonic."""
    lo, hi = np.float64(1e-3), np.float64(1e3)   # refused, accepted
    assert _formula_refuses(material, float(lo), h, cfl, order) and not _formula_refuses(material, float(hi), h,
                                                                                          cfl, order)
    ilo, ihi = int(lo.view(np.int64)), int(hi.view(np.int64))
    while ihi - ilo > 1:
        mid = (ilo + ihi) // 2
        if _formula_refuses(material, float(np.int64(mid).view(np.float64)), h, cfl, order):
            ilo = mid
        else:
            ihi = mid
    return float(np.int64(ihi).view(np.float64))


# C11 != C22 (and C12, C33 apart): reading one stiffness for another moves the limit
ANISOTROPIC = io.Material(1, 1.61, 23.7, 61.3, 7.9, 11.2)
ALUMINIUM = io.Material(1, 2.7, 107.2, 107.2, 55.4, 25.9)
# two whose limit at order 8 (the first) or 4 (the second) moves by an ulp
# when λ·S·S is rounded as (λ·S)·S instead of the simulator's λ·(S·S)
ROUNDING_8 = io.Material(1, 3.495, 104.805, 190.34, 47.484, 33.111)
ROUNDING_4 = io.Material(1, 3.099, 93.432, 31.138, 10.969, 83.607)


@pytest.mark.parametrize("material", [ANISOTROPIC, ALUMINIUM, ROUNDING_8, ROUNDING_4],
                         ids=["anisotropic", "aluminium", "rounding8", "rounding4"])
@pytest.mark.parametrize("order", [2, 4, 8])
def test_the_stability_limit_is_the_simulators_to_one_ulp_of_vmax(tmp_path, wave2d_exe, material, order):
    """At the Vmax where the simulator's formula turns, and one ulp on
    either side: Python refuses exactly when the formula does, and the
    simulator's own run agrees (with the same Vmax in its message)."""
    h, cfl = 0.1, 0.99
    limit = _limit_vmax(material, h, cfl, order)
    cases = [(np.nextafter(limit, 0.0), True), (limit, False), (np.nextafter(limit, np.inf), False)]
    for k, (vmax, refused) in enumerate(cases):
        vmax = float(vmax)
        assert _formula_refuses(material, vmax, h, cfl, order) == refused
        sim = w.Simulation(w.Model(np.ones((12, 10)), h, {1: material}), 0.05, vmax=vmax, cfl=cfl, order=order,
                           pml=2)
        try:
            sim.check()
            python_said = None
        except ValueError as error:
            python_said = str(error)
        assert (python_said is not None) == refused, (vmax, python_said)
        run_dir = tmp_path / f"case{k}"
        run_dir.mkdir()
        io.write_map(run_dir / "Geometry.map2D", sim.model.map)
        p = sim.params()
        assert p.value("Vmax") == vmax
        p.write(run_dir / "Parameters.ini2D")
        ran = subprocess.run([str(wave2d_exe), f"{run_dir}/"], capture_output=True, text=True, timeout=120)
        simulator_refused = "beyond the stability limit of material 1" in ran.stdout
        assert simulator_refused == refused and ran.returncode == (1 if refused else 0), (vmax, ran.stdout)
        if refused:
            required = re.search(r"Vmax must be at least (\S+)", ran.stdout).group(1)
            assert f"vmax must be at least {required} mm/µs" in python_said


def test_the_default_vmax_passes_the_stability_rule_of_an_anisotropic_material(tmp_path, wave2d_exe):
    """C11 = C22 = 10, C12 = 8, C33 = 10 GPa at 1 g/cm³: the quasi-P wave
    across the diagonal, √19 = 4.36 mm/µs, outruns the P speed along the
    axes, √10; the default vmax is the faster one and the simulator runs the
    case.  Isotropic materials keep their P speed."""
    diagonal = io.Material(1, 1.0, 10.0, 10.0, 8.0, 10.0)
    sim = w.Simulation(w.Model(np.ones((12, 10)), 0.1, {1: diagonal}), 0.05, pml=2)
    assert sim.vmax == 4.359 and sim.model.fastest() == pytest.approx(19 ** 0.5)
    run_dir = sim.write(tmp_path / "case")
    assert run_simulator(wave2d_exe, run_dir).returncode == 0
    assert w.Simulation(_water(), 1).vmax == 1.5
    assert w.Simulation(_water(value=1), 1).vmax == 5.9
