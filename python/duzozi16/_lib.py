"""The shared library's C interface (duzozi.h) declared for ctypes.

Every function used is given its argument and result types here, and the
library is found once, when the package is first imported.
"""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys

# ---- engines, flags and codes: the numbers of duzozi.h --------------------------
DZ_FIXED = 1
DZ_MISMATCH = 2
DZ_REGEX = 3
DZ_SOUNDEX = 4
# Insertions, deletions and substitutions (edit distance); None for a
# library without the engine, which then refuses engine="edit".
DZ_EDIT = 5

DZ_IGNORE_CASE = 0x1
DZ_LINE_LF = 0x2
DZ_LINE_CR = 0x4
DZ_ALL_MATCH = 0x8

DZ_SCAN_INVERT = 0x1
DZ_SCAN_MATCHES = 0x2

DZ_OK = 0
DZ_FAILED = -1
DZ_E_NO_MEMORY = 2
DZ_E_INVALID_ARGUMENT = 100
DZ_E_INVALID_ENGINE = 101
DZ_E_INVALID_ERRORS = 103

DZ_MESSAGE_BYTES = 128
DZ_TAGS = 10
DZ_NO_TAG = (1 << (8 * ctypes.sizeof(ctypes.c_size_t))) - 1

# The library's file name and the major version its interface belongs to.
LIBRARY_NAME = "libduzozi16.so"
SONAME = "libduzozi16.so.6"
LIBRARY_VARIABLE = "DUZOZI16_LIBRARY"
PREFIX_VARIABLE = "DUZOZI16_PREFIX"


class dz_error(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("message", ctypes.c_char * DZ_MESSAGE_BYTES)]


class dz_match(ctypes.Structure):
    _fields_ = [
        ("start", ctypes.c_size_t),
        ("end", ctypes.c_size_t),
        ("errors", ctypes.c_int),
        ("pattern", ctypes.c_int),
        ("tag_start", ctypes.c_size_t * DZ_TAGS),
        ("tag_end", ctypes.c_size_t * DZ_TAGS),
    ]


class dz_span(ctypes.Structure):
    _fields_ = [("start", ctypes.c_size_t), ("end", ctypes.c_size_t)]


class dz_line(ctypes.Structure):
    _fields_ = [
        ("text", ctypes.c_void_p),
        ("length", ctypes.c_size_t),
        ("number", ctypes.c_uint64),
        ("offset", ctypes.c_uint64),
        ("matches", ctypes.POINTER(dz_span)),
        ("match_count", ctypes.c_size_t),
    ]


# Opaque handles travel as plain addresses.
dz_pattern_p = ctypes.c_void_p
dz_scratch_p = ctypes.c_void_p
dz_line_callback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(dz_line))


def _declare(lib):
    """Declares the argument and result types of every function of duzozi.h."""
    P = ctypes.POINTER
    size_t = ctypes.c_size_t
    lib.dz_error_message.argtypes = [ctypes.c_int]
    lib.dz_error_message.restype = ctypes.c_char_p
    lib.dz_compile.argtypes = [ctypes.c_char_p, size_t, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                               P(dz_pattern_p), P(dz_error)]
    lib.dz_compile.restype = ctypes.c_int
    lib.dz_compile_set.argtypes = [P(ctypes.c_char_p), P(size_t), size_t, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_uint, P(dz_pattern_p), P(dz_error)]
    lib.dz_compile_set.restype = ctypes.c_int
    lib.dz_free.argtypes = [dz_pattern_p]
    lib.dz_free.restype = None
    lib.dz_scratch_new.argtypes = [dz_pattern_p, P(dz_scratch_p), P(dz_error)]
    lib.dz_scratch_new.restype = ctypes.c_int
    lib.dz_scratch_free.argtypes = [dz_scratch_p]
    lib.dz_scratch_free.restype = None
    # The text is a c_void_p: it takes bytes without a copy, and a buffer's
    # address as an int. The match record is passed by its address too: an
    # int is the cheapest argument ctypes converts, and dz_search is called
    # once per short text.
    lib.dz_search.argtypes = [dz_pattern_p, dz_scratch_p, ctypes.c_void_p, size_t, ctypes.c_void_p, P(dz_error)]
    lib.dz_search.restype = ctypes.c_int
    lib.dz_scan.argtypes = [dz_pattern_p, dz_scratch_p, ctypes.c_void_p, size_t, ctypes.c_uint,
                            dz_line_callback, ctypes.c_void_p, P(ctypes.c_uint64), P(dz_error)]
    lib.dz_scan.restype = ctypes.c_int
    lib.dz_soundex.argtypes = [ctypes.c_char_p, size_t, ctypes.c_char_p, size_t]
    lib.dz_soundex.restype = ctypes.c_long
    return lib


