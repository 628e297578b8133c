#!/usr/bin/env bash
# Runs duzozi's grep output options beside GNU grep (and --json beside
# ripgrep's) on a ~100 MB corpus, checks that the outputs are the same bytes
# (for --json: the same messages but for times and byte totals), and prints
# MB/s and ratios.
# Usage: bench/output_compare.sh [DUZOZI_BINARY]
#   default binary: build-release/cli/duzozi, configured and built if missing;
#   BENCH_DIR=DIR keeps the corpus in DIR between runs (bench/compare.sh's
#   corpus.txt is used when it is there); BENCH_RUNS=N takes the best of N
#   runs of each command (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
unset GREP_COLORS GREP_COLOR
# shellcheck source=bench/lib.sh
. bench/lib.sh

bench_duzozi "${1:-}"
have grep || { echo "GNU grep is needed" >&2; exit 1; }

bench_work
corpus=$work/corpus.txt
if [ ! -s "$corpus" ]; then
  # Headers and copyright files, repeated to 100 MB; NUL bytes dropped.
  { for ((i = 0; i < 50; i++)); do
      find /usr/include -type f -name '*.h' -print0 | xargs -0 cat
      find /usr/share/doc -name copyright -print0 | xargs -0 cat
    done; } 2>/dev/null | tr -d '\000' | head -c 100000000 >"$corpus" || true
fi
bytes=$(stat -c %s "$corpus")
cat "$corpus" >/dev/null

format='%-34s %8s %8s %7s  %s\n'
printf "$format" "case (MB/s)" "duzozi" "peer" "ratio" "same output"
different=0
row() {  # name options... (the corpus last, unless ROW_CORPUS names another)
  local name=$1 d p same file=${ROW_CORPUS:-$corpus}
  shift
  d=$(seconds_into "$work/ours" "$duzozi" "$@" "$file")
  p=$(seconds_into "$work/theirs" grep "$@" "$file")
  if cmp -s "$work/ours" "$work/theirs"; then same=yes; else same=NO; different=1; fi
  printf "$format" "$name" "$(mbps "$d")" "$(mbps "$p")" "$(ratio "$(mbps "$d")" "$(mbps "$p")")" "$same (grep)"
}
row "-n License" -n License
row "-C 2 -n License" -C 2 -n License
row "-B 3 License" -B 3 License
row "-A 3 -b License" -A 3 -b License
row "-m 5000 -A 2 License" -m 5000 -A 2 License
row "-v -c License" -v -c License
row "-i -o -n license" -i -o -n license
row "--color=always -H License" --color=always -H License
row "-T -n -C 1 include" -T -n -C 1 include
row "-z -c License (one record)" -z -c License
# The corpus's lines ended by NUL bytes instead: -z's own kind of input.
[ -s "$work/corpus.nul" ] || tr '\n' '\0' <"$corpus" >"$work/corpus.nul"
ROW_CORPUS=$work/corpus.nul row "-z -c License (NUL records)" -z -c License
ROW_CORPUS=$work/corpus.nul row "-z -n -C 1 License (NUL records)" -z -n -C 1 License
if have rg; then
  strip='s/"elapsed":{[^}]*}//g; s/"elapsed_total":{[^}]*}//g; s/"bytes_searched":[0-9]*//g; s/"bytes_printed":[0-9]*//g'
  d=$(seconds_into "$work/ours" "$duzozi" --json License "$corpus")
  p=$(seconds_into "$work/theirs" rg --json --no-config -j1 License "$corpus")
  grep -v '"type":"summary"' "$work/ours" | sed "$strip" >"$work/ours.json"
  sed "$strip" "$work/theirs" | grep -v '"type":"summary"' >"$work/theirs.json"
  if cmp -s "$work/ours.json" "$work/theirs.json"; then same=yes; else same=NO; different=1; fi
  printf "$format" "--json License" "$(mbps "$d")" "$(mbps "$p")" "$(ratio "$(mbps "$d")" "$(mbps "$p")")" "$same (rg)"
else
  echo "ripgrep is not installed: no --json row"
fi
exit $different
