#!/usr/bin/env bash
# Runs duzozi beside GNU grep, ripgrep, ugrep and tre-agrep on a ~100 MB corpus
# built from text already on a Debian machine, checks that their line counts
# agree, and prints MB/s, ratios and whether each target is met: the first
# target column holds the earlier goals, the second the raised ones (no exact
# or regular-expression row behind the fastest peer, approximate search beside
# rg -F of the same pattern, every row under 16 MB of peak resident size).
# Usage: bench/compare.sh [DUZOZI_BINARY]
#   default binary: build-release/cli/duzozi, configured and built if missing;
#   BENCH_DIR=DIR keeps the corpus in DIR between runs (default: a fresh
#   temporary directory, removed at the end); BENCH_RUNS=N takes the best of
#   N runs of each command (default 3); BENCH_JOBS=N builds with N jobs
#   (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

# shellcheck source=bench/lib.sh
. bench/lib.sh

bench_duzozi "${1:-}"
jobs=${BENCH_JOBS:-$(nproc)}
for tool in grep:grep rg:ripgrep ugrep:ugrep tre-agrep:tre-agrep /usr/bin/time:time groff:groff-base python3:python3; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    apt-get install -y -qq "${tool##*:}" >/dev/null 2>&1 || echo "note: ${tool%%:*} is missing and could not be installed" >&2
  fi
done
bench_work
corpus=$work/corpus.txt
# One thread, as the peers search one file: the tool would otherwise cut the
# corpus into pieces for every core (bench/tree.sh measures the threads).
printf '#!/bin/sh\nexec "%s" -j 1 "$@"\n' "$(realpath "$duzozi")" >"$work/duzozi-one-thread"
chmod +x "$work/duzozi-one-thread"
duzozi=$work/duzozi-one-thread
target_bytes=100000000

