#!/usr/bin/env python3
"""Speed of the Python package, beside the duzozi tool and Python's re.

    python3 python/benchmark.py [count] [search] [dask] [--corpus FILE] [--dask-bytes N] [--dask-files N]

count:   Pattern.count on a 100 MB bytes object against ``duzozi -c`` on the
         same bytes in a file (in the page cache), for each engine;
search:  Pattern.search calls per second on 60-byte lines (exact engine),
         beside re.search on the same lines in the same run;
dask:    duzozi16.dask.grep(count=True) over about 1 GB of files on a
         LocalCluster of 4 worker processes against one of 1 worker (and
         one worker of 4 threads), taking turns run by run.

The corpus is built from the text under /usr/share/doc (changelogs,
copyright files, readmes), repeated to 100 MB, unless --corpus names one.
Every figure is the best of --runs runs. Not a test: it prints figures and
judges nothing but that the counts agree.
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import duzozi16  # noqa: E402

MB = 1000 * 1000


def build_corpus(path, size):
    """Text from /usr/share/doc, without NUL bytes, repeated to ``size`` bytes (whole lines)."""
    parts, total = [], 0
    for root, _, files in sorted(os.walk("/usr/share/doc")):
        for name in sorted(files):
            if not name.startswith(("changelog", "copyright", "NEWS", "README")):
                continue
            full = os.path.join(root, name)
            try:
                with (gzip.open(full) if name.endswith(".gz") else open(full, "rb")) as f:
                    data = f.read()
            except (OSError, EOFError):
                continue
            parts.append(data.replace(b"\0", b""))
            total += len(parts[-1])
            if total > size:
                break
    blob = b"".join(parts) or b"the quick brown fox jumps over the lazy dog\n"
    data = (blob * (size // len(blob) + 1))[:size]
    data = data[:data.rfind(b"\n") + 1]
    with open(path, "wb") as f:
        f.write(data)


def best(runs, fn):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return min(times), result


def tool_path():
    for path in (os.environ.get("DUZOZI16_TOOL"), os.path.join(ROOT, "build", "cli", "duzozi"), shutil.which("duzozi")):
        if path and os.access(path, os.X_OK):
            return path
    sys.exit("the duzozi tool was not found: build it (build/cli/duzozi) or set DUZOZI16_TOOL")


COUNT_CASES = [
    ("-F which", "which", dict(engine="fixed"), ["-F"]),
    ("-F -i which", "which", dict(engine="fixed", ignore_case=True), ["-F", "-i"]),
    ("--max-errors=1 Robert", "Robert", dict(engine="mismatch", errors=1), ["--max-errors=1"]),
    ("--max-errors=2 'the distribution'", "the distribution", dict(engine="mismatch", errors=2),
     ["--max-errors=2"]),
    ("regex ^The", "^The", dict(), []),
    (r"regex \<the\>", r"\<the\>", dict(), []),
    ("-S Smith", "Smith", dict(engine="soundex"), ["-S"]),
]


def bench_count(corpus, runs):
    tool = tool_path()
    with open(corpus, "rb") as f:
        data = f.read()
    print("== Pattern.count on %d bytes in memory vs duzozi -c on the same file (best of %d)" % (len(data), runs))
    print("%-36s %9s %9s %8s %8s" % ("case", "py MB/s", "tool MB/s", "py/tool", "lines"))
    for name, pattern, options, flags in COUNT_CASES:
        p = duzozi16.compile(pattern, **options)
        py_time, py_count = best(runs, lambda: p.count(data))
        command = [tool, "-c"] + flags + ["-e", pattern, corpus]
        tool_time, out = best(runs, lambda: subprocess.run(command, capture_output=True, check=False).stdout)
        tool_count = int(out.decode().strip() or -1)
        agree = "" if tool_count == py_count else "  COUNTS DIFFER: tool %d" % tool_count
        print("%-36s %9.0f %9.0f %8.2f %8d%s" % (name, len(data) / py_time / MB, len(data) / tool_time / MB,
                                               py_time / tool_time, py_count, agree))
    # What the Python side adds to a scan: a call on an empty buffer.
    p = duzozi16.compile("which", engine="fixed")
    empty_time, _ = best(runs, lambda: [p.count(b"") for _ in range(10000)])
    print("one count() call on an empty buffer: %.1f us" % (empty_time / 10000 * 1e6))


def bench_search(corpus, runs):
    with open(corpus, "rb") as f:
        head = f.read(20 * MB)
    lines = [line[:60] for line in head.split(b"\n") if len(line) >= 60][:100000]
    texts = [line.decode("latin-1") for line in lines]
    print("== Pattern.search on %d lines of 60 bytes, calls per second (best of %d)" % (len(lines), runs))
    print("%-28s %7s %12s %12s %8s" % ("case", "hits", "duzozi16/s", "re/s", "re faster"))
    for word in ("which", " the "):
        p = duzozi16.compile(word, engine="fixed", encoding="latin-1")
        r = re.compile(re.escape(word.encode()))
        rs = re.compile(re.escape(word))
        for kind, items, regex in (("bytes", lines, r), ("str", texts, rs)):
            search, research = p.search, regex.search
            hits = sum(1 for t in items if search(t) is not None)
            assert hits == sum(1 for t in items if research(t) is not None)

            def ours():
                for t in items:
                    search(t)

            def theirs():
                for t in items:
                    research(t)

            ours_time, _ = best(runs, ours)
            theirs_time, _ = best(runs, theirs)
            print("%-28s %7d %12.0f %12.0f %8.1f" % ("%r, %s" % (word, kind), hits, len(items) / ours_time,
                                                     len(items) / theirs_time, ours_time / theirs_time))


def computed(bag):
    """bag.compute(), from a function of two lines: the distributed client
    reads the source of the function that calls compute() each time, to
    show it on the dashboard, and tokenizing a long one takes half a
    millisecond of the run."""
    return bag.compute()


def bench_dask(corpus, runs, total, workers, files, direct=False):
    from distributed import Client, LocalCluster

    import duzozi16.dask

    folder = tempfile.mkdtemp(prefix="duzozi16-dask-")
    try:
        with open(corpus, "rb") as f:
            data = f.read()
        # Files of a block each (at most 64 MiB: the default block), at
        # least as many tasks as the larger cluster has workers.
        files = max(files, -(-total // (64 << 20)))
        piece = total // files
        block = (data * (piece // len(data) + 1))[:piece]
        block = block[:block.rfind(b"\n") + 1]
        for i in range(files):
            with open(os.path.join(folder, "part%03d.txt" % i), "wb") as f:
                f.write(block)
        # As many empty files, which hold no bytes and so make one task:
        # Dask's own time for a run of one task, the least a run takes.
        empty = os.path.join(folder, "empty")
        os.mkdir(empty)
        for i in range(files):
            open(os.path.join(empty, "part%03d.txt" % i), "wb").close()
        size = files * len(block)
        glob = os.path.join(folder, "*.txt")
        print("== duzozi16.dask.grep(count=True) over %d files, %d bytes (best of %d; %d cores here)%s"
              % (files, size, runs, os.cpu_count(), "; results gathered from the workers directly" if direct else ""))
        cases = [("--max-errors=1 Robert", "Robert", dict(engine="mismatch", errors=1)),
                 ("-F which", "which", dict(engine="fixed")),
                 (r"regex \<the\>", r"\<the\>", dict()),
                 ("-S Smith", "Smith", dict(engine="soundex")),
                 ("--edit 2 'the distribution'", "the distribution", dict(engine="edit", errors=2))]
        # One worker process of one thread, ``workers`` of one thread, and
        # one process of ``workers`` threads (the scans leave the GIL). The
        # clusters take turns, a round each, so that the load of a shared
        # machine weighs on all of them alike; one cluster at a time, as
        # the schedulers of several would share this process's event loop.
        shapes = [(1, 1), (workers, 1), (1, workers)]
        everything = cases + [("empty files", "which", dict(engine="fixed"))]
        times, counted = {}, {}
        for _ in range(runs):
            for i, (n, t) in enumerate(shapes):
                with LocalCluster(n_workers=n, threads_per_worker=t, dashboard_address=None,
                                  silence_logs=40) as cluster, Client(cluster, direct_to_workers=direct):
                    for name, pattern, options in everything:
                        where = os.path.join(empty, "*.txt") if name == "empty files" else glob
                        # warm: the workers import the package and compile once
                        duzozi16.dask.grep(where, pattern, count=True, **options).compute()
                        # a bag of its own each run, so that no result of the
                        # run before is found still held
                        bag = duzozi16.dask.grep(where, pattern, count=True, **options)
                        # A client that sent a message in the last 10 ms holds
                        # the next one back until then (Dask batches them):
                        # each run starts from an idle client, as one search
                        # does, not on the heels of the run before.
                        time.sleep(0.05)
                        start = time.perf_counter()
                        # (bag.compute() asks the scheduler for the results
                        # in one call; client.compute(bag, sync=True) takes
                        # 5 ms more here, in a second round trip)
                        counts = computed(bag)
                        elapsed = time.perf_counter() - start
                        times[(name, i)] = min(times.get((name, i), elapsed), elapsed)
                        counted.setdefault(name, set()).add(sum(c for _, c in counts))
        assert all(len(c) == 1 for c in counted.values()), counted
        results = times
        print("%-30s %9s %9s %9s %8s %9s %9s %9s" % ("case", "1w MB/s", "%dw MB/s" % workers, "1w%dt MB/s" % workers,
                                                   "speedup", "1w ms", "%dw ms" % workers, "1w%dt ms" % workers))
        for name, _, _ in cases:
            t = [results[(name, i)] for i in range(len(shapes))]
            print("%-30s %9.0f %9.0f %9.0f %8.2f %9.1f %9.1f %9.1f" % (
                name, size / t[0] / MB, size / t[1] / MB, size / t[2] / MB, t[0] / t[1], t[0] * 1e3, t[1] * 1e3,
                t[2] * 1e3))
        t = [results[("empty files", i)] for i in range(len(shapes))]
        print("%-30s %9s %9s %9s %8s %9.1f %9.1f %9.1f" % ("one task over empty files", "-", "-", "-", "-",
                                                         t[0] * 1e3, t[1] * 1e3, t[2] * 1e3))
        print("1w: one worker process of one thread; %dw: %d such workers; 1w%dt: one worker of %d threads"
              % (workers, workers, workers, workers))
    finally:
        shutil.rmtree(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("parts", nargs="*", metavar="PART", help="count, search or dask (default: all three)")
    parser.add_argument("--corpus", help="a text file to search (default: built from /usr/share/doc)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--dask-bytes", type=int, default=1000 * MB)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--dask-files", type=int, default=16, help="files the Dask corpus is cut into (default 16)")
    parser.add_argument("--direct", action="store_true",
                        help="the client gathers results from the workers directly (Client(direct_to_workers=True))")
    args = parser.parse_args()
    parts = args.parts or ["count", "search", "dask"]
    unknown = set(parts) - {"count", "search", "dask"}
    if unknown:
        parser.error("unknown parts: %s" % ", ".join(sorted(unknown)))
    work = tempfile.mkdtemp(prefix="duzozi16-bench-")
    try:
        corpus = args.corpus
        if not corpus:
            corpus = os.path.join(work, "corpus.txt")
            build_corpus(corpus, 100 * MB)
        print("library: %s; Python %s; %s" % (duzozi16.library_path, sys.version.split()[0], cpu_name()))
        if "count" in parts:
            bench_count(corpus, args.runs)
        if "search" in parts:
            bench_search(corpus, max(args.runs, 5))
        if "dask" in parts:
            bench_dask(corpus, args.runs, args.dask_bytes, args.workers, args.dask_files, args.direct)
    finally:
        shutil.rmtree(work)
    return 0


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return "%d cores, %s" % (os.cpu_count(), line.split(":", 1)[1].strip())
    except OSError:
        pass
    return "%d cores" % os.cpu_count()


# Dask's worker processes import this file again when they start: only the
# first process measures.
if __name__ == "__main__":
    sys.exit(main())
