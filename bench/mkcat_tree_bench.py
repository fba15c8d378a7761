#!/usr/bin/env python3
"""vellumtracker-mkcat on a disc shaped like a real shareware CD-ROM, side by side with
`ls -lR` of the same tree (the cost of visiting every file).

The disc: 21 top-level folders, 600 folders in all, nested up to three levels below
them, 25,000 files, and a FILES.BBS in every folder in the common dialects (size with
thousands separators, dates in several forms, new-file marks, download counters,
continuation lines, a banner). Prints the medians of a few runs of each, and the peak
memory of the tool on this disc and on one of half its size (a tool that streams its
listings needs about the same on both):

    mkcat-tree: mkcat 0.412 s, ls -lR 0.201 s; peak 4100 KB at 25000 files, 4000 KB at 12500

    bench/mkcat_tree_bench.py TOOL [RUNS]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

TOP_FOLDERS, FOLDERS, FILES = 21, 600, 25_000
DATES = ("07-19-91", " 7-19-91", "19-Jul-91", "910719", "07/19/1991")


def folder_paths(count):
    """`count` folder paths: TOP_FOLDERS at the top, the rest spread evenly over their
    trees, one to three levels below them."""
    trees = [[f"AREA{t:02d}"] for t in range(TOP_FOLDERS)]
    made = TOP_FOLDERS
    while made < count:
        tree = trees[made % TOP_FOLDERS]
        parents = [p for p in tree if p.count("/") < 3]
        tree.append(f"{parents[len(tree) % len(parents)]}/SUB{made:03d}")
        made += 1
    return [p for tree in trees for p in tree]


def files_bbs(names):
    lines = ["\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb".encode("latin-1"),
             b"   Files of this area, uploaded by the sysop", b""]
    for i, name in enumerate(names):
        date = DATES[i % len(DATES)]
        mark = b"\xfb" if i % 7 == 0 else b""
        lines.append(b"%-12s %6s %s%s [%d] Tool %d for DOS, shareware" % (
            name.encode(), f"{1000 + i * 37:,}".encode(), date.encode(), mark, i % 50, i))
        if i % 3 == 0:
            lines.append(b" " * 31 + b"| with a second line of text")
    return b"\r\n".join(lines) + b"\r\n"


def make_disc(root, folders, files):
    paths = folder_paths(folders)
    for p in paths:
        (root / p).mkdir(parents=True)
    per_folder = [[] for _ in paths]
    for n in range(files):
        per_folder[n % len(paths)].append(f"F{n:06d}.ZIP")
    for p, names in zip(paths, per_folder):
        for name in names:
            (root / p / name).touch()
        (root / p / "FILES.BBS").write_bytes(files_bbs(names))


def run_once(argv):
    """Wall time and peak memory (KB) of one run, its output thrown away. GNU time
    reports the peak: a child of this script would count the script's own memory,
    which the kernel carries over into the peak at exec."""
    with tempfile.NamedTemporaryFile("r") as peak, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *argv],
                              stdout=null, stderr=subprocess.PIPE, check=False)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"mkcat_tree_bench: {argv[0]} exited with {done.returncode}: "
                     f"{done.stderr[-300:]!r}")
        return elapsed, int(peak.read().split()[-1])


def median_run(argv, runs):
    results = [run_once(argv) for _ in range(runs)]
    return statistics.median(t for t, _ in results), max(m for _, m in results)


def main():
    tool = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory(prefix="vellum-mkcat-tree-") as work:
        work = Path(work)
        full, half, out = work / "full", work / "half", work / "out"
        out.mkdir()
        make_disc(full, FOLDERS, FILES)
        make_disc(half, FOLDERS // 2, FILES // 2)
        mkcat = [tool, "-o", str(out), str(full), "1"]
        run_once(mkcat)  # warm the page cache for both
        run_once(["ls", "-lR", str(full)])
        ours, peak_full = median_run(mkcat, runs)
        theirs, _ = median_run(["ls", "-lR", str(full)], runs)
        _, peak_half = median_run([tool, "-o", str(out), str(half), "1"], 1)
    print(f"mkcat-tree: mkcat {ours:.3f} s, ls -lR {theirs:.3f} s; peak {peak_full} KB at "
          f"{FILES} files, {peak_half} KB at {FILES // 2}")


if __name__ == "__main__":
    main()
