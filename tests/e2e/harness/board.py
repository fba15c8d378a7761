"""The program as a board runs it for callers: behind a loopback TCP port, one
process per caller on a pseudo-terminal of its own, and callers as TCP clients
whose screens a terminal emulator (pyte) keeps, 80 x 25.

    with Board(program, cwd=folder, env={...}) as board:
        caller = Caller(board.port, "cp437")
        caller.wait_for_text("(Y/N)")
        caller.send(b"y")

socat listens on 127.0.0.1 only and starts the program for each connection with
`pty,setsid,ctty,stderr`: the connection's end closes the pseudo-terminal, which
hangs the program up as a modem's carrier loss would. Used by the e2e tests and
by bench/run.
"""

import codecs
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import sys
import time

try:
    import pyte
except ImportError:
    # python3-pyte (scripts/bootstrap) serves Debian's python3; a python3 of its own
    # first on PATH (pyenv) finds it there.
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

ROWS, COLS = 25, 80
UP, DOWN, PAGE_DOWN, PAGE_UP = b"\x1b[A", b"\x1b[B", b"\x1b[6~", b"\x1b[5~"
ENTER, ESC, SPACE = b"\r", b"\x1b", b" "
# Longer than the program's escape delay, so that an Esc is not read as the start
# of the next key's sequence.
ESC_PAUSE_S = 0.15


class BoardError(AssertionError):
    pass


def _listening(port):
    """Whether something listens on 127.0.0.1:port (from /proc, without a connection,
    which would start a session)."""
    wanted = f"0100007F:{port:04X}"
    with open("/proc/net/tcp", encoding="ascii") as table:
        return any(line.split()[1] == wanted and line.split()[3] == "0A"
                   for line in list(table)[1:])


