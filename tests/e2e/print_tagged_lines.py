#!/usr/bin/env python3
"""Print the tagged lines in the real program in tmux: tag two lines of a directory,
leave it, choose "Print a Directory" and " Cancel ", align the paper, and read back
the bytes that reached the printer (a file named by VELLUMTRACKER_PRINTER)."""

import unittest
import zipfile

from harness import built
from harness.tmux_session import TmuxSession

CRLF = b"\r\n"


def printed_form(record):
    """A record's printed line: its display form (columns 23 and 32 left out), with
    the control bytes a cp437 printer gets as blanks."""
    text = record[:22] + record[23:31] + record[32:80]
    return bytes(b if 0x20 <= b != 0x7F else 0x20 for b in text)


class PrintTaggedLinesTest(unittest.TestCase):
    def setUp(self):
        root = built.catalogue_workspace(self, "vellum-print-e2e-")
        self.printout = root / "printout.txt"

    def test_two_tagged_lines_print_as_one_page(self):
        with zipfile.ZipFile(self.folder / "ROM1.DTA") as z:
            listing = z.read("01.CDR")
        second, third = listing[82:164], listing[164:246]

        env = {"TMPDIR": self.tmp, "VELLUMTRACKER_PRINTER": self.printout}
        with TmuxSession([built.program()], cwd=self.folder, env=env) as session:
            session.open_directory_picker()
            session.send_keys("Enter")
            session.wait_for_text("File Browser")
            session.send_keys("Down", "Space", "Down", "Space", "Escape")
            session.wait_until(lambda s: "Directories" in s and "File Browser" not in s,
                               what="the picker again")
            session.send_keys("Escape")
            session.wait_for_text("Print a Directory")

            session.send_keys("Down", "Enter")
            session.wait_for_text(" Cancel ")
            session.send_text("c")
            session.send_keys("Enter")
            screen = session.wait_for_text("Align paper, hit key when ready")
            self.assertIn("Print Directory", screen)
            self.assertFalse(self.printout.exists())
            session.send_keys("Enter")
            session.wait_until(lambda s: "Print Directory" not in s and "Open a Directory" in s,
                               what="the main menu after the job")

            session.send_keys("Up", "Enter")
            session.wait_for_text("Are you Sure?")
            session.send_text("y")
            self.assertEqual(session.wait_for_exit(), 0)
        self.assertEqual(list(self.tmp.iterdir()), [])

        data = self.printout.read_bytes()
        self.assertTrue(data.endswith(CRLF))
        lines = data[:-2].split(CRLF)
        self.assertEqual(len(lines), 66)
        self.assertEqual(lines[3], b" " * 27 + b"Directory:Tagged lines")
        self.assertEqual(lines[7], printed_form(second))
        self.assertEqual(lines[8], printed_form(third))
        self.assertEqual(lines[9:62], [b""] * 53)
        self.assertEqual(lines[62], b" " * 34 + b"Page - 1")
        self.assertEqual(lines[63:], [b""] * 3)


if __name__ == "__main__":
    unittest.main()
