#!/usr/bin/env python3
"""A crash (SIGSEGV, SIGABRT, SIGSYS) cannot unwind: the crash handler must restore the
terminal from what it prepared at start (mouse reporting off, cursor shown, keypad
off, out of the alternate screen, the saved modes), empty and remove the scratch
directory, and let the signal end the program as it would have."""

import signal
import unittest

from signals_support import ExitTestCase


class CrashTest(ExitTestCase):
    def test_crash_signals_restore_the_terminal_and_remove_the_scratch_directory(self):
        cases = [
            (signal.SIGSEGV, "Directories"),  # the picker: mouse reporting is on
            (signal.SIGABRT, "File Browser"),  # a listing unpacked in the scratch directory
            (signal.SIGSYS, "File Browser"),  # a system call the system refused
        ]
        for signum, where in cases:
            with self.subTest(signal=signum.name, where=where), self.start() as session:
                session.open_main_menu()
                session.send_keys("Enter")
                session.wait_for_text("Directories")
                if where == "File Browser":
                    session.send_keys("Enter")
                    session.wait_for_text("File Browser")
                    self.assertEqual(self.scratch_files(), ["01.CDR"])
                else:
                    self.assertEqual(session.query("#{mouse_any_flag}"), "1")

                session.signal_program(signum)
                self.assert_ended_cleanly(session, -signum)


if __name__ == "__main__":
    unittest.main()
