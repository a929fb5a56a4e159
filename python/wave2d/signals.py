"""The source pulses the simulator generates for emitters with a positive
signal code, computed the same way (same constants, same order of
operations, the C library's sin and exp), so that a trace can be compared
with what was emitted.

Codes: 2 first derivative of a Gaussian with f as width parameter; 3 cosine
burst; 10 to 14 first to fifth derivative of a Gaussian; any other positive
code a sine burst.  The bursts have a Gaussian envelope of relative
bandwidth b; every pulse is centred on the sample ``trunc(delay / dt)`` and
normalised to a peak of 1.
"""

from __future__ import annotations

import math

import numpy as np

#: Envelope factor of the Gaussian-derivative codes.
GAUSSIAN_FACTORS = {2: 1.0, 10: 4.44, 11: 3.116, 12: 2.5, 13: 2.2, 14: 2.05}


def _trunc32(value: float) -> int:
    if math.isnan(value):
        return 0
    return int(max(min(value, 2147483647.0), -2147483648.0))


def generate_signal(code: int, frequency: float, delay: float, bandwidth: float, dt: float,
                    n: int) -> np.ndarray:
    """The ``n`` samples (one per time step ``dt``) of a generated pulse."""
    if code <= 0:
        raise ValueError("codes 0 and below name signal files")
    e = _trunc32(delay / dt)
    s = [0.0] * max(n, 0)
    for i in range(len(s)):
        m = i - e
        if code in GAUSSIAN_FACTORS:
            x = m * (GAUSSIAN_FACTORS[code] * frequency) * dt
            s[i] = (e - i) * math.exp(-x * x)
        else:
            phase = m * (6.283 * frequency) * dt
            x = m * (2 * bandwidth * frequency) * dt
            wave = math.cos(phase) if code == 3 else math.sin(phase)
            s[i] = wave * math.exp(-x * x)
    order = code - 10 if 11 <= code <= 14 else 0
    if len(s) > order:
        if order == 1:
            for i in range(len(s) - 1):
                s[i] = s[i + 1] - s[i]
        elif order == 2:
            for i in range(len(s) - 2):
                s[i] = s[i] + s[i + 2] - 2 * s[i + 1]
        elif order == 3:
            for i in range(len(s) - 3):
                s[i] = s[i + 3] - 3 * s[i + 2] + 3 * s[i + 1] - s[i]
        elif order == 4:
            for i in range(len(s) - 4):
                s[i] = s[i + 4] - 4 * s[i + 3] + 6 * s[i + 2] - 4 * s[i + 1] + s[i]
    peak = max((abs(v) for v in s), default=0.0)
    out = np.array(s, dtype=np.float64)
    return out / peak if peak != 0 else out


def resample(samples, dt_from: float, dt_to: float, n: int) -> np.ndarray:
    """``n`` samples at the time step ``dt_to`` of a signal sampled at
    ``dt_from`` (µs): sample j is the value at time j·dt_to, interpolated
    linearly between the two samples around it, and 0 after the last one
    (which the simulator plays after the end of a signal file).  A pulse
    keeps its times and frequencies; sampled finely (many samples per
    period, as a stable time step gives), linear interpolation changes its
    spectrum by far less than a percent."""
    s = np.asarray(samples, float).ravel()
    n = max(int(n), 0)
    if s.size == 0:
        return np.zeros(n)
    t = np.arange(n) * float(dt_to)
    out = np.interp(t, np.arange(s.size) * float(dt_from), s)
    out[t > (s.size - 1) * float(dt_from) + 1e-9 * float(dt_to)] = 0.0  # after the last sample
    return out


def emitted_signal(emitter, dt: float, n: int, run_dir=None) -> np.ndarray:
    """The samples an emitter record (:class:`wave2d.io.Emitter`) plays:
    generated, or read from its signal file (inside ``run_dir`` for negative
    codes), cut or padded to ``n`` samples."""
    from . import io
    import os

    if emitter.signal_type > 0:
        return generate_signal(emitter.signal_type, emitter.frequency, emitter.delay, emitter.bandwidth, dt, n)
    path = emitter.signal_file
    if emitter.signal_type < 0:
        path = os.path.join(str(run_dir or "."), path)
    samples = io.read_signal(path)[:n]
    return np.concatenate([samples, np.zeros(n - samples.size)])


def analytic_signal(traces) -> np.ndarray:
    """Analytic signal along the last axis (the FFT form of the Hilbert
    transform): the positive frequencies doubled, the negative ones removed."""
    traces = np.asarray(traces, float)
    n = traces.shape[-1]
    if n == 0:
        return traces.astype(complex)
    weights = np.zeros(n)
    weights[0] = 1.0
    weights[1:(n + 1) // 2] = 2.0
    if n % 2 == 0:
        weights[n // 2] = 1.0
    return np.fft.ifft(np.fft.fft(traces, axis=-1) * weights, axis=-1)


def envelope(traces) -> np.ndarray:
    """Envelope of traces along their last axis: the modulus of the analytic
    signal."""
    return np.abs(analytic_signal(traces))
