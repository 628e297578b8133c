"""Shared fixtures: the duzozi tool to compare with, and seeded texts."""

import os
import random
import shutil
import subprocess

import pytest

import duzozi16

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Worker processes (Dask) import the package and load the library afresh:
# they find both where this process did.
os.environ.setdefault("DUZOZI16_LIBRARY", duzozi16.library_path)
_package_parent = os.path.dirname(os.path.dirname(os.path.abspath(duzozi16.__file__)))
if _package_parent not in os.environ.get("PYTHONPATH", "").split(os.pathsep):
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in (_package_parent, os.environ.get("PYTHONPATH")) if p)


def _tool_path():
    given = os.environ.get("DUZOZI16_TOOL")
    if given:
        assert os.access(given, os.X_OK), "DUZOZI16_TOOL=%s is not an executable" % given
        return given
    built = os.path.join(ROOT, "build", "cli", "duzozi")
    if os.access(built, os.X_OK):
        return built
    return shutil.which("duzozi")


class Tool:
    """The duzozi tool, run on files; its output as bytes."""

    def __init__(self, path):
        self.path = path

    def __call__(self, *args):
        # The package reads bytes: so does the tool in the C locale, whatever
        # the caller's (in a UTF-8 locale it leaves out lines that are not UTF-8).
        env = dict(os.environ, LC_ALL="C")
        run = subprocess.run([self.path, *args], capture_output=True, timeout=120, env=env)
        assert run.returncode in (0, 1), "duzozi %s failed: %s" % (" ".join(args), run.stderr.decode())
        return run.stdout

    def matches(self, options, pattern, path):
        """(byte offset, matched bytes) of each match that -o prints."""
        out = self(*options, "-o", "-b", "-h", "-e", pattern, path)
        found = []
        for line in out.split(b"\n")[:-1]:
            offset, text = line.split(b":", 1)
            found.append((int(offset), text))
        return found

    def counts(self, options, pattern, paths):
        """{path: selected lines} as -c prints them for several files."""
        out = self(*options, "-c", "-H", "-e", pattern, *paths)
        counts = {}
        for line in out.decode().splitlines():
            path, n = line.rsplit(":", 1)
            counts[path] = int(n)
        return counts


@pytest.fixture(scope="session")
def tool():
    path = _tool_path()
    if not path:
        pytest.skip("the duzozi tool was not found: build it (build/cli/duzozi) or set DUZOZI16_TOOL")
    return Tool(path)


# The tool's options for each engine of compile().
TOOL_OPTIONS = {"fixed": ["-F"], "regex": ["--library-regex"], "soundex": ["-S"]}


def tool_options(engine, errors=0, ignore_case=False, line_end=None):
    # The package reads bytes: so does the tool's approximate search here.
    options = ["--encoding=bytes"] + list(TOOL_OPTIONS.get(engine, ["--max-errors=%d" % errors]))
    if ignore_case:
        options.append("-i")
    if line_end:
        options.append("--line-end=" + line_end)
    return options


def random_text(rng, lines, alphabet, longest=70):
    return b"".join(bytes(rng.choice(alphabet) for _ in range(rng.randrange(longest))) + b"\n"
                    for _ in range(lines))


@pytest.fixture
def rng():
    return random.Random(20)
