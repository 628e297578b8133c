#!/usr/bin/env bash
# Runs duzozi -r beside ripgrep and GNU grep on a tree of at least 20,000
# text files copied from a Debian machine (/usr/share/doc, /usr/share/man
# decompressed, /usr/include), checks that the counts agree, then searches
# one 100 MB file with every thread against one thread and against dd's
# reading of it, and prints each command's peak memory.
# Usage: bench/tree.sh [DUZOZI_BINARY]
#   default binary: build-release/cli/duzozi, configured and built if missing;
#   BENCH_DIR=DIR keeps the tree in DIR between runs (default: a fresh
#   temporary directory, removed at the end); BENCH_RUNS=N takes the best of
#   N runs of each command (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
# shellcheck source=bench/lib.sh
. bench/lib.sh

bench_duzozi "${1:-}"
duzozi=$(realpath "$duzozi")
for tool in grep rg dd; do have "$tool" || echo "note: $tool is missing: its rows are left out" >&2; done

bench_work
tree=$work/tree
big=$work/big.txt

# The tree: the three folders copied (links not followed), man pages
# decompressed; files that grep takes for binary are left out, so that every
# tool counts the same lines.
build_tree() {
  mkdir -p "$tree"
  cp -r /usr/share/doc "$tree/doc" 2>/dev/null || true
  cp -r /usr/include "$tree/include" 2>/dev/null || true
  mkdir -p "$tree/man"
  find /usr/share/man -type f -name '*.gz' 2>/dev/null | while IFS= read -r f; do
    name=${f#/usr/share/man/}
    mkdir -p "$tree/man/$(dirname "$name")"
    zcat "$f" >"$tree/man/${name%.gz}" 2>/dev/null || true
  done
  find "$tree" -type l -delete
  find "$tree" -type f -name '*.gz' -exec sh -c 'for f; do zcat "$f" >"${f%.gz}" 2>/dev/null; rm -f "$f"; done' sh {} +
  grep -rIL '' "$tree" 2>/dev/null | while IFS= read -r f; do [ -s "$f" ] && rm -f "$f"; done
  true
}
[ -d "$tree" ] || build_tree
files=$(find "$tree" -type f | wc -l)
tree_bytes=$(du -sb "$tree" | cut -f1)
if [ "$files" -lt 20000 ]; then echo "note: the tree has only $files files" >&2; fi
# The big file: the tree's files end to end, cut at 100 MB.
if [ ! -s "$big" ]; then
  { find "$tree" -type f -print0 | sort -z | xargs -0 cat 2>/dev/null || true; } | head -c 100000000 >"$big" || true
fi
big_bytes=$(stat -c %s "$big")
cat "$big" >/dev/null
find "$tree" -type f -exec cat {} + >/dev/null  # into the page cache

# Per-file counts as "file:count", files with none left out, sorted.
counts() { grep -v ':0$' "$work/out" | sed "s|^$tree/||" | sort; }

# "function" with at most 2 substituted characters, written for the peers as
# the alternatives of every pair of positions left open.
mismatch2=$(python3 -c '
p = "function"
alts = []
for i in range(len(p)):
    for j in range(i + 1, len(p)):
        alts.append("".join("." if k in (i, j) else c for k, c in enumerate(p)))
print("|".join(alts))')

# Every tool runs with the same number of threads: BENCH_THREADS, or the cores.
threads=${BENCH_THREADS:-$(nproc)}
printf '%-34s %9s %9s %9s %8s %8s  %s\n' "tree, $threads threads (s)" duzozi rg grep /rg /grep counts
row() {  # name, duzozi args, rg args, grep args (each a quoted word list)
  local name=$1 ours=$2 theirs_rg=$3 theirs_grep=$4 d r g agree=same
  eval "d=\$(seconds \"\$duzozi\" -j \"\$threads\" -r -c $ours \"\$tree\")"
  counts >"$work/ours"
  r=-; g=-
  if have rg; then
    eval "r=\$(seconds rg -j \"\$threads\" -c --no-ignore --hidden $theirs_rg \"\$tree\")"
    counts >"$work/rg"
    cmp -s "$work/ours" "$work/rg" || agree="differ from rg"
  fi
  if have grep; then
    eval "g=\$(seconds grep -r -c $theirs_grep \"\$tree\")"
    counts >"$work/grep"
    cmp -s "$work/ours" "$work/grep" || agree="$agree, differ from grep"
  fi
  awk -v n="$name" -v d="$d" -v r="$r" -v g="$g" -v a="$agree" 'BEGIN {
    printf "%-34s %9.3f %9s %9s %8s %8s  %s\n", n, d, r, g,
      (r == "-" ? "-" : sprintf("%.2f", r / d)), (g == "-" ? "-" : sprintf("%.2f", g / d)), a }'
}
row "-r -c literal 'function'" "-F function" "-F function" "-F function"
# ripgrep reads (?-u) as "a dot is one byte", as grep's is in the C locale.
row "-r -c 2 mismatches 'function'" "--max-errors=2 function" "'(?-u)$mismatch2'" "-E '$mismatch2'"
row "-r -c -E '[A-Z][a-z]+ing'" "-E '[A-Z][a-z]+ing'" "'[A-Z][a-z]+ing'" "-E '[A-Z][a-z]+ing'"

echo
printf '%-34s %9s %9s %9s %8s %8s\n' "one 100 MB file (s)" "-j $threads" "-j 1" dd "x -j 1" "x dd"
big_row() {
  local name=$1 many one reading
  shift
  many=$(seconds "$duzozi" -j "$threads" -c "$@" "$big")
  local a; a=$(cat "$work/out")
  one=$(seconds "$duzozi" -j 1 -c "$@" "$big")
  local b; b=$(cat "$work/out")
  reading=$(seconds dd if="$big" of=/dev/null bs=256K)
  [ "$a" = "$b" ] || echo "note: $name counts $a with threads, $b with one" >&2
  awk -v n="$name" -v m="$many" -v o="$one" -v r="$reading" 'BEGIN {
    printf "%-34s %9.3f %9.3f %9.3f %8.2f %8.2f\n", n, m, o, r, o / m, r / m }'
}
big_row "-c -F function" -F function
big_row "-c --max-errors=2 function" --max-errors=2 function

echo
printf '%-44s %9s %12s\n' "peak memory (KB)" measured "16 MB + 4 MB x N"
limit=$((16384 + 4096 * (threads < 16 ? threads : 16)))
for args in "-r -c -F function $tree" "-r -c --max-errors=2 function $tree" "-j $threads -c -F function $big" \
            "-j $threads -c --max-errors=2 function $big" "-j $threads -n -F function $big"; do
  # shellcheck disable=SC2086
  kb=$(peak "$duzozi" $args)
  printf '%-44s %9s %12s\n' "duzozi ${args//$work\//}" "$kb" "$limit"
done
echo
echo "tree: $files files, $tree_bytes bytes; big file: $big_bytes bytes; $threads cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
if have rg; then echo "peers: $(grep --version | head -n 1); $(rg --version | head -n 1)"; fi
