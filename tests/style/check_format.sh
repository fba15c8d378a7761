#!/bin/sh
# Every C++ file of the project is formatted with the project's .clang-format,
# and no tracked text file has trailing blanks.
set -eu
cd "$1"
status=0
files=$(git ls-files '*.cpp' '*.hpp' 2>/dev/null || find src tests tools bench fuzz -name '*.[ch]pp')
if ! clang-format --dry-run -Werror $files; then
  echo "check_format: run clang-format -i on the files above" >&2
  status=1
fi
if git ls-files -z | xargs -0 grep -nIE '[[:space:]]+$' -- 2>/dev/null | grep -v '/corpus/'; then
  echo "check_format: trailing blanks on the lines above" >&2
  status=1
fi
exit $status
