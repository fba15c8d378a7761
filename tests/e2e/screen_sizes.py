#!/usr/bin/env python3
"""The program on a terminal of 80 x 24: every screen of a tour (monitor question,
disc menu, main menu, directory picker, file browser, tagging, print menu, quit
question) is, on rows 1 to 24, cell for cell and colour for colour what an 80 x 25
terminal shows, with no notice to enlarge; the browser's bottom-right corner is the
terminal's last cell, drawn without scrolling. Checked in tmux for several terminal
types and on a bare pseudo-terminal read by a terminal emulator (pyte). The caller's
time notice goes on the terminal's last row, and below 24 rows the notice to enlarge
shows."""

import codecs
import os
import pty
import select
import signal
import struct
import sys
import termios
import fcntl
import threading
import time
import unittest

from harness import built
from harness.tmux_session import TmuxSession

try:
    import pyte
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

SETTLE_S = 0.25
TIMEOUT_S = 15.0

# (keys to send, text to wait for): each step's screen is compared.
TOUR = (
    ((), "(Y/N)"),
    (("y",), "Select CD-ROM"),
    (("Enter",), "Open a Directory"),
    (("Enter",), "Directories"),
    (("PageDown",), "Directories"),
    (("Home", "Down", "Down", "Enter"), "File Browser"),
    (("PageDown",), "File Browser"),
    (("Space", "Down", "Space"), "File Browser"),
    (("End",), "File Browser"),
    (("Escape",), "Directories"),
    (("Escape",), "Open a Directory"),
    (("Down", "Enter"), " Cancel "),
    (("Escape",), "Open a Directory"),
    (("Up", "Enter"), "Are you Sure?"),
)


class TmuxTerminal:
    """The program in tmux at a given size; screens with their colours."""

    def __init__(self, folder, tmp, rows, term):
        self.session = TmuxSession([built.program()], cwd=folder, env={"TMPDIR": tmp},
                                   height=rows, term=term)

    def __enter__(self):
        self.session.start()
        return self

    def __exit__(self, *exc):
        self.session.close()

    def send(self, keys):
        for key in keys:
            if len(key) == 1:
                self.session.send_text(key)
            else:
                self.session.send_keys(key)
            if key == "Escape":
                time.sleep(0.15)  # longer than the escape delay

    def screen(self):
        return self.session.lines(colours=True)

    def text(self):
        return self.session.lines()


TMUX_KEYS = {"Enter": b"\r", "Escape": b"\x1b", "Up": b"\x1b[A", "Down": b"\x1b[B",
             "PageDown": b"\x1b[6~", "Home": b"\x1b[1~", "End": b"\x1b[4~", "Space": b" "}


class PtyTerminal:
    """The program on a pseudo-terminal of its own whose output a terminal emulator
    (pyte, which wraps as xterm does) draws; screens as rows of cells."""

    def __init__(self, folder, tmp, rows, term="xterm-256color"):
        self.folder, self.tmp, self.rows, self.term = folder, tmp, rows, term
        self.emulator = pyte.Screen(80, rows)
        self.stream = pyte.Stream(self.emulator)
        self.decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        self.lock = threading.Lock()
        self.pid = None

    def __enter__(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": self.term,
               "LANG": "C.UTF-8", "TMPDIR": str(self.tmp), "ASAN_OPTIONS": "detect_leaks=0"}
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", self.rows, 80, 0, 0))
            os.chdir(self.folder)
            os.execve(str(built.program()), [str(built.program())], env)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        return self

    def __exit__(self, *exc):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.master)

    def _read(self):
        while True:
            ready, _, _ = select.select([self.master], [], [], 0.5)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.stream.feed(self.decoder.decode(data))

    def send(self, keys):
        for key in keys:
            os.write(self.master, TMUX_KEYS.get(key, key.encode()))
            time.sleep(0.15 if key == "Escape" else 0.02)

    def screen(self):
        # The program takes the terminal's default colours for grey on black, and so
        # may a cell of either; pyte erases the cells it has never drawn in the
        # default colours and the others in the current ones. A blank's foreground
        # does not show.
        def fg(c):
            if c.data == " ":
                return None
            return "a8a8a8" if c.fg == "default" else c.fg

        def bg(c):
            return "000000" if c.bg == "default" else c.bg

        with self.lock:
            return [tuple((c.data, fg(c), bg(c), c.bold, c.reverse)
                          for c in (self.emulator.buffer[row][col] for col in range(80)))
                    for row in range(self.rows)]

    def text(self):
        with self.lock:
            return list(self.emulator.display)


