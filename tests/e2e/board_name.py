#!/usr/bin/env python3
"""The board's own name (VELLUMTRACKER_BOARD) in the real program: on the banner,
with no other board's number on the contact row, and on the web pages' titles and
listing headers; unset, the program's own lines stand as they always did."""

import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import built
from harness.tmux_session import TmuxSession

OURS_BANNER = "-=≡ Quillmarsh BBS ≡=-"
OURS_HEADER = "-=≡ Quilmarsh BBS ≡=-"
OURS_CONTACT = "(555) 014-2286"


class BoardNameTest(unittest.TestCase):
    def setUp(self):
        built.catalogue_workspace(self, "vellum-board-name-")

    def banner(self, **env):
        with TmuxSession([built.program()], cwd=self.folder,
                         env={"TMPDIR": self.tmp, **env}) as session:
            return session.open_main_menu()

    def test_the_banner_names_the_board(self):
        cases = [
            ({}, OURS_BANNER, OURS_CONTACT),
            ({"VELLUMTRACKER_BOARD": "Harbour BBS"}, "-=≡ Harbour BBS ≡=-", None),
            ({"VELLUMTRACKER_BOARD": "Harbour BBS",
              "VELLUMTRACKER_BANNER": "telnet harbour.example.org"},
             "-=≡ Harbour BBS ≡=-", "telnet harbour.example.org"),
        ]
        for env, name_line, contact in cases:
            with self.subTest(env=env):
                screen = self.banner(**env)
                self.assertIn(name_line, screen)
                if contact:
                    self.assertIn(contact, screen)
                else:
                    self.assertNotIn(OURS_CONTACT, screen)

    def test_the_web_pages_name_the_board(self):
        cases = [
            ({}, [], "<title>Quilmarsh BBS</title>", OURS_HEADER),
            ({"VELLUMTRACKER_BOARD": "Harbour BBS"}, [], "<title>Harbour BBS</title>",
             "-=≡ Harbour BBS ≡=-"),
            # --title names the site; the listings' header is the viewer's.
            ({"VELLUMTRACKER_BOARD": "Harbour BBS"}, ["--title", "Quay Files"],
             "<title>Quay Files</title>", "-=≡ Harbour BBS ≡=-"),
            ({}, ["--title", "Quay Files"], "<title>Quay Files</title>", OURS_HEADER),
        ]
        for env, args, title, header in cases:
            with self.subTest(env=env, args=args), tempfile.TemporaryDirectory() as out:
                site = Path(out) / "site"
                done = subprocess.run([built.program(), "export-html", site, *args],
                                      cwd=self.folder, env={"PATH": "/usr/bin:/bin", **env},
                                      capture_output=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(title, (site / "index.html").read_text(encoding="utf-8"))
                listing = (site / "cd1" / "01.html").read_text(encoding="utf-8")
                self.assertIn(header, listing)


if __name__ == "__main__":
    unittest.main()
