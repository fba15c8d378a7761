#!/usr/bin/env python3
"""The tmux harness on small shell and Python programs, without the real program."""

import os
import signal
import sys
import tempfile
import time
import unittest
from pathlib import Path

from harness.tmux_session import HarnessError, TmuxSession, process_alive

# Prints what it reads from the terminal in cbreak mode, one read at a time.
ECHO_BYTES = (
    "import os, sys, tty\n"
    "tty.setcbreak(0)\n"
    "print('ready', flush=True)\n"
    "while True:\n"
    "    data = os.read(0, 64)\n"
    "    print(repr(data), flush=True)\n"
    "    if data == b'q': break\n"
)


class TmuxSessionTest(unittest.TestCase):
    def test_runs_at_80x25_in_the_given_folder_environment_and_reports_the_status(self):
        script = ('stty size; pwd; echo "$TERM $LANG $GREETING ${VELLUM_PROBE:-clean}"; '
                  'read answer; echo "got $answer"; exit 3;')
        os.environ["VELLUM_PROBE"] = "leaked from the test's environment"
        try:
            with tempfile.TemporaryDirectory() as folder, TmuxSession(
                    ["sh", "-c", script], cwd=folder, env={"GREETING": "hello"}) as session:
                rows = session.wait_for_text("clean").split("\n")
                self.assertEqual(rows[:3], ["25 80", os.path.realpath(folder),
                                            "xterm-256color C.UTF-8 hello clean"])
                session.send_text("Enter -l")
                session.send_keys("Enter")
                self.assertEqual(session.wait_for_exit(), 3)
                final = session.lines()
                self.assertEqual(len(final), 25)
                self.assertEqual(final[3], "Enter -l")
                self.assertEqual(final[4], "got Enter -l")
                self.assertEqual(final[5:], [""] * 20, "nothing written after the end")
        finally:
            del os.environ["VELLUM_PROBE"]

    def test_named_keys_and_literal_text_reach_the_program_as_terminal_input(self):
        cases = [
            (("keys", "Up"), b"\x1b[A"),
            (("keys", "Escape"), b"\x1b"),
            (("keys", "PageDown"), b"\x1b[6~"),
            (("keys", "Space"), b" "),
            (("text", "Space"), b"Space"),
            (("text", "a;"), b"a;"),
            (("text", "\u2550"), "\u2550".encode()),
        ]
        with TmuxSession([sys.executable, "-c", ECHO_BYTES]) as session:
            session.wait_for_text("ready")
            for (kind, value), expected in cases:
                with self.subTest(kind=kind, value=value):
                    send = session.send_keys if kind == "keys" else session.send_text
                    send(value)
                    session.wait_for_text(repr(expected), timeout=3)
            session.send_text("q")
            self.assertEqual(session.wait_for_exit(), 0)

    def test_colours_show_only_in_a_colour_capture(self):
        with TmuxSession(["sh", "-c", r"printf '\033[31mred\033[0m plain\n'"]) as session:
            self.assertEqual(session.wait_for_exit(), 0)
            self.assertEqual(session.lines()[0], "red plain")
            self.assertIn("\x1b[31mred", session.capture(colours=True))

    def test_a_signal_reaches_the_program_itself(self):
        with TmuxSession(["sleep", "60"]) as session:
            comm = Path(f"/proc/{session.pid}/comm")
            deadline = time.monotonic() + 5
            while comm.read_text().strip() != "sleep" and time.monotonic() < deadline:
                time.sleep(0.01)  # tmux's child has yet to start the program
            self.assertEqual(comm.read_text().strip(), "sleep")
            session.send_signal(signal.SIGTERM)
            self.assertEqual(session.wait_for_exit(), -signal.SIGTERM)
            with self.assertRaises(HarnessError):
                session.send_signal(signal.SIGTERM)

    def test_a_wait_that_runs_out_shows_the_screen(self):
        with TmuxSession(["sh", "-c", "echo still waiting; read x"]) as session:
            session.wait_for_text("still waiting")
            with self.assertRaisesRegex(HarnessError, r"(?s)'never'.*\|still waiting *\|"):
                session.wait_for_text("never", timeout=0.2)
            with self.assertRaises(HarnessError):
                session.wait_for_exit(timeout=0.2)

    def test_leaving_by_an_exception_ends_the_server_and_the_program(self):
        # A program that ignores the hangup must still go.
        session = TmuxSession(["sh", "-c", "trap '' HUP; echo up; while :; do sleep 1; done"])
        with self.assertRaises(RuntimeError):
            with session:
                session.wait_for_text("up")
                folder = session.folder
                raise RuntimeError("a failing test")
        self.assertFalse(process_alive(session.pid))
        self.assertFalse(os.path.exists(folder))


if __name__ == "__main__":
    unittest.main()
