#!/usr/bin/env python3
"""The door as the package ships it (packaging/): the socket unit's per-caller service
started the way systemd starts it (systemd-socket-activate --accept, its command and
settings read from the unit and /etc/default/vellumtracker-door as systemd reads
them) and called with telnet; the units as systemd-analyze judges them; the door
script for boards that hand a drop file; the inetd line, run by inetutils' inetd."""

import os
import pwd
import re
import shlex
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import built
from harness.board import ENTER, TelnetCaller
from harness.handing_board import HandingBoard
from harness.tmux_session import TmuxSession

PACKAGING = Path(__file__).resolve().parents[2] / "packaging"
SERVICE = PACKAGING / "vellumtracker-door@.service"
SOCKET = PACKAGING / "vellumtracker-door.socket"
SETTINGS = PACKAGING / "vellumtracker-door.default"
SCRIPT = PACKAGING / "vellumtracker-door"
INETD = PACKAGING / "vellumtracker-door.inetd"
INSTALLED_PROGRAM = "/usr/bin/vellumtracker"
SHIPPED_CATALOGUE = "/srv/cdrom"
# systemd-analyze security's score: 0 is a service that can do nothing, 10 one
# that can do anything; "OK" ends at 4.9.
MOST_EXPOSURE = 2.0


def unit_settings(path):
    """The unit's [Section] Key=value lines, as (section, key) -> [values]."""
    found, section = {}, None
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        if line.startswith("["):
            section = line.strip("[]")
            continue
        key, _, value = line.partition("=")
        found.setdefault((section, key), []).append(value)
    return found


def environment_file(path):
    """VAR=value lines as systemd's EnvironmentFile= reads them (quotes taken off)."""
    values = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        key, _, value = line.partition("=")
        values[key] = " ".join(shlex.split(value))
    return values


def expand_command(command, environment):
    """ExecStart's words with $VAR split into words and ${VAR} kept one, as systemd
    does."""
    words = []
    for word in shlex.split(command):
        whole = re.fullmatch(r"\$([A-Za-z_][A-Za-z0-9_]*)", word)
        if whole:
            words.extend(environment.get(whole.group(1), "").split())
        else:
            words.append(re.sub(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}",
                                lambda m: environment.get(m.group(1), ""), word))
    return words


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_listening(port, process, timeout_s=10.0):
    wanted = f"0100007F:{port:04X}"
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise AssertionError(f"systemd-socket-activate ended ({process.returncode})")
        with open("/proc/net/tcp", encoding="ascii") as table:
            if any(line.split()[1] == wanted and line.split()[3] == "0A"
                   for line in list(table)[1:]):
                return
        time.sleep(0.05)
    raise AssertionError(f"nothing listens on 127.0.0.1:{port}")


