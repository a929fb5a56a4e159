#!/usr/bin/env python3
"""Writes Geometry.map2D: a 16 mm x 16 mm water tank (material 0) with an
aluminium plate (material 1) from y = 2 mm to y = 9 mm, crossed by a
water-filled side-drilled hole of diameter 2 mm centred at x = 9 mm,
y = 4.5 mm, on 0.05 mm cells (320 x 320).

Map layout: X and Y as little-endian int32, then one material byte per cell,
cell (i, j) at offset 8 + i*Y + j (y runs fastest)."""
import struct

X, Y, H = 320, 320, 0.05
plate = (2.0, 9.0)
hole_x, hole_y, hole_r = 9.0, 4.5, 1.0
with open("Geometry.map2D", "wb") as f:
    f.write(struct.pack("<ii", X, Y))
    cells = bytearray()
    for i in range(X):
        for j in range(Y):
            x, y = (i + 0.5) * H, (j + 0.5) * H
            in_plate = plate[0] <= y < plate[1]
            in_hole = (x - hole_x) ** 2 + (y - hole_y) ** 2 <= hole_r ** 2
            cells.append(1 if in_plate and not in_hole else 0)
    f.write(cells)
