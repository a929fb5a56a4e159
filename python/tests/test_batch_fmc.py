"""Full matrix capture and TFM: an FMC fires each element once and the TFM
image finds the hole; runs the check refuses in an FMC; TFM's gate and speed."""

import dataclasses
import subprocess

import numpy as np
import pytest

from batchcases import cli, fmc_sdh, TIMEOUT, write_template
from wave2d import batch, io, tfm


# ---------------------------------------------------- the check of an FMC --

def test_a_misspelt_key_in_one_fmc_run_is_refused_or_named(tmp_path, wave2d_exe, check_exe,
                                                           gnu_parallel):
    """An FMC run whose parameter file misspells "Simulation Length" would
    run one step: run and slurm refuse the batch before anything starts,
    naming the run and the check's warning; --strict refuses every run with
    a warning.  Started without the check, gather names the run and exits
    1, --pad keeps its row as NaN, and tfm refuses that."""
    template = tmp_path / "template"
    write_template(template)
    b = tmp_path / "fmc"
    assert cli("fmc", template, b).returncode == 0
    params = b / "runs" / "tx2" / "Parameters.ini2D"
    text = params.read_text()
    assert text.count("Simulation Length ") == 1
    params.write_text(text.replace("Simulation Length ", "Simulation Lenght "))

    for action in ("run", "slurm"):
        out = cli(action, b)
        assert out.returncode == 1, out.stdout + out.stderr
        lines = out.stderr.splitlines()
        assert "batch: 1 of 4 runs refused by wave2d-check, nothing started:" in lines
        assert any(l.startswith("  tx2: 1 step where the other runs of the FMC have ")
                   and '"Simulation Lenght" is not a key' in l and 'did you mean "Simulation Length"' in l
                   for l in lines), out.stderr
        assert not list(b.glob("runs/*/skip")) and not list(b.glob("logs/*"))
        assert not (b / batch.SLURM_SCRIPT).exists()
    strict = cli("run", b, "--strict")   # the template's coarse grid warns in every run
    assert strict.returncode == 1 and "4 of 4 runs refused" in strict.stderr
    assert "cells per wavelength" in strict.stderr

    run = cli("run", b, "--no-check")
    assert run.returncode == 0, run.stdout + run.stderr
    out = cli("gather", b, tmp_path / "fmc.npz")
    assert out.returncode == 1 and not (tmp_path / "fmc.npz").exists()
    assert "1 runs do not hold the" in out.stderr and "tx2 (1)" in out.stderr, out.stderr
    assert cli("gather", b, tmp_path / "fmc.npz", "--pad").returncode == 0
    image = cli("tfm", tmp_path / "fmc.npz", "--speed", 5.9, "--x", "1:3:0.1", "--y", "0.5:2:0.1")
    assert image.returncode == 1 and "not finite, in the rows of tx2:" in image.stderr, image.stderr
    assert "peak" not in image.stdout


# ---------------------------------------------------------- FMC and TFM --

