#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time from its
# seed corpus (the corpus in the repository is only read). Usage: run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUZOZI_FUZZ=ON \
  -DDUZOZI_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target engines_fuzzer substitution_fuzzer scanner_fuzzer chain_fuzzer rgrep_fuzzer edit_fuzzer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in engines_fuzzer substitution_fuzzer scanner_fuzzer chain_fuzzer rgrep_fuzzer edit_fuzzer; do
  mkdir -p "$work/$target"
  log="$work/$target.log"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -print_final_stats=1 "$work/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    echo "$target: FAILED"
    tail -n 60 "$log"
    status=1
    continue
  fi
  execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  rate=$(grep -m1 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
  echo "$target: ${execs:-?} executions, ${rate:-?} per second, no fault"
done
exit $status
