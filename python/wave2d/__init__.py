"""Python toolkit for the wave2d elastic-wave simulator.

Readers and writers for every file of a run directory (``wave2d.io``), a
geometry-map maker (``wave2d.maps``), plots (``wave2d.plot``), movies of
snapshot series (``wave2d.movie``), a command line (``python3 -m wave2d``) and
simulations built, run and read in one Python session (``wave2d.sim``:
``Model``, ``Simulation``, ``Source``, ``Receiver``, ``Result``).

Only NumPy is needed to read and write files; matplotlib and Pillow are
imported by the plotting and movie modules when they are used.
"""

from .io import (  # noqa: F401
    COMPONENTS,
    ArraySource,
    Emitter,
    Material,
    Params,
    ReceiverArray,
    ReceiverInfo,
    SnapshotInfo,
    component_shape,
    find_map,
    find_params,
    image_folder,
    initial_field_path,
    list_snapshots,
    max_map_path,
    read_array_source,
    read_initial_field,
    read_map,
    read_params,
    read_receiver,
    read_receivers,
    read_signal,
    read_signal_dt,
    signal_dt_path,
    read_snapshot,
    read_snapshot_series,
    receiver_path,
    snapshot_path,
    write_array_source,
    write_initial_field,
    write_map,
    write_params,
    write_receiver,
    write_signal,
    write_signal_dt,
    write_snapshot,
)

from .signals import emitted_signal, generate_signal, resample  # noqa: F401,E402
from . import maps  # noqa: F401,E402
from .case import CaseWarning  # noqa: F401,E402
from .sim import (  # noqa: F401,E402
    DirectoryInUse,
    GridWarning,
    Model,
    Receiver,
    Result,
    Simulation,
    SimulationError,
    SimulatorWarning,
    Source,
    run,
    source_amplitude,
)

__version__ = "0.1.0"
