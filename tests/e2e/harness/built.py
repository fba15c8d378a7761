"""Where the build left the program and the sample catalogue.

vellum_add_e2e_test (tests/e2e/CMakeLists.txt) passes both in the environment:
VELLUM_PROGRAM, the program's path, and VELLUM_DEMO_DIR, the folder that holds the
sample archives ROM1.DTA and ROM2.DTA.
"""

import os
import shutil
import tempfile
from pathlib import Path

ARCHIVES = ("ROM1.DTA", "ROM2.DTA")


def _from_environment(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set; run this test through ctest "
                           f"(vellum_add_e2e_test sets it)")
    return Path(value)


def program():
    """The built program."""
    return _from_environment("VELLUM_PROGRAM")


def demo_archives():
    """Paths of the built sample archives, disc 1 first."""
    folder = _from_environment("VELLUM_DEMO_DIR")
    return [folder / name for name in ARCHIVES]


def copy_catalogue(into):
    """Copies the sample archives into the folder `into` (the program's working folder);
    returns that folder."""
    into = Path(into)
    for archive in demo_archives():
        shutil.copy(archive, into / archive.name)
    return into


def catalogue_workspace(test, prefix):
    """Gives the unittest `test` a fresh folder, removed after it, holding the sample
    catalogue in `test.folder` and an empty TMPDIR in `test.tmp`; returns the folder."""
    work = tempfile.TemporaryDirectory(prefix=prefix)
    test.addCleanup(work.cleanup)
    root = Path(work.name)
    test.folder = copy_catalogue(_made(root / "catalogue"))
    test.tmp = _made(root / "tmp")
    return root


def _made(folder):
    folder.mkdir()
    return folder


def mkcat():
    """The built vellumtracker-mkcat (VELLUM_MKCAT; set for the tests that use it)."""
    return _from_environment("VELLUM_MKCAT")