class DoorServiceTest(unittest.TestCase):
    def setUp(self):
        self.root = built.catalogue_workspace(self, "vellum-door-service-")
        self.service = unit_settings(SERVICE)
        # As the sysop does: the shipped settings with the catalogue's folder theirs.
        self.environment = environment_file(SETTINGS)
        self.environment["DOOR_OPTIONS"] = self.environment["DOOR_OPTIONS"].replace(
            SHIPPED_CATALOGUE, str(self.folder))

    def service_command(self):
        (command,) = self.service[("Service", "ExecStart")]
        words = expand_command(command, self.environment)
        self.assertEqual(words[0], INSTALLED_PROGRAM)
        return [str(built.program()), *words[1:]]

    def test_the_units_as_shipped(self):
        listen = unit_settings(SOCKET)
        self.assertEqual(listen[("Socket", "ListenStream")], ["127.0.0.1:2323"],
                         "a loopback address until the sysop names another")
        self.assertEqual(listen[("Socket", "Accept")], ["yes"])
        for key, value in [("DynamicUser", "yes"), ("ProtectSystem", "strict"),
                           ("PrivateTmp", "yes"), ("NoNewPrivileges", "yes")]:
            self.assertEqual(self.service[("Service", key)], [value], key)
        self.assertEqual(self.service[("Service", "EnvironmentFile")],
                         ["-/etc/default/vellumtracker-door"])
        self.assertEqual(expand_command(self.service[("Service", "ExecStart")][0],
                                        environment_file(SETTINGS)),
                         [INSTALLED_PROGRAM, "--telnet", "--catalogue", SHIPPED_CATALOGUE])

    @unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze (package systemd)")
    def test_systemd_takes_the_units_and_the_sandbox_holds(self):
        with tempfile.TemporaryDirectory() as units:
            for unit in (SOCKET, SERVICE):
                text = unit.read_text(encoding="utf-8")
                (Path(units) / unit.name).write_text(
                    text.replace(INSTALLED_PROGRAM, str(built.program())), encoding="utf-8")
            verified = subprocess.run(
                ["systemd-analyze", "verify", "--man=no", SOCKET.name, SERVICE.name],
                cwd=units, capture_output=True, text=True, timeout=120)
            self.assertEqual((verified.returncode, verified.stderr.strip()), (0, ""))
            security = subprocess.run(
                ["systemd-analyze", "security", "--offline=yes", "--no-pager", SERVICE.name],
                cwd=units, capture_output=True, text=True, timeout=120)
        level = re.search(r"Overall exposure level for \S+: ([0-9.]+)", security.stdout)
        self.assertIsNotNone(level, security.stdout + security.stderr)
        self.assertLessEqual(float(level.group(1)), MOST_EXPOSURE, security.stdout)

    @unittest.skipUnless(shutil.which("systemd-socket-activate"),
                         "systemd-socket-activate (package systemd)")
    def test_callers_of_the_socket_as_systemd_starts_the_service(self):
        port = free_port()
        settings = [f"--setenv={k}={v}" for k, v in self.environment.items()
                    if k != "DOOR_OPTIONS"]
        settings += [f"--setenv=TMPDIR={self.tmp}", f"--setenv=PATH={os.environ['PATH']}"]
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                settings.append(f"--setenv={name}={os.environ[name]}")
        log = self.root / "journal.txt"
        with open(log, "wb") as journal:
            activator = subprocess.Popen(
                ["systemd-socket-activate", "--accept", f"--listen=127.0.0.1:{port}",
                 *settings, *self.service_command()],
                stdin=subprocess.DEVNULL, stdout=journal, stderr=journal,
                start_new_session=True)
        try:
            wait_listening(port, activator)
            # Two callers at once, each with a service of its own.
            first = TelnetCaller(port, "utf-8", ttype="XTERM")
            second = TelnetCaller(port, "utf-8", ttype="XTERM")
            for caller in (first, second):
                caller.wait_for_text("(Y/N)")
                caller.send(b"y")
                caller.wait_for_text("Select CD-ROM")
                caller.send(ENTER)
                caller.wait_for_text("Open a Directory")
                caller.send(ENTER)
                self.assertTrue(any("DOS Utilities" in row
                                    for row in caller.wait_for_text("Directories")))
            for caller in (first, second):
                caller.send(b"\x1b")
                caller.wait_for_text("Open a Directory")
                caller.send(b"\x1b[A" + ENTER)
                caller.wait_for_text("Are you Sure?")
                caller.send(b"y")
                caller.wait_closed()
                caller.close()
            calls = 2
            telnet = shutil.which("telnet")
            if telnet:  # and Debian's telnet client, in its default mode
                with TmuxSession([telnet, "127.0.0.1", str(port)], cwd=self.root) as pane:
                    pane.open_main_menu()
                    pane.send_keys("Up", "Enter")
                    pane.wait_for_text("Are you Sure?")
                    pane.send_text("y")
                    pane.wait_for_text("Connection closed")
                calls += 1
            deadline = time.monotonic() + 10
            while any(self.tmp.iterdir()) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(list(self.tmp.iterdir()), [], "each call's scratch folder is gone")
        finally:
            os.killpg(activator.pid, 9)
            activator.wait()
        journal = log.read_text(encoding="utf-8", errors="replace")
        self.assertEqual(journal.count("caller's terminal type: xterm; TERM=xterm"), 2, journal)
        self.assertEqual(journal.count("caller's terminal type: "), calls, journal)

    def test_the_door_script_for_a_board_that_hands_a_drop_file(self):
        settings = self.root / "vellumtracker-door"
        text = SETTINGS.read_text(encoding="utf-8").replace(SHIPPED_CATALOGUE, str(self.folder))
        settings.write_text(text + 'VELLUMTRACKER_BOARD="Harbour BBS"\n', encoding="utf-8")
        node = self.root / "node3"
        node.mkdir()
        (node / "DOOR32.SYS").write_bytes(b"0\r\n0\r\n38400\r\nHarbour\r\n7\r\nAnn Caller\r\n"
                                          b"Ann\r\n100\r\n45\r\n1\r\n3\r\n")
        path = f"{built.program().parent}:{os.environ['PATH']}"
        elsewhere = self.root / "board"
        elsewhere.mkdir()
        with TmuxSession([SCRIPT, "--dropfile", node / "DOOR32.SYS"], cwd=elsewhere,
                         env={"TMPDIR": self.tmp, "PATH": path,
                              "VELLUMTRACKER_DOOR_SETTINGS": settings}) as pane:
            screen = pane.open_main_menu()
            self.assertIn("-=≡ Harbour BBS ≡=-", screen)
            self.assertIn("Ann Caller, node 3", screen)
            pane.send_keys("Up", "Enter")
            pane.wait_for_text("Are you Sure?")
            pane.send_text("y")
            self.assertEqual(pane.wait_for_exit(), 0)

    def test_the_door_script_serves_cp437_and_utf8_callers_of_a_handed_socket(self):
        # A board that hands the caller's telnet socket in DOOR32.SYS (comm type 2):
        # the shipped settings say nothing of a character set, so each caller gets
        # its own, by its terminal type or by its answer to the probe.
        settings = self.root / "vellumtracker-door"
        settings.write_text(SETTINGS.read_text(encoding="utf-8").replace(
            SHIPPED_CATALOGUE, str(self.folder)), encoding="utf-8")
        node = self.root / "node3"
        node.mkdir()
        (node / "DOOR32.SYS").write_bytes(b"2\r\n0\r\n38400\r\nHarbour\r\n7\r\nAnn Caller\r\n"
                                          b"Ann\r\n100\r\n45\r\n1\r\n3\r\n")
        env = {"PATH": f"{built.program().parent}:{os.environ['PATH']}", "TMPDIR": self.tmp,
               "VELLUMTRACKER_DOOR_SETTINGS": settings}
        frames = {"cp437": b"\xc9\xcd\xcd", "utf-8": "╔══".encode()}
        callers = (("cp437", "syncterm"), ("cp437", None), ("utf-8", None), ("utf-8", "xterm"))
        with HandingBoard([SCRIPT, "--dropfile", node / "DOOR32.SYS"], cwd=self.root,
                          env=env) as board:
            for encoding, ttype in callers:
                with self.subTest(encoding=encoding, ttype=ttype):
                    caller = TelnetCaller(board.port, encoding, ttype=ttype, naws=(80, 24),
                                          answers_position=True)
                    rows = caller.wait_for_text("(Y/N)")
                    self.assertEqual(rows[9][19:59], "╔═══════════╡ Vellumtracker ╞══════════╗")
                    self.assertIn(frames[encoding], caller.raw)
                    caller.send(b"y")
                    caller.wait_for_text("Select CD-ROM")
                    caller.send(ENTER)
                    self.assertIn("Ann Caller, node 3", caller.wait_for_text("Open a Directory")[5])
                    caller.send(b"\x1b[A" + ENTER)
                    caller.wait_for_text("Are you Sure?")
                    caller.send(b"y")
                    caller.wait_closed()
                    caller.close()
            self.assertEqual(board.wait_for_exits(), [0] * len(callers))
            # The log names the type the caller's program draws with, not one this
            # system has no entry for.
            self.assertIn("caller's terminal type: syncterm; TERM=(one of the set syncterm "
                          "speaks)", board.log())

    def test_the_inetd_line(self):
        lines = [line for line in INETD.read_text(encoding="utf-8").splitlines()
                 if line and not line.startswith("#")]
        self.assertEqual(len(lines), 1)
        fields = lines[0].split()
        self.assertEqual(fields[:5], ["127.0.0.1:2323", "stream", "tcp", "nowait", "nobody"])
        self.assertEqual(fields[5:], ["/usr/bin/vellumtracker-door", "vellumtracker-door",
                                      "--telnet"])
        inetd = shutil.which("inetutils-inetd", path="/usr/sbin:/usr/bin:/sbin")
        if inetd is None:
            self.skipTest("inetutils-inetd is missing (scripts/bootstrap installs it)")
        # The line as shipped, on a port of the test's own, run as this user (the
        # test's folders are its own), the script from the source tree.
        port = free_port()
        line = lines[0].replace("127.0.0.1:2323", f"127.0.0.1:{port}").replace(
            " nobody ", f" {pwd.getpwuid(os.getuid()).pw_name} ").replace(
            "/usr/bin/vellumtracker-door", str(SCRIPT))
        config = self.root / "inetd.conf"
        config.write_text(line + "\n", encoding="utf-8")
        settings = self.root / "vellumtracker-door"
        log = self.root / "door.log"
        settings.write_text(
            SETTINGS.read_text(encoding="utf-8").replace(SHIPPED_CATALOGUE, str(self.folder)) +
            f"VELLUMTRACKER_LOG={log}\n", encoding="utf-8")
        env = {"PATH": f"{built.program().parent}:{os.environ['PATH']}", "TMPDIR": str(self.tmp),
               "VELLUMTRACKER_DOOR_SETTINGS": str(settings)}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        server = subprocess.Popen([inetd, "-d", "-p", self.root / "inetd.pid", config],
                                  env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            wait_listening(port, server)
            caller = TelnetCaller(port, "utf-8", ttype="XTERM")
            caller.wait_for_text("(Y/N)")
            caller.send(b"y")
            caller.wait_for_text("Select CD-ROM")
            caller.send(ENTER)
            caller.wait_for_text("Open a Directory")
            caller.send(b"\x1b[A" + ENTER)
            caller.wait_for_text("Are you Sure?")
            caller.send(b"y")
            caller.wait_closed()
            caller.close()
        finally:
            os.killpg(server.pid, 9)
            server.wait()
        self.assertNotIn(b"vellumtracker:", bytes(caller.wire), "no log line to the caller")
        self.assertIn("caller's terminal type: xterm", log.read_text(encoding="utf-8"))


if __name__ == "__main__":
    unittest.main()
