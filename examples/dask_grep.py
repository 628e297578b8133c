#!/usr/bin/env python3
"""Searches a folder of text files on a Dask cluster with duzozi16.

    examples/dask_grep.py FOLDER PATTERN [--engine mismatch --errors 1] [--count]
                          [--workers 4] [--blocksize auto] [--scheduler tcp://host:8786]

Without --scheduler it starts a LocalCluster of --workers processes on this
machine; with one, the same code runs on that cluster (every worker needs
the duzozi16 package and the shared library, and to see the files at the
same paths). Prints path:line:text for each selected line, or path:count.
"""

import argparse
import os
import sys

from distributed import Client, LocalCluster

import duzozi16
import duzozi16.dask


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("pattern")
    parser.add_argument("--engine", default="regex", choices=duzozi16.ENGINES)
    parser.add_argument("--errors", type=int, default=0)
    parser.add_argument("--ignore-case", action="store_true")
    parser.add_argument("--count", action="store_true", help="print path:count for each file")
    parser.add_argument("--glob", default="*.txt", help="the files of FOLDER to search (default *.txt)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--blocksize", default="auto",
                        help="bytes a task reads: a larger file is cut, smaller ones go together "
                             "(default auto: the bytes shared out among the cluster's threads)")
    parser.add_argument("--scheduler", help="the address of a running cluster's scheduler")
    args = parser.parse_args()

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, dashboard_address=None)
        client = Client(cluster)
    with client:
        found = duzozi16.dask.grep(os.path.join(args.folder, args.glob), args.pattern, engine=args.engine,
                                   errors=args.errors, ignore_case=args.ignore_case, count=args.count,
                                   blocksize=args.blocksize)
        if args.count:
            for path, n in sorted(found.compute()):
                print("%s:%d" % (path, n))
        else:
            for path, number, line in sorted(found.compute()):
                print("%s:%d:%s" % (path, number, line))
    return 0


# Worker processes import this file again when they start: only the first
# process searches.
if __name__ == "__main__":
    sys.exit(main())
