#!/usr/bin/env python3
"""Checks the built sample catalogue as the program will read it.

Usage: catalogue_test.py DIR, where DIR holds ROM1.DTA and ROM2.DTA. The archives are
unpacked with Info-ZIP's unzip, the way the program gets its members.
"""

import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

RECORD_SIZE = 82
HEADING = "File Name        Size   Date   D e s c r i p t i o n" + " " * 26
MEMBER_NAME = re.compile(r"(INDEX|\d\d)\.CDR")
DATE = re.compile(r"\d\d-\d\d-\d\d")
BOX_DRAWING = set(range(0xB0, 0xE0))  # shades, lines and blocks in code page 437


def display_form(text):
    """A listing line as shown: without its characters in columns 23 and 32."""
    return text[:22] + text[23:31] + text[32:]


def unpack(archive, into, *members):
    subprocess.run(["unzip", "-qq", "-o", "-C", "-j", "-d", str(into), str(archive), *members],
                   check=True, stdin=subprocess.DEVNULL)


class Disc:
    """One disc's archive, unpacked: its directory names and listing members."""

    def __init__(self, archive, scratch):
        unpack(archive, scratch)
        self.members = {p.name: p.read_bytes() for p in scratch.iterdir()}
        self.index = self.members.get("INDEX.CDR", b"")
        self.names = self.index.split(b"\r\n")[:-1]

    def listings(self):
        return {n: data for n, data in self.members.items() if n != "INDEX.CDR"}


def records(data):
    whole = len(data) - len(data) % RECORD_SIZE
    return [data[i : i + RECORD_SIZE] for i in range(0, whole, RECORD_SIZE)]


class CatalogueTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.discs = {}
        for number in (1, 2):
            folder = Path(cls.scratch.name) / f"disc{number}"
            folder.mkdir()
            cls.discs[number] = Disc(DEMO_DIR / f"ROM{number}.DTA", folder)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def all_listings(self):
        for number, disc in self.discs.items():
            for name, data in sorted(disc.listings().items()):
                yield f"disc {number} {name}", data

    def all_lines(self):
        for where, data in self.all_listings():
            for n, rec in enumerate(records(data), 1):
                yield f"{where} line {n}", rec[:80].decode("cp437")

    def test_index_member_comes_out_under_the_name_the_program_asks_for(self):
        with tempfile.TemporaryDirectory() as scratch:
            unpack(DEMO_DIR / "ROM1.DTA", scratch, "index.cdr")
            self.assertEqual([p.name for p in Path(scratch).iterdir()], ["INDEX.CDR"])

    def test_each_index_has_99_crlf_lines_one_empty_and_one_too_long_for_the_picker(self):
        for number, disc in self.discs.items():
            with self.subTest(disc=number):
                self.assertTrue(disc.index.endswith(b"\r\n"))
                self.assertEqual(len(disc.names), 99)
                self.assertNotIn(b"\n", b"".join(disc.names))
                self.assertEqual(sum(1 for n in disc.names if not n), 1)
                self.assertEqual(sum(1 for n in disc.names if len(n) > 29), 1)
                self.assertFalse(any(b < 0x20 or b == 0x7F for b in b"".join(disc.names)))

    def test_members_are_named_by_directory_and_one_named_directory_has_none(self):
        missing = []
        for number, disc in self.discs.items():
            for name in disc.members:
                self.assertRegex(name, MEMBER_NAME)
            for slot, directory in enumerate(disc.names, 1):
                member = f"{slot:02d}.CDR"
                if not directory:
                    self.assertEqual(disc.members.get(member), b"", "empty slot, empty listing")
                elif member not in disc.members:
                    missing.append((number, slot))
        self.assertEqual(len(missing), 1, missing)

    def test_listings_are_whole_crlf_records_of_printable_cp437(self):
        for where, data in self.all_listings():
            with self.subTest(where):
                tail = data[len(data) - len(data) % RECORD_SIZE :]
                self.assertIn(tail, (b"", b"\x1a"), "only a DOS end-of-file mark may follow")
                for rec in records(data):
                    self.assertEqual(rec[80:], b"\r\n")
                    self.assertFalse(any(b < 0x20 or b == 0x7F for b in rec[:80]), rec)

    def test_displayed_lines_stand_under_the_column_heading(self):
        size_end = HEADING.index("Size") + len("Size")
        date_start, date_end = HEADING.index("Date"), HEADING.index("Date") + len("Date")
        description = HEADING.index("D e s")
        for where, text in self.all_lines():
            shown = display_form(text)
            self.assertEqual(len(shown), len(HEADING), where)
            self.assertNotEqual(shown[description], " ", f"{where}: {shown}")
            self.assertEqual(shown[description - 1], " ", f"{where}: {shown}")
            if shown[:description].isspace():
                continue  # a description carried on from the line above
            self.assertRegex(shown[:size_end], r"^\S{1,12} +\d+$", f"{where}: size: {shown}")
            self.assertEqual(shown[size_end], " ", where)
            date = DATE.search(shown, size_end)
            self.assertTrue(date, f"{where}: {shown}")
            self.assertLessEqual(date.start(), date_start, f"{where}: date: {shown}")
            self.assertGreaterEqual(date.end(), date_end, f"{where}: date: {shown}")
            self.assertTrue(shown[date.end() : description].isspace(), f"{where}: {shown}")

    def test_catalogue_holds_the_cases_worth_showing(self):
        sizes = [len(records(data)) for _, data in self.all_listings()]
        self.assertLessEqual(min(s for s in sizes if s), 5, "a listing of a handful of lines")
        self.assertTrue(1000 <= max(sizes) <= 5000, "one of a few thousand lines")
        texts = [text for _, text in self.all_lines()]
        self.assertEqual(sum("~" in t for t in texts), 1, "one line with a tilde")
        self.assertTrue(any(set(t[32:].encode("cp437")) & BOX_DRAWING for t in texts),
                        "graphics in a description, not only in the separators")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    DEMO_DIR = Path(sys.argv.pop(1))
    unittest.main()
