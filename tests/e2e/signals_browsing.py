#!/usr/bin/env python3
"""Every stop signal (Ctrl-C, Ctrl-\\, SIGTERM, SIGHUP, SIGUSR1, SIGALRM) at the monitor
question, in the directory picker with mouse reporting on, and while the real program
browses a directory, and while the disc's index unpacks (and every other signal
whose default ends a program, in the file browser): each ends the program
with 128 + the signal, the terminal as it was (echo and line editing on, no alternate
screen, no mouse reporting, cursor shown), and no scratch directory left behind. A
terminal that goes away under the program (its window closed) leaves no scratch
directory either."""

import signal
import unittest

from harness.slow_unzip import SlowUnzip
from signals_support import STOP_SIGNALS, ExitTestCase, stop


def at_the_monitor_question(session):
    session.wait_for_text("(Y/N)")


def in_the_picker(session):
    session.open_main_menu()
    session.send_keys("Enter")
    session.wait_for_text("Directories")


def in_the_file_browser(session):
    in_the_picker(session)
    session.send_keys("Enter")
    session.wait_for_text("File Browser")


class StopWhileBrowsingTest(ExitTestCase):
    def test_each_stop_signal_at_three_screens(self):
        screens = [(at_the_monitor_question, []), (in_the_picker, []),
                   (in_the_file_browser, ["01.CDR"])]
        for go_to_screen, scratch in screens:
            for signum in STOP_SIGNALS:
                with self.subTest(screen=go_to_screen.__name__, signal=signum.name), \
                        self.start() as session:
                    go_to_screen(session)
                    self.assertEqual(self.scratch_files(), scratch)

                    stop(session, signum)
                    self.assert_ended_cleanly(session, 128 + signum)

    def test_every_other_signal_whose_default_ends_the_program(self):
        # Timers of other kinds, a CPU time limit, I/O and power notices, and the
        # real-time signals: none of them may leave the terminal as the program had it.
        others = [signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGIO,
                  signal.SIGPWR, signal.SIGSTKFLT, signal.SIGRTMIN, signal.SIGRTMAX]
        for signum in others:
            with self.subTest(signal=signal.Signals(signum).name), self.start() as session:
                in_the_file_browser(session)

                session.signal_program(signum)
                self.assert_ended_cleanly(session, 128 + signum)

    def test_a_stop_signal_while_the_index_unpacks(self):
        # Ctrl-C reaches only the program (unzip runs in a session of its own), which
        # stops unzip with the child unzip started.
        unzip = SlowUnzip(self.tmp.parent)
        self.addCleanup(unzip.left_running, 0)
        for signum in (signal.SIGINT, signal.SIGTERM):
            unzip.forget()
            with self.subTest(signal=signum.name), self.start(PATH=unzip.path()) as session:
                session.wait_for_text("(Y/N)")
                session.send_text("y")
                session.wait_for_text("Select CD-ROM")
                session.send_keys("Enter")
                unzip.wait_until_started()

                stop(session, signum)
                self.assert_ended_cleanly(session, 128 + signum)
                self.assertEqual(unzip.left_running(), [], "unzip or its child is left")

    def test_a_stop_signal_in_the_picker_switches_mouse_reporting_off(self):
        with self.start() as session:
            session.open_main_menu()
            session.send_keys("Enter")
            session.wait_for_text("Directories")
            self.assertEqual(session.query("#{mouse_any_flag}"), "1", "the picker wants the mouse")

            stop(session, signal.SIGTERM)
            self.assert_ended_cleanly(session, 128 + signal.SIGTERM)

    def test_closing_the_terminal_removes_the_scratch_directory(self):
        session = self.start()
        with session:
            session.open_main_menu()
            session.send_keys("Enter")
            session.wait_for_text("Directories")
            session.send_keys("Enter")
            session.wait_for_text("File Browser")
            program = session.program_pid()
        # Leaving the block ends the tmux server: the terminal hangs up under the
        # program, which can then neither read nor write it.
        self.assert_gone(program, timeout=10.0)
        self.assertEqual(list(self.tmp.iterdir()), [], "the scratch directory is removed")


if __name__ == "__main__":
    unittest.main()
