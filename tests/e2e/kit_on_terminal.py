#!/usr/bin/env python3
"""The terminal presenter and key source in a real terminal (tmux, 80 x 25), driven
through a small demo program: what it draws, which keys it reads, and that the terminal
is itself again after it ends, also when a signal ends it."""

import os
import re
import shlex
import signal
import unittest
from pathlib import Path

from harness.tmux_session import TmuxSession

DEMO = os.environ.get("VELLUM_TERMINAL_DEMO", "")

# CP437 0x00..0x1F, 0x7F and 0x9B as the PC shows them.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼" + "⌂" + "¢"

# alternate screen, cursor shown, keypad mode, cursor-key mode, mouse reporting
RESTORED_FLAGS = "alternate=0 cursor=1 keypad=0 cursor_keys=0 mouse=0"
FLAGS_FORMAT = ("alternate=#{alternate_on} cursor=#{cursor_flag} keypad=#{keypad_flag} "
                "cursor_keys=#{keypad_cursor_flag} mouse=#{mouse_any_flag}")


def look_at(captured, text):
    """The colours and blink in force where `text` starts on a screen captured with its
    SGR sequences (tmux writes only the changes, also from one row to the next)."""
    look = {}
    position = captured.index(text)
    for match in re.finditer(r"\x1b\[([0-9;]*)m", captured[:position]):
        params = [int(p) if p else 0 for p in match.group(1).split(";")]
        while params:
            p = params.pop(0)
            if p in (38, 48) and params[:1] == [5]:
                look["fg" if p == 38 else "bg"] = params[1]
                params = params[2:]
            elif p == 0:
                look.clear()
            elif p == 5:
                look["blink"] = True
            elif p == 25:
                look.pop("blink", None)
            elif p == 39:
                look.pop("fg", None)
            elif p == 49:
                look.pop("bg", None)
    return look


# The last flag of `stty -a`'s report, so that the whole report is on the screen.
STTY_LAST_WORD = "extproc"


def demo_in_a_shell():
    """The demo, then what the terminal is like after it: its exit status, the terminal
    modes, and the pane kept alive (a dead pane shows no cursor whatever was sent)."""
    return ["sh", "-c", f'{shlex.quote(DEMO)}; echo "exit status $?"; stty -a; exec sleep 60']


def child_of(session):
    """The demo's process id: the shell's one child."""
    children = Path(f"/proc/{session.pid}/task/{session.pid}/children")
    session.wait_until(lambda _: children.read_text().split(), what="the demo to start")
    return int(children.read_text().split()[0])


@unittest.skipUnless(DEMO, "VELLUM_TERMINAL_DEMO is not set; run through ctest")
class KitOnTerminalTest(unittest.TestCase):
    def assert_restored(self, session, screen):
        modes = screen.split()
        for mode in ("icanon", "echo", "icrnl", "isig"):
            self.assertIn(mode, modes, f"terminal mode {mode} was not restored")
        self.assertEqual(session.query(FLAGS_FORMAT), RESTORED_FLAGS)
        self.assertNotIn("Terminal check", screen)  # the alternate screen is gone

    def test_draws_glyphs_and_colours_reads_keys_and_restores_the_terminal(self):
        with TmuxSession(demo_in_a_shell()) as session:
            rows = session.wait_for_text("Press q to quit").split("\n")
            self.assertEqual(rows[0], "╔" + "═" * 38 + "╗")
            self.assertEqual(rows[1], "║ Terminal check" + " " * 23 + "║")
            self.assertEqual(rows[2], "║ " + CONTROL_GLYPHS + " " * 3 + "║")
            self.assertEqual(rows[6], "╚" + "═" * 38 + "╝")
            self.assertEqual(rows[24], "Press q to quit")

            coloured = session.capture(colours=True)
            # The nearest 256-colour entries to the PC's colours; brown is not dark yellow.
            self.assertEqual(look_at(coloured, "Yellow on blue"), {"fg": 227, "bg": 19})
            self.assertEqual(look_at(coloured, "Brown"), {"fg": 130, "bg": 16})
            self.assertEqual(look_at(coloured, "Blinking"), {"fg": 203, "bg": 16, "blink": True})

            session.send_keys("Up", "Home", "F1")
            session.send_text("\x1b[99~")  # a key the terminal type does not know
            session.send_text("q")
            screen = session.wait_for_text(STTY_LAST_WORD)
            self.assertIn("keys: 0:72 0:71 0:59 113", screen)
            self.assertIn("exit status 0", screen)
            self.assert_restored(session, screen)

    def test_sigterm_while_waiting_restores_the_terminal_and_exits_143(self):
        with TmuxSession(demo_in_a_shell()) as session:
            session.wait_for_text("Press q to quit")
            os.kill(child_of(session), signal.SIGTERM)
            screen = session.wait_for_text(STTY_LAST_WORD)
            self.assertIn(f"stopped by signal {int(signal.SIGTERM)}", screen)
            self.assertIn(f"exit status {128 + signal.SIGTERM}", screen)
            self.assert_restored(session, screen)


if __name__ == "__main__":
    unittest.main()
