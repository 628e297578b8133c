#!/bin/sh
# Renders the man page and fails on any warning of the formatter.
# Usage: manpage_renders.sh GROFF PAGE
set -eu
warnings=$("$1" -man -Tutf8 -ww -z "$2" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  exit 1
fi
