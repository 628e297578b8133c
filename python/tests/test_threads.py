"""One pattern searched from many threads at once, each with its own scratch."""

import random
import threading

import duzozi16
from conftest import random_text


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
