#!/usr/bin/env python3
"""The export's files byte for byte for a tiny catalogue (one directory of three
entries on disc 1), against tests/web/expected/, so that any change to the site's
layout shows here. A binary file (the icon) stands there as its SHA-256, NAME.sha256.
After a change made on purpose, VELLUM_UPDATE_EXPECTED=1 writes the new files into
tests/web/expected/ for review."""

import hashlib
import os
import tempfile
import unittest
from pathlib import Path

import site_fixture as fx

EXPECTED = fx.HERE / "expected"


BINARY = (".ico",)


def files_of(folder):
    files = {}
    for p in sorted(folder.rglob("*")):
        if not p.is_file():
            continue
        name, content = p.relative_to(folder).as_posix(), p.read_bytes()
        if name.endswith(BINARY):
            name, content = name + ".sha256", hashlib.sha256(content).hexdigest().encode() + b"\n"
        files[name] = content
    return files


class ExpectedSiteTest(unittest.TestCase):
    def test_the_site_of_a_tiny_catalogue_is_exactly_as_expected(self):
        with tempfile.TemporaryDirectory(prefix="vellum-web-expected-") as work:
            folder = Path(work)
            fx.tiny_catalogue(folder)
            done = fx.export(folder, folder / "site", "--title", "Quilmarsh BBS")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stderr, b"vellumtracker export-html: ROM2.DTA not found\n")
            written = files_of(folder / "site")
            if os.environ.get("VELLUM_UPDATE_EXPECTED"):
                for path, content in written.items():
                    (EXPECTED / path).parent.mkdir(parents=True, exist_ok=True)
                    (EXPECTED / path).write_bytes(content)
            expected = files_of(EXPECTED)
            self.assertEqual(sorted(written), sorted(expected))
            for path in expected:
                with self.subTest(file=path):
                    self.assertEqual(written[path].decode("utf-8"),
                                     expected[path].decode("utf-8"))


if __name__ == "__main__":
    unittest.main()
