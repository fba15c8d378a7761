#!/usr/bin/env python3
"""A terminal that goes away without a SIGHUP (the program is not in the terminal's
session, as under `setsid -w`): the line closes and the program sees only the end of
its input (POLLHUP, read returning 0). It must end at once, as on SIGHUP (status 129),
with no scratch folder left, not spin on the dead terminal."""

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


class HangUpWithoutSignalTest(unittest.TestCase):
    def test_closed_terminal_ends_the_program_in_the_browser_and_at_a_prompt(self):
        for keys in ([], [b"y", b"\r", b"\r", b"\r"]):
            with self.subTest(keys=keys), tempfile.TemporaryDirectory() as work:
                folder, tmp = Path(work) / "catalogue", Path(work) / "tmp"
                folder.mkdir()
                tmp.mkdir()
                built.copy_catalogue(folder)
                master, slave = pty.openpty()
                env = {"PATH": os.environ["PATH"], "TERM": "xterm-256color",
                       "LANG": "C.UTF-8", "LINES": "25", "COLUMNS": "80", "TMPDIR": str(tmp)}
                # A session of its own in which this terminal is not the controlling
                # one: closing it sends no signal.
                program = subprocess.Popen([built.program()], cwd=folder, env=env,
                                           stdin=slave, stdout=slave, stderr=slave,
                                           start_new_session=True)
                os.close(slave)
                try:
                    seen = b""
                    for key in [None] + keys:
                        if key:
                            os.write(master, key)
                            time.sleep(0.3)
                        deadline = time.monotonic() + 10
                        while time.monotonic() < deadline:
                            ready, _, _ = select.select([master], [], [], 0.2)
                            if ready:
                                seen += os.read(master, 65536)
                            elif seen:
                                break
                    self.assertIn(b"File Browser" if keys else b"(Y/N)", seen)
                    os.close(master)
                    status = program.wait(timeout=10)
                finally:
                    if program.poll() is None:
                        program.kill()
                        program.wait()
                self.assertEqual(status, 128 + signal.SIGHUP)
                self.assertEqual(list(tmp.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
