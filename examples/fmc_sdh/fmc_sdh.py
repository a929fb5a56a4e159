#!/usr/bin/python3
"""Full matrix capture of a side-drilled hole in a steel block, imaged by TFM.

A 32-element linear array (pitch 0.6 mm, 2 MHz cosine bursts on Tyy) lies
along x on a 32 mm x 24 mm steel block; a 1 mm air-filled hole sits at
x = 19 mm, y = 12 mm (y is the depth).  Every element fires in turn while
every element records (32 runs on GNU parallel), the traces are gathered
into fmc.npz and the total focusing method images the whole block, the
array included, at the compressional wave speed.  A time gate keeps the
array's own emission out of the image.  The flaw appears where the map put
it.

At 2 MHz the top of the pulse's band (3 MHz) gives the shear waves of
steel 10.8 cells per wavelength on the 0.1 mm grid, above the 10 that
wave2d-check asks for: the runs start without a warning.  (At 3 MHz they
would get 7.2 and a warning, for the same grid and cost.)

    /usr/bin/python3 examples/fmc_sdh/fmc_sdh.py [--out DIR] [--jobs N]

writes DIR (default fmc_sdh_out/) with the template, the batch, fmc.npz and
tfm.png, and prints the position of the brightest pixel.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))

import numpy as np  # noqa: E402

from wave2d import batch, io, maps, tfm  # noqa: E402
from wave2d.programs import default_check_exe  # noqa: E402

STEEL = maps.material("steel", 0)                # 7.85 g/cm3, 5.9 and 3.23 mm/us
AIR = io.Material.isotropic(1, 0.0012, 0.34)


def make_template(run_dir, width=32.0, depth=24.0, h=0.1, elements=32, pitch=6,
                  element_width=5, array_depth=1.0, hole=(19.0, 12.0, 0.5),
                  frequency=2.0, length=None):
    """Writes the template run directory: map and parameter file.  Lengths
    in mm, PITCH and ELEMENT_WIDTH in cells.  Returns its Params."""
    run_dir = Path(run_dir)
    run_dir.mkdir(parents=True, exist_ok=True)
    m = maps.MapMaker(width, depth, h, background=STEEL.index)
    m.disc(AIR.index, *hole)
    m.write(run_dir / "Geometry.map2D")

    delay = 1.0 / frequency                      # the burst starts near t = 0
    if length is None:                           # the echo from the far corner
        far = np.hypot(max(hole[0], width - hole[0]), hole[1] - array_depth)
        length = delay + 2.4 * far / STEEL.vp()
    p = io.Params("Full matrix capture of a side-drilled hole in a steel block.\n"
                  "Units: mm, us, mm/us, g/cm3, GPa.\n\n")
    for key, value in [("Vmax    ", 6.0), ("Grid Step", h), ("Simulation Length", round(length, 3)),
                       ("CFL Coefficient", 0.99), ("PML Thickness", 20), ("Vmax in PML", 6.0),
                       ("Type of Source", 1)]:
        p.set(key, value)
    p.set_materials([STEEL, AIR])
    aperture = (elements - 1) * pitch + element_width
    first = int(round(width / h / 2 - aperture / 2))
    p.set_emitters([io.Emitter("T22", signal_type=3, frequency=frequency, delay=delay,
                               bandwidth=0.5, orientation="2",
                               position1=first, position2=int(round(array_depth / h)),
                               n_elements=elements, pitch=pitch, element_width=element_width)])
    p.write(run_dir / "Parameters.ini2D")
    return p


def gate_start(frequency):
    """Start of the time gate (µs): the emitted burst is centred on one
    period and lasts two, so its end plus a period leaves the array's own
    emission out of the traces."""
    return 3.0 / frequency


def image(gathered, x, y, gate=None):
    """TFM at the compressional speed of steel, with an optional time
    gate (start, end) in µs."""
    return tfm.tfm_from_gather(gathered, STEEL.vp(), x, y, gate=gate)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default="fmc_sdh_out", help="output folder (default %(default)s)")
    ap.add_argument("--jobs", default=None, help="GNU parallel jobs (default: one per core)")
    ap.add_argument("--show", action="store_true", help="open the image in a window")
    args = ap.parse_args(argv)

    out = Path(args.out)
    template = out / "template"
    if not template.exists():
        make_template(template)
    if not (out / "batch" / batch.MANIFEST).exists():
        batch.expand_fmc(template, out / "batch")
    try:
        check = bool(default_check_exe())
    except FileNotFoundError:     # the quick start builds the simulator alone
        check = False
        print("wave2d-check is not built: the runs start without being read first "
              "(cmake --build build --target wave2d-check builds it)")
    batch.run_parallel(out / "batch", jobs=args.jobs, check=check)
    gathered = batch.gather(out / "batch", out / "fmc.npz")

    # The whole block, the array's line (y = 1 mm) included.
    x = np.arange(0.5, 31.6, 0.1)
    y = np.arange(0.5, 23.6, 0.1)
    gate = (gate_start(io.read_params(template).emitters[0].frequency), None)
    img = image(gathered, x, y, gate)
    px, py = tfm.peak(img, x, y)
    print(f"TFM peak at x = {px:.2f} mm, y = {py:.2f} mm (hole centre 19.00, 12.00, radius 0.50), "
          f"traces gated from {gate[0]:g} µs")
    ungated = tfm.peak(image(gathered, x, y), x, y)
    print(f"without the gate: peak at x = {ungated[0]:.2f} mm, y = {ungated[1]:.2f} mm")

    import matplotlib
    if not args.show:
        matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    ax = tfm.plot_tfm(img, x, y, gathered["materials"], float(gathered["h"]),
                      positions=gathered["positions"],
                      title=f"TFM, side-drilled hole in steel, traces from {gate[0]:g} µs")
    ax.figure.savefig(out / "tfm.png", dpi=120, bbox_inches="tight")
    print(f"image: {out / 'tfm.png'}")
    if args.show:
        plt.show()


if __name__ == "__main__":
    main()
