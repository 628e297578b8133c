#!/usr/bin/env bash
# Single rows of bench/compare.sh, interleaved: a build of the tool from
# before a change, the build after it, GNU grep, ripgrep and ugrep, each row
# run BENCH_RUNS times (default 7) in turn, the best of each kept; one
# thread, LC_ALL=C, -c. Prints MB/s, the ratio to the fastest peer before
# and after, and every tool's count.
# Usage: bench/rows_compare.sh BEFORE_DUZOZI [AFTER_DUZOZI]
#   (AFTER default: build-release/cli/duzozi, configured and built if missing)
#   BENCH_DIR=DIR reads DIR/corpus.txt (bench/compare.sh builds it there);
#   nothing is written there.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
# shellcheck source=bench/lib.sh
. bench/lib.sh

bench_pair bench/rows_compare.sh "$@"
runs=${BENCH_RUNS:-7}

# Arguments: name, ripgrep's pattern, the pattern, then options for every
# tool (-E is dropped for ripgrep), then after -- options for duzozi alone.
row() {
  local name=$1 rp=$2 pattern=$3
  shift 3
  local flags=() own=() at
  while [ $# -gt 0 ] && [ "$1" != -- ]; do flags+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  own=("$@")
  local rflags=() uflags=("${flags[@]}") f
  for f in "${flags[@]}"; do [ "$f" = -E ] || rflags+=("$f"); done
  [[ " ${flags[*]} " == *" -E "* ]] || uflags=(-G "${flags[@]}")
  local tools=(before after rg grep ugrep) best=() counts=() i t
  for ((i = 0; i < ${#tools[@]}; i++)); do best[i]=; done
  for ((run = 0; run < runs; run++)); do
    for ((i = 0; i < ${#tools[@]}; i++)); do
      case ${tools[i]} in
      before) at=$(micros "$before" -j 1 -c "${own[@]}" "${flags[@]}" -- "$pattern" "$corpus") ;;
      after) at=$(micros "$after" -j 1 -c "${own[@]}" "${flags[@]}" -- "$pattern" "$corpus") ;;
      rg) at=$(micros rg -c --no-unicode "${rflags[@]}" -- "$rp" "$corpus") ;;
      grep) at=$(micros grep -c "${flags[@]}" -- "$pattern" "$corpus") ;;
      ugrep) at=$(micros ugrep -c -U "${uflags[@]}" -- "$pattern" "$corpus") ;;
      esac
      counts[i]=$(tr -d '\n' <"$work/out")
      t=${best[i]}
      if [ -z "$t" ] || [ "$at" -lt "$t" ]; then best[i]=$at; fi
    done
  done
  awk -v n="$bytes" -v b="${best[0]}" -v a="${best[1]}" -v r="${best[2]}" -v g="${best[3]}" \
    -v u="${best[4]}" -v name="$name" -v counts="${counts[*]}" 'BEGIN {
      peer = r < g ? r : g; peer = peer < u ? peer : u
      printf "%-28s %7.0f %7.0f %7.0f %7.0f %7.0f %6.2f %6.2f  %s\n", name, n / b, n / a, n / r,
        n / g, n / u, peer / b, peer / a, counts }'
}

printf '%-28s %7s %7s %7s %7s %7s %6s %6s  %s\n' "case (MB/s)" before after rg grep ugrep \
  "/best" "/best" "counts: before after rg grep ugrep"
row '\<the\>' '\bthe\b' '\<the\>'
row '-E [a-z]+ing\>' '[a-z]+ing\b' '[a-z]+ing\>' -E
row '--library-regex \<the\>' '\bthe\b' '\<the\>' -- --library-regex
row 'which' 'which' 'which'
row '^The' '^The' '^The'
row '-w the' 'the' 'the' -w
