"""Small catalogues for the web site's tests, made at test time: listings of 82-byte
records and an index of 99 lines, zipped with Info-ZIP `zip` into ROM1.DTA / ROM2.DTA,
then exported with the built program's `export-html`.

VELLUM_PROGRAM (set by tests/web/CMakeLists.txt) is the built program.
"""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))  # the tmux harness

SEPARATOR = b"\xb3"  # the listings' column separator, in record columns 23 and 32


def program():
    value = os.environ.get("VELLUM_PROGRAM")
    if not value:
        raise RuntimeError("VELLUM_PROGRAM is not set; run this test through ctest")
    return Path(value)


def text_bytes(text):
    return text if isinstance(text, bytes) else text.encode("cp437")


def padded(raw):
    if len(raw) > 80:
        raise ValueError(f"record longer than 80 bytes: {raw!r}")
    return raw.ljust(80, b" ") + b"\r\n"


def file_record(name, size, date, description):
    """A file's first record, laid out as the catalogue builder lays it out."""
    head = text_bytes(f"{name:<12}{size:>9} ") + SEPARATOR + text_bytes(date) + SEPARATOR
    return padded(head + b" " + text_bytes(description))


def continuation(description):
    """A continuation: columns 1 to 31 blank, the text from column 33."""
    return padded(b" " * 32 + text_bytes(description))


def line(text):
    """A record that is only text from column 1 (a heading, a banner)."""
    return padded(text_bytes(text))


def heading(path):
    """A sub-folder's heading as the catalogue builder writes it: the rule in columns
    1 to 32, a blank, the path from column 34, a blank and the rule again."""
    raw = b"\xcd" * 32 + b" " + text_bytes(path) + b" "
    return padded(raw.ljust(80, b"\xcd"))


def write_disc(folder, disc, directories, paths=None, paths_line_end=b"\r\n",
               file_names=None):
    """directories: {number: (name, [records])}; writes ROM<disc>.DTA into folder,
    with the builder's PATHS.CDR when paths ({number: "/FOLDER"}) is given, its lines
    ended by paths_line_end, and its NAMES.CDR of the whole names of files when
    file_names ({(number, first record from 1): "NAME"}) is."""
    members = folder / f"disc{disc}"
    members.mkdir()
    names = [b""] * 99
    for number, (name, records) in directories.items():
        names[number - 1] = text_bytes(name)
        (members / f"{number:02d}.CDR").write_bytes(b"".join(records))
    (members / "INDEX.CDR").write_bytes(b"".join(n + b"\r\n" for n in names))
    if paths is not None:
        lines = [text_bytes(paths.get(n, "")) for n in range(1, 100)]
        (members / "PATHS.CDR").write_bytes(b"".join(n + paths_line_end for n in lines))
    if file_names is not None:
        (members / "NAMES.CDR").write_bytes(b"".join(
            f"{d:02d} {r:05d} ".encode() + text_bytes(n) + b"\r\n"
            for (d, r), n in sorted(file_names.items())))
    files = sorted(p.name for p in members.iterdir())
    subprocess.run(["zip", "-q", "-X", "-j", str(folder / f"ROM{disc}.DTA"),
                    *[str(members / f) for f in files]], check=True)


def run(folder, *argv):
    """Runs the built program with argv in folder; returns the finished process."""
    return subprocess.run([str(program()), *argv], cwd=folder, capture_output=True,
                          timeout=60)


def export(folder, site, *extra):
    """Runs `vellumtracker export-html site` in folder."""
    return run(folder, "export-html", str(site), *extra)


# Catalogue text that would be markup, script or a link if a page took it as HTML.
# A successful injection sets window.injected.
HOSTILE_NAME = b'<script>window.injected=1</script>"><img src=x onerror="window.injected=2">'
HOSTILE_RECORDS = [
    line(b"<script>window.injected=3</script>"),
    file_record("EVIL.ZIP", "1", "01-01-93", b'"><img src=x onerror=window.injected=4>'),
    continuation(b"javascript:window.injected=5 </pre><b>bold</b>"),
    file_record("A'&B.ZIP", "2", "01-01-93", b"<a href='javascript:window.injected=6'>x</a>"),
]


def hostile_catalogue(folder):
    write_disc(folder, 1, {1: (HOSTILE_NAME, HOSTILE_RECORDS)})
    write_disc(folder, 2, {1: (b"</title></pre>&amp;", [line(b"</span></pre></body>")])})


def tiny_catalogue(folder):
    """One directory of three entries, on disc 1 only."""
    write_disc(folder, 1, {7: ("Games", [
        line(b"\xcd\xcd\xcd SHOOTERS \xcd\xcd\xcd"),
        file_record("XWING.ZIP", "312482", "03-14-93", "X-Wing demo: fly the"),
        continuation("rebel fighter <in> 3-D"),
        file_record("TETRIS.ZIP", "9904", "01-19-93", "Falling blocks & more"),
    ])})


def copy_demo_catalogue(folder):
    """The sample catalogue the build makes (VELLUM_DEMO_DIR)."""
    import shutil
    demo = Path(os.environ["VELLUM_DEMO_DIR"])
    for name in ("ROM1.DTA", "ROM2.DTA"):
        shutil.copy(demo / name, folder / name)


class ExportedSiteTest(unittest.TestCase):
    """A site exported once for the whole class, and a headless Chromium to open its
    pages in. A subclass names the catalogue (make_catalogue(folder)) and the title."""

    title = "Test Board"
    folder_prefix = "vellum-web-"
    export_options = ()  # more of export-html's options

    @staticmethod
    def make_catalogue(folder):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        from chromium_page import Chromium  # only the browser tests need it
        cls.work = tempfile.TemporaryDirectory(prefix=cls.folder_prefix)
        cls.folder = Path(cls.work.name)
        cls.make_catalogue(cls.folder)
        cls.site = cls.folder / "site"
        done = export(cls.folder, cls.site, "--title", cls.title, *cls.export_options)
        assert done.returncode == 0, done.stderr
        cls.browser = Chromium().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.work.cleanup()
