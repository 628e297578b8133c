#!/bin/sh
# Installs the build tree into a temporary prefix and builds the example host
# against the installed library, through pkg-config and through
# find_package(duzozi16); runs both, and the installed tool. The hosts are
# built with the build's own C and C++ flags (-m32 for a 32-bit build).
# Usage: consumer_test.sh BUILD_DIR SOURCE_DIR CMAKE CC [CFLAGS [CXXFLAGS]]
set -eu
build=$1 source=$2 cmake=$3 cc=$4 cflags=${5:-} cxxflags=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
example=$source/examples/soundex_example.c
search_example=$source/examples/search_example.c

fail() { echo "consumer test: $*" >&2; exit 1; }

cat >"$work/expected" <<'OUT'
pattern "John Smith" codes as J5 S53
Jon Smyth was here   match "Jon Smyt"
Jonas Smith          no match
JOHN-SMITH           match "JOHN-SMIT"
OUT
cat >"$work/search_expected" <<'OUT'
1:we [OPTIMIZE] it
3:[optimise], [optimism]
2 lines selected
first match at 3..11 with 1 error(s)
doubled "Bond" at 11
refused: 25 "Missing ]"
OUT

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "install failed"; }
so=$(find "$prefix" -name libduzozi16.so | head -n 1)
[ -n "$so" ] || fail "no libduzozi16.so under $prefix"
libdir=$(dirname "$so")
for f in "$libdir/libduzozi16.a" "$prefix/include/duzozi16.h" "$prefix/include/duzozi.h" "$prefix/bin/duzozi" \
         "$prefix/share/man/man1/duzozi.1" "$libdir/pkgconfig/duzozi16.pc" \
         "$libdir/cmake/duzozi16/duzozi16Config.cmake" \
         "$libdir/cmake/duzozi16/duzozi16ConfigVersion.cmake"; do
  [ -e "$f" ] || fail "not installed: $f"
done

# pkg-config
flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs duzozi16) || fail "pkg-config found no duzozi16"
case "$flags" in *"$prefix"*) ;; *) fail "pkg-config flags do not point into the prefix: $flags" ;; esac
# shellcheck disable=SC2086
"$cc" $cflags -std=c11 -Wall -Wextra -Werror -o "$work/pkgconfig_example" "$example" $flags || fail "build through pkg-config failed"
LD_LIBRARY_PATH=$libdir "$work/pkgconfig_example" >"$work/pkgconfig.out" || fail "pkg-config build does not run"
diff -u "$work/expected" "$work/pkgconfig.out" || fail "pkg-config build prints something else"
# shellcheck disable=SC2086
"$cc" $cflags -std=c11 -Wall -Wextra -Werror -o "$work/pkgconfig_search" "$search_example" $flags || fail "modern host: build through pkg-config failed"
LD_LIBRARY_PATH=$libdir "$work/pkgconfig_search" >"$work/pkgconfig_search.out" || fail "modern host: pkg-config build does not run"
diff -u "$work/search_expected" "$work/pkgconfig_search.out" || fail "modern host: pkg-config build prints something else"

# find_package
"$cmake" -S "$source/tests/cli/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DDZ_EXAMPLE="$example" -DDZ_SEARCH_EXAMPLE="$search_example" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure through find_package failed"; }
grep -q "from $libdir/cmake/duzozi16" "$work/configure.log" || { cat "$work/configure.log" >&2; fail "find_package did not find the installed package"; }
"$cmake" --build "$work/consumer" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "build through find_package failed"; }
for program in soundex_shared soundex_static; do
  "$work/consumer/$program" >"$work/$program.out" || fail "$program does not run"
  diff -u "$work/expected" "$work/$program.out" || fail "$program prints something else"
done
for program in search_shared search_static; do
  "$work/consumer/$program" >"$work/$program.out" || fail "$program does not run"
  diff -u "$work/search_expected" "$work/$program.out" || fail "$program prints something else"
done

# the installed tool finds its library by itself
printf 'Robert\nRobin\nRupert\n' | "$prefix/bin/duzozi" -c -S robert >"$work/tool.out" || fail "the installed tool does not run"
[ "$(cat "$work/tool.out")" = 2 ] || fail "the installed tool counts $(cat "$work/tool.out"), not 2"
echo "installed, built and ran through pkg-config and find_package"
