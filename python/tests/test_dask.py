"""duzozi16.dask on a LocalCluster of two worker processes over generated
files: counts equal to duzozi -c, lines and their numbers to duzozi -n."""

import os
import random

import pytest

import duzozi16
from conftest import random_text, tool_options

dask = pytest.importorskip("dask", reason="Dask is not installed (Debian: python3-dask)")
distributed = pytest.importorskip("distributed", reason="distributed is not installed (Debian: python3-distributed)")
import dask.bag as db  # noqa: E402

import duzozi16.dask as dzdask  # noqa: E402

# (engine, pattern, errors)
PATTERNS = [("fixed", "ab t", 0), ("mismatch", "abcab", 1), ("regex", r"\<a[bc]*\>", 0), ("soundex", "abt", 0)]


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                       dashboard_address=None, silence_logs=40)
    c = distributed.Client(cluster, timeout=120)
    try:
        yield c
    finally:
        c.close()
        cluster.close()


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("corpus")
    rng = random.Random(7)
    paths = []
    for i in range(4):
        path = folder / ("part%d.txt" % i)
        text = random_text(rng, 3000 + 500 * i, b"abcAB t")
        if i == 1:
            text += b"ab t ab"  # a last line without its line feed
        path.write_bytes(text)
        paths.append(str(path))
    empty = folder / "empty.txt"
    empty.write_bytes(b"")
    paths.append(str(empty))
    return folder, paths


def tool_lines(tool, options, pattern, paths):
    out = tool(*options, "-n", "-H", "-e", pattern, *paths)
    found = []
    for line in out.split(b"\n")[:-1]:
        path, number, text = line.split(b":", 2)
        found.append((path.decode(), int(number), text.decode()))
    return sorted(found)


# (blocksize, partitions of a count): the files come as the glob sorts
# them, empty.txt first, then part0 to part3 of 105,823, 122,962, 139,629 and
# 159,542 bytes. Files larger than a block are cut into ranges, a task a
# range, and their counts summed in one partition; smaller files are
# searched together, a task up to a block.
BLOCKS = [(10000, 5),         # the empty file alone; every other one in ranges
          (130000, 4),        # empty and part0; part1; part2 and part3 in two ranges each
          (300000, 2),        # empty, part0 and part1; part2 and part3
          ("1MiB", 1),        # all in one task
          ("auto", 1),        # the default: half a megabyte is less than its least block
          (None, 5)]          # a task a file


@pytest.mark.parametrize("engine, pattern, errors", PATTERNS)
def test_counts_and_lines_as_the_tool(client, tool, files, engine, pattern, errors):
    folder, paths = files
    options = tool_options(engine, errors)
    counts = tool.counts(options, pattern, paths)
    lines = tool_lines(tool, options, pattern, paths)
    glob = str(folder / "*.txt")
    for blocksize, partitions in BLOCKS:
        got = dzdask.grep(glob, pattern, engine=engine, errors=errors, count=True, blocksize=blocksize)
        assert got.npartitions == partitions, blocksize
        assert dict(got.compute()) == counts, blocksize
        got = dzdask.grep(glob, pattern, engine=engine, errors=errors, blocksize=blocksize)
        assert sorted(got.compute()) == lines, blocksize
    # A bag of (line, path) pairs, as read_text gives it: it holds no line,
    # and so no path, of an empty file.
    bag = db.read_text(glob, include_path=True, blocksize=7000)
    del counts[paths[-1]]
    assert dict(dzdask.grep(bag, pattern, engine=engine, errors=errors, count=True).compute()) == counts
    assert sorted(dzdask.grep(bag, pattern, engine=engine, errors=errors).compute()) == lines


MB = 1000 * 1000

