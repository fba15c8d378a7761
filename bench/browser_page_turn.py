#!/usr/bin/env python3
"""Page turns in a terminal: a top-to-bottom pass with PgDn over a 32767-record listing
in an 80 x 25 pty, side by side for

  vellumtracker    the program: Open a Directory on the listing, then PgDn to the end
  floor            bench/browser_floor: only the 16 records of the page redrawn per key
  less -S          GNU less on the listing's displayed lines (24-line pages)
  less -S -z16     the same, turning 16 lines a page like the browser

It measures the terminal bytes and the CPU time (user + system, from /proc) per page
turn, and the program's peak resident memory. Goals: bytes within 1.1 x the floor's,
CPU no more than less's, peak memory under 8 MB. The exit status is 1 when a goal is
missed.

    bench/browser_page_turn.py [--build build-bench] [--records 32767]
"""

import argparse
import os
import pty
import random
import select
import signal
import struct
import sys
import tempfile
import termios
import fcntl
import time
import zipfile
from pathlib import Path

ROWS, COLS = 25, 80
PAGE_DOWN = b"\x1b[6~"
QUIET_S = 0.005  # output is taken as complete after this long without more
FIRST_BYTE_TIMEOUT_S = 5.0
BYTES_GOAL, MEMORY_GOAL_MB = 1.1, 8.0
TICKS = os.sysconf("SC_CLK_TCK")

WORDS = ("archive utility shareware freeware viewer editor disk file manager game "
         "graphics sound driver text menu batch backup copy compress demo font print "
         "register version update calendar database terminal modem bbs door").split()


def listing_records(count, seed=1):
    """`count` 82-byte records like a catalogue's: name, size, date, description."""
    rng = random.Random(seed)
    records = []
    for n in range(count):
        name = f"FILE{n:05d}.ZIP"[:12].ljust(12)
        size = str(rng.randrange(1000, 2_000_000)).rjust(9)
        date = f"{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}-9{rng.randrange(0, 4)}"
        words = " ".join(rng.choice(WORDS) for _ in range(8))
        text = (name + size + " |" + date + "| " + words.capitalize())[:80].ljust(80)
        records.append(text.encode("ascii") + b"\r\n")
    return records


def displayed(record):
    """The line the browser shows: columns 23 and 32 left out."""
    text = record[:80]
    return (text[:22] + text[23:31] + text[32:80]).decode("ascii")


