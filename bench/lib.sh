# Shell functions of the comparison scripts: the binary measured, the work
# folder, timing, rates and peak memory. Sourced by a script that has moved
# to the repository's top; `work` names its work folder before the timing
# functions run.
# shellcheck shell=bash

have() { command -v "$1" >/dev/null 2>&1; }

# Sets duzozi to the binary measured: $1, or build-release/cli/duzozi,
# configured and built if missing, with BENCH_JOBS jobs (default: every core).
bench_duzozi() {
  duzozi=${1:-build-release/cli/duzozi}
  if [ ! -x "$duzozi" ]; then
    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDUZOZI_TESTS=OFF >/dev/null
    cmake --build build-release -j"${BENCH_JOBS:-$(nproc)}" --target duzozi >/dev/null
    duzozi=build-release/cli/duzozi
  fi
}

# Sets work to BENCH_DIR, kept between runs, or to a fresh temporary folder
# removed at the end.
bench_work() {
  if [ -n "${BENCH_DIR:-}" ]; then
    work=$BENCH_DIR
    mkdir -p "$work"
  else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
  fi
}

runs=${BENCH_RUNS:-3}
# The best of $runs wall-clock runs of a command, in seconds; its standard
# output goes to FILE.
seconds_into() {  # FILE command...
  local out=$1 best="" start end run
  shift
  for ((run = 0; run < runs; run++)); do
    start=$(date +%s.%N)
    "$@" >"$out" 2>/dev/null || true
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" \
      'BEGIN { t = e - s; if (b == "" || t < b) print t; else print b }')
  done
  echo "$best"
}
# The same, standard output in $work/out.
seconds() { seconds_into "$work/out" "$@"; }

# MB/s of the calling script's $bytes read in $1 seconds.
# shellcheck disable=SC2154
mbps() { awk -v n="$bytes" -v t="$1" 'BEGIN { printf "%.0f", n / t / 1000000 }'; }
# a / b to two places, or "-" where b is "-" or zero.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'
}

# Peak resident memory of one run of a command, in KB.
peak() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
  else
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  fi
}

# For the scripts that time a build from before a change beside the build
# after it on bench/compare.sh's corpus: sets before ($2), after ($3, or
# the release build), corpus (BENCH_DIR/corpus.txt, which must exist), bytes
# and work (removed at the end), and reads the corpus into the page cache.
# shellcheck disable=SC2034
bench_pair() {  # SCRIPT BEFORE [AFTER]
  before=${2:?usage: $1 BEFORE_DUZOZI [AFTER_DUZOZI]}
  bench_duzozi "${3:-}"
  after=$duzozi
  corpus=${BENCH_DIR:?set BENCH_DIR to the folder of the corpus of bench/compare.sh}/corpus.txt
  [ -s "$corpus" ] || { echo "no corpus: run bench/compare.sh with BENCH_DIR=$BENCH_DIR first" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  bytes=$(stat -c %s "$corpus")
  cat "$corpus" >/dev/null
}

# Microseconds of one run; its standard output in $work/out.
micros() {
  local start end
  start=$(date +%s%N)
  "$@" >"$work/out" 2>/dev/null || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
