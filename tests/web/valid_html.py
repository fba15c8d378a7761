#!/usr/bin/env python3
"""Every page of the exported site is valid HTML5, by html-validate (from npm; the
version in tests/web/package.json, which scripts/bootstrap installs), for the sample
catalogue and for a hostile one."""

import subprocess
import tempfile
import unittest
from pathlib import Path

import site_fixture as fx

VALIDATOR = fx.HERE / "node_modules" / ".bin" / "html-validate"


class ValidHtmlTest(unittest.TestCase):
    def check(self, make_catalogue):
        with tempfile.TemporaryDirectory(prefix="vellum-web-valid-") as work:
            folder = Path(work)
            make_catalogue(folder)
            done = fx.export(folder, folder / "site")
            self.assertEqual(done.returncode, 0, done.stderr)
            pages = sorted(str(p) for p in (folder / "site").rglob("*.html"))
            self.assertGreater(len(pages), 2)
            checked = subprocess.run([str(VALIDATOR), "--config",
                                      str(fx.HERE / "htmlvalidate.json"), *pages],
                                     capture_output=True, text=True, timeout=120)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_the_sample_catalogue(self):
        self.check(fx.copy_demo_catalogue)

    def test_a_hostile_catalogue(self):
        self.check(fx.hostile_catalogue)


if __name__ == "__main__":
    if not VALIDATOR.exists():
        raise SystemExit(f"{VALIDATOR} is missing: run scripts/bootstrap, which installs it")
    unittest.main()
