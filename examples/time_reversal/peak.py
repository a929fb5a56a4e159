#!/usr/bin/env python3
"""Prints where a snapshot or maximum map (".snp2D") takes its largest value.

usage: peak.py FILE [MARGIN]   (cells within MARGIN of the border are ignored)"""
import struct
import sys

raw = open(sys.argv[1], "rb").read()
margin = int(sys.argv[2]) if len(sys.argv) > 2 else 0
nx, ny = struct.unpack_from("<ii", raw, 0)
values = struct.unpack_from(f"<{nx * ny}f", raw, 32)
best = max(((values[x * ny + y], x, y) for x in range(margin, nx - margin) for y in range(margin, ny - margin)))
print(f"maximum {best[0]:.4g} at cell ({best[1]}, {best[2]})")