def make_fixtures(folder, records):
    catalogue = folder / "catalogue"
    catalogue.mkdir()
    (folder / "tmp").mkdir()
    listing = b"".join(records)
    index = "".join(f"Directory {i}\r\n" for i in range(1, 100)).encode("ascii")
    with zipfile.ZipFile(catalogue / "ROM1.DTA", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("INDEX.CDR", index)
        z.writestr("01.CDR", listing)
    (folder / "01.CDR").write_bytes(listing)
    (folder / "listing.txt").write_text("".join(displayed(r) + "\n" for r in records))
    return catalogue


class PtyProgram:
    """A program on its own 80 x 25 pseudo-terminal; counts the bytes it writes."""

    def __init__(self, argv, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.bytes = 0
        self.tail = b""
        self.closed = False

    def drain(self, first_timeout=FIRST_BYTE_TIMEOUT_S):
        """Reads until output has come and then stopped for QUIET_S."""
        timeout = first_timeout
        while not self.closed:
            ready, _, _ = select.select([self.fd], [], [], timeout)
            if not ready:
                return
            try:
                data = os.read(self.fd, 65536)
            except OSError:  # EIO: the program has ended
                data = b""
            if not data:
                self.closed = True
                return
            self.bytes += len(data)
            self.tail = (self.tail + data)[-4096:]
            timeout = QUIET_S

    def settle(self, seconds=0.3):
        """Waits until the program has been quiet for `seconds`."""
        self.drain()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not self.closed:
            ready, _, _ = select.select([self.fd], [], [], seconds)
            if not ready:
                return
            self.drain(0)
            deadline = time.monotonic() + seconds

    def send(self, data):
        if self.closed:
            raise RuntimeError("the program has ended; its last output:\n" +
                               self.tail.decode("utf-8", "replace"))
        os.write(self.fd, data)

    def cpu_s(self):
        fields = Path(f"/proc/{self.pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime

    def peak_rss_mb(self):
        for line in Path(f"/proc/{self.pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
        return float("nan")

    def finish(self, keys, timeout_s=5.0):
        for key in keys:
            if self.closed:
                break
            self.send(key)
            self.settle(0.1)
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            pid, _ = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                break
            self.drain(0.05)
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def measure(name, argv, cwd, env, opening, turns, lines_per_turn, closing):
    program = PtyProgram(argv, cwd, env)
    try:
        program.settle()
        for key in opening:
            program.send(key)
            program.settle()
        bytes_before, cpu_before = program.bytes, program.cpu_s()
        for _ in range(turns):
            program.send(PAGE_DOWN)
            program.drain()
        result = {
            "name": name,
            "turns": turns,
            "bytes_per_turn": (program.bytes - bytes_before) / turns,
            "bytes_per_line": (program.bytes - bytes_before) / (turns * lines_per_turn),
            "cpu_us_per_turn": (program.cpu_s() - cpu_before) / turns * 1e6,
            "peak_rss_mb": program.peak_rss_mb(),
            "tail": program.tail,
        }
    finally:
        program.finish(closing)
    return result


def turns_to_end(records, page):
    return max(0, -(-(records - page) // page))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build-bench", type=Path)
    parser.add_argument("--records", default=32767, type=int)
    args = parser.parse_args()
    program = (args.build / "vellumtracker").resolve()
    floor = (args.build / "bench" / "browser_floor").resolve()
    for needed in (program, floor):
        if not needed.exists():
            sys.exit(f"{needed} is missing: build the bench preset first")

    records = listing_records(args.records)
    base_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color",
                "LANG": "C.UTF-8", "HOME": os.environ.get("HOME", "/tmp"),
                "LESSHISTFILE": "-"}
    with tempfile.TemporaryDirectory(prefix="vellum-page-bench-") as work:
        work = Path(work)
        catalogue = make_fixtures(work, records)
        ours_env = dict(base_env, TMPDIR=str(work / "tmp"))
        sixteen = turns_to_end(args.records, 16)
        results = [
            measure("vellumtracker", [str(program)], catalogue, ours_env,
                    [b"y", b"\r", b"\r", b"\r"], sixteen, 16,
                    [b"\x1b", b"\x1b", b"\x1b[A", b"\r", b"y"]),
            measure("floor", [str(floor), str(work / "01.CDR")], work, base_env, [],
                    sixteen, 16, [b"q"]),
            measure("less -S", ["less", "-S", str(work / "listing.txt")], work, base_env, [],
                    turns_to_end(args.records, ROWS - 1), ROWS - 1, [b"q"]),
            measure("less -S -z16", ["less", "-S", "-z16", str(work / "listing.txt")], work,
                    base_env, [], sixteen, 16, [b"q"]),
        ]
        left = [p for p in (work / "tmp").iterdir()]

    print(f"{args.records} records, 80 x 25, TERM=xterm-256color")
    print(f"{'':14} {'turns':>6} {'bytes/turn':>11} {'bytes/line':>11} "
          f"{'CPU us/turn':>12} {'peak RSS MB':>12}")
    for r in results:
        print(f"{r['name']:14} {r['turns']:6d} {r['bytes_per_turn']:11.1f} "
              f"{r['bytes_per_line']:11.1f} {r['cpu_us_per_turn']:12.1f} "
              f"{r['peak_rss_mb']:12.1f}")
    ours, floor_r, less = results[0], results[1], results[2]
    bytes_ratio = ours["bytes_per_turn"] / floor_r["bytes_per_turn"]
    goals = [
        (f"bytes / floor = {bytes_ratio:.3f} (goal {BYTES_GOAL})", bytes_ratio <= BYTES_GOAL),
        (f"CPU/turn {ours['cpu_us_per_turn']:.1f} us vs less -S {less['cpu_us_per_turn']:.1f} us",
         ours["cpu_us_per_turn"] <= less["cpu_us_per_turn"]),
        (f"peak memory {ours['peak_rss_mb']:.1f} MB (goal < {MEMORY_GOAL_MB})",
         ours["peak_rss_mb"] < MEMORY_GOAL_MB),
        ("scratch directory removed", not left),
    ]
    for text, met in goals:
        print(f"  {'ok  ' if met else 'MISS'} {text}")
    return 0 if all(met for _, met in goals) else 1


if __name__ == "__main__":
    sys.exit(main())
