#!/bin/sh
# `vellumtracker export-html` of two catalogue archives of 99 listings of 1,000
# records each, beside `vellumtracker find` over the same archives, one disc
# after the other (both read every record once). Prints the median of a few runs of each, their ratio, and
# the largest listing page against its listing file; fails when the export
# takes more than 3 times find or a page is more than 3 times its listing.
#
#   bench/export_bench.sh [path/to/vellumtracker] [runs]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$here/build-bench/vellumtracker}
runs=${2:-5}
[ -x "$program" ] || { echo "export_bench: no program at $program (build with: make bench)" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM HUP

python3 - "$work" "$program" "$runs" <<'PY'
import os, random, statistics, subprocess, sys, time, zipfile

work, program, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(437)
words = ("archive utility graphics modem terminal game shareware editor font driver "
         "viewer sound BBS door ANSI packer compiler library demo tutorial").split()

def record(n):
    # Name, size, date and description in the listings' columns, with the
    # separators of columns 23 and 32; every third file has a second line.
    name = "F%06d.ZIP" % n
    size = "%d" % random.randint(1_000, 9_999_999)
    date = "%02d-%02d-9%d" % (random.randint(1, 12), random.randint(1, 28), random.randint(0, 5))
    description = " ".join(random.choice(words) for _ in range(6))
    if n % 3 == 2:
        head = " " * 22 + "│" + " " * 8 + "│"
    else:
        head = name.ljust(21 - len(size)) + size + " │" + date + "│"
    return ((head + " " + description)[:80].ljust(80) + "\r\n").encode("cp437")

listing_sizes = {}
for disc in (1, 2):
    with zipfile.ZipFile(os.path.join(work, "ROM%d.DTA" % disc), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("INDEX.CDR", "".join("Directory %d\r\n" % i for i in range(1, 100)))
        for d in range(1, 100):
            listing = b"".join(record(n) for n in range(1000))
            z.writestr("%02d.CDR" % d, listing)
            listing_sizes[(disc, d)] = len(listing)

env = {k: v for k, v in os.environ.items() if k not in ("UNZIP", "UNZIPOPT", "TMPDIR")}
env["LC_ALL"] = "C"
devnull = subprocess.DEVNULL
site = os.path.join(work, "site")

def run(argv, accept):
    result = subprocess.run(argv, cwd=work, env=env, stdout=devnull, stderr=subprocess.PIPE)
    if result.returncode not in accept:
        sys.exit("export_bench: %s exited with %d: %s" % (argv[1], result.returncode,
                                                            result.stderr.decode()[-200:]))

def run_export():
    run([program, "export-html", site], (0,))

def run_find():
    # One disc after the other, as the export reads them (find on its own
    # reads both at once).
    for disc in ("1", "2"):
        run([program, "find", "--disc", disc, "modem"], (0, 1))

def median_ms(action):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)

run_export(); run_find()  # warm the page cache
ours, find = median_ms(run_export), median_ms(run_find)
worst = max((os.path.getsize(os.path.join(site, "cd%d" % disc, "%02d.html" % d)) / size, disc, d)
            for (disc, d), size in listing_sizes.items())
index = os.path.getsize(os.path.join(site, "search-index.js"))
print(f"export: {ours:.1f} ms, find: {find:.1f} ms; export / find = {ours / find:.2f} (goal 3.00)")
print(f"largest page / listing: {worst[0]:.2f} (cd{worst[1]}/{worst[2]:02d}.html; goal 3.00); "
      f"search index {index / 1e6:.1f} MB")
sys.exit(0 if ours <= 3.0 * find and worst[0] <= 3.0 else 1)
PY
