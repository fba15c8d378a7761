"""Runs a program in a detached tmux pane of exactly 80 x 25 for end-to-end tests.

    with TmuxSession([program], cwd=folder, env={"VELLUMTRACKER_PRINTER": out}) as session:
        session.wait_for_text("(Y/N)")
        session.send_text("y")
        session.send_keys("Down", "Enter")
        screen = session.wait_until(lambda screen: "Quit" in screen)
        status = session.wait_for_exit()

Every session has a tmux server of its own (a private socket in a private temporary
folder), so sessions can run side by side. The program runs with exactly the
environment given: a few inherited variables (INHERITED), TERM and LANG, and `env`.
The pane stays after the program ends, so the last screen can still be read, and its
exit status comes from tmux itself. close() (also on leaving the `with` block by an
exception) ends the server and anything still running in it.

tmux is VELLUM_TMUX when that is set, else the first tmux on PATH.

Screens are text: one string, rows joined by "\\n", always `height` rows, each row
without its trailing blanks (as tmux capture-pane -p gives them).
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

DEFAULT_TIMEOUT_S = 10.0
POLL_INTERVAL_S = 0.02
TMUX_COMMAND_TIMEOUT_S = 10.0
OUTPUT_DRAIN_LIMIT_S = 2.0

# Taken over from the test's own environment when set: the program needs PATH to find
# unzip and lp, and sanitizer options should reach a sanitized build.
INHERITED = ("PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")

CONFIG = """\
set -g default-terminal "{term}"
set -g status off
set -g remain-on-exit on
set -g remain-on-exit-format ""
set -g default-size {width}x{height}
set -g history-limit 0
"""
# remain-on-exit-format "": the default format writes "Pane is dead ..." into the
# pane and scrolls the program's last screen.


class HarnessError(AssertionError):
    """A wait ran out of time, or tmux failed; the message shows the last screen."""


class TmuxSession:
    def __init__(self, argv, *, cwd=None, env=None, width=80, height=25,
                 term="xterm-256color", lang="C.UTF-8"):
        self.argv = [str(a) for a in argv]
        self.cwd = str(cwd or os.getcwd())
        self.width, self.height = width, height
        self.env = program_environment(env or {}, term=term, lang=lang)
        self.term = term
        self.folder = None  # the private temporary folder, while the session is open
        self.pane = None
        self.pid = None  # the program's process id (it runs as the pane's own process)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # Starting and ending

    def start(self):
        self.folder = tempfile.mkdtemp(prefix="vellum-tmux-")
        self.socket = f"e2e-{os.getpid()}-{uuid.uuid4().hex[:8]}"
        self.config = os.path.join(self.folder, "tmux.conf")
        with open(self.config, "w", encoding="utf-8") as f:
            f.write(CONFIG.format(term=self.term, width=self.width, height=self.height))
        assignments = [f"{k}={v}" for k, v in sorted(self.env.items())]
        try:
            out = self._tmux("new-session", "-d", "-P", "-F", "#{pane_id} #{pane_pid}",
                             "-x", str(self.width), "-y", str(self.height), "-c", self.cwd,
                             "--", "env", "-i", *assignments, *self.argv)
            self.pane, pid = out.split()
            self.pid = int(pid)
        except BaseException:
            self.close()
            raise

    def close(self):
        """Ends the tmux server and the program, if still running; removes the folder."""
        if self.folder is None:
            return
        try:
            still_running = self.pid is not None and not self.exited()
        except HarnessError:  # the server has gone already
            still_running = self.pid is not None
        self._tmux("kill-server", check=False)
        if still_running:
            end_process(self.pid)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder = None

    # Input

    def send_keys(self, *keys):
        """tmux key names: Enter, Escape, Up, Down, PageUp, PageDown, Home, End, Space,
        BSpace, Tab, F1 to F12, C-c ... A single character stands for itself."""
        self._tmux("send-keys", "-t", self.pane, *keys)

    def send_text(self, text):
        """Types text literally: "Enter" is five letters here, not the key."""
        self._tmux("send-keys", "-t", self.pane, "-l", "--", text)

    def send_signal(self, signum):
        if self.exited():
            raise HarnessError(f"cannot send signal {signum}: the program has ended")
        os.kill(self.pid, signum)

    # Output

    def capture(self, colours=False):
        """The screen now; with colours, the SGR escape sequences of its attributes."""
        args = ["capture-pane", "-p", "-t", self.pane] + (["-e"] if colours else [])
        rows = self._tmux(*args, strip=False).split("\n")
        if rows and rows[-1] == "":
            rows.pop()
        rows = (rows + [""] * self.height)[: self.height]
        return "\n".join(rows)

    def lines(self, colours=False):
        return self.capture(colours).split("\n")

    def query(self, format_text):
        """A tmux format for the pane, e.g. "#{cursor_x},#{cursor_y}" or "#{alternate_on}"."""
        return self._tmux("display-message", "-p", "-t", self.pane, format_text)

    # Waiting

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT_S, what="the screen to match",
                   colours=False):
        """Polls the screen until predicate(screen) holds; returns that screen."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.capture(colours)
            if predicate(screen):
                return screen
            if time.monotonic() >= deadline:
                raise HarnessError(f"waited {timeout} s for {what}; the screen was:\n"
                                   f"{framed(screen)}")
            time.sleep(POLL_INTERVAL_S)

    def open_main_menu(self):
        """From the program's start to the main menu: a colour monitor, disc 1."""
        self.wait_for_text("(Y/N)")
        self.send_text("y")
        self.wait_for_text("Select CD-ROM")
        self.send_keys("Enter")
        return self.wait_for_text("Open a Directory")

    def open_directory_picker(self):
        """From the program's start to disc 1's directory picker. Returns its screen."""
        self.open_main_menu()
        self.send_keys("Enter")
        return self.wait_for_text("Directories")

    def wait_for_text(self, text, timeout=DEFAULT_TIMEOUT_S):
        return self.wait_until(lambda screen: text in screen, timeout, what=repr(text))

    def exited(self):
        return self.query("#{pane_dead}") == "1"

    def exit_status(self):
        """The program's exit status or minus the signal that ended it; None while it runs."""
        status, signum = self.query("#{pane_dead_status}:#{pane_dead_signal}").split(":")
        if status or signum:
            return int(status) if status else -int(signum)
        # tmux 3.3 now and then leaves a finished pane process unreaped and so never
        # learns its status; the kernel still holds it for the zombie.
        return zombie_exit_status(self.pid)

    def wait_for_exit(self, timeout=DEFAULT_TIMEOUT_S):
        """Waits for the program to end; returns exit_status()."""
        deadline = time.monotonic() + timeout
        while (status := self.exit_status()) is None:
            if time.monotonic() >= deadline:
                raise HarnessError(f"waited {timeout} s for the program to end; the screen "
                                   f"was:\n{framed(self.capture())}")
            time.sleep(POLL_INTERVAL_S)
        self._wait_for_the_last_output()
        return status

    def _wait_for_the_last_output(self):
        # tmux learns the status from SIGCHLD, which can come before it has read the
        # program's last output; the pane is dead once the terminal has been read to
        # its end. A child left holding the terminal keeps it open, hence the limit.
        deadline = time.monotonic() + OUTPUT_DRAIN_LIMIT_S
        while not self.exited() and time.monotonic() < deadline:
            time.sleep(POLL_INTERVAL_S)

    # tmux itself

    def _tmux(self, *args, check=True, strip=True):
        # tmux takes an argument that ends in ";" as the end of a command.
        args = [a[:-1] + "\\;" if a.endswith(";") else a for a in args]
        tmux = os.environ.get("VELLUM_TMUX") or "tmux"
        command = [tmux, "-u", "-L", self.socket, "-f", self.config, *args]
        result = subprocess.run(command, capture_output=True, text=True, encoding="utf-8",
                                errors="replace", env=self._tmux_environment(),
                                stdin=subprocess.DEVNULL, timeout=TMUX_COMMAND_TIMEOUT_S)
        if check and result.returncode != 0:
            raise HarnessError(f"{' '.join(args[:1])} failed: {result.stderr.strip()}")
        return result.stdout.strip() if strip else result.stdout

    def _tmux_environment(self):
        # The server takes its environment from the client that starts it; keep it
        # small, UTF-8, and its socket inside our own folder.
        env = {k: os.environ[k] for k in ("PATH", "HOME") if k in os.environ}
        env.update(LANG="C.UTF-8", TMUX_TMPDIR=self.folder)
        return env


