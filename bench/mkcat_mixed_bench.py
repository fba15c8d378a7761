#!/usr/bin/env python3
"""vellumtracker-mkcat taking each file's description from its archive: 5,000 archives
of four kinds (2,000 ZIP, 1,000 LZH, 1,250 ARJ, 750 7z), each with its FILE_ID.DIZ, in
10 folders of 500, side by side with the shell's parallel loop that reads the same
members with the same programs, one xargs -P$(nproc) a kind (unzip; bsdtar, which is
libarchive; arj):

    ls */*.ZIP | xargs -P$(nproc) -I{} unzip -p {} FILE_ID.DIZ
    ls */*.LZH */*.7Z | xargs -P$(nproc) -I{} bsdtar -xOf {} FILE_ID.DIZ
    ls */*.ARJ | xargs -P$(nproc) -I{} arj p -+ -i -y {} FILE_ID.DIZ

and mkcat's peak memory on the whole disc and on its first two folders (--dirs).
Prints the medians of a few interleaved runs:

    mkcat-mixed: mkcat 1.20 s, xargs loop 1.31 s; 5000 descriptions; peak 9000 KB at
    5000 archives, 8900 KB at 1000

    bench/mkcat_mixed_bench.py TOOL [RUNS]
"""

import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

FOLDERS = 10
KINDS = ["ZIP"] * 8 + ["LZH"] * 4 + ["ARJ"] * 5 + ["7Z"] * 3  # of every 20 archives
ARCHIVES = 5_000


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def lha(members):
    """An LZH archive of `members` (name, bytes), stored (-lh0-), level-0 headers."""
    out = b""
    for name, data in members:
        header = b"-lh0-" + len(data).to_bytes(4, "little") * 2
        header += (0x1A216000).to_bytes(4, "little") + b"\x20\x00"
        header += bytes([len(name)]) + name.encode() + crc16(data).to_bytes(2, "little")
        out += bytes([len(header), sum(header) & 0xFF]) + header + data
    return out + b"\x00"


def make_archive(args):
    path, kind, members = args
    if kind == "ZIP":
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            for name, data in members:
                archive.writestr(name, data)
        return
    if kind == "LZH":
        path.write_bytes(lha(members))
        return
    # Made in a folder of its own and moved: arj keeps its temporary file
    # beside the archive, under a name that other arj runs use too.
    with tempfile.TemporaryDirectory() as work:
        for name, data in members:
            (Path(work) / name).write_bytes(data)
        names = [name for name, _ in members]
        made = Path(work) / f"MADE.{kind}"
        command = (["arj", "a", "-i", "-y", made.name] if kind == "ARJ"
                   else ["7z", "a", "-bd", "-bso0", made.name])
        subprocess.run(command + names, cwd=work, check=True, stdout=subprocess.DEVNULL)
        shutil.move(made, path)


def make_disc(root):
    rng = random.Random(23)
    jobs = []
    for n in range(ARCHIVES):
        folder = root / f"AREA{n % FOLDERS:02d}"
        folder.mkdir(exist_ok=True)
        kind = KINDS[n % len(KINDS)]
        lines = [f"Tool {n} v{rng.randint(1, 9)}.{rng.randint(0, 99):02d} - shareware"]
        lines += [f"  line {i} of what the tool does, for DOS" for i in range(rng.randint(2, 7))]
        members = [("README.TXT", f"read me {n}\r\n".encode() * rng.randint(1, 40)),
                   ("FILE_ID.DIZ", ("\r\n".join(lines) + "\r\n").encode())]
        if n % 3 == 0:
            members.append(("TOOL.EXE", rng.randbytes(rng.randint(100, 4000))))
        jobs.append((folder / f"T{n:05d}.{kind}", kind, members))
    with ThreadPoolExecutor(os.cpu_count()) as pool:
        list(pool.map(make_archive, jobs))


def timed(command, cwd):
    """Seconds, peak memory in KB, and stdout of one run. GNU time reports the
    peak: a child of this script would count the script's own memory, which the
    kernel carries over into the peak at exec."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *command], cwd=cwd,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"mkcat-mixed: {command[0]} failed with {done.returncode}")
        return elapsed, int(peak.read().split()[-1]), done.stdout.decode(errors="replace")


def main():
    tool = str(Path(sys.argv[1]).resolve())
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    cores = len(os.sched_getaffinity(0))
    loop = (f"ls */*.ZIP | xargs -P{cores} -I{{}} unzip -p {{}} FILE_ID.DIZ; "
            f"ls */*.LZH */*.7Z | xargs -P{cores} -I{{}} bsdtar -xOf {{}} FILE_ID.DIZ; "
            f"ls */*.ARJ | xargs -P{cores} -I{{}} arj p -+ -i -y {{}} FILE_ID.DIZ")
    with tempfile.TemporaryDirectory() as work:
        disc, out = Path(work) / "disc", Path(work) / "out"
        disc.mkdir()
        out.mkdir()
        make_disc(disc)
        two = Path(work) / "two.txt"
        two.write_text("AREA00\nAREA01\n")
        mkcat = [tool, "-o", str(out), str(disc), "1"]
        ours, theirs, summary = [], [], ""
        for _ in range(runs):
            seconds, peak, summary = timed(mkcat, work)
            ours.append((seconds, peak))
            theirs.append(timed(["sh", "-c", loop + " >/dev/null 2>&1"], disc)[0])
        small = [timed([tool, "-o", str(out), "--dirs", str(two), str(disc), "1"], work)[1]
                 for _ in range(runs)]
        described = re.search(r"(\d+) files? described by their archive", summary)
        print(f"mkcat-mixed: mkcat {statistics.median(s for s, _ in ours):.3f} s, xargs loop "
              f"{statistics.median(theirs):.3f} s; {described[1] if described else 0} "
              f"descriptions; peak {statistics.median(p for _, p in ours):.0f} KB at "
              f"{ARCHIVES} archives, {statistics.median(small):.0f} KB at "
              f"{ARCHIVES * 2 // FOLDERS}")


if __name__ == "__main__":
    main()
