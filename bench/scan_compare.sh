#!/usr/bin/env bash
# Scans a generated text file of 64 MB (and its CR LF twin) with each of the
# three scan calls in count-only mode and prints MB/s beside grep -c on the
# same file and pattern, with both line counts.
# Usage: bench/scan_compare.sh [BUILD_DIR]   (default: build-bench, configured and built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

build=${1:-build-bench}
driver=$build/bench/scan_driver
if [ ! -x "$driver" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDUZOZI_BENCHMARKS=ON -DDUZOZI_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target scan_driver >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bytes=$((64 * 1024 * 1024))
"$driver" generate "$work/lf.txt" "$bytes"
"$driver" generate "$work/crlf.txt" "$bytes" crlf
cat "$work/lf.txt" "$work/crlf.txt" >/dev/null  # into the page cache

# best of three wall-clock runs, in seconds; the command's stdout goes to $work/out
seconds() {
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/out" 2>/dev/null || true
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) print t; else print b }')
  done
  echo "$best"
}
mbps() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", n / t / 1000000 }'; }

# The grep alternation for one mismatch: every position replaced by '.' in turn.
one_mismatch() {
  local p=$1 alts="" i
  for ((i = 0; i < ${#p}; i++)); do alts+="${alts:+|}${p:0:i}.${p:i+1}"; done
  echo "$alts"
}

printf '%-30s %-5s %10s %10s %10s %10s\n' "scan" "file" "MB/s" "grep MB/s" "lines" "grep lines"
row() {  # name file engine pattern errors grep-arguments...
  local name=$1 kind=$2 engine=$3 pattern=$4 errors=$5
  shift 5
  local file=$work/$kind.txt size d g dc gc
  size=$(stat -c %s "$file")
  d=$(seconds "$driver" scan "$engine" "$pattern" "$errors" "$file"); dc=$(cat "$work/out")
  g=$(seconds grep -c "$@" "$file"); gc=$(cat "$work/out")
  printf '%-30s %-5s %10s %10s %10s %10s\n' "$name" "$kind" "$(mbps "$size" "$d")" "$(mbps "$size" "$g")" "$dc" "$gc"
}

for kind in lf crlf; do
  row "SFILERGREP which" "$kind" r which 0 -e which
  row "SFILEAGREP function, 1 error" "$kind" a function 1 -E -e "$(one_mismatch function)"
  row "SFILESGREP Smith" "$kind" s Smith 0 -w -e Smith
done
echo "corpus: $bytes bytes of generated text per file; $(nproc) cores;$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"
echo "grep for Soundex is the literal word only: its count is a speed reference, not the same selection."
