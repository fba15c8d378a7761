#!/bin/sh
# Compiles one-line sources with a library's own include path and checks that
# the library sees what it may use and nothing else.
#
#   check_includes.sh COMPILER -I... ... -- ALLOWED_HEADER FORBIDDEN_HEADER...
#
# ALLOWED_HEADER must compile (so a broken command line cannot pass the check);
# each FORBIDDEN_HEADER must fail because it cannot be found.
set -u
compiler=$1
shift
flags=""
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  flags="$flags $1"
  shift
done
shift
allowed=$1
shift

compile() {
  # shellcheck disable=SC2086
  printf '#include "%s"\n' "$1" | "$compiler" -std=c++20 -fsyntax-only $flags -x c++ - 2>&1
}

status=0
if ! out=$(compile "$allowed"); then
  echo "FAIL: $allowed, which this library may use, does not compile:"
  echo "$out"
  status=1
fi
for header in "$@"; do
  if out=$(compile "$header"); then
    echo "FAIL: $header compiles here, across the layers"
    status=1
  elif ! echo "$out" | grep -q "No such file or directory"; then
    echo "FAIL: $header fails for another reason than not being found:"
    echo "$out"
    status=1
  fi
done
exit $status
