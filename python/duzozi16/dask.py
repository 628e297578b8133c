"""Search with Dask: the same grep on one machine's cores or on a cluster.

``grep(paths_or_bag, pattern, **options)`` searches a glob of files (or a
list of paths) or a Dask bag of lines, partition by partition, and returns a
Dask bag: of ``(path, line number, line)`` for the selected lines, or with
``count=True`` of ``(path, number of selected lines)``. Nothing runs until
the bag is computed, on whatever scheduler is in use: a
``distributed.LocalCluster``, a real cluster, or threads.

Files are read as blocks of ``blocksize`` bytes cut at line feeds, and each
block is scanned by the library in one call (without the GIL, so the
threads of one worker search side by side). A worker compiles the pattern
once, whatever the number of its tasks. Line numbers count from 1 in each
file, as ``duzozi -n`` gives them.

    from distributed import Client, LocalCluster
    import duzozi16.dask

    with LocalCluster(n_workers=4, threads_per_worker=1) as cluster, Client(cluster):
        counts = duzozi16.dask.grep("logs/*.txt", "timeout", engine="fixed", count=True)
        print(dict(counts.compute()))
"""

import operator
import os

import dask
import dask.bag as db
from dask.bytes import read_bytes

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
    _, blocks, names = read_bytes(paths, delimiter=b"\n", blocksize=blocksize, sample=False,
                                  include_path=True)
    parts = []
    for name, file_blocks in zip(names, blocks):
        if count:
            counts = [dask.delayed(_count_block, pure=True)(block, args, invert) for block in file_blocks]
            parts.append(dask.delayed(_file_count, pure=True)(name, *counts))
            continue
        # The line numbers of a block start after the lines of the blocks
        # before it in its file: a chain of running totals.
        before = 0
        for block in file_blocks:
            found = dask.delayed(_grep_block, pure=True, nout=2)(block, args, invert, encoding, decode_errors)
            parts.append(dask.delayed(_numbered, pure=True)(name, found[1], before))
            before = dask.delayed(operator.add, pure=True)(before, found[0])
    if not parts:
        return db.from_sequence([], npartitions=1)
    return db.from_delayed(parts)


def _lines_in(block):
    # As the library counts them: a last line without a line feed counts
    # when it is not empty.
    return block.count(b"\n") + (1 if block and not block.endswith(b"\n") else 0)


def _count_block(block, args, invert):
    return _cached(args).count(block, invert=invert)


def _file_count(name, *counts):
    return [(name, sum(counts))]


def _grep_block(block, args, invert, encoding, decode_errors):
    """(lines in the block, [(line number in the block, line)]) of one block."""
    pattern = _cached(args)
    with _Buffer(block) as b:
        chosen = pattern._lines(b.address, b.length, invert)
    found = []
    for number, offset, length, _ in chosen:
        line = block[offset:offset + length]
        found.append((number, line if encoding is None else line.decode(encoding, decode_errors)))
    return _lines_in(block), found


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
        found = dask.delayed(_grep_partition, pure=True, nout=2)(part, args, invert)
        out.append(dask.delayed(_renumbered, pure=True)(found[1], before))
        before = dask.delayed(_advance, pure=True)(before, found[0])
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
