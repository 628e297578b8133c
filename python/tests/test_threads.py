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


# (pattern, compile options, a line of every buffer): searches whose engines
# once shared state between threads: a regular expression's text start, and
# the case-blind exact search's working copies.
SERIAL = [("needle", dict(engine="fixed", ignore_case=True), b"line %d holds a NeEdLe and more\n"),
          ("needle", dict(engine="mismatch", ignore_case=True), b"line %d holds a NeEdLe and more\n"),
          ("^the", dict(), b"the line %d starts with the word\n")]


@pytest.mark.parametrize("pattern, options, line", SERIAL)
def test_searches_that_copy_or_anchor_share_a_pattern_safely(pattern, options, line):
    buffers = [(line % t) * 50000 for t in range(8)]
    p = duzozi16.compile(pattern, **options)
    assert _count_in_threads(p.count, buffers, 50000) == []
    assert _count_in_threads(lambda b: sum(1 for _ in p.finditer(b)), buffers[:2], 50000) == []


# The library's own threads, without the GIL: a regular expression whose ^
# reads where its text starts, and an exact search that ignores case, which
# copies each text it searches, each scanned by eight threads at once.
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


@pytest.mark.parametrize("pattern, engine, flags, line", [
    ("needle", _lib.DZ_FIXED, _lib.DZ_IGNORE_CASE, "line %d holds a NeEdLe and more\n"),
    ("^the", _lib.DZ_REGEX, 0, "the line %d starts with the word\n")])
def test_library_scans_from_threads_at_once(pattern, engine, flags, line):
    run = subprocess.run([sys.executable, "-c", RACE, pattern, str(engine), str(flags), line],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0 and run.stdout.strip() == "wrong counts: 0", (run.stdout, run.stderr[-300:])


# (pattern, compile options) of every engine, over a text none of them matches.
ENGINES = [("needle", dict(engine="fixed")), ("needle", dict(engine="fixed", ignore_case=True)),
           ("needles", dict(engine="mismatch", errors=2)), (r"\<ne*dle\>", dict()),
           ("Needle", dict(engine="soundex")), ("needle", dict(engine="edit", errors=1))]
LONG_TEXT = b"a line of hay, and more hay, and nothing else at all\n" * 40000


@pytest.mark.parametrize("call", ["count", "search", "finditer"])
@pytest.mark.parametrize("pattern, options", ENGINES)
def test_long_scans_release_the_gil(pattern, options, call):
    # With a switch interval longer than the test, a thread that keeps the
    # GIL runs until it blocks: the main thread, waiting for the scanning
    # thread to start, wakes while a scan is under way only if the scan
    # released the GIL.
    p = duzozi16.compile(pattern, **options)
    run = {"count": p.count, "search": p.search, "finditer": lambda t: list(p.finditer(t))}[call]
    assert not run(LONG_TEXT)
    started = threading.Event()
    state = {"scanning": False, "stop": False}

    def scan():
        started.set()
        state["scanning"] = True
        for _ in range(200):
            if state["stop"]:
                break
            run(LONG_TEXT)
        state["scanning"] = False

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        t = threading.Thread(target=scan)
        t.start()
        started.wait()
        seen = state["scanning"]
        state["stop"] = True
        t.join()
    finally:
        sys.setswitchinterval(interval)
    assert seen, "%s of %r kept the GIL" % (call, p)
