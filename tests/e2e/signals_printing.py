#!/usr/bin/env python3
"""SIGINT (Ctrl-C), SIGTERM and SIGHUP while the real program prints: at the "Align
paper" prompt, and during a job to a slow printer command, both while the program is
held up writing to it (a long listing) and while it waits for the command to finish (a
short one). Each ends the program at once with 128 + the signal, the terminal as it
was, no scratch directory left behind, and the half-done job killed, not printed."""

import fcntl
import os
import signal
import struct
import termios
import time
import unittest

from signals_support import STOP_SIGNALS, ExitTestCase, stop

LONG_LISTING_UPS = 2  # directory 97, two up from the last: far more than a pipe holds
SHORT_LISTING_UPS = None  # directory 1, the first
# Long enough that a job that waited for the command would be seen waiting.
COMMAND_SLEEP_S = 30


def bytes_in_pipe(command_pid):
    """What the program has written to the command and it has not read yet."""
    fd = os.open(f"/proc/{command_pid}/fd/0", os.O_RDONLY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
    finally:
        os.close(fd)


def wait_until_held_up(command_pid, settle_s=0.3, timeout_s=10.0):
    """Waits until the program has stopped writing to the command: the pipe is full
    (the program is held up in a write) or the job is all written (it waits for the
    command to end)."""
    deadline = time.monotonic() + timeout_s
    before = -1
    while time.monotonic() < deadline:
        now = bytes_in_pipe(command_pid)
        if now > 0 and now == before:
            return now
        before = now
        time.sleep(settle_s)
    raise AssertionError("the program never stopped writing to the printer command")


def pick_directory(session, ups):
    session.send_keys("Down", "Enter")
    session.wait_for_text(" Directory ")
    session.send_keys("Enter")
    session.wait_for_text("Directories")
    if ups is not None:
        session.send_keys("End", *["Up"] * ups)
    session.send_keys("Enter")
    session.wait_for_text("Align paper, hit key when ready")


def start_job_held_up(session, ups, pid_file):
    """Opens the program, starts a job of the listing `ups` from the end to a command
    that writes its pid to `pid_file`, and waits until the command holds the job up;
    returns the command's pid."""
    session.open_main_menu()
    pick_directory(session, ups)
    session.send_keys("Enter")
    session.wait_for_text("Now printing - {Esc} aborts")
    session.wait_until(lambda _: pid_file.exists() and pid_file.read_text(),
                       what="the printer command to start")
    command_pid = int(pid_file.read_text())
    wait_until_held_up(command_pid)
    return command_pid


class StopWhilePrintingTest(ExitTestCase):
    def test_each_stop_signal_at_the_align_paper_prompt(self):
        printout = self.tmp.parent / "printout.txt"
        for signum in STOP_SIGNALS:
            with self.subTest(signal=signum.name), \
                    self.start(VELLUMTRACKER_PRINTER=printout) as session:
                session.open_main_menu()
                pick_directory(session, SHORT_LISTING_UPS)
                self.assertEqual(self.scratch_files(), ["01.CDR"])

                stop(session, signum)
                self.assert_ended_cleanly(session, 128 + signum)
                self.assertFalse(printout.exists(), "nothing was printed")

    def test_each_stop_signal_during_a_job_to_a_slow_command(self):
        cases = [
            (signal.SIGINT, LONG_LISTING_UPS),
            (signal.SIGTERM, SHORT_LISTING_UPS),
            (signal.SIGHUP, LONG_LISTING_UPS),
        ]
        root = self.tmp.parent
        for signum, ups in cases:
            pid_file = root / f"command-{signum.name}.pid"
            printout = root / f"printout-{signum.name}.txt"
            command = f"|echo $$ > {pid_file}; sleep {COMMAND_SLEEP_S}; cat > {printout}"
            with self.subTest(signal=signum.name, listing="long" if ups else "short"), \
                    self.start(VELLUMTRACKER_PRINTER=command) as session:
                command_pid = start_job_held_up(session, ups, pid_file)

                stop(session, signum)
                self.assert_ended_cleanly(session, 128 + signum, timeout=COMMAND_SLEEP_S / 3)
                self.assert_gone(command_pid)
                self.assertFalse(printout.exists(), "the job was not handed on")


if __name__ == "__main__":
    unittest.main()
