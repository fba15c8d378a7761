#!/usr/bin/env python3
"""vellumtracker-mkcat on an ISO 9660 image (Rock Ridge and Joliet, made with xorriso) of
the 600-folder, 25,000-file disc tree of mkcat_tree_bench.py, side by side with mkcat on
the tree itself, and with `xorriso -indev IMAGE -find /` (the walk of every file of the
image by the tool that made it) on that image and on one of a tree four times as large
(2,400 folders, 100,000 files). Prints the medians of a few runs of each (mkcat and
xorriso interleaved), and the peak memory of the tool on the image and on an image of a
tree of half the size (reading an image in place needs about the same on both):

    mkcat-image: image 0.210 s, tree 0.200 s; peak 4700 KB at 25000 files, 4600 KB at 12500
    mkcat-image-xorriso: 25000 files 0.075 s, xorriso 0.056 s; 100000 files 0.265 s, xorriso 0.224 s

    bench/mkcat_image_bench.py TOOL [RUNS]
"""

import importlib.util
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent


def tree_bench():
    """mkcat_tree_bench.py as a module: the same disc and the same way of timing."""
    spec = importlib.util.spec_from_file_location("mkcat_tree_bench",
                                                  HERE / "mkcat_tree_bench.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def make_image(tree, image):
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-o", str(image),
                    str(tree)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def xorriso_find(image):
    return ["xorriso", "-indev", str(image), "-find", "/"]


def beside_xorriso(bench, tool, image, out, runs):
    """Medians of mkcat and of xorriso's walk of `image`, run in turn."""
    ours, theirs = [], []
    for _ in range(runs):
        ours.append(bench.run_once([tool, "-o", str(out), str(image), "1"])[0])
        theirs.append(bench.run_once(xorriso_find(image))[0])
    return statistics.median(ours), statistics.median(theirs)


def main():
    tool = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    bench = tree_bench()
    with tempfile.TemporaryDirectory(prefix="vellum-mkcat-image-") as work:
        work = Path(work)
        full, half, out = work / "full", work / "half", work / "out"
        out.mkdir()
        bench.make_disc(full, bench.FOLDERS, bench.FILES)
        bench.make_disc(half, bench.FOLDERS // 2, bench.FILES // 2)
        make_image(full, work / "full.iso")
        make_image(half, work / "half.iso")
        on_image = [tool, "-o", str(out), str(work / "full.iso"), "1"]
        on_tree = [tool, "-o", str(out), str(full), "1"]
        bench.run_once(on_image)  # warm the page cache for both
        bench.run_once(on_tree)
        image, peak_full = bench.median_run(on_image, runs)
        tree, _ = bench.median_run(on_tree, runs)
        _, peak_half = bench.median_run([tool, "-o", str(out), str(work / "half.iso"), "1"], 1)
        bench.run_once(xorriso_find(work / "full.iso"))
        ours_full, xorriso_full = beside_xorriso(bench, tool, work / "full.iso", out, runs)
        large = work / "large"
        bench.make_disc(large, bench.FOLDERS * 4, bench.FILES * 4)
        make_image(large, work / "large.iso")
        shutil.rmtree(large)
        bench.run_once([tool, "-o", str(out), str(work / "large.iso"), "1"])
        bench.run_once(xorriso_find(work / "large.iso"))
        ours_large, xorriso_large = beside_xorriso(bench, tool, work / "large.iso", out, runs)
    print(f"mkcat-image: image {image:.3f} s, tree {tree:.3f} s; peak {peak_full} KB at "
          f"{bench.FILES} files, {peak_half} KB at {bench.FILES // 2}")
    print(f"mkcat-image-xorriso: {bench.FILES} files {ours_full:.3f} s, xorriso "
          f"{xorriso_full:.3f} s; {bench.FILES * 4} files {ours_large:.3f} s, xorriso "
          f"{xorriso_large:.3f} s")


if __name__ == "__main__":
    main()
