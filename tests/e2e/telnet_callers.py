#!/usr/bin/env python3
"""Telnet callers of the program's own telnet front (--telnet): a scripted client that
negotiates what a client of today does, behind socat and behind inetd-style and
systemd-style socket handing, and Debian's telnet client in tmux, in its default mode
and in character mode. Telnet commands mid-screen never act as keys, CR LF and CR NUL
are one Enter, escape sequences split on their way are one key, 0xFF glyphs go out
doubled, the caller's window size and its changes reach the viewer, and the caller's
Ctrl-C, Ctrl-\\, Ctrl-Z, Ctrl-S and Ctrl-Q are keys. Printing goes to the caller's own
printer through the terminal's printer controller."""

import re
import shutil
import socket
import time
import unittest
import zipfile

from harness import built
from harness.board import (DO, DOWN, ENTER, ESC, IAC, NAWS, SB, SE, SGA, TTYPE, WILL,
                           Board, TelnetCaller, open_directory, open_picker)
from harness.handing_board import HandingBoard
from harness.tmux_session import TmuxSession

BINARY, ECHO = 0, 1
LINEMODE = 34
NOP, AYT, GA = 241, 246, 249
DONT, WONT = 254, 252
RECORDS = 6


def glyph_catalogue(folder):
    """A catalogue whose one listing holds 0xFF glyphs beside letters."""
    index = b"Glyphs\r\n" + b"\r\n" * 98
    record = (b"GLYPH.ZIP".ljust(40) + b"A\xff\xffB").ljust(80) + b"\r\n"
    for disc in (1, 2):
        with zipfile.ZipFile(folder / f"ROM{disc}.DTA", "w") as archive:
            archive.writestr("INDEX.CDR", index)
            archive.writestr("01.CDR", record * RECORDS)


class TelnetTestCase(unittest.TestCase):
    def setUp(self):
        self.root = built.catalogue_workspace(self, "vellum-telnet-e2e-")

    def settings(self, cp437=False, **extra):
        env = {"TMPDIR": self.tmp}
        if cp437:
            env.update(VELLUMTRACKER_TERMINAL_CHARSET="cp437", VELLUMTRACKER_TERM="pcansi-25")
        else:
            env.update(LANG="C.UTF-8")
        env.update(extra)
        return env

    def board(self, **settings):
        return Board(built.program(), cwd=self.folder, env=self.settings(**settings),
                     telnet=True)

    def at_main_menu(self, caller):
        caller.wait_for_text("(Y/N)")
        caller.send(b"y")
        caller.wait_for_text("Select CD-ROM")
        caller.send(ENTER)
        caller.wait_for_text("Open a Directory")
        caller.settle()


