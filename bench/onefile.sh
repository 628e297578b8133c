#!/usr/bin/env bash
# Searches one large file (in the page cache) with -j 1, -j 8 and every core,
# for a literal and a 2-mismatch pattern, beside dd's reading of the same
# file, the commands taking turns in every round; prints the best time of
# each, whether the threads reach 2x one thread and beat dd, and the peak
# memory against 16 MB + 4 MB a thread.
# Usage: bench/onefile.sh [DUZOZI_BINARY]
#   default binary: build-release/cli/duzozi, configured and built if missing;
#   BENCH_FILE=FILE the file searched (default: $BENCH_DIR/corpus.txt, which
#   bench/compare.sh builds, with BENCH_DIR=/tmp/bench if unset);
#   BENCH_RUNS=N rounds (default 7); BENCH_LOCALE=NAME the locale every
#   command runs in (default C; in a UTF-8 locale the approximate search
#   reads characters).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=${BENCH_LOCALE:-C}
# shellcheck source=bench/lib.sh
. bench/lib.sh

bench_duzozi "${1:-}"
duzozi=$(realpath "$duzozi")
file=${BENCH_FILE:-${BENCH_DIR:-/tmp/bench}/corpus.txt}
if [ ! -s "$file" ]; then
  echo "onefile.sh: no file to search at $file (set BENCH_FILE, or build the corpus with BENCH_DIR=DIR bench/compare.sh)" >&2
  exit 2
fi
have dd || { echo "onefile.sh: dd is missing" >&2; exit 2; }
runs=${BENCH_RUNS:-7}
cores=$(nproc)
bytes=$(stat -c %s "$file")
cat "$file" >/dev/null  # into the page cache
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Times in microseconds from bash's own clock: no process is started to read it.
now() { local t=${EPOCHREALTIME/./}; echo "${t#0}"; }

patterns=("which" "-2 distribution")
names=("literal 'which'" "2 mismatches 'distribution'")
threads=(1 8 "$cores")
# Command k of the table: dd, then each pattern on each thread count.
commands=("dd if=$file of=/dev/null bs=256K")
for p in "${patterns[@]}"; do
  for j in "${threads[@]}"; do commands+=("$duzozi -j $j -c $p $file"); done
done
declare -a best
for ((round = 0; round < runs; round++)); do
  for k in "${!commands[@]}"; do
    start=$(now)
    # shellcheck disable=SC2086
    ${commands[$k]} >"$work/out.$k" 2>/dev/null || true
    end=$(now)
    t=$((end - start))
    if [ -z "${best[$k]:-}" ] || [ "$t" -lt "${best[$k]}" ]; then best[k]=$t; fi
  done
done

ms() { awk -v t="$1" 'BEGIN { printf "%.2f", t / 1000 }'; }
dd_time=${best[0]}
echo "one file of $bytes bytes, $cores cores, LC_ALL=$LC_ALL, best of $runs rounds (ms); dd bs=256K: $(ms "$dd_time")"
printf '%-30s %6s %9s %8s %8s  %-8s %-8s %s\n' pattern -j ms "x -j 1" "x dd" "2x -j 1" "< dd" count
k=1
for i in "${!patterns[@]}"; do
  one=${best[$k]}
  count_one=$(cat "$work/out.$k")
  for j in "${threads[@]}"; do
    t=${best[$k]}
    count=$(cat "$work/out.$k")
    note=$count
    [ "$count" = "$count_one" ] || note="$count, differs from -j 1 ($count_one)"
    if [ "$j" = 1 ]; then
      printf '%-30s %6s %9s %8s %8s  %-8s %-8s %s\n' "${names[$i]}" "$j" "$(ms "$t")" 1.00 \
        "$(ratio "$dd_time" "$t")" - - "$note"
    else
      twice=missed; faster=missed
      [ $((2 * t)) -le "$one" ] && twice=met
      [ "$t" -lt "$dd_time" ] && faster=met
      printf '%-30s %6s %9s %8s %8s  %-8s %-8s %s\n' "${names[$i]}" "$j" "$(ms "$t")" \
        "$(ratio "$one" "$t")" "$(ratio "$dd_time" "$t")" "$twice" "$faster" "$note"
    fi
    k=$((k + 1))
  done
done

echo
printf '%-44s %9s %12s\n' "peak memory (KB)" measured "16 MB + 4 MB x N"
for j in 8 "$cores"; do
  limit=$((16384 + 4096 * j))
  for args in "-c which" "-c -2 distribution" "-n which" "-v -n which"; do
    # shellcheck disable=SC2086
    kb=$(peak "$duzozi" -j "$j" $args "$file")
    printf '%-44s %9s %12s\n' "duzozi -j $j $args" "$kb" "$limit"
  done
done
echo
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(dd --version | head -n 1)"
