#!/usr/bin/env bash
# Runs duzozi beside GNU grep, ripgrep and tre-agrep on a ~100 MB corpus built
# from text already on a Debian machine, checks that their line counts agree,
# and prints MB/s, ratios and whether each target is met.
# Usage: bench/compare.sh [DUZOZI_BINARY]   (default: build-release/cli/duzozi, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

duzozi=${1:-build-release/cli/duzozi}
if [ ! -x "$duzozi" ]; then
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDUZOZI_TESTS=OFF >/dev/null
  cmake --build build-release -j"$(nproc)" --target duzozi >/dev/null
  duzozi=build-release/cli/duzozi
fi
for tool in grep:grep rg:ripgrep tre-agrep:tre-agrep /usr/bin/time:time; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || { apt-get install -y -qq "${tool##*:}" >/dev/null 2>&1 || true; }
done

work=${BENCH_DIR:-$(mktemp -d)}
corpus=$work/corpus.txt
if [ ! -s "$corpus" ]; then
  # Changelogs, news and copyright files of the installed packages, then the licences,
  # repeated until the corpus holds 100 MB.
  {
    while :; do
      zcat -f /usr/share/doc/*/changelog*.gz /usr/share/doc/*/NEWS*.gz 2>/dev/null || true
      cat /usr/share/doc/*/copyright /usr/share/common-licenses/* 2>/dev/null || true
    done
  } | head -c 100000000 | tr -d '\000' >"$corpus" || true
fi
bytes=$(stat -c %s "$corpus")
cat "$corpus" >/dev/null  # into the page cache

# best of three wall-clock runs, in seconds; the command's stdout goes to $work/out
seconds() {
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/out" 2>/dev/null || true
    end=$(date +%s.%N)
    best=$(echo "$end - $start" | bc -l | awk -v b="$best" '{ if (b == "" || $1 < b) print $1; else print b }')
  done
  echo "$best"
}
mbps() { echo "$bytes / $1 / 1000000" | bc -l | awk '{printf "%.0f", $1}'; }
count() { "$@" 2>/dev/null | tr -d '\n' || true; }

printf '%-34s %9s %9s %9s %9s  %s\n' "case" "duzozi" "grep" "rg" "agrep" "target"
mismatch=0
row() {  # name target-text duzozi-MB/s grep rg agrep verdict
  printf '%-34s %9s %9s %9s %9s  %s\n' "$@"
}
verdict() { if awk "BEGIN{exit !($1)}"; then echo "met"; else echo "MISSED"; fi; }
agree() {  # name reference-count duzozi-count
  if [ "$2" != "$3" ]; then
    echo "  count mismatch in $1: duzozi $3, peer $2" >&2
    mismatch=1
  fi
}

# The ripgrep alternatives for k mismatches: every choice of k positions replaced by '.'.
alternatives() {
  python3 - "$1" "$2" <<'PY'
import itertools, re, sys
p, k = sys.argv[1], int(sys.argv[2])
alts = set()
for pos in itertools.combinations(range(len(p)), k):
    s = list(re.escape(c) for c in p)
    for i in pos:
        s[i] = '.'
    alts.add(''.join(s))
print('|'.join(sorted(alts)))
PY
}

# ---- k mismatches ------------------------------------------------------------------
for pattern in function "the distribution" "Permission is hereby granted, fr"; do
  m=${#pattern}
  for k in 1 2 3; do
    d=$(seconds "$duzozi" -c --max-errors=$k -- "$pattern" "$corpus"); dc=$(cat "$work/out")
    alt=$(alternatives "$pattern" $k)
    r=$(seconds rg -c -e "$alt" "$corpus"); rc=$(cat "$work/out")
    a="-"; ac="$rc"
    if command -v tre-agrep >/dev/null && [ "$m" -le 16 ]; then
      a=$(seconds tre-agrep -c -k -D 100 -I 100 -S 1 -E $k -- "$pattern" "$corpus"); ac=$(cat "$work/out"); a=$(mbps "$a")
    fi
    agree "k=$k m=$m (rg)" "$rc" "$dc"; agree "k=$k m=$m (agrep)" "$ac" "$dc"
    dm=$(mbps "$d"); rm_=$(mbps "$r")
    if [ $((2 * k)) -gt "$m" ]; then goal="$dm >= 500"; else goal="$dm >= 1000 && $dm >= 2 * $rm_"; fi
    row "k=$k m=$m" "$dm" "-" "$rm_" "$a" "$(verdict "$goal") (>=1 GB/s, >=2x rg)"
  done
done

# ---- fixed strings ---------------------------------------------------------------------
for flags in "-F" "-F -i"; do
  d=$(seconds "$duzozi" -c $flags -- which "$corpus"); dc=$(cat "$work/out")
  g=$(seconds grep -c $flags -- which "$corpus"); gc=$(cat "$work/out")
  r=$(seconds rg -c $flags -- which "$corpus")
  agree "$flags which" "$gc" "$dc"
  dm=$(mbps "$d"); gm=$(mbps "$g"); rm_=$(mbps "$r")
  row "$flags which" "$dm" "$gm" "$rm_" "-" "$(verdict "$dm >= $gm && $dm >= 0.5 * $rm_") (>=grep, >=0.5x rg)"
done

# ---- regular expressions: duzozi's pattern, grep's, rg's, the target's factor of grep ----
regex_case() {
  local name=$1 dz=$2 gp=$3 rp=$4 factor=$5 flags=${6:-}
  local d g r dm gm rm_="-"
  d=$(seconds "$duzozi" -c $flags -- "$dz" "$corpus"); local dc; dc=$(cat "$work/out")
  g=$(seconds grep -c $flags -- "$gp" "$corpus"); local gc; gc=$(cat "$work/out")
  if [ -n "$rp" ]; then r=$(seconds rg -c $flags -- "$rp" "$corpus"); rm_=$(mbps "$r"); fi
  agree "$name" "$gc" "$dc"
  dm=$(mbps "$d"); gm=$(mbps "$g")
  row "$name" "$dm" "$gm" "$rm_" "-" "$(verdict "$dm >= $factor * $gm") (>=${factor}x grep)"
}
regex_case "which" 'which' 'which' 'which' 1
regex_case "^The" '^The' '^The' '^The' 1
regex_case "-i however" 'however' 'however' 'however' 1 -i
regex_case '\<the\>' '\<the\>' '\<the\>' '\bthe\b' 0.5
regex_case '[a-z]+ing\>' '[a-z]+ing\>' '[a-z]\+ing\>' '[a-z]+ing\b' 0.5
regex_case "three capitalised words" '[A-Z][a-z]* [A-Z][a-z]* [A-Z][a-z]*' \
  '[A-Z][a-z]* [A-Z][a-z]* [A-Z][a-z]*' '[A-Z][a-z]* [A-Z][a-z]* [A-Z][a-z]*' 0.5
regex_case "doubled word" '\<\([a-z][a-z]*\) \1\>' '\<\([a-z][a-z]*\) \1\>' '' 2

# ---- Soundex ------------------------------------------------------------------------------
d=$(seconds "$duzozi" -S -c Smith "$corpus"); dm=$(mbps "$d")
row "-S Smith" "$dm" "-" "-" "-" "$(verdict "$dm >= 200") (>=200 MB/s)"

# ---- memory ---------------------------------------------------------------------------------
if [ -x /usr/bin/time ]; then
  rss=$(/usr/bin/time -f %M "$duzozi" -c --max-errors=2 -- "the distribution" "$corpus" 2>&1 >/dev/null | tail -n 1)
  row "peak RSS, KB (-c --max-errors=2)" "$rss" "-" "-" "-" "$(verdict "$rss < 16384") (<16 MB)"
fi

echo "corpus: $bytes bytes in $corpus; $(nproc) cores; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"
[ "$mismatch" = 0 ] && echo "all line counts agree" || { echo "LINE COUNTS DIFFER"; exit 1; }
