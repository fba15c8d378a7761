#!/usr/bin/env python3
"""The program's spine in a real terminal: the monitor question, the disc menu, the
banner and the main menu at their places, Esc to the quit question, N back to the
menu, Quit and Y. The program ends with status 0, the catalogue folder holds only
its archives, the scratch folder is gone and the terminal is back to normal."""

import shlex
import unittest

from harness import built
from harness.tmux_session import TmuxSession


def rows(screen):
    return screen.split("\n")


class AppJourneyTest(unittest.TestCase):
    def setUp(self):
        built.catalogue_workspace(self, "vellum-app-e2e-")
        self.archives = sorted(p.name for p in self.folder.iterdir())

    def session(self):
        # A shell around the program keeps the pane alive after it ends, so the
        # terminal's state can be read back.
        script = (f"{shlex.quote(str(built.program()))}; echo \"status=$?\"; "
                  "stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e -echo -e icanon -e -icanon; "
                  "exec sleep 60")
        return TmuxSession(["sh", "-c", script], cwd=self.folder, env={"TMPDIR": self.tmp})

    def test_start_menu_quit_confirmation_and_clean_exit(self):
        with self.session() as s:
            screen = s.wait_for_text("Do you have a color monitor? (Y/N)")
            self.assertEqual(rows(screen)[9][19:59],
                             "╔═══════════╡ Vellumtracker ╞══════════╗")
            self.assertEqual(rows(screen)[11][22:56], "Do you have a color monitor? (Y/N)")
            s.send_text("y")

            screen = s.wait_for_text("Select CD-ROM")
            self.assertEqual(rows(screen)[10][25:49], "╔═══╡ Select CD-ROM ╞══╗")
            self.assertEqual(rows(screen)[11][26:46], " 1 - CD-ROM-1 Files ")
            self.assertEqual(rows(screen)[12][26:46], " 2 - CD-ROM-2 Files ")
            s.send_keys("Enter")

            screen = s.wait_for_text("Open a Directory")
            self.assertEqual(rows(screen)[2][22:56], "│     -=≡ Quillmarsh BBS ≡=-     │")
            self.assertEqual(rows(screen)[8][28:51], "╔═════════════════════╗")
            self.assertEqual(rows(screen)[9][29:47], " Open a Directory ")
            self.assertEqual(rows(screen)[12][29:35], " Quit ")
            self.assertEqual(rows(screen)[13][28:51], "╚═════════════════════╝")

            s.send_keys("Escape")
            screen = s.wait_for_text("Are you Sure? (Y/N)")
            self.assertEqual(rows(screen)[11][30:49], "Are you Sure? (Y/N)")
            s.send_text("n")
            s.wait_until(lambda text: "Are you Sure?" not in text and "Open a Directory" in text,
                         what="the main menu again")

            s.send_text("q")
            s.send_keys("Enter")
            s.wait_for_text("Are you Sure? (Y/N)")
            s.send_text("y")
            # stty prints after the status line; wait for both of its words.
            screen = s.wait_until(
                lambda text: "status=0" in text and all(
                    f"\n{mode}\n" in text or f"\n-{mode}\n" in text for mode in ("echo", "icanon")),
                what="the status and the terminal's modes")
            self.assertIn("\necho\n", "\n" + screen + "\n")
            self.assertIn("\nicanon\n", "\n" + screen + "\n")
            self.assertEqual(s.query("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "0 0 1")

        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), self.archives)
        self.assertEqual(list(self.tmp.iterdir()), [])

    def test_esc_in_the_first_disc_menu_ends_normally(self):
        with self.session() as s:
            s.wait_for_text("(Y/N)")
            s.send_keys("Escape")
            s.wait_for_text("Select CD-ROM")
            s.send_keys("Escape")
            s.wait_for_text("status=0")
        self.assertEqual(list(self.tmp.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
