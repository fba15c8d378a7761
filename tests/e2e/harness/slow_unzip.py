"""An unzip that never finishes, to be found first on PATH: it starts a child of its own
(as a wrapper script in unzip's place might) and writes both pids, so that a test can
stop the program mid-unpack and see that nothing of unzip's is left running."""

import os
import signal
import time
from pathlib import Path

from harness.tmux_session import HarnessError, process_alive


class SlowUnzip:
    def __init__(self, folder):
        folder = Path(folder)
        self.bin = folder / "bin"
        self.bin.mkdir()
        self.pids_file = folder / "unzip-pids"
        script = self.bin / "unzip"
        script.write_text(f"#!/bin/sh\nsleep 600 &\n"
                          f"echo $$ $! > {self.pids_file}.new && mv {self.pids_file}.new "
                          f"{self.pids_file}\nwait\n")
        script.chmod(0o755)
        self.started_pids = []

    def path(self):
        """The PATH setting that finds this unzip first."""
        return f"{self.bin}:{os.environ['PATH']}"

    def forget(self):
        """Ready for another run."""
        self.pids_file.unlink(missing_ok=True)
        self.started_pids = []

    def wait_until_started(self, timeout=10.0):
        """Waits for unzip to have started its child; returns both pids."""
        deadline = time.monotonic() + timeout
        while not self.pids_file.exists():
            if time.monotonic() >= deadline:
                raise HarnessError("the slow unzip never started")
            time.sleep(0.02)
        self.started_pids += [int(word) for word in self.pids_file.read_text().split()]
        return self.started_pids

    def left_running(self, timeout=5.0):
        """The processes of the runs that are still there after `timeout`; they are
        killed, so that none outlives the test (also a cleanup: left_running(0))."""
        deadline = time.monotonic() + timeout
        while any(map(process_alive, self.started_pids)) and time.monotonic() < deadline:
            time.sleep(0.02)
        left = [pid for pid in self.started_pids if process_alive(pid)]
        for pid in left:
            os.kill(pid, signal.SIGKILL)
        return left