def _running(executable):
    """(pid, parent pid) of each process of `executable` that runs now (zombies
    aside)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != executable:
                continue
            with open(f"/proc/{entry}/stat", encoding="ascii") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z":
            found.append((int(entry), int(fields[1])))
    return found


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Board:
    """socat on a loopback port, starting `program` in `cwd` with exactly `env` (plus
    PATH) for each caller. With `telnet`, the program speaks telnet itself
    (`--telnet`, the connection on its standard input) instead of running on socat's
    pseudo-terminal."""

    def __init__(self, program, *, cwd, env, telnet=False):
        socat = shutil.which("socat")
        if socat is None:
            raise BoardError("socat is missing (scripts/bootstrap installs it)")
        self.socat_path = os.path.realpath(socat)
        self.port = _free_port()
        # The program by a path of this board's own, so that its sessions are told
        # apart from those of other tests' boards that run at the same time.
        real = os.path.realpath(program)
        self._own_folder = tempfile.mkdtemp(prefix=".board-", dir=os.path.dirname(real))
        self.program = os.path.join(self._own_folder, os.path.basename(real))
        try:
            os.link(real, self.program)
        except OSError:
            shutil.copy2(real, self.program)
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        # The sanitizers' settings of the test run reach the program too.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                environment[name] = os.environ[name]
        environment.update({k: str(v) for k, v in env.items()})
        listen = f"TCP-LISTEN:{self.port},bind=127.0.0.1,fork,reuseaddr,backlog=128"
        if telnet:
            argv = [socat, listen, f"EXEC:{self.program} --telnet,stderr"]
        else:
            argv = [socat, listen, f"EXEC:{self.program},pty,setsid,ctty,stderr"]
        self.socat = subprocess.Popen(argv, cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 10
        while not _listening(self.port):
            if time.monotonic() > deadline or self.socat.poll() is not None:
                self.close()
                raise BoardError("socat did not start listening")
            time.sleep(0.02)

    def sessions(self):
        """Pids of the program's processes that run now (zombies aside)."""
        return [pid for pid, _ in _running(self.program)]

    def relays(self):
        """Pids of socat's children: one a caller, relaying its connection."""
        return [pid for pid, parent in _running(self.socat_path) if parent == self.socat.pid]

    def processes_in(self, folder):
        """Pids of processes other than socat whose working folder is `folder` (the
        program's children, such as a printer command, start there too)."""
        folder = os.path.realpath(folder)
        pids = []
        for entry in os.listdir("/proc"):
            if entry.isdigit() and int(entry) != self.socat.pid:
                try:
                    if os.readlink(f"/proc/{entry}/cwd") == folder and \
                            os.readlink(f"/proc/{entry}/exe") != self.socat_path:
                        pids.append(int(entry))
                except OSError:
                    pass
        return pids

    def connections(self):
        """Pids of socat's own processes for the connections it serves (children of
        the listener that are not zombies)."""
        pids = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat", encoding="ascii") as stat:
                        fields = stat.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if fields[0] != "Z" and int(fields[1]) == self.socat.pid:
                    pids.append(int(entry))
        return pids

    def wait_for_no_sessions(self, timeout_s=20.0):
        deadline = time.monotonic() + timeout_s
        while self.sessions():
            if time.monotonic() > deadline:
                raise BoardError(f"sessions still running: {self.sessions()}")
            time.sleep(0.05)

    def close(self):
        if self.socat.poll() is None:
            os.killpg(self.socat.pid, signal.SIGTERM)
        try:
            self.socat.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.socat.pid, signal.SIGKILL)
            self.socat.wait()
        shutil.rmtree(self._own_folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Caller:
    """One caller: a TCP connection to the board and the screen its bytes draw, read
    as `encoding` (cp437 or utf-8)."""

    def __init__(self, port, encoding, timeout_s=60.0, receive_buffer=None):
        """`receive_buffer` (bytes) keeps the connection's window small, so that a
        caller who stops reading soon holds up the board's output."""
        self.timeout_s = timeout_s
        self.sock = socket.socket()
        if receive_buffer:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.settimeout(timeout_s)
        self.sock.connect(("127.0.0.1", port))
        self.reading = threading.Event()
        self.reading.set()
        self.screen = pyte.Screen(COLS, ROWS)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")
        self.raw = bytearray()
        self.chunks = 0
        self.closed = False
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            self.reading.wait()
            try:
                data = self.sock.recv(65536)
            except OSError:
                data = b""
            with self.changed:
                if not data:
                    self.closed = True
                else:
                    self.chunks += 1
                    screen = self._incoming(data)
                    self.raw += screen
                    self.stream.feed(self.decoder.decode(screen))
                self.changed.notify_all()
            if not data:
                return

    def _incoming(self, data):
        """What of the bytes received is the screen's."""
        return data

    def send(self, data):
        self.sock.sendall(data)
        if data.endswith(ESC):
            time.sleep(self.esc_pause_s)

    esc_pause_s = ESC_PAUSE_S

    def rows(self):
        with self.changed:
            return list(self.screen.display)

    def _cells_locked(self):
        return [tuple((c.data, c.fg, c.bg, c.bold, c.reverse)
                      for c in (self.screen.buffer[row][col] for col in range(COLS)))
                for row in range(ROWS)]

    def cells(self):
        """Every cell as (character, foreground, background, bold, reverse)."""
        with self.changed:
            return self._cells_locked()

    def wait_for_cells_to_change(self, before, what):
        deadline = time.monotonic() + self.timeout_s
        with self.changed:
            while True:
                now = self._cells_locked()
                if now != before:
                    return now
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    raise BoardError(f"never saw {what}")
                self.changed.wait(left)

    def wait_until(self, predicate, what, timeout_s=None):
        """Waits until predicate(rows) holds; returns the rows."""
        deadline = time.monotonic() + (timeout_s or self.timeout_s)
        with self.changed:
            while True:
                rows = list(self.screen.display)
                if predicate(rows):
                    return rows
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    raise BoardError(f"never saw {what}; the screen:\n" + "\n".join(rows))
                self.changed.wait(left)

    def settle(self, quiet_s=0.2):
        """Waits until nothing has come for `quiet_s`: an update may arrive in pieces."""
        deadline = time.monotonic() + self.timeout_s
        with self.changed:
            while True:
                seen = self.chunks
                self.changed.wait(quiet_s)
                if self.chunks == seen or self.closed:
                    return
                if time.monotonic() > deadline:
                    raise BoardError("the screen never settled")

    def wait_for_text(self, text, timeout_s=None):
        return self.wait_until(lambda rows: any(text in row for row in rows), repr(text),
                               timeout_s)

    def wait_closed(self, timeout_s=None):
        """Waits until the board ends the connection; returns the last screen."""
        deadline = time.monotonic() + (timeout_s or self.timeout_s)
        with self.changed:
            while not self.closed:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BoardError("the board kept the connection open")
                self.changed.wait(left)
            return list(self.screen.display)

    def stop_reading(self):
        """From now on nothing is read: what the board sends piles up in transit, as
        with a caller whose program stopped reading."""
        self.reading.clear()

    def hang_up(self):
        """Ends the connection. A plain close() would wait for the reader's recv() to
        let go of the socket; shutdown() ends the connection at once and wakes it."""
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass  # already ended by the board

    def close(self):
        self.hang_up()
        self.reading.set()
        self.reader.join(timeout=5)
        self.sock.close()


IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31
# Longer than a door session's escape delay.
DOOR_ESC_PAUSE_S = 0.35


class TelnetCaller(Caller):
    """A caller whose client speaks telnet: it agrees to what the board offers of
    ECHO, SGA and BINARY, reports its window size (`naws`, (cols, rows)) and terminal
    type (`ttype`) when asked and it has one, and refuses everything else. `raw` holds
    the screen's bytes (telnet commands taken out, IAC IAC as one 0xFF), `wire` the
    bytes as they came, `negotiations` the (command, option) pairs received."""

    def __init__(self, port, encoding, *, naws=(80, 25), ttype=None, answers_position=False,
                 timeout_s=60.0):
        self.naws = naws
        self.ttype = ttype
        # Whether it answers a cursor position request (CSI 6n) as a terminal of its
        # encoding does after the program's probe, a CR and a UTF-8 "é": at column 2
        # in UTF-8, at 3 where each byte is a character.
        self.answers_position = answers_position
        self.encoding = encoding
        self.wire = bytearray()
        self.negotiations = []
        self._pending = bytearray()
        self._agreed = set()
        self.esc_pause_s = DOOR_ESC_PAUSE_S
        super().__init__(port, encoding, timeout_s)

    def _incoming(self, data):
        self.wire += data
        buffer = self._pending + data
        screen = bytearray()
        i = 0
        while i < len(buffer):
            if buffer[i] != IAC:
                screen.append(buffer[i])
                i += 1
                continue
            if i + 1 >= len(buffer):
                break
            command = buffer[i + 1]
            if command == IAC:
                screen.append(IAC)
                i += 2
            elif command in (DO, DONT, WILL, WONT):
                if i + 2 >= len(buffer):
                    break
                self._negotiate(command, buffer[i + 2])
                i += 3
            elif command == SB:
                end = buffer.find(bytes([IAC, SE]), i + 2)
                if end < 0:
                    break
                self._subnegotiate(bytes(buffer[i + 2:end]))
                i = end + 2
            else:
                i += 2
        self._pending = buffer[i:]
        if self.answers_position and b"\x1b[6n" in screen:
            self._reply(b"\x1b[1;%dR" % (2 if self.encoding == "utf-8" else 3))
        return bytes(screen)

    def _reply(self, data):
        try:
            self.sock.sendall(data)
        except OSError:
            pass

    def _negotiate(self, command, option):
        self.negotiations.append((command, option))
        if command == DO:
            wanted = option in (SGA, BINARY, ECHO) or (option == NAWS and self.naws) or \
                (option == TTYPE and self.ttype)
            if (WILL, option) not in self._agreed:
                self._reply(bytes([IAC, WILL if wanted else WONT, option]))
                self._agreed.add((WILL, option))
            if wanted and option == NAWS:
                self.resize(*self.naws)
        elif command == WILL:
            wanted = option in (SGA, BINARY, ECHO)
            if (DO, option) not in self._agreed:
                self._reply(bytes([IAC, DO if wanted else DONT, option]))
                self._agreed.add((DO, option))

    def _subnegotiate(self, body):
        if body[:2] == bytes([TTYPE, 1]) and self.ttype:
            self._reply(bytes([IAC, SB, TTYPE, 0]) + self.ttype.encode() + bytes([IAC, SE]))

    def resize(self, cols, rows):
        size = bytes([cols >> 8, cols & 255, rows >> 8, rows & 255]).replace(b"\xff", b"\xff\xff")
        self._reply(bytes([IAC, SB, NAWS]) + size + bytes([IAC, SE]))

    def send(self, data):
        super().send(data.replace(b"\xff", b"\xff\xff"))

    def send_raw(self, data):
        """Bytes as they are: telnet commands of the test's own."""
        self.sock.sendall(data)


END = b"\x1b[4~"


def open_picker(caller):
    """From the start to disc 1's directory picker: a colour monitor, disc 1, Open a
    Directory. Returns the picker's screen."""
    caller.wait_for_text("(Y/N)")
    caller.send(b"y")
    caller.wait_for_text("Select CD-ROM")
    caller.send(ENTER)
    caller.wait_for_text("Open a Directory")
    caller.send(ENTER)
    return caller.wait_for_text("Directories")


def open_directory(caller, keys):
    """From the start to the file browser of the directory that `keys` (Down, End,
    Up) pick. Returns the browser's first screen."""
    open_picker(caller)
    caller.send(keys + ENTER)
    return caller.wait_for_text("File Browser")


def turn_page(caller, key):
    """Sends PgDn or PgUp and waits for the page to change; returns the new rows."""
    before = caller.rows()
    caller.send(key)
    return caller.wait_until(lambda rows: rows != before, "the page to turn")


def quit_from_browser(caller):
    """Esc to the picker, Esc to the main menu, Quit, Y; waits for the end."""
    caller.send(ESC)
    caller.wait_for_text("Directories")
    caller.send(ESC)
    caller.wait_for_text("Open a Directory")
    caller.send(UP + ENTER)
    caller.wait_for_text("Are you Sure?")
    caller.send(b"y")
    return caller.wait_closed()
