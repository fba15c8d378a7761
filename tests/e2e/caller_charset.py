#!/usr/bin/env python3
"""VELLUMTRACKER_TERMINAL_CHARSET=auto in a real terminal: tmux, whose terminal type
here (ansi) names no character set, answers the program's probe as the UTF-8
terminal it is, so the frames come out as frames; nothing of the probe is left on
the screen, and the first key is the first key typed."""

import unittest

from harness import built
from harness.tmux_session import TmuxSession


class AutoCharsetTest(unittest.TestCase):
    def setUp(self):
        built.catalogue_workspace(self, "vellum-charset-e2e-")

    def test_a_utf8_terminal_of_a_type_that_says_nothing_gets_utf8(self):
        with TmuxSession([built.program()], cwd=self.folder, term="ansi",
                         env={"TMPDIR": self.tmp,
                              "VELLUMTRACKER_TERMINAL_CHARSET": "auto"}) as pane:
            screen = pane.wait_for_text("(Y/N)")
            rows = screen.split("\n")
            self.assertEqual(rows[9][19:59], "╔═══════════╡ Vellumtracker ╞══════════╗")
            self.assertNotIn("é", screen)
            self.assertEqual([row for i, row in enumerate(rows) if i not in range(9, 15)],
                             [""] * 19)
            pane.send_text("y")
            pane.wait_for_text("Select CD-ROM")


if __name__ == "__main__":
    unittest.main()
