#!/usr/bin/env python3
"""Writes Geometry.map2D: a 20 mm x 15 mm water tank (material 0) holding an
aluminium disc (material 1) of radius 2 mm centred at x = 10 mm, y = 10 mm,
on 0.05 mm cells (400 x 300).

Map layout: X and Y as little-endian int32, then one material byte per cell,
cell (i, j) at offset 8 + i*Y + j (y runs fastest)."""
import struct

X, Y, H = 400, 300, 0.05
cx, cy, r = 10.0, 10.0, 2.0
with open("Geometry.map2D", "wb") as f:
    f.write(struct.pack("<ii", X, Y))
    cells = bytearray()
    for i in range(X):
        for j in range(Y):
            x, y = (i + 0.5) * H, (j + 0.5) * H
            cells.append(1 if (x - cx) ** 2 + (y - cy) ** 2 <= r * r else 0)
    f.write(cells)
