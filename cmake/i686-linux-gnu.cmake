# A 32-bit x86 build on an x86-64 Linux host with its multilib compilers
# (Debian: g++-multilib):
#   cmake -S . -B build-m32 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
# The tests need a 32-bit GoogleTest as well: Debian's libgtest-dev:i386, or
# one built from /usr/src/googletest with this same file and found through
# CMAKE_PREFIX_PATH, as .ci/run does.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
# Debian's multiarch folders for i386 packages, searched by find_package.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# pkg-config reads the i386 packages' files (RE2 and PCRE2 for the tool).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