# (file sizes, threads, bytes each task reads) of the default blocks: as
# few of at most 256 MiB as make a multiple of the threads, the files'
# bytes shared out equally, small files together, large ones in ranges.
AUTO_PLANS = [([62499992] * 16, 4, [4 * 62499992] * 4),       # four files a task, a task a worker
              ([62499992] * 16, 1, [4 * 62499992] * 4),       # the same tasks on one thread
              ([66666666] * 60, 4, [3 * 66666666] * 20),      # five tasks a thread
              ([1000 * MB], 4, [250 * MB] * 4),               # one file in four ranges
              ([1000 * MB], 3, [166666667] * 5 + [166666665]),  # four blocks would be too few for 3 threads
              ([2 * MB, 998 * MB], 2, [2 * MB] + [249500000] * 4),  # a small file is not put with a range
              ([1000] * 10, 4, [10000]),                      # a few kilobytes are one task
              ([0, 0], 4, [0])]


@pytest.mark.parametrize("sizes, threads, loads", AUTO_PLANS)
def test_the_default_blocks_share_the_bytes_out(sizes, threads, loads):
    blocksize = dzdask._auto_blocksize(sum(sizes), threads)
    got = []
    for task in dzdask._plan([("f%d" % i, size) for i, size in enumerate(sizes)], blocksize):
        if task[0] == "files":
            got.append(sum(size for _, size in task[1]))
        else:
            got.extend(stop - start for start, stop in task[3])
    assert got == loads


def test_the_default_blocks_follow_the_cluster(client, tool, files, monkeypatch):
    # The client's two workers of two threads each: blocks in a multiple of
    # 4; without a client, of this machine's cores. Blocks made small here
    # so that the fixture's files are cut.
    client.wait_for_workers(2)
    client.scheduler_info()  # the client's account of its workers, as it is kept after a while
    assert dzdask._threads() == 4
    folder, paths = files
    monkeypatch.setattr(dzdask, "_AUTO_MAX_BYTES", 100000)
    monkeypatch.setattr(dzdask, "_AUTO_MIN_BYTES", 1000)
    counts = tool.counts(tool_options("mismatch", 1), "abcab", paths)
    bag = dzdask.grep(str(folder / "*.txt"), "abcab", engine="mismatch", errors=1, count=True)
    assert dict(bag.compute()) == counts
    ranges = [key for key in bag.dask if isinstance(key, tuple) and key[0].endswith("-range")]
    assert len(ranges) == 10  # blocks of 65,995 bytes: part0 and part1 in two, part2 and part3 in three


def test_each_worker_compiles_once(client, files):
    folder, _ = files
    pattern = duzozi16.compile("abc", engine="mismatch", errors=1, ignore_case=True)
    client.run(lambda: duzozi16._cache.clear())
    bag = dzdask.grep(str(folder / "*.txt"), pattern, count=True, blocksize=5000)
    assert bag.npartitions >= 5 and sum(n for _, n in bag.compute()) > 0
    cached = client.run(lambda: [args for args in duzozi16._cache])
    assert all(specs == [pattern._args] for specs in cached.values()), cached


def test_bare_lines_bytes_and_invert(client):
    lines = ["needle %d" % i if i % 3 == 0 else "hay %d" % i for i in range(1000)]
    bag = db.from_sequence(lines, npartitions=7)
    got = sorted(dzdask.grep(bag, "needle", engine="fixed", invert=True).compute(), key=lambda t: t[1])
    assert got == [(None, i + 1, line) for i, line in enumerate(lines) if i % 3 != 0]
    bag = db.from_sequence([line.encode() + b"\n" for line in lines], npartitions=3)
    assert dzdask.grep(bag, "needle", engine="fixed", count=True).compute() == [(None, 334)]
    # (items of one partition, selected, of them inverted): the lines of a
    # partition are counted as one buffer where each holds one line feed at
    # its end (the last may lack it) or none does, and one by one where a
    # line feed is inside a line, which is then searched whole.
    cases = [(["needle\n", "hay\n", "needle"], 2, 1), (["needle", "hay", ""], 1, 2),
             (["needle\nhay", "hay", "needle"], 2, 1), (["hay\nneed", "le\n"], 0, 2),
             (["needle\n", "\n", "hay"], 1, 2), ([b"needle\n", b"hay\n"], 1, 1),
             ([("needle\n", "a"), ("hay", "a"), ("needle\n", "b")], {"a": 1, "b": 1}, {"a": 1, "b": 0})]
    for items, selected, inverted in cases:
        for invert, expected in ((False, selected), (True, inverted)):
            got = dict(dzdask.grep(db.from_sequence(items, npartitions=1), "needle", engine="fixed", count=True,
                                   invert=invert).compute())
            assert got == (expected if isinstance(expected, dict) else {None: expected}), (items, invert)


