#!/usr/bin/env python3
"""`vellumtracker export-html` on the command line: what it refuses, and that a run
that fails leaves an earlier site as it was and nothing beside it."""

import signal
import subprocess
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

import site_fixture as fx


class ExportCommandTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="vellum-web-command-")
        self.folder = Path(self.work.name)

    def tearDown(self):
        self.work.cleanup()

    def names(self):
        return sorted(p.name for p in self.folder.iterdir())

    def test_refusals_exit_2_and_touch_nothing(self):
        fx.tiny_catalogue(self.folder)
        (self.folder / "mine").mkdir()
        (self.folder / "mine" / "letter.txt").write_text("keep me")
        cases = [
            (["export-html"], b"Usage: vellumtracker export-html DIR [--title TEXT] "
             b"[--base-url URL] [--files-url URL]\n"),
            (["export-html", "site", "--colour"], b"Usage: "),
            (["export-html", "site", "--title"], b"Usage: "),
            (["export-html", "site", "--title", b"Caf\xe9"], b"the title is not valid UTF-8"),
            (["export-html", "site", "--files-url", "javascript:alert(1)"],
             b"--files-url takes an http:// or https:// address"),
            (["export-html", "site", "--files-url", 'https://x/"onclick="alert(1)'],
             b"--files-url takes"),
            (["export-html", "site", "--base-url", "/cdrom/"], b"--base-url takes an http://"),
            (["export-html", "mine"], b"holds files that this program did not write"),
            (["export-html", "ROM1.DTA"], b"is there and is not a folder"),
        ]
        for argv, message in cases:
            with self.subTest(argv=argv):
                done = fx.run(self.folder, *argv)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr)
        self.assertEqual((self.folder / "mine" / "letter.txt").read_text(), "keep me")
        self.assertEqual(self.names(), ["ROM1.DTA", "disc1", "mine"])

    def test_a_damaged_archive_leaves_the_earlier_site_whole(self):
        fx.tiny_catalogue(self.folder)
        self.assertEqual(fx.export(self.folder, "site").returncode, 0)
        before = (self.folder / "site" / "cd1" / "07.html").read_bytes()
        (self.folder / "ROM1.DTA").write_bytes(b"PK\x03\x04 this is not a zip archive")
        done = fx.export(self.folder, "site")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"ROM1.DTA: ", done.stderr)
        self.assertEqual((self.folder / "site" / "cd1" / "07.html").read_bytes(), before)
        self.assertEqual(self.names(), ["ROM1.DTA", "disc1", "site"])

    def test_a_stop_signal_halfway_leaves_the_earlier_site_and_nothing_beside_it(self):
        records = [fx.file_record(f"F{n:06d}.ZIP", "1", "01-01-93", "x" * 40)
                   for n in range(1000)]
        fx.write_disc(self.folder, 1, {d: (f"Directory {d}", records) for d in range(1, 100)})
        self.assertEqual(fx.export(self.folder, "site").returncode, 0)
        before = (self.folder / "site" / "index.html").read_bytes()
        export = subprocess.Popen([str(fx.program()), "export-html", "site"], cwd=self.folder,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not list(self.folder.glob(".site.new-*/cd1")) and time.monotonic() < deadline:
            time.sleep(0.001)  # until it is writing pages
        export.send_signal(signal.SIGTERM)
        self.assertEqual(export.wait(timeout=30), 128 + signal.SIGTERM)
        self.assertEqual((self.folder / "site" / "index.html").read_bytes(), before)
        self.assertEqual(self.names(), ["ROM1.DTA", "disc1", "site"])

    def recompress(self, archive, method, damaged=(), reverse=False):
        """The archive again with its members in `method` (in the reverse
        order, if asked); the CRC-32 of each member named in `damaged` made
        wrong."""
        with zipfile.ZipFile(archive) as old:
            members = [(info.filename, old.read(info)) for info in old.infolist()]
        if reverse:
            members.reverse()
        with zipfile.ZipFile(archive, "w", method) as new:
            for name, data in members:
                new.writestr(name, data)
        if damaged:
            raw = bytearray(archive.read_bytes())
            with zipfile.ZipFile(archive) as z:
                for info in z.infolist():
                    if info.filename in damaged:
                        raw[info.header_offset + 14] ^= 0xFF  # the local header's CRC-32
            central = raw.find(b"PK\x01\x02")
            while central >= 0:  # and the central directory's
                length = int.from_bytes(raw[central + 28:central + 30], "little")
                if raw[central + 46:central + 46 + length].decode() in damaged:
                    raw[central + 16] ^= 0xFF
                central = raw.find(b"PK\x01\x02", central + 46)
            archive.write_bytes(bytes(raw))

    def test_members_only_unzip_reads_give_the_same_site(self):
        records = [fx.file_record(f"F{n:06d}.ZIP", "1", "01-01-93", f"modem {n}")
                   for n in range(200)]
        fx.write_disc(self.folder, 1, {d: (f"Directory {d}", records) for d in range(1, 100)})
        self.assertEqual(fx.export(self.folder, "deflated").returncode, 0)
        self.recompress(self.folder / "ROM1.DTA", zipfile.ZIP_BZIP2)
        self.assertEqual(fx.export(self.folder, "bzip2").returncode, 0)
        for page in sorted((self.folder / "deflated").rglob("*")):
            if page.is_file():
                other = self.folder / "bzip2" / page.relative_to(self.folder / "deflated")
                self.assertEqual(other.read_bytes(), page.read_bytes(), page.name)

    def test_listings_that_fail_their_check_are_named_in_the_archives_order(self):
        records = [fx.file_record(f"F{n:06d}.ZIP", "1", "01-01-93", "x" * 40) for n in range(50)]
        fx.write_disc(self.folder, 1, {d: (f"Directory {d}", records) for d in range(1, 100)})
        self.recompress(self.folder / "ROM1.DTA", zipfile.ZIP_DEFLATED,
                        damaged=("61.CDR", "07.CDR", "93.CDR"), reverse=True)
        done = fx.export(self.folder, "site")
        self.assertEqual(done.returncode, 2)
        named = [line.split(b": ")[2][:6] for line in done.stderr.splitlines()
                 if line.count(b": ") >= 2]
        self.assertEqual(named, [b"93.CDR", b"61.CDR", b"07.CDR"], done.stderr)
        self.assertIn(b"nothing written", done.stderr)
        self.assertEqual(self.names(), ["ROM1.DTA", "disc1"])

    def test_without_archives_there_is_nothing_to_export(self):
        done = fx.export(self.folder, "site")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
        self.assertIn(b"no catalogue in", done.stderr)
        self.assertEqual(self.names(), [])


if __name__ == "__main__":
    unittest.main()
