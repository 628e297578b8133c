"""Runs the package's tests for CTest; exits 77 (skipped) when pytest is missing."""

import os
import sys


def main():
    try:
        import pytest
    except ImportError:
        print("SKIPPED: pytest is not installed for %s (on Debian: apt-get install python3-pytest)"
              % sys.executable)
        return 77
    here = os.path.dirname(os.path.abspath(__file__))
    return pytest.main(["-q", "-p", "no:cacheprovider", here] + sys.argv[1:])


# Dask's worker processes start by importing this file again: only the
# first process runs the tests.
if __name__ == "__main__":
    sys.exit(main())
