#!/usr/bin/env python3
"""How the program leaves the terminal on every way out: a stop signal, a fatal error.

Run as a program, this file is the watcher: it stands in the tmux pane, runs the
program as its child in the foreground of the pane's terminal, and when the program
has ended records the exit status and `stty -a` of that same terminal in a JSON file.
It then stays, writing nothing, so the pane keeps the program's last screen and tmux
can still be asked about the terminal modes the program left behind:

    signals_support.py RESULT_FILE -- PROGRAM [ARGS...]

Imported, it gives the tests `ExitWatch`, a TmuxSession around the watcher that
knows the program's pid, waits for the result, and checks the terminal is sane.
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from harness import built
from harness.tmux_session import HarnessError, TmuxSession, process_alive

STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                signal.SIGALRM)
# The modes the terminal must be back in: typed characters echoed, lines edited
# by the terminal, Ctrl-C a signal.
SANE_STTY_FLAGS = ("echo", "icanon", "isig")
# The tmux pane flags that must be off, and cursor_flag (visible cursor) on.
TERMINAL_QUERY = ("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} "
                  "#{keypad_cursor_flag} #{keypad_flag} #{cursor_flag}")
SANE_TERMINAL = "0 0 0 0 0 1"


def watch(result_path, argv):
    """The watcher's part (see the module text)."""
    result_path = Path(result_path)
    # A Ctrl-C or Ctrl-\ typed in the pane reaches the whole foreground process group;
    # it is the program's to answer. A handler of our own (not SIG_IGN) is reset for the
    # program by exec, so it gets the default disposition.
    for typed in (signal.SIGINT, signal.SIGQUIT):
        signal.signal(typed, lambda *_: None)
    child = subprocess.Popen(argv)
    write_atomically(result_path.with_suffix(".pid"), str(child.pid))
    status = child.wait()
    modes = subprocess.run(["stty", "-a"], capture_output=True, text=True)
    write_atomically(result_path, json.dumps({"status": status, "stty": modes.stdout}))
    while True:
        signal.pause()


def write_atomically(path, text):
    partial = path.with_name(path.name + ".partial")
    partial.write_text(text, encoding="utf-8")
    partial.rename(path)


class ExitWatch(TmuxSession):
    """A TmuxSession that runs `program` under the watcher, in the folder `cwd`; a
    `wrapper` (argv before the program, such as a shell that closes a descriptor)
    starts it."""

    def __init__(self, program, *, cwd, env, wrapper=()):
        self.result_dir = Path(tempfile.mkdtemp(prefix="vellum-exit-watch-"))
        self.result_file = self.result_dir / "result.json"
        argv = [sys.executable, "-B", os.path.abspath(__file__), self.result_file, "--",
                *wrapper, program]
        super().__init__(argv, cwd=cwd, env=env)

    def close(self):
        super().close()
        for entry in self.result_dir.iterdir():
            entry.unlink()
        self.result_dir.rmdir()

    def program_pid(self, timeout=10.0):
        pid_file = self.result_file.with_suffix(".pid")
        deadline = time.monotonic() + timeout
        while not pid_file.exists():
            if time.monotonic() >= deadline:
                raise HarnessError("the watcher never started the program")
            time.sleep(0.02)
        return int(pid_file.read_text())

    def signal_program(self, signum):
        os.kill(self.program_pid(), signum)

    def wait_for_result(self, timeout=10.0):
        """The program's exit status (minus the signal if one killed it) and the
        terminal's `stty -a` after it ended."""
        deadline = time.monotonic() + timeout
        while not self.result_file.exists():
            if time.monotonic() >= deadline:
                raise HarnessError(f"waited {timeout} s for the program to end; the screen "
                                   f"was:\n{self.capture()}")
            time.sleep(0.02)
        result = json.loads(self.result_file.read_text())
        return result["status"], result["stty"]


class ExitTestCase(unittest.TestCase):
    """A fresh folder per test with the sample catalogue in `folder`, an empty TMPDIR
    in `tmp`, and checks for a program that has ended well."""

    def setUp(self):
        built.catalogue_workspace(self, "vellum-exit-e2e-")

    def start(self, wrapper=(), **env):
        return ExitWatch(built.program(), cwd=self.folder, env={"TMPDIR": self.tmp, **env},
                         wrapper=wrapper)

    def scratch_files(self):
        """The names in the program's scratch directories (one while it runs)."""
        return sorted(entry.name.upper() for scratch in self.tmp.iterdir()
                      for entry in scratch.iterdir())

    def assert_ended_cleanly(self, session, expected_status, timeout=10.0):
        status, stty = session.wait_for_result(timeout)
        self.assertEqual(status, expected_status, f"screen:\n{session.capture()}")
        modes = stty.split()
        for flag in SANE_STTY_FLAGS:
            self.assertIn(flag, modes, f"stty -a after the end:\n{stty}")
        self.assertEqual(session.query(TERMINAL_QUERY), SANE_TERMINAL,
                         "alternate screen, mouse, SGR mouse, keypad modes off; cursor shown")
        self.assertEqual(list(self.tmp.iterdir()), [], "the scratch directory is removed")

    def assert_gone(self, pid, timeout=2.0):
        deadline = time.monotonic() + timeout
        while process_alive(pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertFalse(process_alive(pid), f"process {pid} is still running")


def stop(session, signum):
    """Sends a stop signal the way a user would meet it: Ctrl-C or Ctrl-\\ typed in the
    terminal for SIGINT and SIGQUIT, a signal to the program for the others (kill, a
    closed terminal, a timer)."""
    if signum == signal.SIGINT:
        session.send_keys("C-c")
    elif signum == signal.SIGQUIT:
        session.send_text("\x1c")  # Ctrl-\\
    else:
        session.signal_program(signum)


if __name__ == "__main__":
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit("usage: signals_support.py RESULT_FILE -- PROGRAM [ARGS...]")
    watch(sys.argv[1], sys.argv[3:])
