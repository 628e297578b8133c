#!/bin/sh
# Compares the dynamic symbols that the shared library defines with the list
# of exports, so that no internal symbol leaks out of it.
# Usage: exports_nm_test.sh NM LIBRARY EXPORTS...
set -eu
nm=$1 library=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$nm" -D --defined-only "$library" | awk 'NF { print $NF }' | sed 's/@.*//' | sort -u >"$work/defined"
cat "$@" | grep -v '^[[:space:]]*$' | sort -u >"$work/exports"
if ! diff -u "$work/exports" "$work/defined"; then
  echo "the symbols defined by $library differ from $* (- missing, + not an export)" >&2
  exit 1
fi
echo "$(wc -l <"$work/defined") defined symbols, all of them exports"
