#!/usr/bin/env python3
"""Where the real program finds its catalogue: --catalogue DIR (before or after the
command's name) or VELLUMTRACKER_CATALOGUE, for the viewer, `find` and `export-html`;
a folder that holds neither archive is one line on standard error before anything
else (no monitor question), exit status 2; a board with one disc gives it an empty
second disc made by vellumtracker-mkcat, as README says."""

import os
import pty
import select
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import built
from harness.tmux_session import TmuxSession

PATH_ONLY = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}


def run(argv, cwd, **env):
    return subprocess.run([str(a) for a in argv], cwd=cwd, env={**PATH_ONLY, **env},
                          capture_output=True, timeout=120)


class CatalogueFolderTest(unittest.TestCase):
    def setUp(self):
        root = built.catalogue_workspace(self, "vellum-catalogue-folder-")
        self.elsewhere = root / "elsewhere"  # the folder the program is started in
        self.elsewhere.mkdir()

    def test_find_and_export_read_the_folder_named(self):
        wanted = run([built.program(), "find", "-c", "zip"], self.folder).stdout
        self.assertGreater(int(wanted), 0)
        for argv, env in [
            (["--catalogue", self.folder, "find", "-c", "zip"], {}),
            (["find", "--catalogue", self.folder, "-c", "zip"], {}),
            ([f"--catalogue={self.folder}", "find", "-c", "zip"], {}),
            (["find", "-c", "zip"], {"VELLUMTRACKER_CATALOGUE": self.folder}),
            # The option wins over the setting.
            (["find", "-c", "zip", "--catalogue", self.folder],
             {"VELLUMTRACKER_CATALOGUE": self.elsewhere}),
        ]:
            with self.subTest(argv=argv, env=env):
                found = run([built.program(), *argv], self.elsewhere, **env)
                self.assertEqual((found.returncode, found.stdout), (0, wanted), found.stderr)
        site = self.elsewhere / "site"
        done = run([built.program(), "export-html", site, "--catalogue", self.folder],
                   self.elsewhere)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue((site / "cd2" / "99.html").is_file())

    def test_the_viewer_reads_the_folder_named(self):
        for argv, env in [(["--catalogue", self.folder], {}),
                          ([], {"VELLUMTRACKER_CATALOGUE": self.folder})]:
            with self.subTest(argv=argv, env=env), TmuxSession(
                    [built.program(), *argv], cwd=self.elsewhere,
                    env={"TMPDIR": self.tmp, **env}) as session:
                picker = session.open_directory_picker()
                self.assertIn("DOS Utilities", picker)
                session.send_keys("Enter")
                session.wait_for_text("File Browser")

    def test_a_folder_without_a_catalogue_is_one_line_before_anything_else(self):
        cases = [
            ([], {}, "vellumtracker: "),
            (["--telnet"], {}, "vellumtracker: "),
            (["--catalogue", "no/such/folder"], {}, "vellumtracker: "),
            ([], {"VELLUMTRACKER_CATALOGUE": "/nonexistent"}, "vellumtracker: "),
            (["find", "zip"], {}, "vellumtracker find: "),
            (["export-html", "site"], {}, "vellumtracker export-html: "),
        ]
        for argv, env, prefix in cases:
            with self.subTest(argv=argv, env=env):
                status, screen, errors = self.on_a_terminal(argv, env)
                self.assertEqual(status, 2)
                self.assertEqual(screen, b"", "nothing before the line: no monitor question")
                lines = errors.decode().splitlines()
                self.assertEqual(len(lines), 1, errors)
                looked_in = ("/nonexistent" if env else
                             str(self.elsewhere / "no/such/folder") if "--catalogue" in argv
                             else str(self.elsewhere))
                self.assertTrue(lines[0].startswith(prefix + "no catalogue in " + looked_in +
                                                    " "), lines[0])
                for advice in ("ROM1.DTA", "ROM2.DTA", "--catalogue", "vellumtracker-mkcat"):
                    self.assertIn(advice, lines[0])
        self.assertEqual(sorted(p.name for p in self.elsewhere.iterdir()), [])

    def on_a_terminal(self, argv, env):
        """Runs the program in the empty folder with a terminal on standard input and
        output, as a user would; returns its status, what it wrote to the terminal and
        its standard error."""
        master, slave = pty.openpty()
        try:
            process = subprocess.Popen([str(a) for a in [built.program(), *argv]],
                                       cwd=self.elsewhere, env={**PATH_ONLY, "TERM": "xterm",
                                                                "TMPDIR": self.tmp, **env},
                                       stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                                       start_new_session=True)
            os.close(slave)
            slave = -1
            try:
                errors = process.communicate(timeout=20)[1]
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)
                process.communicate()
                self.fail(f"{argv} did not end: it went on past the missing catalogue")
            status = process.returncode
            screen = b""
            while select.select([master], [], [], 0.2)[0]:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the terminal's other end has closed
                    break
                if not chunk:
                    break
                screen += chunk
            return status, screen, errors
        finally:
            os.close(master)
            if slave >= 0:
                os.close(slave)

    def test_the_usage_of_the_option(self):
        for argv in (["--catalogue"], ["--catalogue", "a", "--catalogue", "b"],
                     ["--catalogue="]):
            with self.subTest(argv=argv):
                done = run([built.program(), *argv], self.elsewhere)
                self.assertEqual(done.returncode, 2)
                self.assertIn(b"Usage: vellumtracker", done.stderr)
        # After "--" it is find's text.
        found = run([built.program(), "find", "-c", "--", "--catalogue"], self.folder)
        self.assertEqual(found.returncode, 1, found.stderr)

    def test_a_board_with_one_disc_gives_it_an_empty_second_disc(self):
        one_disc = self.elsewhere / "cdrom"
        one_disc.mkdir()
        shutil.copy(self.folder / "ROM1.DTA", one_disc)
        empty = self.elsewhere / "empty"
        empty.mkdir()
        made = run([built.mkcat(), "-o", one_disc, empty, "2"], self.elsewhere)
        self.assertEqual(made.returncode, 0, made.stderr)
        found = run([built.program(), "--catalogue", one_disc, "find", "zip"], self.elsewhere)
        self.assertEqual(found.returncode, 0, found.stderr)
        self.assertEqual(found.stderr, b"")
        self.assertNotIn(b"CD-ROM-2", found.stdout)
        with TmuxSession([built.program(), "--catalogue", one_disc], cwd=self.elsewhere,
                         env={"TMPDIR": self.tmp}) as session:
            session.wait_for_text("(Y/N)")
            session.send_text("y")
            session.wait_for_text("Select CD-ROM")
            session.send_keys("Down", "Enter")
            session.wait_for_text("Open a Directory")
            session.send_keys("Enter")
            picker = session.wait_for_text("Directories")
            self.assertNotIn("File not found", picker)


if __name__ == "__main__":
    unittest.main()
