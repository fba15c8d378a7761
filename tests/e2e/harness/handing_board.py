"""A board that hands each caller's connection to a program as a super-server does: a
loopback listener that accepts and starts `argv` for each connection, with the
connected socket on its standard input and output (inetd's way, "inetd"), or as
descriptor 3 with LISTEN_FDS=1 and LISTEN_PID set to the program's pid (systemd's
socket activation with Accept=yes, "systemd"). Standard error goes to a file that
`log()` reads.

    with HandingBoard([program, "--telnet"], cwd=folder, env={...}) as board:
        caller = TelnetCaller(board.port, "utf-8")
"""

import os
import signal
import socket
import subprocess
import tempfile
import threading
import time


class HandingBoard:
    def __init__(self, argv, *, cwd, env, style="inetd"):
        self.argv = [str(a) for a in argv]
        self.cwd = str(cwd)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.env.update({k: str(v) for k, v in env.items()})
        self.style = style
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.log_file = tempfile.TemporaryFile()
        self.processes = []
        self.closing = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _argv(self):
        if self.style == "systemd":
            # The pid is the program's own: sh execs it.
            quoted = " ".join("'" + a.replace("'", "'\\''") + "'" for a in self.argv)
            return ["/bin/sh", "-c", f"LISTEN_PID=$$ LISTEN_FDS=1 exec {quoted}"]
        return self.argv

    def _serve(self):
        while not self.closing:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            fd = connection.fileno()
            if self.style == "systemd":
                def hand():
                    os.dup2(fd, 3)
                stdin = subprocess.DEVNULL
                stdout = subprocess.DEVNULL
            else:
                hand = None
                stdin = stdout = fd
            process = subprocess.Popen(self._argv(), cwd=self.cwd, env=self.env, stdin=stdin,
                                       stdout=stdout, stderr=self.log_file, pass_fds=(fd, 3),
                                       preexec_fn=hand, start_new_session=True)
            connection.close()
            self.processes.append(process)

    def log(self):
        self.log_file.seek(0)
        return self.log_file.read().decode("utf-8", "replace")

    def wait_for_exits(self, timeout_s=20):
        """Waits until every program started has ended; returns their statuses."""
        deadline = time.monotonic() + timeout_s
        for process in self.processes:
            process.wait(timeout=max(0.1, deadline - time.monotonic()))
        return [p.returncode for p in self.processes]

    def close(self):
        self.closing = True
        self.listener.close()
        for process in self.processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.log_file.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
