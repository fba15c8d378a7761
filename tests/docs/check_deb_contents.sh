#!/bin/sh
# The Debian package that `make package` makes: built here with cpack from
# this build's CPack configuration into a temporary folder, then read back
# with dpkg-deb. It must hold both programs, their man pages gzipped and the
# copyright file, as Debian policy asks, and declare what they need at run
# time.
#
#   check_deb_contents.sh CPACK CPACK_CONFIG DOCS_DIR
# Exits 77 (skipped) when dpkg-deb is not installed.
set -eu
cpack=$1 config=$2 docs=$3

if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "skipped: dpkg-deb is not installed"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM HUP
if ! "$cpack" -G DEB --config "$config" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb=$(find "$work" -maxdepth 1 -name '*.deb')
[ -n "$deb" ] || { echo "cpack made no .deb"; cat "$work/cpack.log"; exit 1; }

failed=0
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for file in ./usr/bin/vellumtracker ./usr/bin/vellumtracker-mkcat \
            ./usr/share/man/man1/vellumtracker.1.gz ./usr/share/man/man1/vellumtracker-mkcat.1.gz \
            ./usr/share/doc/vellumtracker/copyright; do
  if ! printf '%s\n' "$contents" | grep -q -x -e "$file"; then
    echo "missing from the package: $file"
    failed=1
  fi
done
if printf '%s\n' "$contents" | grep -q -x -e './usr/share/man/man1/.*\.1'; then
  echo "a man page is not gzipped"
  failed=1
fi

# The copyright file is in Debian's machine-readable form.
dpkg-deb -x "$deb" "$work/root"
copyright="$work/root/usr/share/doc/vellumtracker/copyright"
if ! head -n 1 "$copyright" 2>/dev/null |
    grep -q -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'; then
  echo "the copyright file does not start with its Format line"
  failed=1
fi
# It grants the MIT licence (Debian's name for it is Expat) for every file.
if ! grep -q -x 'License: Expat' "$copyright" ||
    ! grep -q -x 'Copyright: 2026 The Vellumtracker developers' "$copyright"; then
  echo "the copyright file does not give every file the MIT (Expat) licence"
  failed=1
fi
# Each man page unpacks to the page in docs/.
for page in vellumtracker.1 vellumtracker-mkcat.1; do
  if ! gzip -d -c "$work/root/usr/share/man/man1/$page.gz" 2>/dev/null | cmp -s - "$docs/$page"; then
    echo "usr/share/man/man1/$page.gz is not docs/$page"
    failed=1
  fi
done

# field NAME PATTERN: the control field matches the extended regular expression.
field() {
  value=$(dpkg-deb -f "$deb" "$1")
  if ! printf '%s\n' "$value" | grep -q -E -- "$2"; then
    echo "control field $1 is '$value', expected to match $2"
    failed=1
  fi
}
for needed in libncursesw6 libtinfo6 libcdio19 unzip zip; do
  field Depends "(^|, )$needed( \\(|,|$)"
done
field Recommends "(^|, )cups-client(,|$)"
field Maintainer '^.+ <.+@.+>$'
field Description '^catalogue viewer'
field Package '^vellumtracker$'

if [ "$failed" -ne 0 ]; then
  dpkg-deb -c "$deb"
  dpkg-deb -I "$deb"
  exit 1
fi
echo "$(basename "$deb"): $(printf '%s\n' "$contents" | grep -c -v '/$') files, Depends: $(dpkg-deb -f "$deb" Depends)"
