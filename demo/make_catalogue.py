#!/usr/bin/env python3
"""Builds the sample catalogue archives ROM1.DTA and ROM2.DTA.

Sources, one folder a disc (disc1/, disc2/):
  index.txt  the 99 directory names, one a line, UTF-8; an empty line is an empty slot.
  NN.txt     an optional hand-written listing of directory NN (format: read_listing_source).
Every other directory gets a generated listing, the same on every run.

The members are written as the catalogue holds them: INDEX.CDR with CR LF line ends and
listing files 01.CDR to 99.CDR of 82-byte records (80 characters of CP437 text, CR LF),
then zipped with Info-ZIP's zip into OUT/ROM1.DTA and OUT/ROM2.DTA.

Usage: make_catalogue.py --out DIR [--zip PROGRAM]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import themes

SOURCES = Path(__file__).resolve().parent
DISCS = (1, 2)
DIRECTORIES = 99

# Record layout, columns counted from 1: name 1-12, size right-aligned ending at 21,
# separators at 23 and 32 (the two columns the display leaves out), date 24-31,
# description 34-80. Displayed, the size ends under "Size", the date stands under
# "Date" and the description starts under the "D" of the column heading.
TEXT_WIDTH = 80
NAME_WIDTH = 12
SIZE_WIDTH = 9
SEPARATOR = "\u2502"  # CP437 0xB3, a thin vertical line
DESCRIPTION_WIDTH = 47
LINE_END = b"\r\n"

# Directories with something the program has to cope with, by (disc, directory).
MISSING_MEMBERS = {(1, 96)}  # named in the index, but not in the archive
TRAILING_CTRL_Z = {(1, 99)}  # saved by a DOS editor: one Ctrl-Z after the last record
LONG_LISTINGS = {(1, 97): 2600, (2, 98): 700}  # at least this many lines
# An empty index line gets an empty member: a listing without records.

MEMBER_TIME = time.mktime((1993, 12, 15, 12, 0, 0, 0, 0, -1))  # the edition's date


def record(name="", size="", date="", description=""):
    """One listing line in CP437, 80 characters and the line end."""
    if date:
        date = " " + SEPARATOR + date + SEPARATOR + " "
    else:
        date = " " + SEPARATOR + " " * 8 + SEPARATOR + " "
    text = name.ljust(NAME_WIDTH) + str(size).rjust(SIZE_WIDTH) + date + description
    if len(text) > TEXT_WIDTH or len(name) > NAME_WIDTH:
        raise ValueError(f"listing line too long: {text!r}")
    encoded = text.ljust(TEXT_WIDTH).encode("cp437")
    if any(b < 0x20 or b == 0x7F for b in encoded):
        raise ValueError(f"control character in listing line: {text!r}")
    return encoded + LINE_END


def file_lines(name, size, date, description):
    """The records of one file: its first line, then the description's continuation."""
    wrapped = textwrap.wrap(description, DESCRIPTION_WIDTH) or [""]
    return [record(name, size, date, wrapped[0])] + [record(description=w) for w in wrapped[1:]]


def read_listing_source(path):
    """Records from a hand-written listing.

    One file a line: NAME.EXT|SIZE|MM-DD-YY|description (wrapped to fit). A line of the
    form |||text continues the description above with text exactly as written. Blank
    lines and lines starting with # are skipped.
    """
    lines = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("|", 3)
        if len(fields) != 4:
            raise ValueError(f"{path}:{number}: expected NAME|SIZE|DATE|DESCRIPTION")
        name, size, date, description = fields
        if name or size or date:
            lines += file_lines(name, int(size), date, description)
        else:
            lines.append(record(description=description))
    return lines


def random_date(rng):
    year = rng.choices(range(86, 94), weights=[1, 1, 2, 2, 3, 4, 6, 8])[0]
    last_month = 11 if year == 93 else 12  # the edition went out in December 1993
    return f"{rng.randint(1, last_month):02d}-{rng.randint(1, 28):02d}-{year:02d}"


def generated_listing(disc, number, directory_name):
    """Records of a made-up directory: files in name order, the same on every run."""
    rng = random.Random(f"quilmarsh-{disc}-{number}")
    target_lines = LONG_LISTINGS.get((disc, number), 0)
    files = {}
    line_count = 0
    while len(files) < 3 or (line_count < target_lines if target_lines else rng.random() > 0.06):
        stem, extension, size, description = themes.entry(rng, directory_name)
        name = unique_name(files, stem, extension)
        files[name] = (size, random_date(rng), description)
        line_count += len(textwrap.wrap(description, DESCRIPTION_WIDTH))
    lines = []
    for name in sorted(files):
        lines += file_lines(name, *files[name])
    return lines


def unique_name(taken, stem, extension):
    """The 8.3 name of stem, changed in its last digits while another file has it."""
    stems = [stem] + [f"{stem[:7]}{n}" for n in range(1, 10)]
    stems += [f"{stem[:6]}{n:02d}" for n in range(10, 100)]
    return next(name for name in (f"{s}.{extension}" for s in stems) if name not in taken)


def read_index(disc):
    names = (SOURCES / f"disc{disc}" / "index.txt").read_text(encoding="utf-8").split("\n")
    if names and names[-1] == "":
        names.pop()
    if len(names) != DIRECTORIES:
        raise ValueError(f"disc {disc}: index.txt has {len(names)} names, not {DIRECTORIES}")
    return names


def index_member(names):
    data = b"".join(name.encode("cp437") + LINE_END for name in names)
    if any(b < 0x20 and b not in LINE_END for b in data):
        raise ValueError("control character in a directory name")
    return data


def listing_member(disc, number, name):
    if not name:
        return b""
    source = SOURCES / f"disc{disc}" / f"{number:02d}.txt"
    if source.exists():
        data = b"".join(read_listing_source(source))
    else:
        data = b"".join(generated_listing(disc, number, name))
    return data + b"\x1a" if (disc, number) in TRAILING_CTRL_Z else data


def disc_members(disc):
    """(member name, bytes) of one disc, the index first."""
    names = read_index(disc)
    members = [("INDEX.CDR", index_member(names))]
    for number, name in enumerate(names, 1):
        if (disc, number) not in MISSING_MEMBERS:
            members.append((f"{number:02d}.CDR", listing_member(disc, number, name)))
    return members


def build_archive(disc, out, zip_program):
    staging = out / "members" / f"disc{disc}"
    shutil.rmtree(staging, ignore_errors=True)
    staging.mkdir(parents=True)
    paths = []
    for member, data in disc_members(disc):
        path = staging / member
        path.write_bytes(data)
        os.utime(path, (MEMBER_TIME, MEMBER_TIME))
        paths.append(str(path))
    archive = out / f"ROM{disc}.DTA"
    partial = out / f"ROM{disc}.DTA.partial"
    partial.unlink(missing_ok=True)
    # -X leaves out owner and extra time fields, -j stores bare member names.
    subprocess.run([zip_program, "-q", "-X", "-j", str(partial), *paths], check=True)
    os.replace(partial, archive)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--zip", default="zip")
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    for disc in DISCS:
        build_archive(disc, args.out, args.zip)


if __name__ == "__main__":
    sys.exit(main())
