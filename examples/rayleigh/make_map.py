#!/usr/bin/env python3
"""Writes Geometry.map2D: a 40 mm x 15 mm aluminium block (material 1
everywhere) on 0.1 mm cells (400 x 150). Its top edge is the free surface.

Map layout: X and Y as little-endian int32, then one material byte per cell,
cell (i, j) at offset 8 + i*Y + j (y runs fastest)."""
import struct

X, Y = 400, 150
with open("Geometry.map2D", "wb") as f:
    f.write(struct.pack("<ii", X, Y))
    f.write(bytes([1]) * (X * Y))
