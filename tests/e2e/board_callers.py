#!/usr/bin/env python3
"""Callers of a board: the real program behind a loopback port (socat), each caller a
TCP client with a screen of its own, half of them on CP437 terminals (pcansi-25) and
half on UTF-8 ones. Fifty telnet callers at once, through the program's own telnet
front, each answer the prompts, open a directory, turn a
page, tag a line and quit; each sees its own screens, cell for cell as a caller alone
sees them, and afterwards no scratch folder and no process is left. A caller who hangs
up in the browser or during a print job, and one who walks away past the idle limit,
end their session at once with nothing left behind, and so does one who stops reading,
sends Ctrl-S and a burst of keys and hangs up, once the output has stalled for 30 s."""

import re
import threading
import unittest

from harness import built
from harness.board import (DOWN, END, ENTER, PAGE_DOWN, PAGE_UP, SPACE, UP, Board, Caller,
                           TelnetCaller, open_directory, quit_from_browser, turn_page)

CALLERS = 50
# Each caller opens one of these directories (by the picker keys that reach it).
DIRECTORIES = (b"", DOWN, DOWN * 2, END + UP + UP)
# OSC ... BEL or ST, CSI ... final, a character set choice, ESC and one character.
ESCAPE_SEQUENCE = re.compile(
    rb"\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b\[[0-?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b.", re.S)
BANNER = "telnet 127.0.0.1|Test Board \u2550 Files|SysOp Ann"
# The terminal types the callers' clients report: a UTF-8 terminal's, and none
# (a PC terminal program of a type this system does not know gets pcansi-25).
CLIENT_TYPES = {"utf-8": "XTERM-256COLOR", "cp437": None}


class BoardTestCase(unittest.TestCase):
    def setUp(self):
        self.root = built.catalogue_workspace(self, "vellum-board-e2e-")

    def board(self, cp437, telnet=False, **settings):
        env = {"TMPDIR": self.tmp, "LINES": 25, "COLUMNS": 80, "VELLUMTRACKER_BANNER": BANNER}
        if cp437:
            env.update(TERM="pcansi-25", VELLUMTRACKER_TERMINAL_CHARSET="cp437")
        else:
            env.update(TERM="xterm-256color", LANG="C.UTF-8")
        env.update(settings)
        return Board(built.program(), cwd=self.folder, env=env, telnet=telnet)

    def assert_nothing_left(self, board):
        board.wait_for_no_sessions()
        self.assertEqual(board.processes_in(self.folder), [])
        self.assertEqual(list(self.tmp.iterdir()), [], "a scratch folder was left")


def tagged_page(caller, directory):
    """Opens the directory, turns to its second page and tags its first line; returns
    that screen's cells."""
    open_directory(caller, directory)
    turn_page(caller, PAGE_DOWN)
    caller.settle()
    before = caller.cells()
    caller.send(SPACE)
    caller.wait_for_cells_to_change(before, "the line tagged")
    caller.settle()
    return caller.cells()


