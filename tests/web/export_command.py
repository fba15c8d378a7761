#!/usr/bin/env python3
"""`vellumtracker export-html` on the command line: what it refuses, and that a run
that fails leaves an earlier site as it was and nothing beside it."""

import signal
import subprocess
import tempfile
import time
import unittest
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

    def test_without_archives_there_is_nothing_to_export(self):
        done = fx.export(self.folder, "site")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
        self.assertIn(b"no catalogue in", done.stderr)
        self.assertEqual(self.names(), [])


if __name__ == "__main__":
    unittest.main()
