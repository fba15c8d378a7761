#!/bin/sh
# A man page that groff formats without a warning, and that names every
# option and environment variable the program's --help names.
#
#   check_man_page.sh GROFF PROGRAM MAN_PAGE
# Exits 77 (skipped) when groff is not installed.
set -eu
groff=$1 program=$2 page=$3

if [ -z "$groff" ] || [ ! -x "$groff" ]; then
  echo "skipped: groff is not installed (apt-get install groff-base)"
  exit 77
fi

warnings=$("$groff" -ww -man -z "$page" 2>&1) || true
if [ -n "$warnings" ]; then
  printf '%s: groff warns:\n%s\n' "$page" "$warnings"
  exit 1
fi

# One line per paragraph, no hyphenation, plain ASCII: an option reads as typed.
text=$("$groff" -man -Tascii -rHY=0 -rLL=1000n -P-cbou "$page" 2>/dev/null)
help=$("$program" --help)
# Options anywhere in the help; environment variables are the names that
# begin the lines under its "(environment):" heading.
names=$(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z0-9-]*' || true)
names="$names $(printf '%s\n' "$help" |
  sed -n '/(environment):$/,/^$/p' | sed -n 's/^  \([A-Z][A-Z0-9_]*\) .*/\1/p')"

missing=""
for name in $names; do
  printf '%s\n' "$text" | grep -q -w -F -- "$name" || missing="$missing $name"
done
if [ -n "$missing" ]; then
  echo "$page does not name what '$(basename "$program") --help' names:$missing"
  exit 1
fi
echo "$page: no warnings; names$(printf ' %s' $names)"
