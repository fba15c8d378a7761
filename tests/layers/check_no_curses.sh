#!/bin/sh
# Checks that programs do not load ncursesw.
#
#   check_no_curses.sh LINKED_PROGRAM PROGRAM...
#
# LINKED_PROGRAM is one that must load it (the terminal's tests), so that a
# broken ldd cannot pass the check; none of the PROGRAMs may.
set -u
linked=$1
shift
status=0
if ! ldd "$linked" | grep -q 'libncursesw'; then
  echo "FAIL: ldd does not show ncursesw even for $linked"
  status=1
fi
for program in "$@"; do
  if ldd "$program" | grep 'libncursesw'; then
    echo "FAIL: $program loads ncursesw"
    status=1
  fi
done
exit $status
