#!/usr/bin/env python3
"""A disc's folder tree made into a catalogue by vellumtracker-mkcat and browsed in the
real program in tmux: the directory's own file, then a sub-folder's heading and the
entries under it, as the file browser shows them."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

from harness import built
from harness.tmux_session import TmuxSession

LIST_ROWS = range(7, 23)  # the list window's interior rows, counted from 0
NOON_1993_03_14 = time.mktime((1993, 3, 14, 12, 0, 0, 0, 0, -1))


def write(path, data, when=NOON_1993_03_14):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    os.utime(path, (when, when))


def display_lines(archive, member):
    """The listing's lines as the browser shows them: columns 23 and 32 left out."""
    with zipfile.ZipFile(archive) as z:
        data = z.read(member)
    return [(data[i:i + 22] + data[i + 23:i + 31] + data[i + 32:i + 80]).decode("cp437").rstrip()
            for i in range(0, len(data), 82)]


class MkcatDiscTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="vellum-mkcat-e2e-")
        root = Path(self.work.name)
        self.disc, self.folder, self.tmp = root / "disc", root / "catalogue", root / "tmp"
        self.folder.mkdir()
        self.tmp.mkdir()
        write(self.disc / "GAMES" / "ARCADE.ZIP", b"x" * 2048)
        write(self.disc / "GAMES" / "FILES.BBS",
              b"\xc9\xcd\xcd\xcd\xcd\xbb\r\n\xba Games \xba\r\n"
              b"ARCADE.ZIP  2,048  3-14-93\xfb [12] Arcade classics\r\n")
        write(self.disc / "GAMES" / "ARCADE" / "CLASSIC" / "PACMAN.ZIP", b"x" * 512)
        write(self.disc / "GAMES" / "ARCADE" / "CLASSIC" / "FILES.BBS",
              b"PACMAN.ZIP  512  930314  Pac-Man for EGA\r\n"
              b"                               | and VGA\r\n")

    def tearDown(self):
        self.work.cleanup()

    def test_a_sub_folder_heading_and_its_entries_in_the_browser(self):
        made = subprocess.run([built.mkcat(), "-o", self.folder, self.disc, "1"],
                              capture_output=True, check=False, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertIn(b"4 files on the disc in 3 folders: 2 listed, 2 left out (2 description files)", made.stdout)
        shutil.copy(built.demo_archives()[1], self.folder / "ROM2.DTA")  # the sample's disc 2
        expected = display_lines(self.folder / "ROM1.DTA", "01.CDR")
        self.assertEqual(expected, [
            "ARCADE.ZIP       2048 03-14-93 Arcade classics",
            "═" * 30 + " /GAMES/ARCADE/CLASSIC " + "═" * 25,
            "PACMAN.ZIP        512 03-14-93 Pac-Man for EGA",
            " " * 31 + "and VGA",
        ])

        with TmuxSession([built.program()], cwd=self.folder,
                         env={"TMPDIR": self.tmp}) as session:
            screen = session.open_directory_picker()
            self.assertIn("GAMES", screen)
            session.send_keys("Enter")
            screen = session.wait_for_text("File Browser")
            rows = [screen.split("\n")[r][1:79].rstrip() for r in LIST_ROWS]
            self.assertEqual(rows[:5], expected + [""])
            session.send_keys("Escape", "Escape")
            session.wait_until(lambda s: "Directories" not in s, what="the main menu")
            session.send_keys("Up", "Enter")
            session.wait_for_text("Are you Sure?")
            session.send_text("y")
            self.assertEqual(session.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main()
