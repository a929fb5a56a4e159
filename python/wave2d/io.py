"""Readers and writers for every file of a wave2d run directory.

Binary files are little-endian with no padding:

* geometry map (``Geometry.map2D``): int32 X, int32 Y, then X*Y material
  bytes, cell (i, j) at offset 8 + i*Y + j (y runs fastest);
* snapshot (``.snp2D``, also maximum maps and initial fields): int32 nx,
  int32 ny, double time, double H, double DeltaT, then nx*ny float32 values,
  element (x, y) at x*ny + y;
* receiver file (``NAME_V1.rcv2D`` ...), also read back as an array source
  file: char kind, int32 N, Position1, Position2, Pitch, ElementWidth,
  double H, int32 Ns, double sampling period, then N*Ns doubles, element
  after element;
* signal file (emitter signals, photoacoustic signal): int32 n, n doubles;
  the toolkit writes beside it a text sidecar ``NAME.dt`` holding the time
  step (µs) of its samples (:func:`write_signal_dt`).

Arrays come back as NumPy arrays indexed ``[x, y]`` (or ``[element,
sample]``), next to a small metadata object; every writer takes the same
pair, so ``write_snapshot(path, *read_snapshot(other))`` copies a file byte
for byte.

The parameter file is a text file of key lines (the key in the first 31
characters, the value from the 32nd) and lists; :class:`Params` keeps its
lines so that an unchanged file is written back byte for byte.

The module gathers its parts: :mod:`wave2d.io_binary` (the binary files),
:mod:`wave2d.io_settings` (the parameter file's settings table, conversions
and list entries) and :mod:`wave2d.io_params` (:class:`Params` and the paths
of a run directory's files); every name of theirs is a name of this module,
and a name set here (a test's monkeypatch) is set in the parts too.
"""

from . import _facade, io_binary, io_params, io_settings

_facade.gather(__name__, io_binary, io_settings, io_params)
