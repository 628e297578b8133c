"""Search with Dask: the same grep on one machine's cores or on a cluster.

``grep(paths_or_bag, pattern, **options)`` searches a glob of files (or a
list of paths) or a Dask bag of lines, partition by partition, and returns a
Dask bag: of ``(path, line number, line)`` for the selected lines, or with
``count=True`` of ``(path, number of selected lines)``. Nothing runs until
the bag is computed, on whatever scheduler is in use: a
``distributed.LocalCluster``, a real cluster, or threads.

Files are read as blocks of ``blocksize`` bytes cut at line feeds, a task a
block, and files smaller than a block are searched together, up to a block
a task. By default the blocks share the bytes out equally among the threads
of the cluster, in as few tasks as keep each under 256 MiB. A block is read
in pieces of half a megabyte into a buffer each worker thread keeps, and
each piece is scanned by the library in one call, without the GIL, so that
the threads of one worker search side by side. A worker compiles the
pattern once, whatever the number of its tasks. Line numbers count from 1
in each file, as ``duzozi -n`` gives them.

    from distributed import Client, LocalCluster
    import duzozi16.dask

    with LocalCluster(n_workers=4, threads_per_worker=1) as cluster, Client(cluster):
        counts = duzozi16.dask.grep("logs/*.txt", "timeout", engine="fixed", count=True)
        print(dict(counts.compute()))
"""

import itertools
import operator
import os
import threading
import uuid
from functools import partial

import dask.bag as db
from dask.highlevelgraph import HighLevelGraph
from dask.utils import parse_bytes
from fsspec.core import get_fs_token_paths
from fsspec.implementations.local import LocalFileSystem

import duzozi16
from duzozi16 import _Buffer, _cached

try:
    from distributed import get_worker
except ImportError:  # Dask without distributed: its local schedulers only
    def get_worker():
        raise ValueError("no worker")

__all__ = ["grep"]

_LINE_FEED = ("\n", b"\n")
_COMPILE_OPTIONS = ("engine", "errors", "ignore_case", "line_end", "all_match")


def grep(paths_or_bag, pattern, *, count=False, invert=False, blocksize="auto", encoding="utf-8",
         decode_errors="replace", **options):
    """A Dask bag of the selected lines of files or of a bag of lines.

    paths_or_bag:  a path or glob ("logs/*.txt", any URL fsspec reads), a list
                   of them, or a dask.bag.Bag of lines (str or bytes, with or
                   without their line feed) or of (line, path) pairs, as
                   ``dask.bag.read_text(..., include_path=True)`` makes;
    pattern:       str, bytes, a list of them, or a compiled ``Pattern``;
    count:         give (path, count) pairs, one for each file (or path of
                   the bag), instead of the lines;
    invert:        select the lines that do not match;
    blocksize:     bytes of a file read by one task (None: a task a file;
                   "auto": the files' bytes cut into a multiple of the
                   cluster's threads of equal blocks, each at most 256 MiB);
    encoding:      of the files: lines come back as str decoded with
                   ``decode_errors``, or as bytes with ``encoding=None``;
                   also how a str pattern is encoded;
    options:       ``compile``'s engine, errors, ignore_case, line_end and
                   all_match.

    Returns a bag of (path, line number, line) tuples, each line without
    its line feed (path None for a bag of bare lines), or of (path, count).
    The pattern is compiled here first, so that a refused pattern raises
    ``duzozi16.Error`` at once.
    """
    unknown = set(options) - set(_COMPILE_OPTIONS)
    if unknown:
        raise TypeError("grep() got unexpected options: %s" % ", ".join(sorted(unknown)))
    if isinstance(pattern, duzozi16.Pattern):
        if options:
            raise TypeError("options are given with compile() when the pattern is compiled already")
        compiled = pattern
    else:
        compiled = duzozi16.compile(pattern, encoding=encoding or "utf-8", **options)
    args = compiled._args
    if isinstance(paths_or_bag, db.Bag):
        return _grep_bag(paths_or_bag, args, count, invert)
    if isinstance(paths_or_bag, (str, os.PathLike)):
        paths = [os.fspath(paths_or_bag)]
    else:
        paths = [os.fspath(p) for p in paths_or_bag]
    return _grep_files(paths, args, count, invert, blocksize, encoding, decode_errors)


# ---- files, read as blocks of bytes --------------------------------------------------

