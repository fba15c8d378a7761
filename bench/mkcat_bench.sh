#!/bin/sh
# How long vellumtracker-mkcat takes to build a catalogue for a disc of 99
# folders and 100,000 (empty) files, zip included; then, for the cost of
# reading FILE_ID.DIZ with unzip, a folder of 1,000 zip files that have one.
# Prints the best and the median of a few runs of each.
#
#   bench/mkcat_bench.sh [path/to/vellumtracker-mkcat] [runs]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build-bench/vellumtracker-mkcat}
runs=${2:-5}
[ -x "$tool" ] || { echo "mkcat_bench: no tool at $tool (build with: make bench)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM HUP

python3 - "$work/disc" <<'PY'
import os, sys
root = sys.argv[1]
folders, files = 99, 100_000
for f in range(folders):
    folder = os.path.join(root, "DIR%02d" % (f + 1))
    os.makedirs(folder)
    for n in range(f, files, folders):
        open(os.path.join(folder, "F%06d.TXT" % n), "w").close()
PY
mkdir "$work/out"

# time_runs LABEL DISC: runs the tool on DISC $runs times, prints the figures.
time_runs() {
  times=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    start=$(date +%s.%N)
    "$tool" -o "$work/out" "$2" 1 >/dev/null
    end=$(date +%s.%N)
    times="$times $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')"
    i=$((i + 1))
  done
  echo "$times" | tr ' ' '\n' | grep . | sort -n | awk -v label="$1" -v runs="$runs" '
    { t[NR] = $1 }
    END { printf "mkcat: %s: best %.3f s, median %.3f s over %d runs\n",
                 label, t[1], t[int((NR + 1) / 2)], runs }'
}

time_runs "99 folders, 100000 files" "$work/disc"

mkdir -p "$work/zips/ZIPS" "$work/diz"
printf 'Some tool v1.0\r\nsecond line\r\n' >"$work/diz/FILE_ID.DIZ"
(cd "$work/diz" && zip -q -X one.zip FILE_ID.DIZ)
python3 - "$work/diz/one.zip" "$work/zips/ZIPS" <<'PY'
import shutil, sys
for n in range(1000):
    shutil.copyfile(sys.argv[1], "%s/Z%04d.ZIP" % (sys.argv[2], n))
PY
time_runs "1000 zip files with FILE_ID.DIZ" "$work/zips"
