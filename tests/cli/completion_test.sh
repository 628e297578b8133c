#!/bin/sh
# The generated completion scripts: both parse, both name every option that
# --help shows, and bash's completes option names and their values.
# Usage: completion_test.sh BASH_SCRIPT ZSH_SCRIPT DUZOZI
bash_script=$1 zsh_script=$2 duzozi=$3
status=0
fail() { echo "FAILED: $*"; status=1; }

bash -n "$bash_script" || fail "the bash script does not parse"
if command -v zsh >/dev/null 2>&1; then
    zsh -n "$zsh_script" || fail "the zsh script does not parse"
else
    echo "zsh is not installed: its script is not parsed"
fi

# Every long and short option of --help, in both scripts.
# (an option line: its spellings, then two spaces or the line's end; a
# paragraph line that happens to begin with an option is not one)
options=$("$duzozi" --help | grep -E -- '^ {2,8}-[^ ]+(, -[^ ]+)*( {2,}|$)' | sed 's/^ *//; s/   .*//; s/\[*=[A-Z]*\]*//g; s/,/ /g')
[ "$(echo $options | wc -w)" -gt 50 ] || fail "too few options read from --help: $options"
for option in $options; do
    case $option in -1|...|-9) continue ;; esac
    for script in "$bash_script" "$zsh_script"; do
        grep -q -e "[ '|(]$option[=+ |)'\[]" "$script" || fail "$option is not in $script"
    done
done

# bash: what the function offers for a few command lines.
complete_words() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _duzozi; echo "${COMPREPLY[*]}"' \
        sh "$bash_script" "$@"
}
expect() {
    want=$1; shift
    got=$(complete_words "$@")
    [ "$got" = "$want" ] || fail "completing '$*': got '$got', want '$want'"
}
expect "--count --color --colour --context=" duzozi --co
expect "--files-with-matches --files-without-match" duzozi --files-with
expect "none lf cr crlf" duzozi --line-end ""
expect "cr crlf" duzozi --line-end=c
expect "always auto" duzozi --color = a
expect "" duzozi -e ""
expect "" duzozi --max-count ""
expect "-A" duzozi -A
exit $status
