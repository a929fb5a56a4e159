"""Readers and writers: every file the simulator reads or writes goes
through its reader and back through its writer unchanged, and what the
readers report agrees with what the simulator did."""

import os
import re
import struct
from pathlib import Path

import numpy as np
import pytest

from conftest import ROOT, X, Y, run_simulator
import wave2d as w
from wave2d import batch, io, tables

EXAMPLE_PARAMS = sorted(ROOT.glob("examples/**/Parameters.ini2D"))


@pytest.mark.parametrize("path", EXAMPLE_PARAMS, ids=lambda p: str(p.relative_to(ROOT)))
def test_example_parameter_files_round_trip(path, tmp_path):
    params = io.read_params(path)
    params.write(tmp_path / "Parameters.ini2D")
    assert (tmp_path / "Parameters.ini2D").read_bytes() == path.read_bytes()


@pytest.mark.parametrize("path", sorted(ROOT.glob("examples/**/Geometry.map2D")),
                         ids=lambda p: str(p.relative_to(ROOT)))
def test_example_maps_round_trip(path, tmp_path):
    io.write_map(tmp_path / "m.map2D", io.read_map(path))
    assert (tmp_path / "m.map2D").read_bytes() == path.read_bytes()


def _outputs(run_dir):
    return sorted(p for p in Path(run_dir).rglob("*") if p.suffix in (".snp2D", ".rcv2D"))


def test_every_output_file_round_trips(small_run, tmp_path):
    run_dir, params = small_run
    outputs = _outputs(run_dir)
    assert len(outputs) == 11 * len(params.snapshot_steps()) + 9 + 3
    for path in outputs:
        copy = tmp_path / path.name
        if path.suffix == ".snp2D":
            io.write_snapshot(copy, *io.read_snapshot(path))
        else:
            io.write_receiver(copy, *io.read_receiver(path))
        assert copy.read_bytes() == path.read_bytes(), path.name


def test_inputs_written_by_the_toolkit_round_trip(small_run, tmp_path):
    run_dir, _ = small_run
    for name, read, write in [("Geometry.map2D", io.read_map, io.write_map),
                              ("pulse.sig", io.read_signal, io.write_signal),
                              ("Parameters.ini2D", io.read_params, lambda p, v: v.write(p))]:
        write(tmp_path / name, read(run_dir / name))
        assert (tmp_path / name).read_bytes() == (run_dir / name).read_bytes(), name


def test_snapshot_headers_and_extents_follow_the_parameters(small_run):
    run_dir, params = small_run
    steps = params.snapshot_steps()
    assert len(steps) == 3
    for quantity in io.QUANTITY_EXTENTS:
        series, infos = io.read_snapshot_series(run_dir / "images", quantity)
        assert series.shape == (len(steps),) + io.component_shape(quantity, X, Y)
        assert [i.number for i in infos] == [1, 2, 3]
        assert [i.time for i in infos] == [s * params.dt for s in steps]
        assert all(i.quantity == quantity and i.h == 0.1 and i.dt == params.dt for i in infos)
    for quantity in params.max_map_quantities():
        values, info = io.read_snapshot(io.max_map_path(run_dir, quantity, params))
        assert info.maximum and info.time == 0.0 and values.shape == io.component_shape(quantity, X, Y)
        assert values.max() > 0


def test_receiver_files_follow_their_descriptors(small_run):
    run_dir, params = small_run
    found = io.read_receivers(run_dir)
    assert list(found) == ["line_T22", "steel_T12", "column_V1"]
    for receiver, (data, info) in zip(params.receivers, found.values()):
        assert (info.name, info.component, info.orientation) == (receiver.name, receiver.component,
                                                                  receiver.orientation)
        assert (info.position1, info.position2, info.pitch, info.element_width) == (
            receiver.position1, receiver.position2, receiver.pitch, receiver.element_width)
        assert data.shape == (receiver.n_elements, params.n_receiver_samples)
        assert info.period == 2 * params.dt and info.h == 0.1
        assert np.abs(data).max() > 0


