#!/usr/bin/env python3
"""Reverses in time every trace of the receiver files of run 1 and writes them
as array source files for run 2.

usage: reverse.py RECORD_DIR PLAYBACK_DIR

Receiver file: char kind, int32 N, Position1, Position2, pitch, width,
double H, int32 Ns, double period, then N*Ns doubles (element after element)."""
import struct
import sys

record, playback = sys.argv[1], sys.argv[2]
for side in ["bottom", "top", "left", "right"]:
    raw = open(f"{record}{side}_T22.rcv2D", "rb").read()
    n = struct.unpack_from("<i", raw, 1)[0]
    ns = struct.unpack_from("<i", raw, 29)[0]
    traces = struct.unpack_from(f"<{n * ns}d", raw, 41)
    reversed_traces = []
    for k in range(n):
        reversed_traces.extend(reversed(traces[k * ns:(k + 1) * ns]))
    with open(f"{playback}{side}.rcv2D", "wb") as f:
        f.write(raw[:41])
        f.write(struct.pack(f"<{n * ns}d", *reversed_traces))
