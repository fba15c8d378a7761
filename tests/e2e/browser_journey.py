#!/usr/bin/env python3
"""Open a Directory in the real program in tmux: browse a directory, tag a line, leave,
page through a long listing, tag again, leave, and quit. Each listing is unpacked into
the program's scratch directory (under TMPDIR) only while it is browsed."""

import os
import unittest
import zipfile

from harness import built
from harness.tmux_session import TmuxSession

LIST_ROWS = range(7, 23)  # the list window's interior rows, counted from 0
PAGE = 16


def display_lines(archive, member):
    """The listing's lines as the browser shows them: columns 23 and 32 left out,
    CP437 decoded, trailing blanks gone."""
    with zipfile.ZipFile(archive) as z:
        data = z.read(member)
    lines = []
    for start in range(0, len(data), 82):
        text = data[start:start + 80]
        shown = text[:22] + text[23:31] + text[32:80]
        lines.append(shown.decode("cp437").replace("~", " ").rstrip())
    return lines


class BrowserJourneyTest(unittest.TestCase):
    def setUp(self):
        built.catalogue_workspace(self, "vellum-browser-e2e-")

    def scratch_files(self):
        """The names in the program's scratch directories, upper-cased."""
        names = set()
        for scratch in self.tmp.iterdir():
            names.update(entry.name.upper() for entry in scratch.iterdir())
        return names

    def list_rows(self, screen):
        rows = screen.split("\n")
        return [rows[r][1:79].rstrip() for r in LIST_ROWS]

    def test_browses_two_directories_and_leaves_no_listing_behind(self):
        archive = self.folder / "ROM1.DTA"
        first = display_lines(archive, "01.CDR")
        long_listing = display_lines(archive, "97.CDR")
        self.assertGreater(len(long_listing), 3 * PAGE)

        with TmuxSession([built.program()], cwd=self.folder,
                         env={"TMPDIR": self.tmp}) as session:
            session.open_directory_picker()
            self.assertEqual(self.scratch_files(), set())

            # Directory 1: its first page under the header, one line tagged.
            session.send_keys("Enter")
            screen = session.wait_for_text("File Browser")
            self.assertIn("Directory:DOS Utilities - General", screen)
            self.assertEqual(self.list_rows(screen), (first + [""] * PAGE)[:PAGE])
            self.assertEqual(self.scratch_files(), {"01.CDR"})
            session.send_keys("Down", "Space", "Escape")
            session.wait_until(lambda s: "Directories" in s and "File Browser" not in s,
                               what="the picker again")
            self.assertEqual(self.scratch_files(), set())

            # Directory 97, a long one: two pages down, tag, leave.
            session.send_keys("End", "Up", "Up", "Enter")
            session.wait_for_text("File Browser")
            self.assertEqual(self.scratch_files(), {"97.CDR"})
            session.send_keys("PageDown", "PageDown")
            expected = long_listing[2 * PAGE:3 * PAGE]
            screen = session.wait_until(lambda s: self.list_rows(s) == expected,
                                        what="records 33 to 48")
            session.send_keys("Space", "End")
            screen = session.wait_until(
                lambda s: self.list_rows(s) == long_listing[-PAGE:], what="the last page")
            session.send_keys("Escape")
            session.wait_until(lambda s: "Directories" in s and "File Browser" not in s,
                               what="the picker again")
            self.assertEqual(self.scratch_files(), set())

            # Esc in the picker: back to the main menu; then quit.
            session.send_keys("Escape")
            session.wait_until(lambda s: "Open a Directory" in s and "Directories" not in s,
                               what="the main menu")
            session.send_keys("Up", "Enter")
            session.wait_for_text("Are you Sure?")
            session.send_text("y")
            self.assertEqual(session.wait_for_exit(), 0)
        self.assertEqual(list(self.tmp.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