def test_shipped_tables_are_the_simulators(wave2d_exe, check_exe, monkeypatch):
    """The tables shipped with the package (settings, list keys, components,
    quantities) are what the built check tool exports now: regenerating them
    changes nothing.  Every exported file name is one the name parser knows,
    every setting reads back its default from an empty parameter file, and
    without a check tool the shipped tables stand in."""
    check = Path(batch.default_check_exe(str(wave2d_exe)))
    if not (check.is_file() and os.access(check, os.X_OK)):
        pytest.skip(f"wave2d-check not built at {check}")
    assert tables.export(check) == tables.load(), "run: python3 -m wave2d.tables " + str(check)
    exported = io.quantity_table(check)
    assert exported == io.builtin_quantity_table()
    assert {q["name"] for q in exported["quantities"] if q["computed"]} == {"V", "Ec", "Div", "Curl"}
    for q in exported["quantities"]:
        info = io.snapshot_name_info(q["file"].replace("NNN", "007"))
        assert info["quantity"] == q["name"] and info.get("maximum", False) == q["maximum"]
    empty = io.Params("")
    for row in tables.load()["settings"]["settings"]:
        if row["stage"] != "files":
            assert empty.value(row["keys"][-1]["key"]) == row["default"], row["name"]
    monkeypatch.delenv("WAVE2D_CHECK_EXE", raising=False)
    monkeypatch.setenv("PATH", "")
    assert io.quantity_table() == exported


def test_no_module_lists_keys_by_hand():
    """Keys, aliases and defaults come from the shipped tables: no module of
    the package spells two aliases of one setting, or two count keys of one
    list, as a hand-kept list would."""
    package = Path(io.__file__).parent
    data = tables.load()["settings"]
    groups = [[k["key"] for k in row["keys"]] for row in data["settings"] if len(row["keys"]) > 1]
    lists = {}
    for row in data["lists"]:
        lists.setdefault((row["kind"], row["component"]), []).append(row["key"])
    groups += list(lists.values())
    for path in package.glob("*.py"):
        text = path.read_text()
        for keys in groups:
            spelled = [k for k in keys if f'"{k}"' in text]
            assert len(spelled) < 2, f"{path.name} lists {spelled}"


