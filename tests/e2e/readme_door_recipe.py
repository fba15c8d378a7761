#!/usr/bin/env python3
"""The README's door recipes as a sysop pastes them, called by the clients callers use
in their default settings: the `socat` line and the door script for a drop file, read
from README.md itself, serve CP437 callers (SyncTERM, an ANSI-BBS client, a PC program
that reports no type) and UTF-8 ones (Debian's telnet in tmux, PuTTY's plink, a client
that reports no type) at once, at 80 x 24 and 80 x 25. Each gets frames as frames,
nothing of the charset probe on its screen, keys as keys, and the file browser in full
without a scroll. A caller behind SSH (the viewer on a pty, no door) too."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import built
from harness.board import (ENTER, BoardError, TelnetCaller, _free_port, _listening)
from harness.handing_board import HandingBoard
from harness.tmux_session import TmuxSession

README = Path(__file__).resolve().parents[2] / "README.md"
MANUAL = Path(__file__).resolve().parents[2] / "docs" / "vellumtracker.1"
SIZES = (24, 25)
DIALOG_TOP = "╔═══════════╡ Vellumtracker ╞══════════╗"
DISC_MENU_TOP = "╔═══╡ Select CD-ROM ╞══╗"
BROWSER_BOTTOM = "╚" + "═" * 78 + "╝"
# What a frame drawn in the other set, or a byte the client could not read, looks like.
MOJIBAKE = ("ͻ", "�", "Ã", "â", "ΓòÉ", "├")
PROBE_MARKS = ("é", "├⌐", "[1;", "R\x1b")


def readme_block(marker):
    """The README's shell block that holds `marker`, its continued lines joined."""
    blocks = re.findall(r"```sh\n(.*?)```", README.read_text(encoding="utf-8"), re.S)
    found = [block for block in blocks if marker in block]
    if len(found) != 1:
        raise AssertionError(f"README.md has {len(found)} shell blocks with {marker!r}")
    return found[0]


def readme_socat_argv():
    """The README's socat line as argv."""
    return shlex.split(readme_block("socat TCP-LISTEN").replace("\\\n", " "))


def manual_example(marker):
    """The man page's example that starts with `marker`, as its reader sees it (roff's
    escapes for minus, backslash and quote undone, continued lines joined)."""
    text = MANUAL.read_text(encoding="utf-8")
    for block in re.findall(r"^\.nf\n(.*?)^\.fi", text, re.S | re.M):
        plain = block.replace("\\-", "-").replace("\\(aq", "'").replace("\\e", "\\")
        if plain.startswith(marker):
            return plain.replace("\\\n", " ")
    raise AssertionError(f"the man page has no example that starts with {marker!r}")


class Screen:
    """One caller's screen and keys, over a scripted client or a tmux pane."""

    def __init__(self, caller=None, pane=None, height=25):
        self.caller, self.pane, self.height = caller, pane, height

    def wait_for(self, text):
        if self.caller is not None:
            self.caller.wait_for_text(text, timeout_s=20)
            self.caller.settle()
            return [row.rstrip() for row in self.caller.rows()]
        self.pane.wait_for_text(text, timeout=20)
        time.sleep(0.3)  # the rest of the screen after the text
        return self.pane.lines()

    def key(self, name):
        if self.caller is not None:
            self.caller.send({"y": b"y", "Enter": ENTER, "Down": b"\x1b[B"}[name])
        elif len(name) == 1:
            self.pane.send_text(name)
        else:
            self.pane.send_keys(name)