def program_environment(overrides, *, term, lang):
    """INHERITED variables that are set, TERM, LANG, then overrides (None removes one)."""
    env = {k: os.environ[k] for k in INHERITED if k in os.environ}
    env.update(TERM=term, LANG=lang)
    for key, value in overrides.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = str(value)
    return env


def framed(screen):
    """The screen in a box, so that blank rows and trailing blanks show in a message."""
    rows = screen.split("\n")
    width = max(len(row) for row in rows)
    rule = "+" + "-" * width + "+"
    return "\n".join([rule] + [f"|{row:<{width}}|" for row in rows] + [rule])


def _proc_stat_fields(pid):
    """The fields of /proc/PID/stat from the state on (field 3), or None."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
            return f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


def zombie_exit_status(pid):
    """For a process that has ended but not been waited for: its exit status, or minus
    its signal (field 52 of /proc/PID/stat holds the wait status). Otherwise None."""
    fields = _proc_stat_fields(pid)
    if not fields or fields[0] != "Z" or len(fields) < 50:
        return None
    return os.waitstatus_to_exitcode(int(fields[49]))


def process_alive(pid):
    """Whether pid runs; a zombie waiting for its parent counts as ended."""
    fields = _proc_stat_fields(pid)
    return bool(fields) and fields[0] != "Z"


def end_process(pid, grace_s=2.0):
    """Waits for pid to go after the server's hangup; kills it if it stays."""
    deadline = time.monotonic() + grace_s
    while process_alive(pid) and time.monotonic() < deadline:
        time.sleep(POLL_INTERVAL_S)
    if process_alive(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            return
        # SIGKILL lands at once, but the process is seen gone only once the
        # kernel has taken it down, which a loaded machine may take a moment for.
        deadline = time.monotonic() + 5.0
        while process_alive(pid) and time.monotonic() < deadline:
            time.sleep(POLL_INTERVAL_S)
