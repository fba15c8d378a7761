#!/usr/bin/env python3
"""vellumtracker-mkcat taking each file's description from its archive: 20,000 zip
archives with a FILE_ID.DIZ each (a real disc has 10,000 to 20,000), in 20 folders of
1,000, side by side with the serial shell loop that reads the same members one unzip at
a time, over the same files:

    for f in */*.zip; do unzip -p "$f" FILE_ID.DIZ; done >/dev/null

and beside `cat` of all their bytes from a warm cache (`cat */*.ZIP >/dev/null`, after
one untimed run).

Each archive is different (its own DIZ of 3 to 8 lines, a member or two beside it,
deflated or stored). Prints the medians of a few runs of each:

    mkcat-diz: mkcat 1.20 s, unzip loop 31.4 s, cat 0.05 s; 20000 descriptions

    bench/mkcat_diz_bench.py TOOL [RUNS]
"""

import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

FOLDERS, ARCHIVES = 20, 20_000
# The loop takes half a minute a run; it is timed fewer times than the tool.
LOOP_RUNS = 3


def make_disc(root):
    rng = random.Random(19)
    for n in range(ARCHIVES):
        folder = root / f"AREA{n % FOLDERS:02d}"
        folder.mkdir(exist_ok=True)
        lines = [f"Tool {n} v{rng.randint(1, 9)}.{rng.randint(0, 99):02d} - shareware"]
        lines += [f"  line {i} of what the tool does, for DOS" for i in range(rng.randint(2, 7))]
        method = zipfile.ZIP_DEFLATED if n % 4 else zipfile.ZIP_STORED
        with zipfile.ZipFile(folder / f"T{n:05d}.ZIP", "w", method) as archive:
            archive.writestr("README.TXT", f"read me {n}\r\n" * rng.randint(1, 40))
            archive.writestr("FILE_ID.DIZ", "\r\n".join(lines) + "\r\n")
            if n % 3 == 0:
                archive.writestr("TOOL.EXE", os.urandom(rng.randint(100, 4000)))


def timed(command, cwd):
    start = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"mkcat-diz: {command[0]} failed with {result.returncode}")
    return elapsed, result.stdout.decode(errors="replace")


def main():
    tool = str(Path(sys.argv[1]).resolve())
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as work:
        disc, out = Path(work) / "disc", Path(work) / "out"
        disc.mkdir()
        out.mkdir()
        make_disc(disc)
        cat = ["sh", "-c", "cat */*.ZIP >/dev/null"]
        timed(cat, disc)  # warms the cache
        ours, cats, summary = [], [], ""
        for _ in range(runs):
            seconds, summary = timed([tool, "-o", str(out), str(disc), "1"], work)
            ours.append(seconds)
            cats.append(timed(cat, disc)[0])
        described = re.search(r"(\d+) files? described by their archive", summary)
        loop = 'for f in */*.ZIP; do unzip -p "$f" FILE_ID.DIZ; done >/dev/null'
        theirs = [timed(["sh", "-c", loop], disc)[0] for _ in range(min(runs, LOOP_RUNS))]
        print(f"mkcat-diz: mkcat {statistics.median(ours):.3f} s, unzip loop "
              f"{statistics.median(theirs):.3f} s, cat {statistics.median(cats):.3f} s; "
              f"{described[1] if described else 0} descriptions")


if __name__ == "__main__":
    main()
