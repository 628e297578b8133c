# The Python package over the shared library: pure Python (ctypes), so
# nothing is compiled when it installs. A plain setup.py, with no
# pyproject.toml, lets Debian's pip build it with the setuptools and wheel
# already installed (python3-setuptools, python3-wheel) instead of fetching
# them into an isolated build environment, so `pip install ./python` works
# offline as well.
from setuptools import setup

setup(
    name="duzozi16",
    version="6.0.1",
    description="Approximate, regular-expression and Soundex text search over the duzozi16 library, with Dask",
    long_description=open("README.md", encoding="utf-8").read(),
    long_description_content_type="text/markdown",
    packages=["duzozi16"],
    python_requires=">=3.8",
    extras_require={"dask": ["dask[bag]", "distributed"], "test": ["pytest"]},
    classifiers=[
        "Programming Language :: Python :: 3",
        "Operating System :: POSIX :: Linux",
        "Topic :: Text Processing :: Indexing",
    ],
)
