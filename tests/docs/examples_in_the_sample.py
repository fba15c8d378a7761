#!/usr/bin/env python3
"""The examples that README, the man page and --help give name what the sample
catalogue (demo/) holds, so that a newcomer who types them finds what they show:
every "CD-ROM-N NN Directory: FILE" is what `vellumtracker find -l FILE` prints, every
listing page's anchor "cdN/NN.html#FILE" a file of that listing, and the phrase that
README says is found across a line break is found there.

    examples_in_the_sample.py PROGRAM DEMO_DIR SOURCE_DIR
"""

import re
import subprocess
import sys
import unittest
from pathlib import Path

PROGRAM, DEMO, SOURCE = (Path(a) for a in sys.argv[1:4])
CAPTION = re.compile(r"CD-ROM-([12]) (\d\d) ([^:`\"\n]+?): ([A-Z0-9_~$-]+\.[A-Z0-9]{1,3})")
ANCHOR = re.compile(r"cd([12])/(\d\d)\.html#([A-Z0-9_~$-]+\.[A-Z0-9]{1,3})")


def find(*args):
    done = subprocess.run([PROGRAM, "find", "--charset", "utf-8", *args], cwd=DEMO,
                          capture_output=True, text=True, timeout=60)
    return done.stdout.splitlines()


def documents():
    man = (SOURCE / "docs" / "vellumtracker.1").read_text(encoding="utf-8")
    help_text = subprocess.run([PROGRAM, "--help"], capture_output=True, text=True,
                               timeout=30).stdout
    return {"README.md": (SOURCE / "README.md").read_text(encoding="utf-8"),
            "vellumtracker.1": man.replace("\\-", "-"), "--help": help_text}


class ExamplesInTheSampleTest(unittest.TestCase):
    def test_every_file_an_example_names_is_in_the_sample(self):
        seen = 0
        for name, text in documents().items():
            for match in CAPTION.finditer(text):
                seen += 1
                with self.subTest(document=name, example=match.group(0)):
                    self.assertIn(match.group(0), find("-l", match.group(4)))
            for match in ANCHOR.finditer(text):
                seen += 1
                disc, directory, file = match.groups()
                with self.subTest(document=name, example=match.group(0)):
                    self.assertTrue(any(line.startswith(f"CD-ROM-{disc} {directory} ") and
                                        line.endswith(": " + file)
                                        for line in find("-l", "--disc", disc, file)))
        self.assertGreater(seen, 5, "the documents give examples")

    def test_the_phrase_across_a_line_break(self):
        self.assertEqual(find("-l", "for all sorts of services"),
                         ["CD-ROM-1 13 Communications - Terminals: TELIX35.ZIP"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