def test_a_refused_pattern_raises_at_once(files):
    folder, _ = files
    with pytest.raises(duzozi16.Error) as caught:
        dzdask.grep(str(folder / "*.txt"), "[ab")
    assert caught.value.code == 25
    with pytest.raises(TypeError):
        dzdask.grep(str(folder / "*.txt"), "ab", engin="fixed")


def test_a_file_system_that_is_not_local(tool, files):
    # Blocks of a file that cannot be mapped are read into a buffer: files
    # in fsspec's in-memory file system, searched in this process.
    import fsspec
    _, paths = files
    memory = fsspec.filesystem("memory")
    for path in paths:
        memory.pipe("/corpus/" + os.path.basename(path), open(path, "rb").read())
    options = tool_options("mismatch", 1)
    counts = {os.path.basename(p): n for p, n in tool.counts(options, "abcab", paths).items()}
    lines = sorted((os.path.basename(p), n, line) for p, n, line in tool_lines(tool, options, "abcab", paths))
    with dask.config.set(scheduler="synchronous"):
        got = dzdask.grep("memory://corpus/*.txt", "abcab", engine="mismatch", errors=1, count=True, blocksize=9000)
        assert {os.path.basename(p): n for p, n in got.compute()} == counts
        got = dzdask.grep("memory://corpus/*.txt", "abcab", engine="mismatch", errors=1, blocksize=9000)
        assert sorted((os.path.basename(p), n, line) for p, n, line in got.compute()) == lines


@pytest.mark.parametrize("engine, pattern, errors", PATTERNS)
def test_blocks_read_in_small_pieces_and_long_lines(tool, tmp_path, monkeypatch, engine, pattern, errors):
    # Pieces of 64 bytes: most lines cross a piece's end, and lines of up to
    # 300 bytes grow the buffer; searched in this process.
    monkeypatch.setattr(dzdask, "_PIECE_BYTES", 64)
    monkeypatch.setattr(dzdask, "_SHARED_PIECE_BYTES", 64)
    rng = random.Random(pattern)
    paths = []
    for i, (lines, longest) in enumerate([(400, 70), (150, 300), (1, 200)]):
        path = tmp_path / ("long%d.txt" % i)
        path.write_bytes(random_text(rng, lines, b"abcAB t", longest)[:-1])  # no last line feed
        paths.append(str(path))
    options = tool_options(engine, errors)
    counts = tool.counts(options, pattern, paths)
    lines = tool_lines(tool, options, pattern, paths)
    glob = str(tmp_path / "*.txt")
    with dask.config.set(scheduler="synchronous"):
        for blocksize in (1000, 40000, None):
            got = dzdask.grep(glob, pattern, engine=engine, errors=errors, count=True, blocksize=blocksize)
            assert dict(got.compute()) == counts, blocksize
            got = dzdask.grep(glob, pattern, engine=engine, errors=errors, blocksize=blocksize)
            assert sorted(got.compute()) == lines, blocksize


def test_the_example_on_a_folder(tool, files):
    # examples/dask_grep.py on its own two-worker LocalCluster: counts and
    # lines as the tool prints them.
    import subprocess
    import sys
    from conftest import ROOT
    folder, paths = files
    example = os.path.join(ROOT, "examples", "dask_grep.py")
    for extra, expected in [(["--count"], tool("--max-errors=1", "-c", "-H", "-e", "abcab", *paths)),
                            ([], tool("--max-errors=1", "-n", "-H", "-e", "abcab", *paths))]:
        run = subprocess.run([sys.executable, example, str(folder), "abcab", "--engine", "mismatch", "--errors", "1",
                              "--workers", "2", "--blocksize", "100000"] + extra,
                             capture_output=True, timeout=300)
        assert run.returncode == 0, run.stderr.decode()[-500:]
        assert sorted(run.stdout.splitlines()) == sorted(expected.splitlines())
