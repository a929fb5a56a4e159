"""Total focusing method (TFM): images from a full matrix capture.

For a pixel p, every transmitter-receiver pair (i, j) contributes its trace
at the time the pulse takes from element i to p and back to element j:

    I(p) = | sum_i sum_j  a_ij( t0 + (|p - e_i| + |p - e_j|) / c ) |

with a_ij the analytic signal of trace (i, j) (the trace plus i times its
Hilbert transform, so that the modulus is an envelope), c the wave speed
assumed for the medium and t0 the time at which the emitted pulse peaks.
Samples between two time steps are interpolated linearly.

A time gate keeps the samples of a window (start, end) of the traces and
sets the others to zero.  The elements record their own emission, far
stronger than any echo, at the beginning of the traces: it maps onto the
pixels next to the array, which then outshine the flaws of an image that
includes them.  A gate starting after the emission leaves those pixels
dark and the flaws brightest.

Reference: C. Holmes, B. W. Drinkwater, P. D. Wilcox, "Post-processing of
the full matrix of ultrasonic transmit-receive array data for
non-destructive evaluation", NDT & E International 38 (2005) 701-711.
"""

import numpy as np

from .signals import analytic_signal


def gate_window(time, gate):
    """Boolean mask of the samples at TIME (µs) inside GATE = (start, end)
    in µs, either of them None for no bound; all True when GATE is None."""
    time = np.asarray(time, float)
    if gate is None:
        return np.ones(time.shape, bool)
    start, end = gate
    for bound in (start, end):
        if bound is not None and not np.isfinite(bound):
            raise ValueError(f"the time gate's bounds must be finite numbers (µs), not {gate!r}")
    if start is not None and end is not None and end <= start:
        raise ValueError(f"the time gate ends before it starts: {gate!r}")
    keep = np.ones(time.shape, bool)
    if start is not None:
        keep &= time >= start
    if end is not None:
        keep &= time <= end
    if not keep.any():
        raise ValueError(f"the time gate {gate!r} holds no sample of the traces "
                         f"({time[0]:g} to {time[-1]:g} µs)")
    return keep


def tfm(fmc, time, positions, speed, x, y, t0=0.0, envelope=True, gate=None):
    """TFM image of an FMC.

    fmc: (transmitters, receivers, samples) traces; time: (samples,) times
    of the samples (µs, uniformly spaced from time[0]); positions:
    (elements, 2) element centres (x, y) in mm, the same for transmitters
    and receivers; speed: wave speed (mm/µs); x, y: 1-D pixel coordinates
    (mm); t0: time of the pulse peak in the emitted signal; gate: (start,
    end) in µs of the traces' time, the window of samples kept (see the
    module's text; None keeps every sample).  Returns the (len(x), len(y))
    image, indexed [ix, iy] like the maps: its envelope when ENVELOPE is
    true, else the plain delay-and-sum of the traces."""
    if not (np.ndim(speed) == 0 and np.isfinite(speed) and speed > 0):
        raise ValueError(f"the wave speed must be a finite number above 0 (mm/µs), not {speed!r}")
    fmc = np.asarray(fmc, float)
    n_tx, n_rx, n_t = fmc.shape
    if not np.isfinite(fmc).all():
        rows = np.flatnonzero(~np.isfinite(fmc).all(axis=(1, 2)))
        raise ValueError(f"the FMC holds {int(np.size(fmc) - np.isfinite(fmc).sum())} values that are "
                         f"not finite (transmitters {', '.join(map(str, rows[:8]))}"
                         f"{', ...' if rows.size > 8 else ''}): no image from them")
    time = np.asarray(time, float)
    if not (np.isfinite(time).all() and np.isfinite(np.asarray(positions, float)).all()
            and np.isfinite(speed) and np.isfinite(t0)):
        raise ValueError("times, positions, speed and t0 must be finite")
    dt = time[1] - time[0]
    signals = analytic_signal(fmc) if envelope else fmc
    if gate is not None:
        # After the analytic signal: an echo cut by the gate's edge keeps
        # its envelope instead of ringing.
        signals = np.where(gate_window(time, gate), signals, 0.0)
    px, py = np.meshgrid(np.asarray(x, float), np.asarray(y, float), indexing="ij")
    pos = np.asarray(positions, float)
    # distance from every element to every pixel: (elements, pixels)
    dist = np.hypot(px.ravel()[None, :] - pos[:, 0:1], py.ravel()[None, :] - pos[:, 1:2])
    image = np.zeros(px.size, complex if envelope else float)
    rows = np.arange(n_rx)[:, None]
    for i in range(n_tx):
        t = t0 + (dist[i][None, :] + dist[:n_rx]) / speed        # (receivers, pixels)
        s = (t - time[0]) / dt
        k = np.floor(s).astype(np.int64)
        inside = (k >= 0) & (k < n_t - 1)
        k = np.clip(k, 0, n_t - 2)
        f = s - k
        a = signals[i]
        values = a[rows, k] * (1.0 - f) + a[rows, k + 1] * f
        image += np.where(inside, values, 0.0).sum(axis=0)
    image = image.reshape(px.shape)
    return np.abs(image) if envelope else image


