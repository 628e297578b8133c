"""Where the package finds the shared library: the environment variable
(a file or a folder), a copy in the package's folder, an install prefix;
and a clear ImportError when it is nowhere."""

import os
import shutil
import subprocess
import sys

import pytest

import duzozi16

PACKAGE = os.path.dirname(os.path.abspath(duzozi16.__file__))


@pytest.fixture
def copy(tmp_path):
    """A copy of the package outside any source tree, and a clean environment."""
    shutil.copytree(PACKAGE, tmp_path / "site" / "duzozi16", ignore=shutil.ignore_patterns("__pycache__", "*.so"))
    env = {k: v for k, v in os.environ.items() if not k.startswith("DUZOZI16_") and k != "LD_LIBRARY_PATH"}
    env["PYTHONPATH"] = str(tmp_path / "site")
    env["PKG_CONFIG_PATH"] = str(tmp_path / "nothing")

    def load(**extra):
        run = subprocess.run([sys.executable, "-c", "import duzozi16; print(duzozi16.library_path)"],
                             env=dict(env, **extra), cwd=str(tmp_path), capture_output=True, text=True, timeout=60)
        return run.returncode, run.stdout.strip(), run.stderr

    return tmp_path, load


def test_the_variable_names_the_library_or_its_folder(copy):
    _, load = copy
    assert load(DUZOZI16_LIBRARY=duzozi16.library_path)[:2] == (0, duzozi16.library_path)
    folder = os.path.dirname(duzozi16.library_path)
    assert load(DUZOZI16_LIBRARY=folder)[:2] == (0, os.path.join(folder, "libduzozi16.so"))


def test_a_copy_in_the_package_folder_and_an_install_prefix(copy):
    root, load = copy
    prefix = root / "prefix"
    (prefix / "lib").mkdir(parents=True)
    shutil.copy(duzozi16.library_path, prefix / "lib" / "libduzozi16.so")
    assert load(DUZOZI16_PREFIX=str(prefix))[:2] == (0, str(prefix / "lib" / "libduzozi16.so"))
    inside = root / "site" / "duzozi16" / "libduzozi16.so"
    shutil.copy(duzozi16.library_path, inside)
    assert load(DUZOZI16_PREFIX=str(prefix))[:2] == (0, str(inside))


def test_nowhere_is_an_import_error_that_says_where_it_looked(copy, tmp_path):
    _, load = copy
    code, _, err = load(DUZOZI16_LIBRARY=str(tmp_path / "missing.so"))
    assert code != 0 and "ImportError" in err and "DUZOZI16_LIBRARY" in err and "missing.so" in err
    # A library that is not this one is refused, not half loaded.
    libc = "libc.so.6"
    code, _, err = load(DUZOZI16_LIBRARY=libc)
    assert code != 0 and "without the dz_ interface" in err