class NegotiationTest(TelnetTestCase):
    def test_the_front_offers_what_a_door_needs_and_takes_the_callers_type(self):
        # No TERM from the sysop: a type this system knows is the viewer's; another is
        # not (xterm's terminfo switches to the alternate screen, pcansi-25 has none).
        for caller_type, alternate_screen in (("XTERM-256COLOR", True), ("ZZTERM-9", False)):
            with self.subTest(caller_type=caller_type), self.board() as board:
                caller = TelnetCaller(board.port, "utf-8", ttype=caller_type)
                caller.wait_for_text("(Y/N)")
                self.assertLessEqual({(WILL, ECHO), (WILL, SGA), (DO, SGA), (WILL, BINARY),
                                      (DO, BINARY), (DO, NAWS), (DO, TTYPE)},
                                     set(caller.negotiations))
                self.assertEqual(b"\x1b[?1049h" in caller.raw, alternate_screen)
                caller.close()

    def test_a_caller_of_no_known_type_is_drawn_in_the_set_its_program_answers_for(self):
        # A client that reports no type, or one terminfo lacks: its answer to the probe
        # decides; a UTF-8 one gets an xterm (alternate screen), a PC one pcansi-25.
        for encoding, frame, alternate_screen in (("utf-8", "╔".encode(), True),
                                                  ("cp437", b"\xc9", False)):
            for caller_type in (None, "ZZTERM-9"):
                with self.subTest(encoding=encoding, caller_type=caller_type), \
                        self.board() as board:
                    caller = TelnetCaller(board.port, encoding, ttype=caller_type,
                                          answers_position=True)
                    caller.wait_for_text("(Y/N)")
                    self.assertIn(frame, caller.raw)
                    self.assertEqual(b"\x1b[?1049h" in caller.raw, alternate_screen)
                    caller.close()

    def test_the_callers_type_wins_over_an_inherited_term(self):
        # socat started from the sysop's shell hands the door the shell's TERM.
        with self.board(TERM="vt100") as board:
            caller = TelnetCaller(board.port, "utf-8", ttype="XTERM-256COLOR")
            caller.wait_for_text("(Y/N)")
            self.assertIn(b"\x1b[?1049h", caller.raw)  # xterm's alternate screen
            caller.close()

    def test_negotiations_mid_screen_are_never_keys(self):
        with self.board() as board:
            caller = TelnetCaller(board.port, "utf-8")
            self.at_main_menu(caller)
            before = caller.cells()
            commands = [bytes([IAC, DO, SGA]), bytes([IAC, WILL, 0x20]), bytes([IAC, DONT, ECHO]),
                        bytes([IAC, WONT, BINARY]), bytes([IAC, DO, 0x0D]),
                        bytes([IAC, WILL, LINEMODE]), bytes([IAC, NOP]), bytes([IAC, GA]),
                        bytes([IAC, AYT]), bytes([IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE]),
                        bytes([IAC, SB, TTYPE, 0]) + b"ANSI" + bytes([IAC, SE]),
                        bytes([IAC, SB, 0x20, 0x03, 0x0D, 0x20, IAC, SE])]
            for command in commands:
                caller.send_raw(command)
            caller.settle(0.5)
            self.assertEqual(caller.cells(), before, "a telnet command acted as a key")
            caller.send(DOWN)  # the session is still there and takes keys
            caller.wait_for_cells_to_change(before, "the bar to move")
            caller.close()

    def test_cr_lf_and_cr_nul_are_one_enter(self):
        with self.board() as board:
            caller = TelnetCaller(board.port, "utf-8")
            caller.wait_for_text("(Y/N)")
            caller.send(b"y")
            caller.wait_for_text("Select CD-ROM")
            caller.send(b"\r\n")
            caller.wait_for_text("Open a Directory")
            caller.settle(0.5)
            self.assertFalse(any("Directories" in row for row in caller.rows()))
            caller.send(b"\r\x00")
            caller.wait_for_text("Directories")
            caller.settle(0.5)
            self.assertFalse(any("File Browser" in row for row in caller.rows()))
            caller.close()

    def test_keys_typed_ahead_past_what_the_front_holds_do_not_end_the_call(self):
        # More than the front holds for the viewer, at once, while it still negotiates.
        with self.board() as board:
            caller = TelnetCaller(board.port, "utf-8")
            caller.send_raw(b"x" * 16384)
            caller.wait_for_text("(Y/N)")
            caller.send(b"y")
            caller.wait_for_text("Select CD-ROM")
            caller.close()

    def test_the_callers_signal_and_flow_control_characters_are_keys(self):
        with self.board() as board:
            caller = TelnetCaller(board.port, "utf-8")
            self.at_main_menu(caller)
            before = caller.cells()
            caller.send(b"\x03\x1c\x1a\x13\x11")
            caller.settle(0.5)
            self.assertEqual(caller.cells(), before)
            caller.send(DOWN)  # not stopped by Ctrl-S
            caller.wait_for_cells_to_change(before, "the bar to move")
            caller.close()


class WindowSizeTest(TelnetTestCase):
    def test_the_callers_size_and_its_changes_reach_the_viewer(self):
        with self.board() as board:
            caller = TelnetCaller(board.port, "utf-8", naws=(80, 23))
            caller.wait_for_text("Please set your terminal to 80 x 24 (it has 80 x 23)")
            caller.resize(80, 25)
            caller.wait_for_text("(Y/N)")
            caller.send(b"y")
            caller.wait_for_text("Select CD-ROM")
            caller.resize(132, 43)  # larger: redrawn in full, at the top left
            caller.settle()
            caller.send(ENTER)
            caller.wait_for_text("Open a Directory")
            caller.close()

    def test_a_client_without_a_size_gets_80_by_25(self):
        with self.board() as board:
            caller = TelnetCaller(board.port, "utf-8", naws=None)
            caller.wait_for_text("(Y/N)")
            caller.close()


class KeysInTransitTest(TelnetTestCase):
    def test_a_sequence_split_on_its_way_is_one_key(self):
        with self.board() as board:
            whole = TelnetCaller(board.port, "utf-8")
            expected = open_directory(whole, DOWN * 3)
            whole.close()
            for gap_ms in (20, 80, 150):
                with self.subTest(gap_ms=gap_ms):
                    caller = TelnetCaller(board.port, "utf-8")
                    open_picker(caller)
                    for _ in range(3):
                        caller.send_raw(b"\x1b[")
                        time.sleep(gap_ms / 1000)
                        caller.send_raw(b"B")
                        time.sleep(0.05)
                    caller.send(ENTER)
                    self.assertEqual(caller.wait_for_text("File Browser")[1:4], expected[1:4])
                    caller.close()

    def test_esc_and_a_letter_at_once_are_esc_and_then_the_letter(self):
        with self.board() as board:
            caller = TelnetCaller(board.port, "utf-8")
            open_picker(caller)
            # Esc back to the main menu, then Quit's letter and Enter.
            caller.send(b"\x1bq")
            caller.send(ENTER)
            caller.wait_for_text("Are you Sure?")
            caller.close()


