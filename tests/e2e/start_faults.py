#!/usr/bin/env python3
"""Start-ups that used to fail for no good reason, in the real program: a relative
TMPDIR, a closed standard descriptor (for the viewer and for `find`), and standard
output that is not a terminal, which is refused with a message that names `find`."""

import subprocess
import unittest

from harness import built
from signals_support import ExitTestCase


def shell_running_it(redirection):
    """A wrapper that starts the program with `redirection` applied."""
    return ["sh", "-c", f'exec "$0" "$@" {redirection}']


def browse_then_quit(session):
    session.open_main_menu()
    session.send_keys("Enter")
    session.wait_for_text("Directories")
    session.send_keys("Enter")
    session.wait_for_text("File Browser")
    session.send_keys("Escape")
    session.wait_until(lambda s: "File Browser" not in s, what="the picker again")
    session.send_keys("Escape", "Escape")
    session.wait_for_text("Are you Sure?")
    session.send_text("y")


class StartFaultsTest(ExitTestCase):
    def test_a_relative_tmpdir(self):
        relative = self.folder / "reltmp"
        relative.mkdir()
        with self.start(TMPDIR="reltmp") as session:
            browse_then_quit(session)
            self.assert_ended_cleanly(session, 0)
        self.assertEqual(list(relative.iterdir()), [], "the scratch directory is removed")

    def test_standard_error_closed(self):
        with self.start(wrapper=shell_running_it("2>&-")) as session:
            browse_then_quit(session)
            self.assert_ended_cleanly(session, 0)

    def test_find_with_a_closed_descriptor(self):
        for redirection in ("<&-", "2>&-"):
            with self.subTest(redirection=redirection):
                found = subprocess.run(
                    [*shell_running_it(redirection), built.program(), "find", "zip"],
                    cwd=self.folder, capture_output=True, timeout=60)
                self.assertEqual(found.returncode, 0, found.stderr)
                self.assertIn(b"CD-ROM-1 01 ", found.stdout)

    def test_find_with_standard_output_closed_says_its_results_are_lost(self):
        found = subprocess.run([*shell_running_it(">&-"), built.program(), "find", "zip"],
                               cwd=self.folder, capture_output=True, timeout=60)
        self.assertEqual(found.returncode, 2, "a search whose hits went nowhere is no success")
        self.assertIn(b"cannot write the results", found.stderr)

    def test_standard_output_that_is_not_a_terminal_is_refused(self):
        output = self.tmp.parent / "screen.out"
        with self.start(wrapper=shell_running_it(f"> {output}")) as session:
            status, _ = session.wait_for_result()
            self.assertEqual(status, 1)
            message = session.capture().replace("\n", "")
            self.assertIn("standard output is not a terminal", message)
            self.assertIn("vellumtracker find TEXT", message)
        self.assertEqual(output.read_bytes(), b"", "nothing was drawn into the file")
        self.assertEqual(list(self.tmp.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
