#!/usr/bin/env python3
"""A fatal error in the real program: disc 2 chosen with ROM2.DTA missing. The report
("File not found in module ... at address XXXX:XXXX" and "Hit any key to return to
system") stands in the pane after the program has ended, one key ends it with status 1
(not 0: a failure is not reported as success), the terminal is as it was, and no
scratch directory is left behind."""

import re
import time
import unittest

from signals_support import ExitTestCase

REPORT = re.compile(r"^File not found in module .{8} at address [0-9A-F]{4}:[0-9A-F]{4}$")
HIT_ANY_KEY = "Hit any key to return to system"
# The report pauses briefly and then throws typed-ahead keys away, so that a key
# pressed in the moment of the failure does not dismiss it unread.
REPORT_PAUSE_S = 1.0


class FatalErrorTest(ExitTestCase):
    def test_missing_archive_of_the_chosen_disc(self):
        (self.folder / "ROM2.DTA").unlink()
        with self.start() as session:
            session.wait_for_text("(Y/N)")
            session.send_text("y")
            session.wait_for_text("Select CD-ROM")
            session.send_text("2")
            session.send_keys("Enter")
            screen = session.wait_for_text(HIT_ANY_KEY)
            reports = [row for row in screen.split("\n") if "File not found" in row]
            self.assertEqual(len(reports), 1, screen)
            self.assertRegex(reports[0], REPORT)
            self.assertEqual(session.query("#{alternate_on}"), "0",
                             "the report is written on the terminal's own screen")

            time.sleep(REPORT_PAUSE_S)
            session.send_keys("x")
            self.assert_ended_cleanly(session, 1)
            after = session.capture()
            self.assertTrue(any(REPORT.match(row) for row in after.split("\n")), after)
            self.assertIn(HIT_ANY_KEY, after)
            self.assertNotIn("Select CD-ROM", after, "the program's screen is gone")


if __name__ == "__main__":
    unittest.main()