class GlyphTest(TelnetTestCase):
    def test_0xff_glyphs_go_out_doubled_and_lose_nothing(self):
        glyph_catalogue(self.folder)
        with self.board(cp437=True) as board:
            caller = TelnetCaller(board.port, "cp437")
            rows = open_directory(caller, b"")
            self.assertIn(b"A\xff\xff\xff\xffB", caller.wire)
            self.assertIn(b"A\xff\xffB", caller.raw)
            self.assertIn("A\u00a0\u00a0B", "\n".join(rows))
            caller.close()


class PrintingTest(TelnetTestCase):
    def print_first_directory(self, caller):
        self.at_main_menu(caller)
        caller.send(DOWN + ENTER)
        caller.wait_for_text(" Directory ")
        caller.send(ENTER)
        caller.wait_for_text("Directories")
        caller.send(ENTER)
        caller.wait_for_text("Align paper")
        caller.send(ENTER)

    def test_the_callers_own_printer_gets_the_job(self):
        glyph_catalogue(self.folder)
        with self.board(VELLUMTRACKER_TERM="ansi") as board:
            caller = TelnetCaller(board.port, "utf-8")
            self.print_first_directory(caller)
            # The printed text draws on the emulator's screen too: wait for the bytes.
            deadline = time.monotonic() + 30
            while b"\x1b[4i" not in caller.raw and time.monotonic() < deadline:
                time.sleep(0.05)
            caller.settle(0.5)
            jobs = re.findall(rb"\x1b\[5i(.*?)\x1b\[4i", bytes(caller.raw), re.S)
            printed = b"".join(jobs)
            self.assertIn(b"GLYPH.ZIP", printed)
            self.assertEqual(printed.count(b"\r\n") % 66, 0, "not whole 66-line pages")
            self.assertLessEqual(set(b for b in printed if b < 0x20), {0x0D, 0x0A, 0x0C})
            caller.close()

    def test_no_printer_at_the_board_unless_the_sysop_names_one(self):
        for settings in ({"VELLUMTRACKER_TERM": "pcansi-25"},
                         {"VELLUMTRACKER_TERM": "ansi", "VELLUMTRACKER_PRINTER": "off"}):
            with self.subTest(**settings), self.board(**settings) as board:
                caller = TelnetCaller(board.port, "utf-8")
                self.print_first_directory(caller)
                caller.wait_for_text("Device unavailable")
                self.assertNotIn(b"\x1b[5i", caller.raw)
                caller.close()


class HangUpTest(TelnetTestCase):
    def assert_nothing_left(self, board):
        board.wait_for_no_sessions()
        self.assertEqual(board.processes_in(self.folder), [])
        self.assertEqual(list(self.tmp.iterdir()), [], "a scratch folder was left")

    def test_a_caller_who_hangs_up_in_the_browser(self):
        with self.board() as board:
            caller = TelnetCaller(board.port, "utf-8")
            open_directory(caller, DOWN)
            caller.hang_up()
            caller.close()
            self.assert_nothing_left(board)

    def test_a_caller_who_stops_reading_then_hangs_up(self):
        # The caller's client reads nothing: the front's output to it fills, the
        # viewer's output stops; keys still arrive, then the connection ends.
        with self.board() as board:
            sock = socket.socket()
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            sock.connect(("127.0.0.1", board.port))
            time.sleep(1.5)  # past the negotiation, which this client never answers
            sock.sendall(b"y\r\r\r\r")
            # Keys for far more output than any buffer on the way holds, for as long
            # as they are taken: a viewer held up on its output stops taking them.
            sock.setblocking(False)
            keys = b"\x1b[6~\x1b[5~" * 4096
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                try:
                    sock.send(keys)
                except BlockingIOError:
                    time.sleep(0.05)
            sock.close()
            self.assert_nothing_left(board)


