"""Patterns and their scratches are released: the heap stays the same size
over 100,000 compiles and searches."""

import ctypes
import ctypes.util
import gc

import duzozi16


class _mallinfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                 "fordblks", "keepcost")]


def _heap_in_use():
    """Bytes the C heap has handed out (glibc's mallinfo2), else the resident set."""
    libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6")
    if hasattr(libc, "mallinfo2"):
        libc.mallinfo2.argtypes = []
        libc.mallinfo2.restype = _mallinfo2
        info = libc.mallinfo2()
        return info.uordblks + info.hblkhd
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def _round(n):
    for i in range(n):
        engine = ("fixed", "mismatch", "regex", "soundex", "edit")[i % 5]
        p = duzozi16.compile(["Robert", "Rupert %d" % (i % 10), r"\(a\)\1"][i % 3] if engine == "regex"
                             else "Robert %d" % (i % 10), engine=engine,
                             errors={"mismatch": 2, "edit": 1}.get(engine, 0))
        m = p.search("skipper Robert 7 Kell")
        if m is not None:
            m.group()
        p.count(b"Robert 1\nRupert 2\n")


def test_no_leak_over_100000_compiles():
    _round(2000)
    gc.collect()
    before = _heap_in_use()
    _round(100000)
    gc.collect()
    grown = _heap_in_use() - before
    # One leaked pattern or scratch would be several hundred bytes at least:
    # 100,000 of them tens of megabytes.
    assert grown < 2 << 20, "the heap grew by %d bytes over 100,000 compiles" % grown