class CallerTestCase(unittest.TestCase):
    def setUp(self):
        self.root = built.catalogue_workspace(self, "vellum-recipe-e2e-")
        # The recipes name the program as the package installs it, on PATH.
        self.bin = self.root / "bin"
        self.bin.mkdir()
        (self.bin / "vellumtracker").symlink_to(Path(built.program()).resolve())

    def sysop_environment(self, **extra):
        """A sysop's login shell: a UTF-8 locale and the sysop's own TERM."""
        env = {"PATH": f"{self.bin}:{os.environ.get('PATH', '/usr/bin:/bin')}",
               "TERM": "xterm-256color", "LANG": "C.UTF-8", "TMPDIR": str(self.tmp)}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(extra)
        return env

    def assert_readable_tour(self, screen, label):
        """From the monitor question to the first directory's file browser, each screen
        drawn in the caller's own set and within its rows."""
        rows = screen.wait_for("(Y/N)")
        self.assert_no_mojibake(rows, label)
        self.assertEqual(rows[9][19:59], DIALOG_TOP, f"{label}:\n" + "\n".join(rows))
        outside = [row for i, row in enumerate(rows) if i not in range(9, 15)]
        self.assertEqual(outside, [""] * (screen.height - 6),
                         f"{label}: something beside the question:\n" + "\n".join(rows))
        for mark in PROBE_MARKS:
            self.assertNotIn(mark, "\n".join(rows), label)
        screen.key("y")
        rows = screen.wait_for("Select CD-ROM")
        self.assert_no_mojibake(rows, label)
        self.assertTrue(any(DISC_MENU_TOP in row for row in rows), f"{label}: " + "\n".join(rows))
        screen.key("Enter")
        self.assert_no_mojibake(screen.wait_for("Open a Directory"), label)
        screen.key("Enter")
        screen.wait_for("Directories")
        screen.key("Enter")
        rows = screen.wait_for("File Browser")
        self.assert_no_mojibake(rows, label)
        self.assertTrue(rows[0].startswith("╔═") and "╡ File Browser ╞" in rows[0],
                        f"{label}: the browser scrolled:\n" + "\n".join(rows))
        self.assertEqual(rows[23], BROWSER_BOTTOM, f"{label}:\n" + "\n".join(rows))
        self.assertEqual(rows[24:], [""] * (screen.height - 24), label)

    def assert_no_mojibake(self, rows, label):
        text = "\n".join(rows)
        for mark in MOJIBAKE:
            self.assertNotIn(mark, text, f"{label}: {mark!r} on the screen:\n{text}")