def settled(terminal, text):
    """Waits for `text` on the screen and then for the screen to stay as it is."""
    deadline = time.monotonic() + TIMEOUT_S
    while not any(text in row for row in terminal.text()):
        if time.monotonic() > deadline:
            raise AssertionError(f"never saw {text!r}:\n" + "\n".join(terminal.text()))
        time.sleep(0.02)
    before = terminal.screen()
    while True:
        time.sleep(SETTLE_S)
        now = terminal.screen()
        if now == before:
            return now
        before = now
        if time.monotonic() > deadline:
            raise AssertionError("the screen never settled")


def tour(terminal):
    screens = []
    for keys, text in TOUR:
        terminal.send(keys)
        screens.append((text, settled(terminal, text), terminal.text()))
    return screens


class TwentyFourRowsTest(unittest.TestCase):
    def setUp(self):
        built.catalogue_workspace(self, "vellum-sizes-e2e-")

    def compare_tours(self, kind, **options):
        with kind(self.folder, self.tmp, 25, **options) as terminal:
            full = tour(terminal)
        with kind(self.folder, self.tmp, 24, **options) as terminal:
            short = tour(terminal)
        corner_seen = False
        for (step, cells25, text25), (_, cells24, text24) in zip(full, short):
            with self.subTest(step=step):
                self.assertEqual(len(cells24), 24)
                self.assertEqual(cells24, cells25[:24], "\n".join(text24))
                self.assertEqual(text25[24].strip(), "", "something drew on row 25")
                self.assertFalse(any("enlarge" in row for row in text24))
            if step == "File Browser":
                self.assertEqual(text24[23][0], "╚")
                self.assertEqual(text24[23][79], "╝", "the last cell, without a scroll")
                self.assertIn("File Browser", text24[0])  # nothing scrolled away
                corner_seen = True
        self.assertTrue(corner_seen)

    def test_tmux_terminal_types(self):
        for term in ("xterm-256color", "tmux-256color", "ansi"):
            with self.subTest(term=term):
                self.compare_tours(TmuxTerminal, term=term)

    def test_bare_pseudo_terminal(self):
        self.compare_tours(PtyTerminal)


class NoticesTest(unittest.TestCase):
    def setUp(self):
        self.root = built.catalogue_workspace(self, "vellum-sizes-e2e-")

    def door_sys(self, seconds, lines):
        text = ["COM0:", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y", "Ann Caller", "Hamburg",
                "", "", "", "100", "12", "12/24/26", str(seconds), "1", "GR", str(lines)]
        path = self.root / "DOOR.SYS"
        path.write_bytes("\r\n".join(text + [""] * 31).encode("cp437") + b"\r\n")
        return path

    def test_time_notice_on_the_last_row_the_terminal_has(self):
        for rows in (24, 25, 30):
            with self.subTest(rows=rows), TmuxSession(
                    [built.program()], cwd=self.folder, height=rows,
                    env={"TMPDIR": self.tmp,
                         "VELLUMTRACKER_DROPFILE": self.door_sys(61, rows)}) as pane:
                screen = pane.wait_for_text("nearly up", timeout=TIMEOUT_S)
                self.assertIn("nearly up", screen.split("\n")[rows - 1])
                self.assertIn("(Y/N)", screen.split("\n")[11])  # the screen stays in place
                # Until the screen next changes, also below the screen's rows.
                pane.send_text("y")
                screen = pane.wait_for_text("Select CD-ROM")
                self.assertNotIn("nearly up", screen)

    def test_fewer_than_24_rows_or_80_columns_show_the_notice(self):
        for width, height in ((80, 23), (79, 24)):
            with self.subTest(size=(width, height)), TmuxSession(
                    [built.program()], cwd=self.folder, width=width, height=height,
                    env={"TMPDIR": self.tmp}) as pane:
                pane.wait_for_text("Please enlarge the terminal to 80 x 24")


if __name__ == "__main__":
    unittest.main()
