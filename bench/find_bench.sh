#!/bin/sh
# `vellumtracker find` over two catalogue archives of 99 listings of 1,000
# lines each (bench/find_catalogue.py: a third of the files with a
# description line or two under their first line, as the catalogue builder
# wraps them), beside the floor:
# `unzip -p` of the same archive piped into `grep -i` for the same text, one
# disc after the other. find reads both discs at once; its output must be
# the same as that of a search of disc 1 and then of disc 2. Prints the
# median of a few runs of each and their ratio; fails when find takes more
# than 0.7 times the floor, or its output differs.
#
#   bench/find_bench.sh [path/to/vellumtracker] [runs]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$here/build-bench/vellumtracker}
runs=${2:-7}
[ -x "$program" ] || { echo "find_bench: no program at $program (build with: make bench)" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM HUP

python3 - "$work" "$program" "$runs" "$here/bench" <<'PY'
import os, statistics, subprocess, sys, time

work, program, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
text = "modem"
sys.path.insert(0, sys.argv[4])
import find_catalogue  # the catalogue, made as the other find benchmarks make it
find_catalogue.write(work, 1)

env = {k: v for k, v in os.environ.items() if k not in ("UNZIP", "UNZIPOPT", "TMPDIR")}
env["LC_ALL"] = "C"
devnull = subprocess.DEVNULL

def run_find(*options, stdout=devnull):
    result = subprocess.run([program, "find", *options, text], cwd=work, env=env, stdout=stdout)
    if result.returncode != 0:
        sys.exit("find_bench: find exited with %d" % result.returncode)
    return result.stdout

both = run_find(stdout=subprocess.PIPE)
one_by_one = b"".join(run_find("--disc", d, stdout=subprocess.PIPE) for d in ("1", "2"))
if both != one_by_one:
    sys.exit("find_bench: both discs at once gave other output than one after the other")

def run_floor():
    for disc in (1, 2):
        unzip = subprocess.Popen(["unzip", "-qq", "-p", "ROM%d.DTA" % disc], cwd=work, env=env,
                                 stdout=subprocess.PIPE)
        grep = subprocess.run(["grep", "-i", text], stdin=unzip.stdout, env=env, stdout=devnull)
        unzip.stdout.close()
        if unzip.wait() != 0 or grep.returncode != 0:
            sys.exit("find_bench: the floor pipeline failed")

def median_ms(action):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)

run_find(); run_floor()  # warm the page cache
ours, floor = median_ms(run_find), median_ms(run_floor)
ratio = ours / floor
print(f"find: {ours:.1f} ms, unzip -p | grep -i: {floor:.1f} ms; find / floor = {ratio:.2f} (goal 0.70)")
sys.exit(0 if ratio <= 0.7 else 1)
PY
