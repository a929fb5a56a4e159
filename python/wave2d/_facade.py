"""A module that gathers the names of the modules holding its parts, so that
an old module name (wave2d.io, wave2d.sim, wave2d.batch) keeps its interface.

A name set on the gathering module (a test's monkeypatch) is set too in every
part that holds the same object, so that the parts' own calls see it.
"""

import sys
import types


class Facade(types.ModuleType):
    """The class given to a gathering module (see :func:`gather`)."""

    def __setattr__(self, name, value):
        if not name.startswith("__"):
            old = self.__dict__.get(name, _ABSENT)
            for part in self.__dict__.get("_PARTS", ()):
                if old is not _ABSENT and part.__dict__.get(name, _ABSENT) is old:
                    setattr(part, name, value)
        super().__setattr__(name, value)

    def __delattr__(self, name):
        old = self.__dict__.get(name, _ABSENT)
        for part in self.__dict__.get("_PARTS", ()):
            if old is not _ABSENT and part.__dict__.get(name, _ABSENT) is old:
                delattr(part, name)
        super().__delattr__(name)


_ABSENT = object()


def gather(name, *parts):
    """Gives module NAME every name (public or not) of the modules PARTS, the
    first part that defines a name winning, and makes it a :class:`Facade`."""
    module = sys.modules[name]
    for part in reversed(parts):
        for key, value in vars(part).items():
            if not key.startswith("__"):
                module.__dict__[key] = value
    module.__dict__["_PARTS"] = tuple(parts)
    module.__class__ = Facade