def _here():
    return os.path.dirname(os.path.abspath(__file__))


def _prefix_libdirs(prefix):
    multiarch = getattr(sys.implementation, "_multiarch", None)
    dirs = [os.path.join(prefix, "lib")]
    if multiarch:
        dirs.append(os.path.join(prefix, "lib", multiarch))
    dirs.append(os.path.join(prefix, "lib64"))
    return dirs


def _pkg_config_libdir():
    tool = shutil.which("pkg-config")
    if not tool:
        return None
    try:
        out = subprocess.run([tool, "--variable=libdir", "duzozi16"], capture_output=True, text=True,
                             timeout=10)
    except (OSError, subprocess.SubprocessError):
        return None
    return out.stdout.strip() or None if out.returncode == 0 else None


def candidates():
    """The places the library is looked for, in order, as (where, path) pairs.

    1. DUZOZI16_LIBRARY: the library's path, or a folder that holds it;
    2. a copy inside the package's folder;
    3. a CMake build folder of the source tree the package sits in (build/);
    4. DUZOZI16_PREFIX, Python's own prefix, and the prefix pkg-config
       knows for duzozi16 (an install by `cmake --install build --prefix P`);
    5. the dynamic loader's own search (LD_LIBRARY_PATH, ldconfig's cache),
       then /usr/local/lib, CMake's default install prefix.
    """
    found = []
    given = os.environ.get(LIBRARY_VARIABLE)
    if given:
        if os.path.isdir(given):
            found.append((LIBRARY_VARIABLE, os.path.join(given, LIBRARY_NAME)))
        else:
            found.append((LIBRARY_VARIABLE, given))
        return found
    here = _here()
    found.append(("package folder", os.path.join(here, LIBRARY_NAME)))
    tree = os.path.dirname(os.path.dirname(here))
    if os.path.isfile(os.path.join(tree, "include", "duzozi.h")):
        found.append(("source tree build", os.path.join(tree, "build", LIBRARY_NAME)))
    prefixes = []
    if os.environ.get(PREFIX_VARIABLE):
        prefixes.append((PREFIX_VARIABLE, os.environ[PREFIX_VARIABLE]))
    prefixes.append(("Python prefix", sys.prefix))
    for where, prefix in prefixes:
        for d in _prefix_libdirs(prefix):
            found.append((where, os.path.join(d, LIBRARY_NAME)))
    libdir = _pkg_config_libdir()
    if libdir:
        found.append(("pkg-config", os.path.join(libdir, LIBRARY_NAME)))
    found.append(("dynamic loader", SONAME))
    for d in _prefix_libdirs("/usr/local"):
        found.append(("/usr/local", os.path.join(d, LIBRARY_NAME)))
    return found


def load():
    """Loads the library from the first place that has it; ImportError lists where it looked."""
    tried = []
    for where, path in candidates():
        if os.sep in path and not os.path.exists(path):
            tried.append("%s: %s (absent)" % (where, path))
            continue
        try:
            lib = ctypes.CDLL(path)
        except OSError as e:
            tried.append("%s: %s (%s)" % (where, path, e))
            continue
        if not hasattr(lib, "dz_compile"):
            tried.append("%s: %s (a library without the dz_ interface)" % (where, path))
            continue
        return _declare(lib), path
    raise ImportError("duzozi16: the shared library %s was not found; set %s to its path. Looked in:\n  %s"
                      % (LIBRARY_NAME, LIBRARY_VARIABLE, "\n  ".join(tried)))


lib, path = load()
# The same library, called with the GIL held: for short calls, where
# releasing and taking back the GIL would cost more than the call.
held = _declare(ctypes.PyDLL(path))