def peak(image, x, y):
    """(x, y) of the brightest pixel of an image."""
    ix, iy = np.unravel_index(np.argmax(np.abs(image)), np.shape(image))
    return float(np.asarray(x)[ix]), float(np.asarray(y)[iy])


def tfm_from_gather(gathered, speed, x, y, envelope=True, gate=None):
    """TFM of a gathered FMC (the dict of wave2d.batch.gather, or of the
    file it saved, read with wave2d.batch.load), with an optional time
    GATE (start, end) in µs.  Traces that are not finite are refused,
    naming their runs."""
    data = np.asarray(gathered["data"], float)
    rows = np.flatnonzero(~np.isfinite(data).all(axis=tuple(range(1, data.ndim))))
    if rows.size and "names" in gathered:
        names = [str(n) for n in np.asarray(gathered["names"])[rows]]
        raise ValueError(f"the FMC holds {int(data.size - np.isfinite(data).sum())} values that are "
                         f"not finite, in the rows of {', '.join(names[:8])}"
                         f"{', ...' if len(names) > 8 else ''}: no image from them")
    return tfm(gathered["data"], gathered["time"], gathered["positions"], speed, x, y,
               t0=float(gathered.get("pulse_centre", 0.0)), envelope=envelope, gate=gate)


def plot_tfm(image, x, y, materials=None, h=None, ax=None, db=True, dynamic=30.0,
             positions=None, title=None):
    """Draws a TFM image (in dB below its peak when DB, down to -DYNAMIC) on
    AX, with the outlines of the map's materials (an (X, Y) array of
    material indices with cell size H) and the element positions.  Depth
    (y) runs downwards.  Returns the axes."""
    import matplotlib.pyplot as plt

    from . import plot

    if ax is None:
        _, ax = plt.subplots(figsize=(6, 5))
    img = plot.to_db(image, -dynamic) if db else np.abs(np.asarray(image, float))
    x, y = np.asarray(x, float), np.asarray(y, float)
    dx = (x[1] - x[0]) / 2 if len(x) > 1 else 0.5
    dy = (y[1] - y[0]) / 2 if len(y) > 1 else 0.5
    limits = (x[0] - dx, x[-1] + dx, y[-1] + dy, y[0] - dy)
    im = ax.imshow(img.T, origin="upper", cmap="inferno", aspect="equal", extent=limits,
                   vmin=-dynamic if db else None, vmax=0.0 if db else None)
    ax.figure.colorbar(im, ax=ax, label="dB" if db else "amplitude")
    if materials is not None and h is not None:
        plot.plot_outlines(materials, h, ax, color="cyan")
    if positions is not None:
        pos = np.asarray(positions)
        ax.plot(pos[:, 0], pos[:, 1], "s", color="white", markersize=3)
    ax.set_xlim(limits[0], limits[1])
    ax.set_ylim(limits[2], limits[3])
    ax.set_xlabel("x (mm)")
    ax.set_ylabel("y (mm)")
    if title:
        ax.set_title(title)
    return ax
