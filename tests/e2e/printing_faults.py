#!/usr/bin/env python3
"""Printing when the destination fails or stops answering, in the real program: a
file-size limit met by the printout or by the tagged lines' file, a FIFO that nobody
reads, and printer commands that read slowly or not at all. Esc must end a job that
waits on its printer within about a second (bounded here, not measured)."""

import os
import subprocess
import time
import unittest

from signals_printing import LONG_LISTING_UPS, SHORT_LISTING_UPS, pick_directory, \
    start_job_held_up
from signals_support import ExitTestCase

# A generous bound for "about a second": a job that ignores Esc takes far longer.
ESC_BOUND_S = 3.0
LIMIT_BYTES = 1024


def limit_file_size(pid, limit=LIMIT_BYTES):
    subprocess.run(["prlimit", "--pid", str(pid), f"--fsize={limit}"], check=True)


def back_in_the_picker(screen):
    """After a job, printed or not, the picker asks for the next directory."""
    return "Print Directory" not in screen and "Directories" in screen


def quit_program(session):
    """From the picker: back to the main menu, Esc and Yes."""
    session.send_keys("Escape")
    session.wait_until(lambda s: "Directories" not in s, what="the main menu")
    session.send_keys("Escape")
    session.wait_for_text("Are you Sure?")
    session.send_text("y")


class PrintingFaultsTest(ExitTestCase):
    def test_a_file_size_limit_is_a_printer_fault_for_a_printout(self):
        printout = self.tmp.parent / "printout.txt"
        with self.start(VELLUMTRACKER_PRINTER=printout) as session:
            session.open_main_menu()
            pick_directory(session, SHORT_LISTING_UPS)
            limit_file_size(session.program_pid())
            session.send_keys("Enter")
            session.wait_for_text("Device fault")
            session.send_keys("Enter")
            session.wait_until(back_in_the_picker, what="the picker after the fault")
            quit_program(session)
            self.assert_ended_cleanly(session, 0)
        self.assertLessEqual(printout.stat().st_size, LIMIT_BYTES)

    def test_what_a_failing_command_says_wraps_inside_the_print_window(self):
        said = "lp: Error - The printer or class does not exist."
        command = f"|echo '{said}' >&2; exit 1"
        with self.start(VELLUMTRACKER_PRINTER=command) as session:
            session.open_main_menu()
            pick_directory(session, SHORT_LISTING_UPS)
            session.send_keys("Enter")
            screen = session.wait_for_text("Device fault").split("\n")
            rows = [row[20:59].strip() for row in screen[8:11]]
            self.assertEqual(rows, ["Device fault", "lp: Error - The printer or class does",
                                    "not exist."])
            self.assertEqual(screen[11][19] + screen[11][59], "╚╝", "\n".join(screen))
            session.send_keys("Enter")
            session.wait_until(back_in_the_picker, what="the picker after the fault")
            quit_program(session)
            self.assert_ended_cleanly(session, 0)

    def test_a_file_size_limit_met_by_the_tagged_lines_is_disk_full(self):
        with self.start() as session:
            session.open_main_menu()
            session.send_keys("Enter")
            session.wait_for_text("Directories")
            session.send_keys("Enter")
            session.wait_for_text("File Browser")
            # 13 lines of 82 bytes are more than the limit.
            for _ in range(13):
                session.send_keys("Space", "Down")
            session.send_keys("Escape")
            session.wait_until(lambda s: "Directories" in s and "File Browser" not in s,
                               what="the picker again")
            session.send_keys("Escape")
            session.wait_for_text("Print a Directory")
            limit_file_size(session.program_pid())
            session.send_keys("Down", "Enter")
            session.wait_for_text(" Cancel ")
            session.send_text("c")
            session.send_keys("Enter")
            session.wait_for_text("Disk full in module")
            time.sleep(0.6)  # the report's pause throws early keys away
            session.send_keys("Enter")
            self.assert_ended_cleanly(session, 1)

    def test_a_fifo_without_a_reader(self):
        fifo = self.tmp.parent / "printer.fifo"
        os.mkfifo(fifo)
        for press_esc in (True, False):
            with self.subTest(esc=press_esc), self.start(VELLUMTRACKER_PRINTER=fifo) as session:
                session.open_main_menu()
                pick_directory(session, SHORT_LISTING_UPS)
                session.send_keys("Enter")
                session.wait_for_text("Now printing - {Esc} aborts")
                if press_esc:
                    started = time.monotonic()
                    session.send_keys("Escape")
                    session.wait_until(back_in_the_picker, timeout=ESC_BOUND_S,
                                       what="Esc to end the job")
                    self.assertLess(time.monotonic() - started, ESC_BOUND_S)
                else:
                    session.wait_for_text("Device timeout", timeout=10)
                    session.send_keys("Enter")
                    session.wait_until(back_in_the_picker, what="the picker")
                quit_program(session)
                self.assert_ended_cleanly(session, 0)

    def test_esc_ends_a_job_to_a_command_that_reads_slowly_or_not_at_all(self):
        root = self.tmp.parent
        pid_file = root / "command.pid"
        cases = [
            ("8 KB/s", LONG_LISTING_UPS,
             "while dd bs=8192 count=1 of=/dev/null 2>/dev/null; do sleep 1; done"),
            ("never", SHORT_LISTING_UPS, "sleep 100"),
        ]
        for name, ups, reader in cases:
            pid_file.unlink(missing_ok=True)
            command = f"|echo $$ > {pid_file}; {reader}"
            with self.subTest(reads=name), self.start(VELLUMTRACKER_PRINTER=command) as session:
                command_pid = start_job_held_up(session, ups, pid_file)

                started = time.monotonic()
                session.send_keys("Escape")
                session.wait_until(back_in_the_picker, timeout=ESC_BOUND_S,
                                   what="Esc to end the job")
                self.assertLess(time.monotonic() - started, ESC_BOUND_S)
                self.assert_gone(command_pid)
                quit_program(session)
                self.assert_ended_cleanly(session, 0)


if __name__ == "__main__":
    unittest.main()
