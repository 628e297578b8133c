#!/usr/bin/env bash
# The approximate rows of 8-, 12- and 16-byte patterns, interleaved: a build
# of the tool from before a change, the build after it, and ripgrep's exact
# search of the same pattern (rg -F), each row run BENCH_RUNS times (default
# 7) in turn, the best of each kept; one thread, LC_ALL=C, -c. Prints
# milliseconds, each build's ratio to rg -F, and the counts of both builds.
# Usage: bench/edit_rows.sh BEFORE_DUZOZI [AFTER_DUZOZI]
#   (AFTER default: build-release/cli/duzozi, configured and built if missing)
#   BENCH_DIR=DIR reads DIR/corpus.txt (bench/compare.sh builds it there);
#   nothing is written there.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
# shellcheck source=bench/lib.sh
. bench/lib.sh

bench_pair bench/edit_rows.sh "$@"
runs=${BENCH_RUNS:-7}
have rg || { echo "rg is not installed" >&2; exit 1; }

# Arguments: the pattern, then the tool's options.
row() {
  local pattern=$1
  shift
  local tools=(rg before after) best=() counts=() i at t
  for ((i = 0; i < ${#tools[@]}; i++)); do best[i]=; done
  for ((run = 0; run < runs; run++)); do
    for ((i = 0; i < ${#tools[@]}; i++)); do
      case ${tools[i]} in
      rg) at=$(micros rg -c --no-unicode -F -- "$pattern" "$corpus") ;;
      before) at=$(micros "$before" -j 1 -c "$@" -- "$pattern" "$corpus") ;;
      after) at=$(micros "$after" -j 1 -c "$@" -- "$pattern" "$corpus") ;;
      esac
      counts[i]=$(tr -d '\n' <"$work/out")
      t=${best[i]}
      if [ -z "$t" ] || [ "$at" -lt "$t" ]; then best[i]=$at; fi
    done
  done
  awk -v r="${best[0]}" -v b="${best[1]}" -v a="${best[2]}" -v name="$* '$pattern'" \
    -v counts="${counts[1]} ${counts[2]}" 'BEGIN {
      printf "%-40s %7.1f %7.1f %7.1f %6.2f %6.2f  %s\n", name, r / 1000, b / 1000, a / 1000,
        r / b, r / a, counts }'
}

printf '%-40s %7s %7s %7s %6s %6s  %s\n' "case (ms)" rg-F before after "/rg" "/rg" \
  "counts: before after"
for k in 1 2 3 4 5 6 8; do row 'the distribution' --edits --max-errors=$k; done
for k in 1 2 3; do row 'the distribution' --max-errors=$k; done
row 'the distribution' -i --edits --max-errors=2
for k in 2 3 4; do row 'distribution' --edits --max-errors=$k; done
for k in 1 2 3; do row 'distribu' --edits --max-errors=$k; done
row 'distribu' --max-errors=2
