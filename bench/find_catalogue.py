"""The benchmarks' catalogue for find: two archives (ROM1.DTA, ROM2.DTA) of an
index and 99 listings of 1,000 x FACTOR lines each, a third of the files with
a description line or two under their first line, as the catalogue builder
wraps them. About one description in 5,000 starts with the rare word
"Zeppelin". The same FACTOR always gives the same catalogue.

    python3 bench/find_catalogue.py DIR [FACTOR]
"""
import os
import random
import sys
import zipfile

WORDS = ("archive utility graphics modem terminal game shareware editor font driver "
         "viewer sound BBS door ANSI packer compiler library demo tutorial").split()
RARE_WORD = "Zeppelin"
RARE_EVERY = 5000


class Catalogue:
    def __init__(self):
        self.random = random.Random(437)
        self.rare = random.Random(4370)  # apart, so the rest stays as it was

    def description(self):
        words = [self.random.choice(WORDS) for _ in range(6)]
        if self.rare.randrange(RARE_EVERY) == 0:
            words[0] = RARE_WORD
        return " ".join(words)

    def entry(self, n):
        # Name, size, date and description in the columns the listings use;
        # columns 23 and 32 are the blank separators the viewer leaves out. A
        # continuation leaves columns 1 to 33 blank.
        r = self.random
        name = "F%06d.ZIP" % n
        size = "%d" % r.randint(1_000, 9_999_999)
        date = "%02d-%02d-9%d" % (r.randint(1, 12), r.randint(1, 28), r.randint(0, 5))
        head = name.ljust(21 - len(size)) + size + " " + " " + date + " " + " "
        lines = [record(head + self.description())]
        if r.random() < 0.33:
            lines += [record(" " * 33 + self.description()) for _ in range(r.randint(1, 2))]
        return lines

    def listing(self, lines):
        records, n = [], 0
        while len(records) < lines:
            records += self.entry(n)
            n += 1
        return "".join(records[:lines])


def record(text):
    return text[:80].ljust(80) + "\r\n"


def write(folder, factor=1):
    catalogue = Catalogue()
    for disc in (1, 2):
        path = os.path.join(folder, "ROM%d.DTA" % disc)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("INDEX.CDR", "".join("Directory %d\r\n" % i for i in range(1, 100)))
            for d in range(1, 100):
                z.writestr("%02d.CDR" % d, catalogue.listing(1000 * factor))


if __name__ == "__main__":
    write(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1)