def test_snapshot_matches_the_receiver_samples(small_run):
    """The receiver "line" sums Tyy over two cells along x; its sample at the
    step of the last snapshot equals the same sum taken from the snapshot."""
    run_dir, params = small_run
    step = params.snapshot_steps()[-1]
    assert step % 2 == 0, "the last snapshot falls on a receiver sample"
    tyy, _ = io.read_snapshot(io.snapshot_path(run_dir, "T22", 3, params))
    data, info = io.read_receiver(run_dir / "line_T22.rcv2D")
    for k in range(info.n_elements):
        x = info.position1 + k * info.pitch
        expected = float(tyy[x, info.position2]) + float(tyy[x + 1, info.position2])
        assert data[k, step // 2] == expected


def test_array_source_file_drives_a_run(small_run, fresh_copy, wave2d_exe):
    """Reversed receiver traces written as an array source file replace the
    emitters of a second run, which then records a non-zero field."""
    run_dir, params = fresh_copy
    data, info = io.read_receiver(small_run[0] / "line_T22.rcv2D")
    padded = np.zeros((info.n_elements, params.n_steps))
    padded[:, : data.shape[1]] = data[:, ::-1]
    source = run_dir / "playback.rcv2D"
    io.write_array_source(source, padded, info)
    again, again_info = io.read_array_source(source)
    assert np.array_equal(again, padded) and again_info.orientation == "2"
    params.set_emitters([])
    params.set_array_sources([io.ArraySource("T22", str(source))])
    params.write(run_dir / "Parameters.ini2D")
    run_simulator(wave2d_exe, run_dir)
    assert io.read_params(run_dir).array_sources == [io.ArraySource("T22", str(source))]
    values, _ = io.read_snapshot(run_dir / "images" / "MaxT22.snp2D")
    assert values.max() > 0


def test_initial_field_restarts_a_run(small_run, fresh_copy, wave2d_exe):
    """Snapshots written back as initial fields start a run with no source,
    in which the fields move."""
    run_dir, params = fresh_copy
    for component in io.INITIAL_FIELD_FILES:
        values, info = io.read_snapshot(io.snapshot_path(small_run[0], component, 1, params))
        path = io.write_initial_field(run_dir, component, values, h=info.h, dt=info.dt)
        back, back_info = io.read_initial_field(path)
        assert np.array_equal(back, values) and back_info.initial and back_info.quantity == component
    params.set_emitters([])
    params.write(run_dir / "Parameters.ini2D")
    run_simulator(wave2d_exe, run_dir)
    values, _ = io.read_snapshot(run_dir / "images" / "MaxT22.snp2D")
    assert values.max() > 0


@pytest.mark.parametrize("text, fmt, expected", [
    ("010", "%i", [8]),
    ("0x1f", "%i", [31]),
    ("-7 rest", "%i %s", [-7, "rest"]),
    ("1.5", "%i %lf", [1, 0.5]),
    ("2e-3 4", "%lf %lf", [0.002, 4.0]),
    ("C 3", "%c %i", ["C", 3]),
    ("2", "%c %i", ["2"]),
    ("abc", "%lf", []),
])
def test_values_are_converted_like_the_simulator(text, fmt, expected):
    assert io.scan(text, fmt) == expected


def test_key_lines_have_their_value_at_column_32():
    p = io.Params()
    p.set("Vmax    ", 2.5).set("Grid Step", 0.05).set("Images Folder", "img/")
    for line in p.lines:
        assert line[io.VALUE_COLUMN - 1] == " " and line[io.VALUE_COLUMN] != " "
    assert p.text().startswith("Vmax" + " " * 27 + "2.5\n")


@pytest.mark.parametrize("lines, key, expected", [
    (["PML Thickness                  12", "PML Width W                    30"], "PML Width W", 12),
    (["CFL Coefficient                0.5", "DeltaT Coefficient             0.7"], "DeltaT Coefficient", 0.5),
    (["Snapshots Record Period        3", "Data Record Frequency          4"], "Snapshots Record Period", 0.25),
    (["Grid Step                      0.2", "Grid Step"], "Grid Step", 0.2),
    (["Vmax in PML                    3"], "Vmax    ", 1.5),
    (["Time information step period   010"], "Time information step period", 8),
])
def test_settings_follow_aliases_and_defaults(lines, key, expected):
    assert io.Params("\n".join(lines) + "\n").value(key) == expected


@pytest.mark.parametrize("key, value, setting, expected", [
    ("PML Width W", 7, "PML Thickness", 7),
    ("Snapshots Record Period", 0.5, "Data Record Frequency", 0.5),
    ("Data Record Frequency", 8.0, "Snapshots Record Period", 0.125),
    ("Grid Step", 0.025, "Grid Step", 0.025),
])
def test_set_changes_the_value_the_run_reads(key, value, setting, expected):
    p = io.Params("PML Thickness                  12\nData Record Frequency          4   per us\n")
    p.set(key, value)
    assert p.value(setting) == expected
    assert "per us" in p.text() and len(p.lines) == 2 + (key == "Grid Step")


@pytest.mark.parametrize("key, value, said", [
    ("PML Type", 7, "PML Type (a key of the parameter file) must be 0 or 1, not 7"),
    ("PML Type", -1, "must be 0 or 1, not -1"),
    ("Spatial Order", 3, "Spatial Order (a key of the parameter file) must be 2, 4, 6 or 8, not 3"),
    ("Spatial Order", 10, "must be 2, 4, 6 or 8, not 10"),
    ("Xm Boundary", 5, "Xm Boundary (a key of the parameter file) must be from 0 to 4, not 5"),
    ("X1_low Boundary", 5, "Xm Boundary (a key of the parameter file) must be from 0 to 4, not 5"),
    ("Grid Step", 0, "Grid Step (a key of the parameter file) must be above 0 mm, not 0.0"),
    ("MPML Ratio", float("nan"), "MPML Ratio (a key of the parameter file) must be from 0 to 1, not nan"),
    ("PML Type", 1, None),
    ("Spatial Order", 8, None),
    ("Grid Step", 0.01, None),
    ("CPML Alpha", float("inf"), None),           # no range in the settings table
    ("Simulation Length", -3, None),
    ("Images Folder", "img/", None),
])
def test_set_refuses_what_the_simulators_range_refuses(key, value, said):
    """A setting out of the range of the simulator's settings table is
    refused with the words of Simulation.check(), naming what it allows, and
    the file is left as it was; check=False writes it, and the simulation
    read from it refuses it with the same words."""
    text = "PML Type                       0\nGrid Step                      0.1\n"
    p = io.Params(text)
    if said is None:
        assert p.set(key, value) is p and p.get(key) is not None
        return
    with pytest.raises(ValueError, match=re.escape(said)):
        p.set(key, value)
    assert p.text() == text
    assert p.set(key, value, check=False).text() != text
    row = io.RANGED[key]
    assert said[said.index("must "):] in io.setting_refusal(row, p.value(row["keys"][-1]["key"]))


def test_simulation_and_params_refuse_a_setting_with_the_same_words():
    model = w.Model(np.zeros((20, 20)), 0.1, {0: "water"})
    for settings, argument, key, value in ((dict(absorption=3), "absorption", "Absorption Type", 3),
                                           (dict(edges={"xm": 7}), "edges['xm']", "Xm Boundary", 7)):
        with pytest.raises(ValueError) as by_simulation:
            w.Simulation(model, 2, **settings).check()
        with pytest.raises(ValueError) as by_params:
            io.Params().set(key, value)
        assert str(by_simulation.value) == str(by_params.value).replace(
            f"{key} (a key of the parameter file)", f"{argument} ({key})")


def test_lists_read_back_what_they_wrote(small_run):
    _, params = small_run
    again = io.Params(params.text())
    assert [m.index for m in again.materials] == [0, 1]
    assert again.materials[1] == io.Material.isotropic(1, 7.8, 5.9, 3.2)
    assert [(e.component, e.signal_type) for e in again.emitters] == [("T11", -1), ("T22", -1), ("V2", 3)]
    assert [r.file_name() for r in again.receivers] == ["line_T22.rcv2D", "steel_T12.rcv2D", "column_V1.rcv2D"]
    assert again.receivers[1].material == 1
    again.set_snapshot_times([0.2, 0.9])
    assert io.Params(again.text()).snapshot_times == [0.2, 0.9]
    again.set_photoacoustic_coefficients({1: 0.5, 2: 1e-3})
    assert io.Params(again.text()).photoacoustic_coefficients == {1: 0.5, 2: 1e-3}


def test_twelve_value_materials_follow_the_absorption_type():
    p = io.Params().set("Absorption Type", 2)
    p.set_materials([io.Material(3, 1.2, 3, 3, 1, 1, 0.1, 0.1, 0.05, 0.02, 0.5, 1.5)])
    assert p.text().splitlines()[-2] == "3 1.2 3 3 1 1 0.1 0.1 0.05 0.02 0.5 1.5"
    assert p.materials == [io.Material(3, 1.2, 3, 3, 1, 1, 0.1, 0.1, 0.05, 0.02, 0.5, 1.5)]


def test_selected_snapshot_times_are_the_steps_the_run_takes(fresh_copy, wave2d_exe):
    run_dir, params = fresh_copy
    params.set_snapshot_times([0.1, 0.73, 1.2])
    params.write(run_dir / "Parameters.ini2D")
    run_simulator(wave2d_exe, run_dir)
    _, infos = io.read_snapshot_series(run_dir / "images", "T22")
    assert [i.time for i in infos] == [s * params.dt for s in params.snapshot_steps()]
    assert len(infos) == 3


def test_short_files_are_refused(tmp_path):
    path = tmp_path / "short.snp2D"
    path.write_bytes(struct.pack("<iiddd", 4, 4, 0.0, 0.1, 0.01) + bytes(8))
    with pytest.raises(ValueError):
        io.read_snapshot(path)


def test_windows_line_ends_read_as_the_simulator_reads_them(small_run, fresh_copy, wave2d_exe):
    """The small case with CR LF line ends gives the same lists here and
    the same receiver files in the simulator; new lines keep CR LF."""
    run_dir, params = fresh_copy
    crlf = io.Params(params.text().replace("\n", "\r\n"))
    assert crlf.materials == params.materials and crlf.emitters == params.emitters
    assert crlf.receivers == params.receivers and crlf.dt == params.dt
    crlf.set("Grid Step", 0.1).set("Is done file created", 1)
    assert crlf.text().count("\n") == crlf.text().count("\r\n")
    crlf.write(run_dir / "Parameters.ini2D")
    run_simulator(wave2d_exe, run_dir)
    assert (run_dir / "done").exists()
    for name in ("line_T22.rcv2D", "steel_T12.rcv2D", "column_V1.rcv2D"):
        assert (run_dir / name).read_bytes() == (small_run[0] / name).read_bytes()


def test_set_leaves_text_that_mentions_a_key_alone():
    p = io.Params("The Grid Step below is the cell size in mm, no more than 1/10 wavelength\nImages Folder\n")
    p.set("Grid Step", 0.05).set("Images Folder", "img/")
    assert p.text() == ("The Grid Step below is the cell size in mm, no more than 1/10 wavelength\n"
                        "Images Folder                  img/\nGrid Step                      0.05\n")
    assert p.value("Grid Step") == 0.05 and p.value("Images Folder") == "img/"


def test_list_heads_are_set_through_their_lists():
    with pytest.raises(ValueError, match="heads a list"):
        io.Params().set("Nb of T22 Emitters Array", 2)


def test_an_empty_parameter_file_gives_the_default_run():
    p = io.Params()
    assert p.dt == 0.99 * 0.1 / (1.4142135623730951 * 1.5)
    assert (p.n_steps, p.steps_of(p.value("Snapshots Record Period")),
            p.steps_of(p.value("Signals Refresh Period"))) == (1, 22, 2143)
    assert p.set("Simulation Length", 10).n_steps == 215


@pytest.mark.parametrize("nu, ratio", [(0.0, 0.8740), (0.25, 0.9194), (0.5, 0.9553)])
def test_rayleigh_speed_against_tabulated_roots(nu, ratio):
    assert io.rayleigh_ratio(nu) == pytest.approx(ratio, abs=1e-4)


def test_rayleigh_speed_of_a_poisson_solid():
    # lambda = mu: c_R = 0.9194 c_S.
    m = io.Material.isotropic(1, 2.0, vp=np.sqrt(3.0), vs=1.0)
    assert m.rayleigh_speed() == pytest.approx(0.9194 * m.vs(), abs=1e-4)


def test_a_signal_file_written_with_its_time_step_has_its_sidecar(tmp_path):
    """PATH.dt holds the time step as the shortest text that reads back to
    the same double, and a line end; writing samples without a time step
    removes a sidecar that no longer describes them."""
    path = tmp_path / "pulse.sig"
    dt = 0.1 * 0.99 / (1.4142135623730951 * 5.9)
    io.write_signal(path, [0.0, 1.0, -0.5], dt=dt)
    assert (tmp_path / "pulse.sig.dt").read_bytes() == (repr(dt) + "\n").encode()
    assert io.read_signal_dt(path) == dt and io.signal_dt_path(path) == str(path) + ".dt"
    assert io.read_signal(path).tolist() == [0.0, 1.0, -0.5]     # the signal file itself as before
    assert path.stat().st_size == 4 + 3 * 8
    io.write_signal(path, [0.0, 2.0])
    assert not (tmp_path / "pulse.sig.dt").exists() and io.read_signal_dt(path) is None
    (tmp_path / "pulse.sig.dt").write_text("fast\n")
    with pytest.raises(ValueError, match="not a time step"):
        io.read_signal_dt(path)
    with pytest.raises(ValueError, match="finite number above 0"):
        io.write_signal_dt(path, 0.0)
