"""Every public name of the package carries its documentation."""

import importlib
import inspect

import duzozi16


def _public(module):
    names = []
    for name in module.__all__:
        obj = getattr(module, name)
        names.append(("%s.%s" % (module.__name__, name), obj))
        if inspect.isclass(obj):
            slots = getattr(obj, "__slots__", {})
            for member, value in vars(obj).items():
                if member.startswith("_") and member != "__init__":
                    continue
                if member in slots:  # an attribute, documented by the slots' table
                    names.append(("%s.%s" % (name, member), slots[member]))
                elif member != "__init__":
                    names.append(("%s.%s" % (name, member), value))
    return names


def test_every_public_name_has_a_docstring():
    modules = [duzozi16]
    try:
        modules.append(importlib.import_module("duzozi16.dask"))
    except ImportError:  # without Dask
        pass
    missing = []
    for module in modules:
        assert module.__doc__
        for name, obj in _public(module):
            if isinstance(obj, str):
                doc = obj
            elif inspect.isclass(obj) or callable(obj) or isinstance(obj, property):
                doc = inspect.getdoc(obj)
            else:
                continue  # data: ENGINES, library_path, documented where they are set
            if not doc:
                missing.append(name)
    assert missing == []