class SocatRecipeTest(CallerTestCase):
    """The README's socat line, on a free port, with the sample catalogue."""

    def test_the_man_pages_examples_are_the_readmes(self):
        # A sysop may copy either: both name the catalogue, so neither depends on
        # the folder it is started in.
        self.assertEqual(shlex.split(manual_example("socat TCP-LISTEN")), readme_socat_argv())
        script = readme_block("--dropfile")
        door = manual_example("exec vellumtracker").strip()
        self.assertIn("--catalogue /srv/cdrom", door)
        self.assertIn(door.replace("/bbs/node3/DOOR32.SYS", '"$1/DOOR32.SYS"'), script)

    def start_recipe(self, **sysop):
        argv = readme_socat_argv()
        self.assertEqual(argv[0], "socat")
        listen = [a for a in argv if a.startswith("TCP-LISTEN:")]
        command = [a for a in argv if a.startswith("EXEC:")]
        self.assertEqual(len(listen), 1, argv)
        self.assertEqual(len(command), 1, argv)
        self.assertIn("--catalogue /srv/cdrom", command[0])
        port = _free_port()
        argv = [re.sub(r"^TCP-LISTEN:\d+", f"TCP-LISTEN:{port}", a) for a in argv]
        argv = [a.replace("/srv/cdrom", str(self.folder)) for a in argv]
        socat = subprocess.Popen(argv, cwd=self.root, env=self.sysop_environment(**sysop),
                                 stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        self.addCleanup(self.stop, socat)
        deadline = time.monotonic() + 10
        while not _listening(port):
            if time.monotonic() > deadline or socat.poll() is not None:
                raise BoardError("the README's socat line did not start listening")
            time.sleep(0.02)
        return port

    @staticmethod
    def stop(socat):
        if socat.poll() is None:
            os.killpg(socat.pid, 15)
        socat.wait(timeout=10)

    def test_scripted_cp437_and_utf8_callers_at_once(self):
        # (encoding, terminal type reported, answers the cursor position request)
        callers = (("cp437", "syncterm", True), ("cp437", "ansi-bbs", True),
                   ("cp437", None, True), ("utf-8", None, True), ("utf-8", "xterm", True))
        # The sysop's shell as it is, and one with neither a locale nor a TERM of use.
        for sysop in ({}, {"LANG": None, "TERM": "vt100"}):
            port = self.start_recipe(**{k: v for k, v in sysop.items() if v is not None})
            for encoding, ttype, answers in callers:
                for height in SIZES:
                    label = f"{encoding} {ttype} 80x{height} sysop {sysop}"
                    with self.subTest(label):
                        caller = TelnetCaller(port, encoding, ttype=ttype, naws=(80, height),
                                              answers_position=answers, timeout_s=20)
                        try:
                            self.assert_readable_tour(Screen(caller=caller, height=height), label)
                        finally:
                            caller.close()

    def client_in_tmux(self, argv, term, height):
        home = tempfile.mkdtemp(prefix="vellum-client-home-")  # no saved settings
        self.addCleanup(shutil.rmtree, home, True)
        return TmuxSession(argv, cwd=self.root, term=term, height=height,
                           env={"HOME": home, "LANG": "C.UTF-8"})

    def test_telnet_and_plink_in_tmux_in_their_default_settings(self):
        telnet, plink = shutil.which("telnet"), shutil.which("plink")
        if telnet is None or plink is None:
            self.skipTest("telnet or plink is missing (scripts/bootstrap test installs them)")
        port = self.start_recipe()
        clients = (("telnet", [telnet, "127.0.0.1", str(port)], "xterm-256color"),
                   ("telnet", [telnet, "127.0.0.1", str(port)], "screen"),
                   ("plink", [plink, "-telnet", "-P", str(port), "127.0.0.1"], "xterm-256color"))
        for name, argv, term in clients:
            for height in SIZES:
                label = f"{name} TERM={term} 80x{height}"
                with self.subTest(label), self.client_in_tmux(argv, term, height) as pane:
                    self.assert_readable_tour(Screen(pane=pane, height=height), label)

    def test_a_caller_behind_ssh_runs_the_viewer_on_its_pty(self):
        # `ssh -t board vellumtracker`: a pty of the caller's size and type, a UTF-8
        # locale, no door.
        for height in SIZES:
            with self.subTest(height=height), TmuxSession(
                    [built.program(), "--catalogue", self.folder], cwd=self.root,
                    term="xterm-256color", height=height, env={"TMPDIR": self.tmp}) as pane:
                self.assert_readable_tour(Screen(pane=pane, height=height), f"ssh 80x{height}")


class DoorScriptRecipeTest(CallerTestCase):
    """The README's door script for a board that hands a DOOR32.SYS with the caller's
    telnet socket."""

    def test_cp437_and_utf8_callers_through_the_door_script(self):
        script = readme_block("--dropfile")
        self.assertIn("--catalogue /srv/cdrom", script)
        door = self.root / "cdrom-door"
        door.write_text(script.replace("/srv/cdrom", str(self.folder)))
        door.chmod(0o755)
        node = self.root / "node3"
        node.mkdir()
        (node / "DOOR32.SYS").write_bytes(
            b"2\r\n0\r\n38400\r\nMystic 1.12 A48\r\n17\r\nAnn Caller\r\nann\r\n100\r\n30\r\n"
            b"1\r\n3\r\n")
        env = self.sysop_environment()
        callers = (("cp437", "syncterm"), ("cp437", None), ("utf-8", None), ("utf-8", "xterm"))
        with HandingBoard([door, node], cwd=self.root, env=env) as board:
            for encoding, ttype in callers:
                for height in SIZES:
                    label = f"door script {encoding} {ttype} 80x{height}"
                    with self.subTest(label):
                        caller = TelnetCaller(board.port, encoding, ttype=ttype,
                                              naws=(80, height), answers_position=True,
                                              timeout_s=20)
                        try:
                            self.assert_readable_tour(Screen(caller=caller, height=height), label)
                        finally:
                            caller.close()


if __name__ == "__main__":
    unittest.main()