def _grep_files(paths, args, count, invert, blocksize, encoding, decode_errors):
    fs, _, names = get_fs_token_paths(paths, mode="rb")
    sizes = [(path, fs.size(path)) for path in names]
    if blocksize == "auto":
        blocksize = _auto_blocksize(sum(size for _, size in sizes), _threads())
    elif isinstance(blocksize, str):
        blocksize = parse_bytes(blocksize)
    # The graph is written out rather than made of dask.delayed calls: a bag
    # from delayed values adds a task to each partition, and each task costs
    # a round trip to the scheduler. Every call is a partial, so that no
    # argument is read as a task or a key.
    name = "duzozi16-grep-" + uuid.uuid4().hex
    ranges_name, counts_name, totals_name = name + "-range", name + "-lines", name + "-before"
    graph, partitions, ranges = {}, 0, 0
    for task in _plan(sizes, blocksize):
        if task[0] == "files":
            if count:
                call = partial(_count_files, fs, task[1], args, invert)
            else:
                call = partial(_grep_files_whole, fs, task[1], args, invert, encoding, decode_errors)
            graph[(name, partitions)] = (call,)
            partitions += 1
            continue
        path, size, first = task[1], task[2], ranges
        for start, stop in task[3]:
            if count:
                call = partial(_count_range, fs, path, start, stop, size, args, invert)
            else:
                call = partial(_grep_range, fs, path, start, stop, size, args, invert, encoding, decode_errors)
            graph[(ranges_name, ranges)] = (call,)
            ranges += 1
        keys = [(ranges_name, i) for i in range(first, ranges)]
        if count:
            graph[(name, partitions)] = (partial(_file_count, path),) + tuple(keys)
            partitions += 1
            continue
        # The line numbers of a block start after the lines of the blocks
        # before it in its file: the blocks are searched side by side, then
        # one task adds up their line counts and each block's lines are
        # numbered where they are.
        for key in keys:
            graph[(counts_name, key[1])] = (operator.itemgetter(0), key)
        graph[(totals_name, first)] = (_running_totals,) + tuple((counts_name, key[1]) for key in keys)
        for i, key in enumerate(keys):
            graph[(name, partitions)] = (partial(_numbered, path, i), key, (totals_name, first))
            partitions += 1
    if not partitions:
        return db.from_sequence([], npartitions=1)
    return db.Bag(HighLevelGraph.from_collections(name, graph, dependencies=[]), name, partitions)


# A task costs about a millisecond beyond its scan: the scheduler's work and
# the worker's between two tasks. Blocks of 256 MiB keep that below a
# twentieth of the scan of the fastest engines; smaller ones than 8 MiB
# cost more in tasks than they save in threads at work side by side.
_AUTO_MAX_BYTES = 256 << 20
_AUTO_MIN_BYTES = 8 << 20


