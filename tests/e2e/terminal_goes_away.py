#!/usr/bin/env python3
"""A terminal that goes away. Without a SIGHUP (the program is not in the terminal's
session, as under `setsid -w`) the line closes and the program sees only the end of
its input (POLLHUP, read returning 0): it must end at once, as on SIGHUP (status 129),
not spin on the dead terminal, nor wait for an unzip that is still at work (which is
stopped, with what it started). A caller who walks away is ended after
VELLUMTRACKER_IDLE_LIMIT seconds as after Quit (status 0). A stop signal or the idle
limit ends the program also while its terminal takes no output. None leaves a scratch
folder."""

import os
import pty
import select
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import built
from harness.slow_unzip import SlowUnzip


def read_quietly(master, seen=b""):
    """What the program writes until it has been quiet a moment (10 s at most)."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                seen += os.read(master, 65536)
            except OSError:  # the program has ended and closed the line
                break
        elif seen:
            break
    return seen


def end_if_running(program):
    if program.poll() is None:
        program.kill()
        program.wait()


class TerminalGoesAwayTest(unittest.TestCase):
    def run_program(self, keys, **settings):
        """Starts the program on a terminal of which it is not the controlling
        process, types `keys`; returns (program, master, tmp, all it wrote)."""
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        folder, tmp = Path(work.name) / "catalogue", Path(work.name) / "tmp"
        folder.mkdir()
        tmp.mkdir()
        built.copy_catalogue(folder)
        master, slave = pty.openpty()
        env = {"PATH": os.environ["PATH"], "TERM": "xterm-256color", "LANG": "C.UTF-8",
               "LINES": "25", "COLUMNS": "80", "TMPDIR": str(tmp), **settings}
        # A session of its own in which this terminal is not the controlling one:
        # closing it sends no signal.
        program = subprocess.Popen([built.program()], cwd=folder, env=env, stdin=slave,
                                   stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        self.addCleanup(end_if_running, program)
        seen = read_quietly(master)
        for key in keys:
            os.write(master, key)
            time.sleep(0.3)
            seen = read_quietly(master, seen)
        return program, master, tmp, seen

    def test_closed_terminal_ends_the_program_in_the_browser_and_at_a_prompt(self):
        for keys in ([], [b"y", b"\r", b"\r", b"\r"]):
            with self.subTest(keys=keys):
                program, master, tmp, seen = self.run_program(keys)
                self.assertIn(b"File Browser" if keys else b"(Y/N)", seen)
                os.close(master)
                self.assertEqual(program.wait(timeout=10), 128 + signal.SIGHUP)
                self.assertEqual(list(tmp.iterdir()), [])

    def test_closed_terminal_ends_the_program_while_the_index_unpacks(self):
        # Noticed at once, not when unzip is done; unzip and its child are stopped.
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        unzip = SlowUnzip(folder.name)
        self.addCleanup(unzip.left_running, 0)
        program, master, tmp, seen = self.run_program([b"y", b"\r"], PATH=unzip.path())
        self.assertIn(b"Select CD-ROM", seen)
        unzip.wait_until_started()
        os.close(master)
        self.assertEqual(program.wait(timeout=10), 128 + signal.SIGHUP)
        self.assertEqual(unzip.left_running(), [], "unzip or its child is left")
        self.assertEqual(list(tmp.iterdir()), [])

    def test_terminal_that_takes_no_output_still_ends_at_once(self):
        # The browser's pages pile up on a line nobody reads until the program's
        # writes cannot go on; a stop signal or the idle limit ends it even so.
        keys = [b"y", b"\r", b"\r", b"\r"]
        for ending, status in ((signal.SIGTERM, 128 + signal.SIGTERM),
                               (signal.SIGHUP, 128 + signal.SIGHUP),
                               (signal.SIGINT, 128 + signal.SIGINT), ("idle", 0)):
            with self.subTest(ending=ending):
                settings = {"VELLUMTRACKER_IDLE_LIMIT": "2"} if ending == "idle" else {}
                program, master, tmp, seen = self.run_program(keys, **settings)
                self.assertIn(b"File Browser", seen)
                os.write(master, b"\x1b[6~\x1b[5~" * 100)
                time.sleep(1)
                self.assertIsNone(program.poll())
                if ending != "idle":
                    program.send_signal(ending)
                self.assertEqual(program.wait(timeout=5), status)
                self.assertEqual(list(tmp.iterdir()), [])
                os.close(master)

    def test_idle_caller_is_ended_as_after_quit(self):
        program, master, tmp, seen = self.run_program([b"y"], VELLUMTRACKER_IDLE_LIMIT="1")
        self.assertIn(b"Select CD-ROM", seen)
        self.assertEqual(program.wait(timeout=10), 0)
        seen = read_quietly(master, seen)
        os.close(master)
        self.assertIn(b"no key for 1 s: the session has ended", seen)
        self.assertEqual(list(tmp.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
