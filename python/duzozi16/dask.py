"""Search with Dask: the same grep on one machine's cores or on a cluster.

``grep(paths_or_bag, pattern, **options)`` searches a glob of files (or a
list of paths) or a Dask bag of lines, partition by partition, and returns a
Dask bag: of ``(path, line number, line)`` for the selected lines, or with
``count=True`` of ``(path, number of selected lines)``. Nothing runs until
the bag is computed, on whatever scheduler is in use: a
``distributed.LocalCluster``, a real cluster, or threads.

Files are read as blocks of ``blocksize`` bytes cut at line feeds, and each
block is scanned by the library in one call (without the GIL for most
patterns, so that the threads of one worker search side by side; see
``duzozi16.Pattern`` for the exceptions). A local file's block is scanned
where the file is mapped into memory, without a copy; a remote one's is read
into a buffer that each worker thread keeps. A worker compiles the pattern
once, whatever the number of its tasks. Line numbers count from 1 in each
file, as ``duzozi -n`` gives them.

    from distributed import Client, LocalCluster
    import duzozi16.dask

    with LocalCluster(n_workers=4, threads_per_worker=1) as cluster, Client(cluster):
        counts = duzozi16.dask.grep("logs/*.txt", "timeout", engine="fixed", count=True)
        print(dict(counts.compute()))
"""

import mmap
import operator
import os
import threading

import dask
import dask.bag as db
from dask.utils import parse_bytes
from fsspec.core import get_fs_token_paths
from fsspec.implementations.local import LocalFileSystem

import duzozi16
from duzozi16 import _Buffer, _cached

__all__ = ["grep"]

_LINE_FEED = ("\n", b"\n")
_COMPILE_OPTIONS = ("engine", "errors", "ignore_case", "line_end", "all_match")


def grep(paths_or_bag, pattern, *, count=False, invert=False, blocksize="64MiB", encoding="utf-8",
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
    blocksize:     bytes of a file read by one task (None: a task a file);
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
    if isinstance(blocksize, str):
        blocksize = parse_bytes(blocksize)
    parts = []
    for name in names:
        size = fs.size(name)
        step = blocksize or size or 1
        ranges = [(offset, min(offset + step, size)) for offset in range(0, size, step)]
        if count:
            counts = [dask.delayed(_count_range)(fs, name, start, stop, args, invert) for start, stop in ranges]
            parts.append(dask.delayed(_file_count)(name, *counts))
            continue
        # The line numbers of a block start after the lines of the blocks
        # before it in its file: a chain of running totals.
        before = 0
        for start, stop in ranges:
            found = dask.delayed(_grep_range, nout=2)(fs, name, start, stop, args, invert, encoding, decode_errors)
            parts.append(dask.delayed(_numbered)(name, found[1], before))
            before = dask.delayed(operator.add)(before, found[0])
    if not parts:
        return db.from_sequence([], npartitions=1)
    return db.from_delayed(parts)


# A block of a file holds the lines that begin in its range of offsets:
# from the first line start at or after its first offset to the first at or
# after the next block's, so that every line is in one block.

class _Block:
    """The bytes of one block of a file: a view of the file mapped into
    memory where it is local (no copy), else read into this thread's buffer."""

    def __init__(self, fs, name, start, stop):
        self.file = fs.open(name, "rb")
        self.mapped = None
        size = fs.size(name)
        if isinstance(fs, LocalFileSystem) and size > 0:
            self.mapped = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
            first = _line_start(self.mapped, start, size)
            last = _line_start(self.mapped, stop, size)
            self.view = memoryview(self.mapped)[first:last]
            return
        first = _seek_line_start(self.file, start, size)
        last = _seek_line_start(self.file, stop, size)
        buffer = getattr(_buffers, "buffer", None)
        if buffer is None or len(buffer) < last - first:
            buffer = _buffers.buffer = bytearray(max(last - first, 1 << 20))
        self.view = memoryview(buffer)[:last - first]
        self.file.seek(first)
        got = 0
        while got < len(self.view):
            n = self.file.readinto(self.view[got:])
            if not n:
                break
            got += n

    def close(self):
        self.view.release()
        if self.mapped is not None:
            self.mapped.close()
        self.file.close()

    def __enter__(self):
        return self.view

    def __exit__(self, *exc):
        self.close()
        return False


_buffers = threading.local()


def _line_start(mapped, offset, size):
    if offset <= 0 or offset >= size:
        return min(max(offset, 0), size)
    at = mapped.find(b"\n", offset - 1)
    return size if at < 0 else at + 1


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


def _count_range(fs, name, start, stop, args, invert):
    with _Block(fs, name, start, stop) as view:
        return _cached(args).count(view, invert=invert)


def _file_count(name, *counts):
    return [(name, sum(counts))]


def _grep_range(fs, name, start, stop, args, invert, encoding, decode_errors):
    """(lines in the block, [(line number in the block, line)]) of one block."""
    with _Block(fs, name, start, stop) as view:
        block = view.tobytes()
    pattern = _cached(args)
    with _Buffer(block) as b:
        chosen = pattern._lines(b.address, b.length, invert)
    found = []
    for number, offset, length, _ in chosen:
        line = block[offset:offset + length]
        found.append((number, line if encoding is None else line.decode(encoding, decode_errors)))
    # As the library counts lines: a last one without a line feed counts
    # when it is not empty.
    return block.count(b"\n") + (1 if block and not block.endswith(b"\n") else 0), found


def _numbered(name, found, before):
    return [(name, before + number, line) for number, line in found]


# ---- a bag of lines ------------------------------------------------------------------

def _grep_bag(bag, args, count, invert):
    if count:
        return bag.map_partitions(_count_partition, args, invert).foldby(
            operator.itemgetter(0), _add_count, 0, operator.add, 0)
    parts = bag.to_delayed()
    out = []
    before = {}
    for part in parts:
        found = dask.delayed(_grep_partition, nout=2)(part, args, invert)
        out.append(dask.delayed(_renumbered)(found[1], before))
        before = dask.delayed(_advance)(before, found[0])
    return db.from_delayed(out)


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
    paths, lines = _split(list(items))
    counts = dict.fromkeys(paths, 0)
    for i in _cached(args)._selected(lines, invert):
        counts[paths[i]] += 1
    return list(counts.items())


def _grep_partition(items, args, invert):
    """({path: lines in the partition}, [(path, number in the partition, line)])."""
    paths, lines = _split(list(items))
    numbers, seen = [], {}
    for path in paths:
        seen[path] = seen.get(path, 0) + 1
        numbers.append(seen[path])
    found = [(paths[i], numbers[i], lines[i]) for i in _cached(args)._selected(lines, invert)]
    return seen, found


def _advance(before, seen):
    total = dict(before)
    for path, n in seen.items():
        total[path] = total.get(path, 0) + n
    return total


def _renumbered(found, before):
    return [(path, before.get(path, 0) + number, line) for path, number, line in found]