def _auto_blocksize(total, threads):
    """The bytes of a block for ``total`` bytes of files on ``threads``
    worker threads: the bytes divided equally into the fewest blocks of at
    most 256 MiB that are a multiple of the threads, so that each thread
    gets the same share and none is left to finish while the others wait."""
    blocks = max(1, -(-total // _AUTO_MAX_BYTES))
    blocks = -(-blocks // threads) * threads
    return max(-(-total // blocks), _AUTO_MIN_BYTES)


def _threads():
    """The worker threads of the cluster of the current Dask client; without
    one, this machine's cores (Dask's local thread pool)."""
    try:
        from distributed import default_client
        client = default_client()
    except (ImportError, ValueError):
        return os.cpu_count() or 1
    # The client keeps the scheduler's account of its workers, refreshed
    # every few seconds: read without a round trip to the scheduler.
    info = getattr(client, "_scheduler_identity", None) or {}
    if not info.get("workers"):
        info = client.scheduler_info()
    return sum(w.get("nthreads", 1) for w in info.get("workers", {}).values()) or 1


def _plan(sizes, blocksize):
    """The tasks that search files of these (name, size) pairs, in order.

    Each task reads about ``blocksize`` bytes: a file larger than that is
    cut into ranges of equal size, ("range", name, size, [(start, stop),
    ...]), a task a range; smaller files that follow one another are
    searched together, ("files", [(name, size), ...]), up to ``blocksize``
    bytes a task. A
    task costs the scheduler a round trip to its worker, a few milliseconds
    in which the worker's thread waits, so that a folder of small files is
    not a task a file. Without ``blocksize``, a task a file.
    """
    tasks, group, held = [], [], 0
    for name, size in sizes:
        if blocksize and size > blocksize:
            if group:
                tasks.append(("files", group))
                group, held = [], 0
            pieces = -(-size // blocksize)
            step = -(-size // pieces)
            tasks.append(("range", name, size, [(start, min(start + step, size))
                                                for start in range(0, size, step)]))
            continue
        if group and (not blocksize or held + size > blocksize):
            tasks.append(("files", group))
            group, held = [], 0
        group.append((name, size))
        held += size
    if group:
        tasks.append(("files", group))
    return tasks


# A block of a file holds the lines that begin in its range of offsets:
# from the first line start at or after its first offset to the first at or
# after the next block's, so that every line is in one block.
#
# A block is read piece by piece into a buffer that each worker thread
# keeps, each piece cut at its last line feed and scanned in one library
# call. A piece of half a megabyte stays in the core's own cache between
# the read and the scan, even with a worker on every core. For the fast
# engines, scanning a file mapped into memory takes half as long again: each
# of its pages costs a fault and a miss of the translation buffer.
#
# Where threads of one process search side by side, each piece costs each
# of them the GIL twice (after the read, after the scan), and a thread
# waits for it while another holds it: pieces of 4 MiB keep those waits
# rare. The small pieces are for a worker of one thread.

_PIECE_BYTES = 512 << 10
_SHARED_PIECE_BYTES = 4 << 20
_buffers = threading.local()


def _open(fs, name):
    if isinstance(fs, LocalFileSystem):
        return open(name, "rb", buffering=0)
    return fs.open(name, "rb")


def _piece_bytes():
    """The bytes of a piece: small in a Dask worker of one thread, larger
    where several threads may search at once (a worker of several threads,
    Dask's local thread pool)."""
    try:
        worker = get_worker()
    except ValueError:  # not in a worker
        return _SHARED_PIECE_BYTES
    state = getattr(worker, "state", worker)  # where distributed keeps it since 2022.11
    return _PIECE_BYTES if getattr(state, "nthreads", 0) == 1 else _SHARED_PIECE_BYTES


def _seek_line_start(f, offset, size):
    if offset <= 0 or offset >= size:
        return min(max(offset, 0), size)
    f.seek(offset - 1)
    at = offset - 1
    while True:
        piece = f.read(1 << 16)
        if not piece:
            return size
        cut = piece.find(b"\n")
        if cut >= 0:
            return at + cut + 1
        at += len(piece)


def _pieces(fs, name, start, stop, size, feeds=False):
    """The block [start, stop) of a file of ``size`` bytes as pieces of
    whole lines: (view, line feeds in it) pairs, the view valid until the
    next piece is asked for; the line feeds are counted with ``feeds``, else
    0. A line longer than the buffer grows it."""
    with _open(fs, name) as f:
        first = _seek_line_start(f, start, size)
        left = _seek_line_start(f, stop, size) - first
        f.seek(first)
        size = _piece_bytes()
        buffer = getattr(_buffers, "buffer", None)
        if buffer is None or len(buffer) != size:
            # a buffer grown for a long line is not kept
            buffer = bytearray(size)
        have = 0
        while True:
            if left and have == len(buffer):
                buffer = buffer + bytearray(len(buffer))
            _buffers.buffer = buffer
            view = memoryview(buffer)
            try:
                n = f.readinto(view[have:have + min(left, len(buffer) - have)]) if left else 0
                if not n:
                    # the end of the block, or of a file that got shorter
                    if have:
                        yield view[:have], buffer.count(b"\n", 0, have) if feeds else 0
                    return
                have += n
                left -= n
                cut = buffer.rfind(b"\n", 0, have) + 1 if left else have
                if not cut:
                    continue
                yield view[:cut], buffer.count(b"\n", 0, cut) if feeds else 0
            finally:
                view.release()
            rest = have - cut
            buffer[:rest] = buffer[cut:have]
            have = rest


def _count_range(fs, name, start, stop, size, args, invert):
    pattern = _cached(args)
    return sum(pattern.count(piece, invert=invert) for piece, _ in _pieces(fs, name, start, stop, size))


def _file_count(name, *counts):
    return [(name, sum(counts))]


def _count_files(fs, files, args, invert):
    """[(name, selected lines)] of whole files, given as (name, size) pairs."""
    return [(name, _count_range(fs, name, 0, size, size, args, invert)) for name, size in files]


def _grep_range(fs, name, start, stop, size, args, invert, encoding, decode_errors):
    """(lines in the block, [(line number in the block, line)]) of one block."""
    pattern = _cached(args)
    found, before, ends = [], 0, True
    for piece, feeds in _pieces(fs, name, start, stop, size, feeds=True):
        with _Buffer(piece) as b:
            chosen = pattern._lines(b.address, b.length, invert)
        for number, offset, length, _ in chosen:
            line = piece[offset:offset + length].tobytes()
            found.append((before + number, line if encoding is None else line.decode(encoding, decode_errors)))
        before += feeds
        ends = piece[-1] == 0x0A
    # As the library counts lines: a last one without a line feed counts.
    return before + (0 if ends else 1), found


def _grep_files_whole(fs, files, args, invert, encoding, decode_errors):
    """[(name, line number, line)] of whole files, given as (name, size) pairs."""
    found = []
    for name, size in files:
        _, lines = _grep_range(fs, name, 0, size, size, args, invert, encoding, decode_errors)
        found.extend((name, number, line) for number, line in lines)
    return found


def _running_totals(*counts):
    """The lines before each block of a file: 0, then the running sums of ``counts``."""
    totals, before = [], 0
    for n in counts:
        totals.append(before)
        before += n
    return totals


def _numbered(name, index, found, befores):
    before = befores[index]
    return [(name, before + number, line) for number, line in found[1]]


# ---- a bag of lines ------------------------------------------------------------------

def _grep_bag(bag, args, count, invert):
    if count:
        return bag.map_partitions(_count_partition, args, invert).foldby(
            operator.itemgetter(0), _add_count, 0, operator.add, 0)
    # Each partition's lines are searched and numbered within it side by
    # side; one task then adds up the lines of each path in the partitions
    # before each one, and each partition's numbers are moved on by those.
    name = "duzozi16-grep-" + uuid.uuid4().hex
    found_name, seen_name, totals_name = name + "-found", name + "-seen", name + "-before"
    graph = {(totals_name, 0): (_running_path_totals,) + tuple((seen_name, i) for i in range(bag.npartitions))}
    for i, key in enumerate(bag.__dask_keys__()):
        graph[(found_name, i)] = (partial(_grep_partition, args=args, invert=invert), key)
        graph[(seen_name, i)] = (operator.itemgetter(0), (found_name, i))
        graph[(name, i)] = (partial(_renumbered, i), (found_name, i), (totals_name, 0))
    return db.Bag(HighLevelGraph.from_collections(name, graph, dependencies=[bag]), name, bag.npartitions)


def _add_count(total, pair):
    return total + pair[1]


def _split(items):
    """The paths and the lines (each without its line feed) of a partition."""
    paths, lines = [], []
    for item in items:
        if isinstance(item, tuple):
            line, path = item
        else:
            line, path = item, None
        if line.endswith(_LINE_FEED[isinstance(line, bytes)]):
            line = line[:-1]
        paths.append(path)
        lines.append(line)
    return paths, lines


def _count_partition(items, args, invert):
    items = list(items)
    pattern = _cached(args)
    counts = _count_joined(items, pattern, invert)
    if counts is not None:
        return counts
    paths, lines = _split(items)
    counts = dict.fromkeys(paths, 0)
    for i in pattern._selected(lines, invert):
        counts[paths[i]] += 1
    return list(counts.items())


def _count_joined(items, pattern, invert):
    """[(path, count)] of a partition whose lines are all of one type and
    each end with their line feed (as read_text gives them, the last of a
    file perhaps without), or all lack one: each path's run of lines joined
    into one buffer and counted in one call, without a step in Python for
    each line. None for any other partition."""
    if not items:
        return []
    pairs = type(items[0]) is tuple
    if pairs:
        runs = ((path, list(map(_FIRST, run))) for path, run in itertools.groupby(items, _SECOND))
    else:
        runs = [(None, items)]
    counts = {}
    for path, lines in runs:
        kind = type(lines[0])
        if kind not in (str, bytes):
            return None
        feed = _LINE_FEED[kind is bytes]
        try:
            joined = kind().join(lines)
            feeds = joined.count(feed)
            if feeds == 0:
                joined = feed.join(lines) + feed
            else:
                # one line feed a line, at its end; the last line (of a file
                # without a last line feed) may lack it
                open_end = not lines[-1].endswith(feed)
                if feeds != len(lines) - open_end or not all(
                        map(kind.endswith, itertools.islice(lines, len(lines) - 1), itertools.repeat(feed))):
                    return None
                if open_end:
                    joined += feed
        except TypeError:  # pairs mixed with bare lines, or str with bytes
            return None
        if kind is str:
            joined = joined.encode(pattern.encoding)
        counts[path] = counts.get(path, 0) + pattern.count(joined, invert=invert)
    return list(counts.items())


_FIRST = operator.itemgetter(0)
_SECOND = operator.itemgetter(1)


def _grep_partition(items, args, invert):
    """({path: lines in the partition}, [(path, number in the partition, line)])."""
    paths, lines = _split(list(items))
    numbers, seen = [], {}
    for path in paths:
        seen[path] = seen.get(path, 0) + 1
        numbers.append(seen[path])
    found = [(paths[i], numbers[i], lines[i]) for i in _cached(args)._selected(lines, invert)]
    return seen, found


def _running_path_totals(*seen):
    """For each partition, {path: lines of that path in the partitions
    before it}, for the paths of the partition."""
    totals, before = [], {}
    for counts in seen:
        totals.append({path: before.get(path, 0) for path in counts})
        for path, n in counts.items():
            before[path] = before.get(path, 0) + n
    return totals


def _renumbered(index, found, totals):
    before = totals[index]
    return [(path, before.get(path, 0) + number, line) for path, number, line in found[1]]