class FiftyCallersTest(BoardTestCase):
    def test_fifty_callers_at_once_each_in_a_session_of_their_own(self):
        with self.board(cp437=True, telnet=True) as cp437_board, \
                self.board(cp437=False, telnet=True) as utf8_board:
            boards = ((cp437_board, "cp437"), (utf8_board, "utf-8"))
            # What a caller alone sees, for each terminal and directory.
            alone = {}
            for board, encoding in boards:
                for directory in DIRECTORIES:
                    caller = TelnetCaller(board.port, encoding, ttype=CLIENT_TYPES[encoding])
                    alone[encoding, directory] = tagged_page(caller, directory)
                    quit_from_browser(caller)
                    caller.close()

            results = [None] * CALLERS

            def call(i):
                board, encoding = boards[i % 2]
                caller = TelnetCaller(board.port, encoding, ttype=CLIENT_TYPES[encoding],
                                      timeout_s=120)
                try:
                    page = tagged_page(caller, DIRECTORIES[i % len(DIRECTORIES)])
                    last = quit_from_browser(caller)
                    results[i] = (page, last, bytes(caller.raw))
                finally:
                    caller.close()

            threads = [threading.Thread(target=call, args=(i,)) for i in range(CALLERS)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(timeout=240)
            for i, result in enumerate(results):
                with self.subTest(caller=i):
                    self.assertIsNotNone(result, "the caller did not get through")
                    page, last, raw = result
                    expected = alone[boards[i % 2][1], DIRECTORIES[i % len(DIRECTORIES)]]
                    differing = [row for row in range(25) if page[row] != expected[row]]
                    self.assertEqual(differing, [], "rows unlike a caller's alone")
                    self.assertEqual(last, [" " * 80] * 25)  # the shut-down's cleared screen
                    if i % 2 == 0:
                        # CP437 frames as their own bytes, never UTF-8.
                        self.assertIn(b"\xc9\xcd\xcd", raw)
                        self.assertNotIn("═".encode(), raw)
                    # Besides ncurses' own escape sequences, only CR and LF below 0x20.
                    text = ESCAPE_SEQUENCE.sub(b"", raw)
                    self.assertLessEqual(set(b for b in text if b < 0x20), {0x0D, 0x0A})
            self.assert_nothing_left(cp437_board)
            self.assert_nothing_left(utf8_board)


class BannerOnABoardTest(BoardTestCase):
    def test_the_boards_lines_under_its_name_in_cp437(self):
        with self.board(cp437=True) as board:
            caller = Caller(board.port, "cp437")
            caller.wait_for_text("(Y/N)")
            caller.send(b"n")
            caller.wait_for_text("Select CD-ROM")
            caller.send(ENTER)
            rows = caller.wait_for_text("Open a Directory")
            self.assertEqual([row[22:56] for row in rows[3:6]],
                             ["│        telnet 127.0.0.1        │",
                              "│       Test Board ═ Files       │",
                              "│           SysOp Ann            │"])
            self.assertIn(b"Test Board \xcd Files", caller.raw)
            caller.close()
            self.assert_nothing_left(board)


class HangUpTest(BoardTestCase):
    def test_hang_up_in_the_browser(self):
        with self.board(cp437=True) as board:
            caller = Caller(board.port, "cp437")
            open_directory(caller, END + UP + UP)
            self.assertEqual(len(list(self.tmp.iterdir())), 1)
            caller.hang_up()
            caller.close()
            self.assert_nothing_left(board)

    def test_hang_up_during_a_print_job(self):
        # The command never reads: the job is held up writing to it.
        with self.board(cp437=True, VELLUMTRACKER_PRINTER="|sleep 60") as board:
            caller = Caller(board.port, "cp437")
            caller.wait_for_text("(Y/N)")
            caller.send(b"y")
            caller.wait_for_text("Select CD-ROM")
            caller.send(ENTER)
            caller.wait_for_text("Open a Directory")
            caller.send(DOWN + ENTER)
            caller.wait_for_text(" Directory ")
            caller.send(ENTER)
            caller.wait_for_text("Directories")
            caller.send(END + UP + UP + ENTER)
            caller.wait_for_text("Align paper")
            caller.send(ENTER)
            caller.wait_for_text("Now printing")
            caller.hang_up()
            caller.close()
            self.assert_nothing_left(board)

    def test_caller_who_stops_reading_sends_ctrl_s_and_keys_and_hangs_up(self):
        # The board's output stops at Ctrl-S, or once the connection's window is
        # full; the keys then fill the program's input and hold up socat's own
        # process writing them, so that neither sees the hang-up. In a door
        # session (here a board's drop file) the output that took nothing for
        # 30 s with keys waiting ends the session; a local terminal would wait.
        drop_file = self.root / "DOOR.SYS"
        drop_file.write_bytes(("\r\n".join(
            ["COM0:", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y", "Ann Caller", "Hamburg",
             "", "", "", "100", "12", "12/24/26", "1800", "30", "GR", "25"] + [""] * 31)
            + "\r\n").encode("cp437"))
        with self.board(cp437=False, VELLUMTRACKER_DROPFILE=drop_file) as board:
            caller = Caller(board.port, "utf-8", receive_buffer=4096)
            open_directory(caller, b"")
            caller.stop_reading()
            caller.send(b"\x13")
            caller.send((PAGE_DOWN + PAGE_UP) * 2000)
            caller.close()
            board.wait_for_no_sessions(timeout_s=60)
            self.assertEqual(board.connections(), [], "socat's process for the caller is left")
            self.assert_nothing_left(board)

    def test_idle_caller_is_ended_after_the_limit(self):
        with self.board(cp437=False, VELLUMTRACKER_IDLE_LIMIT=2) as board:
            caller = Caller(board.port, "utf-8")
            caller.wait_for_text("(Y/N)")
            caller.send(b"y")
            caller.wait_for_text("Select CD-ROM")
            caller.wait_closed(timeout_s=20)
            self.assertIn(b"no key for 2 s: the session has ended", caller.raw)
            caller.close()
            self.assert_nothing_left(board)


if __name__ == "__main__":
    unittest.main()
