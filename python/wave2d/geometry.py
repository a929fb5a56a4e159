"""Where the elements of a receiver array lie: the centres of their cells
on the staggered grid of the recorded component.  Kept apart from the
batch tools and the plots so that both (and the simulations) can use it
without importing each other."""

import numpy as np

from . import io


def element_positions(info):
    """(N, 2) centres (x, y) in mm of the elements of a receiver file, on the
    staggered grid of its component (Txx and Tyy at cell centres, Vx on
    x-faces, Vy on y-faces, Txy on corners)."""
    x, y = info.element_centres()
    ox, oy = io.QUANTITY_ORIGINS.get(info.component, (0.0, 0.0))
    return np.column_stack([x + ox * info.h, y + oy * info.h])