class AttackTest(TelnetTestCase):
    def test_a_subnegotiation_longer_than_any_option_is_never_keys(self):
        # Past libtelnet's 16 KiB buffer the rest would be data: "n" at the monitor
        # question. The caller is hung up instead.
        with self.board() as board:
            caller = TelnetCaller(board.port, "utf-8")
            caller.wait_for_text("(Y/N)")
            caller.send_raw(bytes([IAC, SB, 0x99]) + b"n" * 20000 + bytes([IAC, SE]))
            caller.wait_closed(timeout_s=10)
            self.assertFalse(any("Select CD-ROM" in row for row in caller.rows()))
            board.wait_for_no_sessions()

    def test_a_caller_who_sends_requests_and_reads_no_reply_is_no_longer_read(self):
        # Each request would queue a reply for ever: the front takes no more than
        # the loopback's buffers hold, where it used to take everything sent.
        with self.board() as board:
            sock = socket.socket()
            sock.connect(("127.0.0.1", board.port))
            sock.setblocking(False)
            storm = bytes([IAC, DO, 0x99]) * (24 * 1024 * 1024 // 3)
            sent, idle_since = 0, time.monotonic()
            while sent < len(storm) and time.monotonic() - idle_since < 2:
                try:
                    sent += sock.send(storm[sent:sent + 65536])
                    idle_since = time.monotonic()
                except BlockingIOError:
                    time.sleep(0.02)
            self.assertLess(sent, 16 * 1024 * 1024)
            sock.close()
            board.wait_for_no_sessions()


class HandedSocketTest(TelnetTestCase):
    def test_a_socket_handed_over_as_inetd_and_systemd_do(self):
        for style in ("inetd", "systemd"):
            with self.subTest(style=style), HandingBoard(
                    [built.program(), "--telnet"], cwd=self.folder, env=self.settings(),
                    style=style) as board:
                caller = TelnetCaller(board.port, "utf-8", ttype="XTERM")
                self.at_main_menu(caller)
                caller.send(b"\x1b[A" + ENTER)
                caller.wait_for_text("Are you Sure?")
                caller.send(b"y")
                caller.wait_closed()
                self.assertEqual(board.wait_for_exits(), [0])
                self.assertIn("caller's terminal type: xterm; TERM=xterm", board.log())

    def test_a_handle_that_is_not_a_connected_socket_is_refused(self):
        with HandingBoard([built.program(), "--telnet"], cwd=self.folder, env=self.settings(),
                          style="systemd") as board:
            board.argv = ["/bin/sh", "-c", f"exec {built.program()} --telnet </dev/null"]
            board.style = "inetd"
            caller = TelnetCaller(board.port, "utf-8")
            caller.wait_closed()
            self.assertEqual(board.wait_for_exits(), [2])
            self.assertIn("is not a connected socket", board.log())


class TelnetClientTest(TelnetTestCase):
    """Debian's telnet client, in a tmux pane of its own."""

    def client(self, port):
        telnet = shutil.which("telnet")
        if telnet is None:
            self.skipTest("telnet is missing (scripts/bootstrap installs it)")
        return TmuxSession([telnet, "127.0.0.1", str(port)], cwd=self.folder)

    def walk(self, pane, door=True):
        pane.wait_for_text("(Y/N)")
        pane.send_text("y")
        pane.wait_for_text("Select CD-ROM")
        pane.send_keys("Enter")
        pane.wait_for_text("Open a Directory")
        time.sleep(0.5)
        self.assertNotIn("Directories", pane.capture())  # one Enter, not two
        pane.send_keys("Enter")
        pane.wait_for_text("Directories")
        pane.send_keys("Down", "Enter")
        pane.wait_for_text("File Browser")
        # In a door session Ctrl-C and Ctrl-S are keys; on a board's own pty they
        # keep the terminal's meaning, as in local use.
        pane.send_keys(*(("C-c", "C-s") if door else ()), "PageDown")
        pane.send_keys("Escape")
        pane.wait_for_text("Directories", timeout=5)
        time.sleep(0.4)
        pane.send_keys("Escape")
        time.sleep(0.4)
        pane.send_text("q")
        pane.send_keys("Enter")
        pane.wait_for_text("Are you Sure?")
        pane.send_text("y")
        pane.wait_for_text("Connection closed")

    def test_the_telnet_client_in_default_and_character_mode(self):
        for mode in ("default", "character"):
            with self.subTest(mode=mode), self.board() as board, self.client(board.port) as pane:
                if mode == "character":
                    pane.wait_for_text("(Y/N)")
                    pane.send_keys("C-]")
                    pane.wait_for_text("telnet>")
                    pane.send_text("mode character")
                    pane.send_keys("Enter")
                    time.sleep(0.3)
                    pane.send_keys("C-l")
                self.walk(pane)


    def test_a_board_that_speaks_telnet_itself_and_gives_a_pty(self):
        telnetd = shutil.which("telnetd", path="/usr/sbin:/usr/bin:/sbin")
        if telnetd is None:
            self.skipTest("telnetd is missing (scripts/bootstrap installs inetutils-telnetd)")
        script = self.root / "door"
        script.write_text(f"#!/bin/sh\ncd '{self.folder}' || exit 1\n"
                          f"export TMPDIR='{self.tmp}' LANG=C.UTF-8\n"
                          f"exec '{built.program()}'\n")
        script.chmod(0o755)
        with HandingBoard([telnetd, "-h", "-E", script], cwd=self.folder, env={}) as board, \
                self.client(board.port) as pane:
            self.walk(pane, door=False)


if __name__ == "__main__":
    unittest.main()
