#!/usr/bin/env python3
"""The Debian package `make package` built (build/vellumtracker_VERSION_ARCH.deb):
lintian finds nothing in it, its programs carry Debian's hardening (fortified calls,
stack protection, RELRO with BIND_NOW), and the door's units and settings are in it,
disabled. Skipped (status 77) when no package newer than its sources is there: `make
package` makes one, and CI runs it before the tests."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SKIP = 77
SOURCE = Path(__file__).resolve().parents[2]
VERSION = os.environ.get("VELLUM_VERSION", "")
# Tags lintian may give, each with the reason it stands.
ALLOWED = {
    # The toolchain's version notes in .comment; dh_strip would take them out, the
    # strip that CPack runs keeps them. Information only.
    "binary-has-unneeded-section",
}
PROGRAMS = ("usr/bin/vellumtracker", "usr/bin/vellumtracker-mkcat")


def package_or_skip():
    found = sorted((SOURCE / "build").glob(f"vellumtracker_{VERSION}_*.deb"))
    if not found:
        print(f"SKIP: no build/vellumtracker_{VERSION}_*.deb: `make package` makes it")
        sys.exit(SKIP)
    deb = found[-1]
    inputs = [SOURCE / "cmake" / "Packaging.cmake", SOURCE / "cmake" / "Hardening.cmake",
              *(SOURCE / "packaging").iterdir(), *(SOURCE / "docs").iterdir()]
    newest = max(p.stat().st_mtime for p in inputs)
    if deb.stat().st_mtime < newest:
        print(f"SKIP: {deb.name} is older than its sources: run `make package` again")
        sys.exit(SKIP)
    if subprocess.run(["sh", "-c", "command -v lintian"], capture_output=True).returncode:
        print("SKIP: lintian is missing (scripts/bootstrap package installs it)")
        sys.exit(SKIP)
    return deb


DEB = package_or_skip()

from harness.board import TelnetCaller  # noqa: E402 (after the skip, which needs none)
from harness.handing_board import HandingBoard  # noqa: E402


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.unpacked = tempfile.TemporaryDirectory(prefix="vellum-deb-")
        cls.root = Path(cls.unpacked.name)
        subprocess.run(["dpkg-deb", "-R", DEB, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.unpacked.cleanup()

    def test_lintian_finds_nothing(self):
        checked = subprocess.run(["lintian", "--info", "--pedantic", "--tag-display-limit", "0",
                                  DEB], capture_output=True, text=True, timeout=300)
        tags = [line for line in checked.stdout.splitlines() if line[:2] in (
            "E:", "W:", "I:", "P:", "X:", "O:")]
        unexpected = [line for line in tags if line.split()[2] not in ALLOWED]
        self.assertEqual(unexpected, [], checked.stdout + checked.stderr)

    def test_the_programs_carry_debians_hardening(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                path = self.root / program
                dynamic = subprocess.run(["readelf", "-d", "-W", path], capture_output=True,
                                         text=True, check=True).stdout
                self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW")
                self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags: NOW PIE")
                segments = subprocess.run(["readelf", "-l", "-W", path], capture_output=True,
                                          text=True, check=True).stdout
                self.assertIn("GNU_RELRO", segments)
                symbols = subprocess.run(["readelf", "--dyn-syms", "-W", path],
                                         capture_output=True, text=True, check=True).stdout
                self.assertIn("__stack_chk_fail", symbols)
                self.assertRegex(symbols, r"__\w+_chk@", "fortified libc calls")

    def test_the_door_ships_disabled(self):
        for path in ("usr/lib/systemd/system/vellumtracker-door.socket",
                     "usr/lib/systemd/system/vellumtracker-door@.service",
                     "usr/bin/vellumtracker-door", "etc/default/vellumtracker-door",
                     "usr/share/doc/vellumtracker/examples/vellumtracker-door.inetd",
                     "usr/share/doc/vellumtracker/changelog.gz",
                     "usr/share/man/man1/vellumtracker-door.1.gz"):
            self.assertTrue((self.root / path).exists(), path)
        self.assertTrue(os.access(self.root / "usr/bin/vellumtracker-door", os.X_OK))
        self.assertEqual((self.root / "DEBIAN" / "conffiles").read_text(),
                         "/etc/default/vellumtracker-door\n")
        # Nothing enables a unit: no maintainer scripts, no links into /etc/systemd.
        for script in ("postinst", "preinst", "prerm", "postrm"):
            self.assertFalse((self.root / "DEBIAN" / script).exists(), script)
        self.assertFalse((self.root / "etc" / "systemd").exists())

    def test_the_packaged_door_script_serves_cp437_and_utf8_callers(self):
        # As the man page says a board runs it: `vellumtracker-door --dropfile`, the
        # shipped settings with the catalogue's folder the sysop's, the caller's
        # telnet socket handed in DOOR32.SYS; the package's own programs.
        demo = os.environ.get("VELLUM_DEMO_DIR")
        if not demo:
            self.skipTest("VELLUM_DEMO_DIR is not set; run this test through ctest")
        work = Path(tempfile.mkdtemp(prefix="vellum-deb-door-"))
        self.addCleanup(shutil.rmtree, work, True)
        settings = work / "vellumtracker-door"
        settings.write_text((self.root / "etc/default/vellumtracker-door").read_text(
            encoding="utf-8").replace("/srv/cdrom", demo), encoding="utf-8")
        (work / "DOOR32.SYS").write_bytes(b"2\r\n0\r\n38400\r\nHarbour\r\n7\r\nAnn Caller\r\n"
                                          b"Ann\r\n100\r\n45\r\n1\r\n3\r\n")
        env = {"PATH": f"{self.root / 'usr/bin'}:/usr/bin:/bin", "TMPDIR": str(work),
               "VELLUMTRACKER_DOOR_SETTINGS": str(settings)}
        door = [self.root / "usr/bin/vellumtracker-door", "--dropfile", work / "DOOR32.SYS"]
        frames = {"cp437": b"\xc9\xcd\xcd", "utf-8": "╔══".encode()}
        with HandingBoard(door, cwd=work, env=env) as board:
            for encoding, ttype in (("cp437", "syncterm"), ("utf-8", None)):
                with self.subTest(encoding=encoding):
                    caller = TelnetCaller(board.port, encoding, ttype=ttype, naws=(80, 24),
                                          answers_position=True, timeout_s=20)
                    rows = caller.wait_for_text("(Y/N)")
                    self.assertEqual(rows[9][19:59], "╔═══════════╡ Vellumtracker ╞══════════╗")
                    self.assertIn(frames[encoding], caller.raw)
                    caller.send(b"y")
                    caller.wait_for_text("Select CD-ROM")
                    caller.send(b"\r")
                    self.assertIn("Ann Caller, node 3", caller.wait_for_text("Open a Directory")[5])
                    caller.close()


if __name__ == "__main__":
    unittest.main()
