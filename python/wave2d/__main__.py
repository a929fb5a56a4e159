"""``python3 -m wave2d``: the command line of :mod:`wave2d.cli`."""

import sys

from .cli import main

sys.exit(main())