def test_fmc_fires_each_element_once_and_tfm_finds_the_hole(tmp_path, wave2d_exe, check_exe,
                                                            gnu_parallel):
    """The gallery case at a reduced size: 8 elements over a steel block with
    an air-filled hole.  Run k's strongest early trace is element k's own
    (it fired alone), the FMC is reciprocal, and the TFM image peaks within
    one wavelength of the hole."""
    template = tmp_path / "template"
    hole = (10.0, 7.5, 0.5)
    fmc_sdh.make_template(template, width=16.0, depth=11.0, elements=8, pitch=12,
                          element_width=5, hole=hole, frequency=3.0)
    b = tmp_path / "batch"
    assert cli("fmc", template, b).returncode == 0
    run = cli("run", b)
    assert run.returncode == 0, run.stdout + run.stderr
    assert cli("gather", b, tmp_path / "fmc.npz").returncode == 0
    g = batch.load(tmp_path / "fmc.npz")
    data = g["data"]
    assert data.shape[:2] == (8, 8)
    direct = np.abs(data[:, :, : data.shape[2] // 8]).max(axis=2)
    assert list(direct.argmax(axis=1)) == list(range(8))
    scale = np.abs(data).max()
    assert np.abs(data - data.transpose(1, 0, 2)).max() < 0.05 * scale

    x = np.arange(2.0, 14.0, 0.1)
    y = np.arange(3.0, 10.5, 0.1)
    image = fmc_sdh.image(g, x, y)
    px, py = tfm.peak(image, x, y)
    wavelength = fmc_sdh.STEEL.vp() / 3.0
    assert np.hypot(px - hole[0], py - hole[1]) < wavelength

    out = cli("tfm", tmp_path / "fmc.npz", "--speed", fmc_sdh.STEEL.vp(), "--x", "2:14:0.1",
              "--y", "3:10.4:0.1", "--png", tmp_path / "tfm.png")
    assert out.returncode == 0, out.stderr
    assert out.stdout.startswith(f"peak at x = {px:.3f} mm, y = {py:.3f} mm")
    assert (tmp_path / "tfm.png").stat().st_size > 0

    # An image that takes in the array (at y = 1 mm): the elements' own
    # emission makes the pixels next to them as bright as the hole.  Gated
    # from after the emitted burst, they are dark and the image peaks at the hole.
    y = np.arange(0.0, 10.45, 0.1)
    near = y < 2.5
    gate = (fmc_sdh.gate_start(3.0), None)
    plain = fmc_sdh.image(g, x, y)
    gated = fmc_sdh.image(g, x, y, gate)
    assert plain[:, near].max() > 0.9 * plain[:, ~near].max()
    assert gated[:, near].max() < 0.5 * gated[:, ~near].max()
    px, py = tfm.peak(gated, x, y)
    assert np.hypot(px - hole[0], py - hole[1]) < wavelength
    out = cli("tfm", tmp_path / "fmc.npz", "--speed", fmc_sdh.STEEL.vp(), "--x", "2:14:0.1",
              "--y", "0:10.4:0.1", "--gate", f"{gate[0]}", "--save", tmp_path / "gated.npz")
    assert out.returncode == 0, out.stderr
    assert out.stdout.startswith(f"peak at x = {px:.3f} mm, y = {py:.3f} mm")
    saved = np.load(tmp_path / "gated.npz")
    assert np.array_equal(saved["image"], fmc_sdh.image(g, saved["x"], saved["y"], gate))


def test_a_time_gate_keeps_the_emission_out_of_the_image():
    """Synthetic FMC of a point scatterer whose elements also record their
    own emission, far stronger, at the pulse's peak time: ungated, the
    image peaks on the array; gated from after the emission, at the
    scatterer.  A gate outside the traces, or ending before it starts, is
    refused."""
    pos = np.column_stack([np.linspace(0, 7, 8), np.zeros(8)])
    t = np.arange(600) * 0.01
    target, c, f, t0 = (4.3, 3.8), 5.9, 4.0, 0.5
    d = np.hypot(pos[:, 0] - target[0], pos[:, 1] - target[1])
    arrival = t0 + (d[:, None] + d[None, :]) / c

    def pulse(s):
        return np.cos(2 * np.pi * f * s) * np.exp(-(s * f) ** 2)

    fmc = pulse(t[None, None, :] - arrival[:, :, None])
    for k in range(8):                  # the emission, a hundred times the echoes
        fmc[k, k] += 100 * pulse(t - t0)
    x, y = np.arange(0, 8, 0.05), np.arange(0, 7, 0.05)
    px, py = tfm.peak(tfm.tfm(fmc, t, pos, c, x, y, t0=t0), x, y)
    assert py < 0.3
    px, py = tfm.peak(tfm.tfm(fmc, t, pos, c, x, y, t0=t0, gate=(t0 + 2 / f, None)), x, y)
    assert abs(px - target[0]) < 0.1 and abs(py - target[1]) < 0.1
    for gate, why in [((7.0, None), "holds no sample"), ((2.0, 1.0), "ends before it starts"),
                      ((np.nan, None), "finite")]:
        with pytest.raises(ValueError, match=why):
            tfm.tfm(fmc, t, pos, c, x, y, t0=t0, gate=gate)


@pytest.mark.parametrize("gate, message", [
    (["1"], None), (["1", "3"], None), (["x"], "invalid float value"), (["1", "2", "3"], "not 3 values"),
    (["9"], "holds no sample"), (["2", "1"], "ends before it starts")])
def test_batch_tfm_reads_its_gate(tmp_path, gate, message):
    gathered = tmp_path / "g.npz"
    np.savez(gathered, data=np.ones((2, 2, 50)), time=np.arange(50) * 0.1,
             positions=np.array([[0.0, 0.0], [1.0, 0.0]]), pulse_centre=np.array(0.0))
    out = cli("tfm", gathered, "--speed", 5.9, "--x", "0:1:0.5", "--y", "0.5:1:0.5", "--gate", *gate)
    if message is None:
        assert out.returncode == 0 and out.stdout.startswith("peak at"), out.stderr
    else:
        assert out.returncode != 0 and message in out.stderr and "peak" not in out.stdout, out.stderr


def test_the_example_case_starts_without_a_warning(tmp_path, check_exe):
    """The FMC example's own case, as it writes it, passes wave2d-check
    with no warning (its frequency leaves every wavelength 10 cells or more)."""
    fmc_sdh.make_template(tmp_path / "template")
    out = subprocess.run([str(check_exe), f"{tmp_path / 'template'}/"], capture_output=True, text=True,
                         timeout=TIMEOUT)
    assert out.returncode == 0 and out.stdout.rstrip().endswith("No warnings."), out.stdout


def test_tfm_focuses_a_point_scatterer():
    """Synthetic FMC of one point scatterer: pulses arriving at the
    transmitter-scatterer-receiver travel time; the image peaks there."""
    pos = np.column_stack([np.linspace(0, 7, 8), np.zeros(8)])
    t = np.arange(600) * 0.01
    target, c, f, t0 = (4.3, 3.8), 5.9, 4.0, 0.5
    d = np.hypot(pos[:, 0] - target[0], pos[:, 1] - target[1])
    arrival = t0 + (d[:, None] + d[None, :]) / c
    s = t[None, None, :] - arrival[:, :, None]
    fmc = np.cos(2 * np.pi * f * s) * np.exp(-(s * f) ** 2)
    x, y = np.arange(0, 8, 0.05), np.arange(1, 7, 0.05)
    px, py = tfm.peak(tfm.tfm(fmc, t, pos, c, x, y, t0=t0), x, y)
    assert abs(px - target[0]) < 0.1 and abs(py - target[1]) < 0.1
    fmc[3, 5, 100] = np.nan
    with pytest.raises(ValueError, match=r"1 values that are not finite \(transmitters 3\)"):
        tfm.tfm(fmc, t, pos, c, x, y, t0=t0)


def test_fmc_fires_one_element_of_the_arrays_on_shared_elements(tmp_path):
    """Run k fires element k of every chosen emitting array (a T11 + T22
    pressure pair fires as one) and leaves the other arrays as they are;
    arrays on different elements need a choice."""
    template = tmp_path / "template"
    p = write_template(template)
    t22 = p.emitters[0]
    pressure = dataclasses.replace(t22, component="T11")
    other = io.Emitter("V1", orientation="1", position1=2, position2=2, n_elements=2)
    p.set_emitters([pressure, t22, other])
    p.write(template / "Parameters.ini2D")
    with pytest.raises(ValueError, match="different elements"):
        batch.expand_fmc(template, tmp_path / "b1")

    m = batch.expand_fmc(template, tmp_path / "b2", components=["T11", "T22"])
    assert len(m["runs"]) == 4 and m["fired"] == ["T11", "T22"]
    assert m["receiver_component"] == "T22"
    run = io.read_params(tmp_path / "b2" / "runs" / "tx2")
    fired = [(e.component, e.n_elements, e.position1, e.position2, e.apodisation, e.focus,
              e.velocity) for e in run.emitters if e.component != "V1"]
    assert fired == [(c, 1, t22.position1 + 2 * t22.pitch, t22.position2, 0, 0, 0.0)
                     for c in ("T11", "T22")]
    assert [e for e in run.emitters if e.component == "V1"] == [other]
    assert [(r.name, r.component, r.n_elements) for r in run.receivers] == [
        ("top", "T22", 4), ("fmc", "T22", 4)]
    assert run.value("Is skip file created") == 1 and run.value("Is done file created") == 1


def test_an_fmc_run_with_more_steps_than_the_others_is_refused(tmp_path, check_exe):
    """A run of an FMC that would take more steps than the others (its
    traces could not be stacked) is refused by run and slurm before
    anything starts, with its step count and the others'."""
    template = tmp_path / "template"
    write_template(template)
    b = tmp_path / "fmc"
    assert cli("fmc", template, b).returncode == 0
    p = io.read_params(b / "runs" / "tx1")
    usual = p.n_steps
    p.set("Simulation Length", 2 * p.value("Simulation Length"))
    p.write(b / "runs" / "tx1" / "Parameters.ini2D")
    for action in ("run", "slurm"):
        out = cli(action, b)
        assert out.returncode == 1, out.stdout + out.stderr
        why = f"  tx1: {p.n_steps} steps where the other runs of the FMC have {usual}"
        assert "batch: 1 of 4 runs refused by wave2d-check, nothing started:" in out.stderr
        assert any(line.startswith(why) for line in out.stderr.splitlines()), out.stderr
        assert not list(b.glob("runs/*/skip")) and not list(b.glob("logs/*"))

@pytest.mark.parametrize("speed", ["0", "-5.9", "nan", "inf"])
def test_tfm_refuses_a_speed_that_is_not_positive_and_finite(tmp_path, speed):
    gathered = tmp_path / "g.npz"
    np.savez(gathered, data=np.ones((2, 2, 50)), time=np.arange(50) * 0.01,
             positions=np.array([[0.0, 0.0], [1.0, 0.0]]), pulse_centre=np.array(0.0))
    out = cli("tfm", gathered, "--speed", speed, "--x", "0:1:0.5", "--y", "0.5:1:0.5", "--save",
              tmp_path / "image.npz")
    assert out.returncode == 1 and "the wave speed must be a finite number above 0" in out.stderr, out.stderr
    assert "peak" not in out.stdout and not (tmp_path / "image.npz").exists()
