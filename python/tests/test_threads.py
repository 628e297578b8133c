"""One pattern searched from many threads at once, each with its own scratch."""

import random
import subprocess
import sys
import threading

import pytest

import duzozi16
from conftest import random_text
from duzozi16 import _lib


def test_threads_sharing_a_pattern_see_what_one_thread_sees():
    cases = [("abcab", dict(engine="mismatch", errors=1, ignore_case=True)),
             ("abcabcabcabcabcabcab", dict(engine="mismatch", errors=4)),
             (r"\<\(a.\)b*\1", dict(ignore_case=True)), ("abt", dict(engine="soundex"))]
    threads_count = 12
    for pattern, options in cases:
        p = duzozi16.compile(pattern, **options)
        rng = random.Random(pattern)
        buffers = [random_text(rng, 300, b"abcAB t") for _ in range(threads_count)]
        alone = [(p.count(b), [m.span() for m in p.finditer(b)],
                  [None if m is None else (m.span(), m.errors, m.groups())
                   for m in map(p.search, b.split(b"\n"))]) for b in buffers]
        together = [None] * threads_count
        start = threading.Barrier(threads_count)
        failures = []

        def work(t):
            try:
                start.wait()
                for _ in range(3):
                    b = buffers[t]
                    together[t] = (p.count(b), [m.span() for m in p.finditer(b)],
                                   [None if m is None else (m.span(), m.errors, m.groups())
                                    for m in map(p.search, b.split(b"\n"))])
            except BaseException as e:
                failures.append(e)

        workers = [threading.Thread(target=work, args=(t,)) for t in range(threads_count)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        assert not failures
        assert together == alone, pattern


def test_a_thread_that_ends_releases_its_scratch():
    p = duzozi16.compile("needle", engine="fixed")
    seen = []
    for _ in range(50):
        t = threading.Thread(target=lambda: seen.append(p.search(b"a needle").span()))
        t.start()
        t.join()
    assert seen == [(2, 8)] * 50
    # Each thread's scratch went with its thread: none is left on the pattern
    # but this thread's own.
    p.search(b"needle")
    assert len(p._local.__dict__) == 1


def _count_in_threads(count, buffers, lines):
    failures = []

    def work(b):
        for _ in range(3):
            if count(b) != lines:
                failures.append(b[:20])

    workers = [threading.Thread(target=work, args=(b,)) for b in buffers]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return failures


# (pattern, compile options, a line of every buffer): the searches the
# library cannot run in two threads at once (see the known fault below).
SERIAL = [("needle", dict(engine="fixed", ignore_case=True), b"line %d holds a NeEdLe and more\n"),
          ("needle", dict(engine="mismatch", ignore_case=True), b"line %d holds a NeEdLe and more\n"),
          ("^the", dict(), b"the line %d starts with the word\n")]


@pytest.mark.parametrize("pattern, options, line", SERIAL)
def test_searches_the_library_runs_one_at_a_time_share_a_pattern_safely(pattern, options, line):
    # The package runs these one at a time in a process.
    buffers = [(line % t) * 50000 for t in range(8)]
    p = duzozi16.compile(pattern, **options)
    assert _count_in_threads(p.count, buffers, 50000) == []
    assert _count_in_threads(lambda b: sum(1 for _ in p.finditer(b)), buffers[:2], 50000) == []


# KNOWN FAULTS OF THE C LIBRARY, shown here until they are mended: threads
# that scan at once with one pattern, each with its own scratch, get wrong
# counts or corrupt the heap.
# - DZ_REGEX: RGREP keeps the start of the text it searches in a process-wide
#   variable (searchTextStart, rgrep/match.cpp) that the line-start and
#   word-boundary tests read, so one thread's ^ is judged against another
#   thread's text: "^the" counts fewer lines than it does alone.
# - DZ_FIXED (or DZ_MISMATCH with 0 errors) with DZ_IGNORE_CASE: the exact
#   search takes its upper-cased copy of each text from LocalAlloc
#   (agrep/search.cpp), and the local heap keeps its one released block in a
#   global with no lock (platform/memory.cpp): two threads take and free the
#   same block, and the process aborts.
# The package keeps the GIL for those calls; these tests call dz_scan
# without it, in a process of their own.
RACE = r"""
import ctypes, sys, threading
from duzozi16 import _lib
pattern = ctypes.c_void_p()
text, engine, flags, line = sys.argv[1].encode(), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4].encode()
assert _lib.lib.dz_compile(text, len(text), engine, 0, flags, ctypes.byref(pattern), None) == 0
buffers = [(line % t) * 100000 for t in range(8)]
wrong = []
start = threading.Barrier(len(buffers))
def work(b):
    scratch = ctypes.c_void_p()
    _lib.lib.dz_scratch_new(pattern, ctypes.byref(scratch), None)
    start.wait()
    for _ in range(3):
        n = ctypes.c_uint64()
        _lib.lib.dz_scan(pattern, scratch, b, len(b), 0, _lib.dz_line_callback(), None, ctypes.byref(n), None)
        if n.value != 100000:
            wrong.append(n.value)
    _lib.lib.dz_scratch_free(scratch)
threads = [threading.Thread(target=work, args=(b,)) for b in buffers]
[t.start() for t in threads]
[t.join() for t in threads]
print("wrong counts:", len(wrong))
"""


@pytest.mark.xfail(reason="C library faults: a process-wide variable of the regular-expression search, and the "
                          "local heap shared by threads without a lock; remove this mark when the test passes",
                   strict=False)
@pytest.mark.parametrize("pattern, engine, flags, line", [
    ("needle", _lib.DZ_FIXED, _lib.DZ_IGNORE_CASE, "line %d holds a NeEdLe and more\n"),
    ("^the", _lib.DZ_REGEX, 0, "the line %d starts with the word\n")])
def test_library_scans_from_threads_at_once(pattern, engine, flags, line):
    run = subprocess.run([sys.executable, "-c", RACE, pattern, str(engine), str(flags), line],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0 and run.stdout.strip() == "wrong counts: 0", (run.stdout, run.stderr[-300:])
