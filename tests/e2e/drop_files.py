#!/usr/bin/env python3
"""The board's drop file (--dropfile, VELLUMTRACKER_DROPFILE): the caller's name and
node on the banner and in a log line at the start and the end, the caller's time
left, screen length and emulation; DOOR32.SYS's telnet socket handed over as boards
hand it; damaged files and handles that are not sockets refused with one line and
status 2."""

import unittest

from harness import built
from harness.board import ENTER, TelnetCaller
from harness.handing_board import HandingBoard
from harness.tmux_session import TmuxSession


def door32(comm=0, handle=0, name="Ann Caller", minutes=30, emulation=1, node=3):
    return (f"{comm}\r\n{handle}\r\n38400\r\nMystic 1.12 A48\r\n17\r\n{name}\r\nann\r\n"
            f"100\r\n{minutes}\r\n{emulation}\r\n{node}\r\n").encode("cp437")


def door_sys(seconds=1800, minutes=30, graphics="GR", lines=25):
    text = ["COM0:", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y", "J\u00f6rg M\u00fcller",
            "Hamburg", "", "", "", "100", "12", "12/24/26", str(seconds), str(minutes),
            graphics, str(lines)] + [""] * 31
    return "\r\n".join(text).encode("cp437") + b"\r\n"


def dorinfo(graphics=1):
    return (f"QUILLMARSH BBS\r\nANN\r\nSYSOP\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\n"
            f"HAMBURG\r\n{graphics}\r\n100\r\n45\r\n").encode("cp437")


class DropFileTestCase(unittest.TestCase):
    def setUp(self):
        self.root = built.catalogue_workspace(self, "vellum-drop-e2e-")

    def drop_file(self, name, data):
        path = self.root / name
        path.write_bytes(data)
        return path

    def session(self, path, **env):
        settings = {"TMPDIR": self.tmp, "VELLUMTRACKER_DROPFILE": path}
        settings.update(env)
        return TmuxSession([built.program()], cwd=self.folder, env=settings)


class CallerOfTheDropFileTest(DropFileTestCase):
    def test_name_and_node_on_the_banner_and_in_the_log_and_keys_as_keys(self):
        with self.session(self.drop_file("DOOR32.SYS", door32(name="Ann \x01Caller"))) as pane:
            pane.open_main_menu()
            self.assertIn("│      Ann ☺Caller, node 3       │", pane.capture())
            pane.send_keys("C-c", "C-\\", "C-z", "C-s", "C-q")  # keys at a board
            pane.send_keys("Up")  # Quit: not frozen by Ctrl-S, not ended by Ctrl-C
            pane.send_keys("Enter")
            pane.wait_for_text("Are you Sure?")
            pane.send_text("y")
            self.assertEqual(pane.wait_for_exit(), 0)
            # The log lines are the sysop's (syslog here), never on the caller's screen.
            self.assertNotIn("the session", pane.capture())

    def test_the_log_lines_in_the_file_the_sysop_names(self):
        log = self.root / "door.log"
        drop = self.drop_file("DOOR32.SYS", door32(name="Ann \x01Caller"))
        with self.session(drop, VELLUMTRACKER_LOG=log) as pane:
            pane.open_main_menu()
            pane.send_keys("Up", "Enter")
            pane.wait_for_text("Are you Sure?")
            pane.send_text("y")
            self.assertEqual(pane.wait_for_exit(), 0)
            self.assertNotIn("the session", pane.capture())
        lines = log.read_text(encoding="utf-8").splitlines()
        self.assertEqual([line.split("]: ", 1)[1] for line in lines],
                         ["node 3: Ann ☺Caller: the session starts",
                          "node 3: Ann ☺Caller: the session ends, status 0"])

    def test_a_door32_telnet_socket_handed_over(self):
        drop = self.drop_file("DOOR32.SYS", door32(comm=2, handle=0, node=7))
        with HandingBoard([built.program(), "--dropfile", drop], cwd=self.folder,
                          env={"TMPDIR": self.tmp, "LANG": "C.UTF-8"}) as board:
            caller = TelnetCaller(board.port, "utf-8", ttype="XTERM")
            caller.wait_for_text("(Y/N)")
            caller.send(b"y")
            caller.wait_for_text("Select CD-ROM")
            caller.send(ENTER)
            rows = caller.wait_for_text("Open a Directory")
            self.assertIn("Ann Caller, node 7", rows[5])
            caller.send(b"\x1b[A" + ENTER)
            caller.wait_for_text("Are you Sure?")
            caller.send(b"y")
            caller.wait_closed()
            self.assertEqual(board.wait_for_exits(), [0])
            log = board.log()
            self.assertIn("node 7: Ann Caller: the session starts", log)
            self.assertIn("node 7: Ann Caller: the session ends, status 0", log)


class WhatTheCallerCanHaveTest(DropFileTestCase):
    def test_time_running_out_gives_a_notice_then_ends_as_after_quit(self):
        with self.session(self.drop_file("DOOR.SYS", door_sys(seconds=3))) as pane:
            pane.wait_for_text("the session ends in a minute")
            self.assertEqual(pane.wait_for_exit(timeout=15), 0)
            self.assertIn("the caller's time is up", pane.capture())

    def test_a_screen_length_of_23_or_24_holds_no_caller_whose_terminal_is_25(self):
        # The pane reports 80 x 25: the drop file's length is only a hint.
        for lines in (23, 24):
            with self.subTest(lines=lines), \
                    self.session(self.drop_file("DOOR.SYS", door_sys(lines=lines))) as pane:
                pane.wait_for_text("(Y/N)")
                self.assertNotIn("Please set your terminal", pane.capture())

    def test_an_ascii_caller_is_told_the_door_needs_ansi(self):
        for name, data in (("DORINFO1.DEF", dorinfo(graphics=0)),
                           ("DOOR.SYS", door_sys(graphics="NG"))):
            with self.subTest(name=name), self.session(self.drop_file(name, data)) as pane:
                self.assertEqual(pane.wait_for_exit(), 0)
                self.assertIn("This door needs an ANSI terminal", pane.capture())


class RefusedTest(DropFileTestCase):
    def test_damaged_or_missing_files_and_handles_that_are_not_sockets(self):
        cases = (
            ("DOOR32.SYS", door32()[:20], "needs at least 11"),
            ("DOOR.SYS", door_sys(graphics="XX"), "line 20: not GR, NG, 7E or RIP"),
            ("DORINFO1.DEF", None, "No such file or directory"),
            ("DOOR32.SYS", door32(comm=2, handle=0), "is not a connected socket"),
        )
        for name, data, message in cases:
            path = self.drop_file(name, data) if data is not None else self.root / name
            with self.subTest(message=message), self.session(path) as pane:
                self.assertEqual(pane.wait_for_exit(), 2)
                text = "".join(pane.lines())  # the pane wraps the line at 80
                self.assertEqual(text.count("vellumtracker:"), 1, text)
                self.assertIn(message, text)
            if data is not None:
                path.unlink()


if __name__ == "__main__":
    unittest.main()