# The corpus: man pages rendered to plain text, the common licences, then the
# changelogs, news, readmes and copyright files under /usr/share/doc; the
# whole repeated until it holds 100 MB. NUL bytes are dropped, so that no
# tool takes the file for binary.
build_corpus() {
  local pages=$work/man
  mkdir -p "$pages"
  if have groff; then
    find /usr/share/man/man[1-8] -type f -name '*.gz' 2>/dev/null | sort | head -n 3000 |
      xargs -r -P "$(nproc)" -n 40 sh -c '
        for f; do
          name=$(printf %s "$f" | tr / _)
          zcat "$f" 2>/dev/null | groff -mandoc -Tascii -P-cbou >"$0/$name.txt" 2>/dev/null
        done' "$pages" || true
  fi
  find /usr/share/doc -type f \( -name 'changelog*' -o -name 'NEWS*' -o -name 'README*' \
    -o -name copyright \) 2>/dev/null | sort >"$work/docs.list"
  {
    # A command killed by the closed pipe (status 141) ends the stream; every
    # other failure (an unreadable file) is passed over.
    set +e
    emit() { "$@" 2>/dev/null; [ $? -ne 141 ] || exit 0; }
    for _ in 1 2 3 4 5 6 7 8; do
      for f in "$pages"/*.txt; do [ -s "$f" ] && emit cat "$f"; done
      for f in /usr/share/common-licenses/*; do [ -f "$f" ] && emit cat "$f"; done
      while IFS= read -r f; do emit zcat -f "$f"; done <"$work/docs.list"
    done
  } | tr -d '\000' | head -c "$target_bytes" >"$corpus" || true
  rm -rf "$pages"
}
[ -s "$corpus" ] || build_corpus
bytes=$(stat -c %s "$corpus")
cat "$corpus" >/dev/null  # into the page cache

# The count a run left in $work/out: a tool that prints nothing for no match counts 0.
last_count() { local c; c=$(tr -d '\n' <"$work/out"); echo "${c:-0}"; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }

mismatch=0
agree() {  # name peer-count duzozi-count
  if [ "$2" != "$3" ]; then
    echo "  count mismatch in $1: duzozi $3, peer $2" >&2
    mismatch=1
  fi
}

# duzozi's time as seconds() gives it, then one more run under /usr/bin/time
# for its peak resident size, left in $work/rss (in KB) for the row.
dz_seconds() {
  local t
  t=$(seconds "$@")
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true
  fi
  echo "$t"
}
# MB/s of one peer's count, or - when the peer is missing: tool flags pattern.
ugrep_mbps() {
  local flags=$1 pattern=$2 u
  if ! have ugrep; then echo "-"; return; fi
  u=$(seconds ugrep -c -U $flags -- "$pattern" "$corpus")
  mbps "$u"
}

format='%-36s %7s %7s %7s %7s %7s %6s %6s  %-32s %s\n'
printf "$format" "case (MB/s)" "duzozi" "grep" "rg" "ugrep" "agrep" "/best" "RSS MB" "target" "raised target"
# Arguments: name, duzozi, grep, rg, ugrep, agrep (MB/s or -), the earlier
# target's text, then the raised target as an awk condition in which BEST is
# the fastest of grep, rg and ugrep (empty: none), and its text. The raised
# target also asks for under 16 MB of peak resident size where the row ran
# the tool (the size dz_seconds left in $work/rss).
row() {
  local best rss="-" cond=${8:-} text=${9:-} goal
  best=$(awk -v g="$3" -v r="$4" -v u="$5" 'BEGIN { b = 0
    if (g != "-" && g + 0 > b) b = g + 0; if (r != "-" && r + 0 > b) b = r + 0
    if (u != "-" && u + 0 > b) b = u + 0; if (b == 0) print "-"; else print b }')
  if [ -s "$work/rss" ]; then
    rss=$(tail -n 1 "$work/rss")
  fi
  rm -f "$work/rss"
  cond=${cond//BEST/$best}
  if [ "$rss" != "-" ]; then
    cond="${cond:+$cond && }$rss < 16384"; text="${text:+$text, }<16 MB"
  fi
  if [ -n "$cond" ]; then goal="$(verdict "$cond") ($text)"; else goal="-"; fi
  printf "$format" "$1" "$2" "$3" "$4" "$5" "$6" "$(ratio "$2" "$best")" \
    "$(awk -v r="$rss" 'BEGIN { if (r == "-") print "-"; else printf "%.1f", r / 1024 }')" "$7" "$goal"
}

# rg -F on a pattern, MB/s, left in $rf: measured once a pattern, so that every
# row of the pattern is held to the same figure. The yardstick of approximate search.
declare -A rg_fixed_cache
rg_fixed() {
  if [ -z "${rg_fixed_cache[$1]:-}" ]; then
    rg_fixed_cache[$1]=$(mbps "$(seconds rg -c --no-unicode -F -- "$1" "$corpus")")
  fi
  rf=${rg_fixed_cache[$1]}
}

# The peers' patterns for k mismatches, one per line of $work/alternatives:
# every choice of k positions replaced by '.', which ripgrep without Unicode
# and grep in the C locale match as any byte but the line feed. The
# metacharacters of extended expressions are escaped, and nothing else.
alternatives() {
  python3 - "$1" "$2" >"$work/alternatives" <<'PY'
import itertools, sys
p, k = sys.argv[1], int(sys.argv[2])
escape = lambda c: '\\' + c if c in '\\.^$|?*+()[]{}' else c
alts = set()
for pos in itertools.combinations(range(len(p)), k):
    s = [escape(c) for c in p]
    for i in pos:
        s[i] = '.'
    alts.add(''.join(s))
print('\n'.join(sorted(alts)))
PY
  wc -l <"$work/alternatives"
}
rg_limits=(--no-unicode --regex-size-limit 1G --dfa-size-limit 1G)

# ---- k mismatches ------------------------------------------------------------------
# m = 8, 16 and 32 with k = 1 to 3; then one pattern with 2k > m. The peers
# search the enumerated alternatives; the raised target is rg -F of the
# pattern itself.
k_case() {
  local pattern=$1 k=$2 m=${#1} d dc n r rc g="-" gc a="-" ac dm rm_ goal rf cond="" text=""
  d=$(dz_seconds "$duzozi" -c --max-errors="$k" -- "$pattern" "$corpus"); dc=$(last_count)
  n=$(alternatives "$pattern" "$k")
  r=$(seconds rg -c "${rg_limits[@]}" -f "$work/alternatives" "$corpus"); rc=$(last_count)
  agree "k=$k m=$m (rg)" "$rc" "$dc"
  # grep builds a DFA for the alternatives; past a few hundred it takes minutes.
  if [ "$n" -le 600 ]; then
    g=$(seconds grep -c -E -f "$work/alternatives" "$corpus"); gc=$(last_count); g=$(mbps "$g")
    agree "k=$k m=$m (grep)" "$gc" "$dc"
  fi
  if have tre-agrep && [ "$m" -le 16 ]; then
    a=$(seconds tre-agrep -c -k -D 100 -I 100 -S 1 -E "$k" -- "$pattern" "$corpus"); ac=$(last_count)
    a=$(mbps "$a")
    agree "k=$k m=$m (tre-agrep)" "$ac" "$dc"
  fi
  dm=$(mbps "$d"); rm_=$(mbps "$r")
  if [ $((2 * k)) -gt "$m" ]; then
    goal=$(verdict "$dm >= 500")" (>=500 MB/s)"
  else
    goal=$(verdict "$dm >= 1000 && $dm >= 2 * $rm_")" (>=1 GB/s, >=2x rg)"
    rg_fixed "$pattern"
    if [ "$k" -le 2 ]; then
      cond="$dm >= $rf"; text=">=1x rg -F: $rf"
    else
      cond="$dm >= 0.8 * $rf"; text=">=0.8x rg -F: $rf"
    fi
  fi
  row "-c --max-errors=$k, m=$m" "$dm" "$g" "$rm_" "-" "$a" "$goal" "$cond" "$text"
}
for pattern in function "the distribution" "Permission is hereby granted, fr"; do
  for k in 1 2 3; do k_case "$pattern" "$k"; done
done
k_case which 3

# ---- edit distance -------------------------------------------------------------------
# --edits at m = 8, 16 and 32 with k = 1 to 3 against tre-agrep with its
# default costs of 1 (one run each: it is the slow one), with the same line
# counts; then patterns with 2k >= m, where the pieces are too short to
# filter, at m = 5, 8, 16 and 32. tre-agrep is given -E K: its -16 selects
# what -6 does.
edit_case() {
  local pattern=$1 k=$2 m=${#1} d dc a="-" ac dm goal rf cond="" text=""
  d=$(dz_seconds "$duzozi" -c --edits --max-errors="$k" -- "$pattern" "$corpus"); dc=$(last_count)
  if have tre-agrep; then
    a=$(runs=1 seconds tre-agrep -c -k -E "$k" -- "$pattern" "$corpus"); ac=$(last_count); a=$(mbps "$a")
    agree "--edits k=$k m=$m (tre-agrep)" "$ac" "$dc"
  fi
  dm=$(mbps "$d")
  if [ $((2 * k)) -ge "$m" ]; then
    goal=$(verdict "$dm >= 300")" (>=300 MB/s)"
  elif [ "$a" = "-" ]; then
    goal=$(verdict "$dm >= 1000")" (>=1 GB/s)"
  else
    goal=$(verdict "$dm >= 1000 && $dm >= 50 * $a")" (>=1 GB/s, >=50x agrep)"
  fi
  if [ "$k" -le 2 ] && [ $((2 * k)) -lt "$m" ]; then
    rg_fixed "$pattern"
    cond="$dm >= 0.7 * $rf"; text=">=0.7x rg -F: $rf"
  fi
  row "-c --edits --max-errors=$k, m=$m" "$dm" "-" "-" "-" "$a" "$goal" "$cond" "$text"
}
for pattern in function "the distribution" "Permission is hereby granted, fr"; do
  for k in 1 2 3; do edit_case "$pattern" "$k"; done
done
edit_case which 3
edit_case function 4
edit_case "the distribution" 8
edit_case "Permission is hereby granted, fr" 16

# ---- long patterns ---------------------------------------------------------------------
# m = 64 and 128 with k = 4 and 8 in both engines: at least 1 GB/s. No peer
# row: the enumerated alternatives run to millions. The rg column is rg -F
# of the pattern, for scale.
long64='busctl get-property --verbose org.freedesktop.systemd1 /org/freedesktop/systemd1 o'
long64=${long64:0:64}
long128='The above copyright notice and this permission notice shall be included in all copies or substantial portions of the Software. THE SOFTWARE'
long128=${long128:0:128}
for pattern in "$long64" "$long128"; do
  for k in 4 8; do
    for engine in "" "--edits"; do
      d=$(dz_seconds "$duzozi" -c $engine --max-errors="$k" -- "$pattern" "$corpus"); dm=$(mbps "$d")
      rg_fixed "$pattern"
      row "-c ${engine:+$engine }--max-errors=$k, m=${#pattern}" "$dm" "-" "$rf" "-" "-" \
        "-" "$dm >= 1000" ">=1 GB/s"
    done
  done
done

# ---- characters of UTF-8 text ------------------------------------------------------------
# The same searches reading characters instead of bytes: at most 2x the time.
utf8_case() {  # flags pattern
  local b u bm um
  b=$(seconds "$duzozi" -c --encoding=bytes $1 -- "$2" "$corpus")
  u=$(dz_seconds "$duzozi" -c --encoding=utf-8 $1 -- "$2" "$corpus")
  bm=$(mbps "$b"); um=$(mbps "$u")
  row "-c --encoding=utf-8 $1 '$2'" "$um" "-" "-" "-" "-" "$(verdict "$um >= 0.5 * $bm") (>=0.5x bytes: $bm)"
}
utf8_case "--edits --max-errors=1" function
utf8_case "--edits --max-errors=2" "the distribution"
utf8_case "--edits --max-errors=3" which
utf8_case "--max-errors=2" "the distribution"
utf8_case "--max-errors=2 -i" "the distribution"
utf8_case "--max-errors=1" function
utf8_case "--max-errors=3" function

# ---- fixed strings ---------------------------------------------------------------------
for flags in "-F" "-F -i"; do
  d=$(dz_seconds "$duzozi" -c $flags -- which "$corpus"); dc=$(last_count)
  g=$(seconds grep -c $flags -- which "$corpus"); gc=$(last_count)
  r=$(seconds rg -c --no-unicode $flags -- which "$corpus"); rc=$(last_count)
  agree "$flags which (grep)" "$gc" "$dc"; agree "$flags which (rg)" "$rc" "$dc"
  um=$(ugrep_mbps "$flags" which)
  [ "$um" = "-" ] || agree "$flags which (ugrep)" "$(last_count)" "$dc"
  dm=$(mbps "$d"); gm=$(mbps "$g"); rm_=$(mbps "$r")
  row "-c $flags which" "$dm" "$gm" "$rm_" "$um" "-" "$(verdict "$dm >= $gm && $dm >= 0.5 * $rm_") (>=grep, >=0.5x rg)" \
    "$dm >= BEST" ">=1x best peer"
done

# ---- regular expressions in the default dialect, written as grep reads them ----
# Arguments: name, pattern, rg's pattern (empty: no rg row), the target's factor
# of grep and of rg (0: none), then the options (-E is grep's and duzozi's only;
# ugrep reads the pattern as grep does, with -G unless -E is given).
regex_case() {
  local name=$1 pattern=$2 rp=$3 gf=$4 rf=$5 flags=${6:-} d dc g gc r rc dm gm rm_="-" um rflags uflags goal
  d=$(dz_seconds "$duzozi" -c $flags -- "$pattern" "$corpus"); dc=$(last_count)
  g=$(seconds grep -c $flags -- "$pattern" "$corpus"); gc=$(last_count)
  agree "$name (grep)" "$gc" "$dc"
  dm=$(mbps "$d"); gm=$(mbps "$g")
  goal="$dm >= $gf * $gm"
  if [ -n "$rp" ]; then
    rflags=${flags//-E/}
    r=$(seconds rg -c --no-unicode $rflags -- "$rp" "$corpus"); rc=$(last_count); rm_=$(mbps "$r")
    agree "$name (rg)" "$rc" "$dc"
    [ "$rf" = 0 ] || goal="$goal && $dm >= $rf * $rm_"
  fi
  uflags=$flags
  [[ " $flags " == *" -E "* ]] || uflags="-G $flags"
  um=$(ugrep_mbps "$uflags" "$pattern")
  [ "$um" = "-" ] || agree "$name (ugrep)" "$(last_count)" "$dc"
  row "-c $name" "$dm" "$gm" "$rm_" "$um" "-" \
    "$(verdict "$goal") (>=${gf}x grep$([ "$rf" = 0 ] || echo ", >=${rf}x rg"))" "$dm >= BEST" ">=1x best peer"
}
regex_case "which" 'which' 'which' 1 0.8
regex_case "^The" '^The' '^The' 1 0.8
regex_case "-i however" 'however' 'however' 1 0.8 -i
regex_case '\<the\>' '\<the\>' '\bthe\b' 1 0.8
regex_case '-E [a-z]+ing\>' '[a-z]+ing\>' '[a-z]+ing\b' 1 0.8 -E
regex_case "three capitalised words" '[A-Z][a-z]* [A-Z][a-z]* [A-Z][a-z]*' \
  '[A-Z][a-z]* [A-Z][a-z]* [A-Z][a-z]*' 1 0.8
# 32 classes in a row, as a UUID written without its hyphens.
classes32=$(printf '[0-9a-f]%.0s' $(seq 32))
regex_case "32 classes [0-9a-f]" "$classes32" "$classes32" 1 0.8
# No literal for the filter: every line goes to RE2.
regex_case "a.*e.*i.*o.*u" 'a.*e.*i.*o.*u' 'a.*e.*i.*o.*u' 1 0
# A back-reference: the doubled group decided in one pass (PCRE2 for the spans), against PCRE2 under grep -P.
doubled='\<\([a-z][a-z]*\) \1\>'
d=$(dz_seconds "$duzozi" -c -- "$doubled" "$corpus"); dc=$(last_count)
g=$(seconds grep -c -- "$doubled" "$corpus"); gc=$(last_count)
p=$(seconds grep -c -P -- '\b([a-z][a-z]*) \1\b' "$corpus"); pc=$(last_count)
agree "doubled word (grep)" "$gc" "$dc"; agree "doubled word (grep -P)" "$pc" "$dc"
dm=$(mbps "$d"); pm=$(mbps "$p")
row "-c doubled word (grep: -P)" "$dm" "$pm" "-" "-" "-" "$(verdict "$dm >= $pm") (>=1x grep -P; grep -G: $(mbps "$g"))" \
  "$dm >= $pm" ">=1x grep -P"
# The library's own language, behind --library-regex.
d=$(dz_seconds "$duzozi" -c --library-regex -- '\<the\>' "$corpus"); dc=$(last_count)
g=$(seconds grep -c -- '\<the\>' "$corpus"); gc=$(last_count)
agree "--library-regex \\<the\\> (grep)" "$gc" "$dc"
r=$(seconds rg -c --no-unicode -- '\bthe\b' "$corpus"); rc=$(last_count); rm_=$(mbps "$r")
agree "--library-regex \\<the\\> (rg)" "$rc" "$dc"
um=$(ugrep_mbps -G '\<the\>')
[ "$um" = "-" ] || agree "--library-regex \\<the\\> (ugrep)" "$(last_count)" "$dc"
dm=$(mbps "$d"); gm=$(mbps "$g")
row "-c --library-regex \\<the\\>" "$dm" "$gm" "$rm_" "$um" "-" "$(verdict "$dm >= 0.5 * $gm") (>=0.5x grep)" \
  "$dm >= BEST" ">=1x best peer"

# One line of 100,000 a's and "cb": it matches at its b, and a backtracker
# tries every start through five closures. Seconds, not MB/s.
long_line=$work/long-line.txt
{ head -c 100000 /dev/zero | tr '\000' a; printf 'cb\n'; } >"$long_line"
d=$(seconds timeout 60 "$duzozi" -c --library-regex 'a*a*a*a*a*b' "$long_line"); dc=$(last_count)
g=$(seconds grep -c 'a*a*a*a*a*b' "$long_line"); gc=$(last_count)
agree "a*a*a*a*a*b on one long line (grep)" "$gc" "$dc"
printf "$format" "seconds, -c a*a*a*a*a*b, 100k a + cb" "$(printf %.3f "$d")" "$(printf %.3f "$g")" "-" "-" "-" "-" "-" \
  "$(verdict "$d < 1") (<1 s)" "-"

# The doubled word in the library's own language against PCRE under grep -P:
# \< is a word start before a word character, so the tag holds a letter.
d=$(dz_seconds "$duzozi" -c --library-regex '\<\([a-z]*\) \1\>' "$corpus"); dc=$(last_count)
g=$(seconds grep -c -P '\b([a-z]+) \1\b' "$corpus"); gc=$(last_count)
agree "doubled word (grep -P)" "$gc" "$dc"
dm=$(mbps "$d"); gm=$(mbps "$g")
row "-c --library-regex doubled word" "$dm" "$gm" "-" "-" "-" "$(verdict "$dm >= $gm") (>=1x grep -P)" "$dm >= $gm" ">=1x grep -P"

# ---- Soundex ------------------------------------------------------------------------------
for pattern in Smith "John Smith"; do
  d=$(dz_seconds "$duzozi" -S -c "$pattern" "$corpus"); dm=$(mbps "$d")
  row "-S -c '$pattern'" "$dm" "-" "-" "-" "-" "$(verdict "$dm >= 1000") (>=1 GB/s)" "$dm >= 1000" ">=1 GB/s"
done

# ---- the modern interface ---------------------------------------------------------------------
# dz_scan over the whole file in memory (bench/dz_count.c) against the
# tool's -c on the same pattern: within 10% of the tool. The file is in
# memory by design, so these rows have no size target.
dz_rows() {
  local dir=build-bench dzc=build-bench/bench/dz_count
  if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DDUZOZI_BENCHMARKS=ON -DDUZOZI_TESTS=OFF >/dev/null 2>&1 &&
         cmake --build "$dir" -j"$jobs" --target dz_count >/dev/null 2>&1; }; then
    echo "note: bench/dz_count could not be built; the interface rows are left out" >&2
    return
  fi
  dz_case() {  # label engine errors case tool-flags pattern
    local d dc t tc dm tm
    d=$(seconds "$dzc" "$2" "$3" $4 "$6" "$corpus"); dc=$(last_count)
    t=$(seconds "$duzozi" -c $5 -- "$6" "$corpus"); tc=$(last_count)
    agree "dz $1" "$tc" "$dc"
    dm=$(mbps "$d"); tm=$(mbps "$t")
    row "dz_scan $1" "$dm" "-" "-" "-" "-" "$(verdict "$dm >= 0.9 * $tm") (>=0.9x tool: $tm)"
  }
  dz_case "fixed which" fixed 0 "" "-F" which
  dz_case "mismatch k=2 m=16" mismatch 2 "" "--max-errors=2" "the distribution"
  dz_case "regex \\<the\\>" regex 0 "" "--library-regex" '\<the\>'
  dz_case "regex which" regex 0 "" "--library-regex" which
  dz_case "soundex Smith" soundex 0 "" "-S" Smith
  dz_case "regex doubled word" regex 0 "" "" '\<\([a-z]*\) \1\>'
}
dz_rows

# ---- memory ---------------------------------------------------------------------------------
rss_row() {  # flag pattern
  local rss
  rss=$(/usr/bin/time -f %M "$duzozi" -c "$1" -- "$2" "$corpus" 2>&1 >/dev/null | tail -n 1)
  printf "$format" "peak RSS KB, -c $1 '$2'" "$rss" "-" "-" "-" "-" "-" "-" "$(verdict "$rss < 16384") (<16 MB)" "-"
}
if [ -x /usr/bin/time ]; then
  rss_row --max-errors=2 "the distribution"
  rss_row -F which
  rss_row -S Smith
fi

# ---- AGREP in memory -----------------------------------------------------------------------
# The Google Benchmark of the engine (bench/agrep_bench.cpp) on its own 8 MB
# text, in one call and line by line: the slowest pattern whose fields fit in
# two words against the benchmark's one-word 64-bit loop, and the slowest
# longer list against two words. Left out when Google Benchmark is missing
# and cannot be installed.
engine_rows() {
  local dir=build-bench json=$work/agrep.json
  if [ ! -f /usr/include/benchmark/benchmark.h ]; then
    apt-get install -y -qq libbenchmark-dev >/dev/null 2>&1 || true
  fi
  if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DDUZOZI_BENCHMARKS=ON -DDUZOZI_TESTS=OFF >/dev/null 2>&1 &&
         cmake --build "$dir" -j"$jobs" --target agrep_bench >/dev/null 2>&1; }; then
    echo "note: bench/agrep_bench could not be built; the in-memory rows are left out" >&2
    return
  fi
  "$dir/bench/agrep_bench" --benchmark_filter='^agrep(Search|Lines|Length|LengthLines)/' \
    --benchmark_format=json >"$json" 2>/dev/null || return
  python3 - "$json" "$format" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
fmt = sys.argv[2].replace("\\n", "")
def row(name, value, goal, met, raised=None):
    raisedText = "-" if raised is None else ("met" if raised[1] else "MISSED") + " (" + raised[0] + ")"
    print(fmt % (name, "%.2f" % value, "-", "-", "-", "-", "-", "-",
                 ("met" if met else "MISSED") + " (" + goal + ")", raisedText))
for family, label in (("agrepSearch", "call"), ("agrepLines", "lines")):
    ratios = [(r["vsLoop64"], r["name"]) for r in runs
              if r["name"].startswith(family + "/") and r.get("words", 0) in (1, 2)]
    if ratios:
        worst = min(ratios)
        raised = (">=1.0x", worst[0] >= 1.0) if family == "agrepLines" else None
        row("AGREP <=2 words/loop64, %s (x)" % label, worst[0], ">=0.8x", worst[0] >= 0.8, raised)
for family, label in (("agrepLength", "call"), ("agrepLengthLines", "lines")):
    ratios = [(r["vs2Words"], r["name"]) for r in runs if r["name"].startswith(family + "/")]
    if ratios:
        worst = max(ratios)
        row("AGREP <=16 words/2 words, %s (x)" % label, worst[0], "<=3x", worst[0] <= 3)
PY
}
engine_rows

echo "corpus: $bytes bytes ($corpus); $(nproc) cores,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"
echo "peers: $(grep --version | head -n 1); $(rg --version 2>/dev/null | head -n 1); $(ugrep --version 2>/dev/null | head -n 1); $(tre-agrep --version 2>/dev/null | head -n 1)"
if [ "$mismatch" = 0 ]; then echo "all line counts agree"; else echo "LINE COUNTS DIFFER"; exit 1; fi
