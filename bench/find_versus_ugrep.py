"""`vellumtracker find` beside `ugrep -z -i` (which searches inside zip
archives too) on the benchmark's catalogue (bench/find_catalogue.py) at 1 x,
4 x and 16 x its size, for a common word, a rare word, a phrase and a text
that is nowhere; the first hit through `| head -1`; `--json` and `-c`
beside a plain search and `ugrep -c -z -i`; and find's peak memory at
16 x. Every run's output goes to a file in memory.
Runs are interleaved; figures are medians. Before it times anything it
checks find's output, in every form, byte for byte against the SHA-256 of
the output of the find it replaced on the same catalogue.

Prints one line per row for bench/run, its fields apart by tabs:
    row MEASURE OURS UNIT ANCHOR ANCHOR_VALUE GOAL MET
and exits 1 when a goal is missed or an output differs.

    python3 bench/find_versus_ugrep.py PROGRAM [RUNS] [FACTOR ...]
"""
import hashlib
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import find_catalogue  # noqa: E402

SEARCHES = (("a common word", "modem"), ("a rare word", "Zeppelin"),
            ("a phrase", "modem terminal"), ("no hit", "qwertyuiop"))
FORMS = ((), ("--json",), ("-l",), ("-c",))
MAX_PEAK_KIB = 16 * 1024

# SHA-256 of find's output as it was when it read the archives through
# unzip and wrote once both were read, LC_ALL=C, by factor, text and form.
TODAY = {
    (1, 'modem', ()): "da527940876ee57dfb7822f3a2b61beb657740ecbec984ac3cb147e388bfb5a0",
    (1, 'modem', ('--json',)): "d27e6a072622f64c3ebf604dcfed64658a017efe98ad4a96c98cc1f01d56342c",
    (1, 'modem', ('-l',)): "9379e70f1ade01448c2b1069c24d9f0c217d9243224ca60eef89f512f6b256d5",
    (1, 'modem', ('-c',)): "d9cd3a060cbb98fa8f50e2ac89a84467a0e7bbe3d8ab4f29ad66b93e12d79470",
    (1, 'Zeppelin', ()): "8ed0cd4c4b624f1bcb145a1de0a89ef5cf36c84617b3c52336cea28feffcb658",
    (1, 'Zeppelin', ('--json',)): "0f04db4a3b6b29fc000ad2d9bc96f01ba2e8b9d97665f88ed3f256d1f85efdc4",
    (1, 'Zeppelin', ('-l',)): "656c6feb8e3d4f8709d37ad7585e4c672da7d60e569bf91d9bf2f82c27126b26",
    (1, 'Zeppelin', ('-c',)): "eedb85ab90d324a555a45560d75c88cecf23721990c3b6353697d707e6465c74",
    (1, 'modem terminal', ()): "c11d31d04bcf35d75dd4b9ed27121d0a4bf8581c221ff1cd030d87a47118b13f",
    (1, 'modem terminal', ('--json',)): "308e4a7c5435271f5613ebc8c6f40aaf5af0ec9052606254ca7745c0e8a7b0e4",
    (1, 'modem terminal', ('-l',)): "bf5fbc9a78ac8d896fb23beb3964c3d31643e3cd6ee26c830889a9d362ec1b05",
    (1, 'modem terminal', ('-c',)): "d12c299ec0a67c390f980deffe8c3ad9301c31b9aaf735d947eceff936ef59ac",
    (1, 'qwertyuiop', ()): "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    (1, 'qwertyuiop', ('--json',)): "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    (1, 'qwertyuiop', ('-l',)): "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    (1, 'qwertyuiop', ('-c',)): "9a271f2a916b0b6ee6cecb2426f0b3206ef074578be55d9bc94f6f3fe3ab86aa",
    (4, 'modem', ()): "8026ee457570869ae6a309ebf93122602dc2f7686c5ee03e612ab4a5b0ec7272",
    (4, 'modem', ('--json',)): "80ea181c4dec433fe397492c46ef2723dfc6509baacf13d062d0c3919b41de58",
    (4, 'modem', ('-l',)): "abe86bf61b30f183c26aba075c87fe27e3d2303ffb8d34d610f1bf10010d30ee",
    (4, 'modem', ('-c',)): "409cf24762b055ea53f575ed8e829a573072d38eb8b4a11c97f953ae27705f2b",
    (4, 'Zeppelin', ()): "3bea53b96310091df834898f92c6ab72114a73b3e1836468957ad327098888e1",
    (4, 'Zeppelin', ('--json',)): "07566ce5955b19848c114f2be6f4618395e47db3b27e1754207b98b90d2afab2",
    (4, 'Zeppelin', ('-l',)): "531ecc17a1783e9c689e113750f11f4e70534f729e918cf1a76df9f6e45e444c",
    (4, 'Zeppelin', ('-c',)): "9d62012caea08f27e073b36424fd73ddb6429fac9b1ec3c5561d3384bd59407c",
    (4, 'modem terminal', ()): "52874cd40a9a8b4fb3487cf348eb84e76932b3f942eecdbf2d7dd44958599da5",
    (4, 'modem terminal', ('--json',)): "37bc515644287f1ad89678156dc7c93dc3aa22816d531660d197ef79acf68db7",
    (4, 'modem terminal', ('-l',)): "d7abdb265c121605a62627b919d5b7d89f97e4cdb5e1e9bb37ec8f4afd4b1325",
    (4, 'modem terminal', ('-c',)): "0227f635edf63fd42379a384801c0fa7aa01524036daac1f15ea2529dd88a91a",
    (4, 'qwertyuiop', ()): "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    (4, 'qwertyuiop', ('--json',)): "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    (4, 'qwertyuiop', ('-l',)): "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    (4, 'qwertyuiop', ('-c',)): "9a271f2a916b0b6ee6cecb2426f0b3206ef074578be55d9bc94f6f3fe3ab86aa",
    (16, 'modem', ()): "c47459e14ad3d1ddcfe930ab8cf50aa3c1da6060a18cd00d1ff086f769de8bfd",
    (16, 'modem', ('--json',)): "f6cc7f8a3464a30578ab4e68973fd9deafa36acb6c152bdd5be8631ea69552c6",
    (16, 'modem', ('-l',)): "c48afb9e942c67f41e0b200089bb698d50fa9fd2dc5bf75f31bcc11b5893ea1e",
    (16, 'modem', ('-c',)): "9138a9b4dced7e9d8e2522baf8fde29db74b160cf1795154da4c4c58aada0ba4",
    (16, 'Zeppelin', ()): "8dbdeb1e81f04e6a1f6072e7dab75ed32fda32da0f6368e1f627206504695dd1",
    (16, 'Zeppelin', ('--json',)): "87f2f48e063fe42aabb0ad149e9531a1af0d98257581592a9f77571963972028",
    (16, 'Zeppelin', ('-l',)): "19c01f2f8bd846d955cae0695727ada7437621204e9915f7785255c1762d128a",
    (16, 'Zeppelin', ('-c',)): "e4eca9ff809ce26d03796e574a45cbfb4257afd4b09e2b5e35360b07c24c8a4d",
    (16, 'modem terminal', ()): "cb4227abe275aa78d32141f70d4dd9781f131b85a0d8ff2db0f988e82a9d3bea",
    (16, 'modem terminal', ('--json',)): "5c7ff6f43e1bf8f300c69be563c1482ea0fb522d598e7721c53a9e6ffce7fb6d",
    (16, 'modem terminal', ('-l',)): "1e0249a610325bb6b0c4db3287f116a028a2c0051d5b26a177566666981b8541",
    (16, 'modem terminal', ('-c',)): "b553c51877d86743ef4a3992e60a62ce4359752493a669e4a059bc8f6a0b0be3",
    (16, 'qwertyuiop', ()): "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    (16, 'qwertyuiop', ('--json',)): "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    (16, 'qwertyuiop', ('-l',)): "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    (16, 'qwertyuiop', ('-c',)): "9a271f2a916b0b6ee6cecb2426f0b3206ef074578be55d9bc94f6f3fe3ab86aa",
}

ENV = {k: v for k, v in os.environ.items() if k not in ("UNZIP", "UNZIPOPT", "TMPDIR")}
ENV["LC_ALL"] = "C"


class Drain:
    """Where every run's output goes: a file in memory (/dev/shm), emptied
    before each run, so that writing costs all programs alike and little."""

    def __init__(self):
        folder = "/dev/shm" if os.path.isdir("/dev/shm") else None
        self.file = tempfile.TemporaryFile(dir=folder)

    def run(self, argv, cwd, shell=False):
        """Runs argv; returns its wall time and exit status."""
        self.file.seek(0)
        self.file.truncate()
        start = time.perf_counter()
        status = subprocess.run(argv, cwd=cwd, env=ENV, stdout=self.file, shell=shell).returncode
        return time.perf_counter() - start, status


DRAIN = None


def peak_kib(argv, cwd):
    """The peak resident memory of a run (GNU time's %M), in KiB."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        DRAIN.file.seek(0)
        DRAIN.file.truncate()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *argv], cwd=cwd, env=ENV,
                       stdout=DRAIN.file)
        return int(report.read().split()[-1])


def output(argv, cwd):
    return subprocess.run(argv, cwd=cwd, env=ENV, stdout=subprocess.PIPE).stdout


def median_pair(ours, theirs, runs):
    a, b = [], []
    for _ in range(runs):
        a.append(ours())
        b.append(theirs())
    return statistics.median(a), statistics.median(b)


def timed(argv, cwd, accept=(0, 1), shell=False):
    def run():
        seconds, status = DRAIN.run(argv, cwd, shell)
        if status not in accept:
            sys.exit(f"find_versus_ugrep: {argv} exited with {status}")
        return seconds * 1000
    return run


def row(measure, ours, unit, anchor, theirs, goal, met):
    print("\t".join(("row", measure, f"{ours:.4g}", unit, anchor, f"{theirs:.4g}", goal,
                     str(int(met)))), flush=True)
    return met


def main():
    global DRAIN
    DRAIN = Drain()
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    factors = [int(f) for f in sys.argv[3:]] or [1, 4, 16]
    ok = True
    for factor in factors:
        with tempfile.TemporaryDirectory(prefix="vellum-find-") as work:
            find_catalogue.write(work, factor)
            archives = ["ROM1.DTA", "ROM2.DTA"]
            for _, text in SEARCHES:
                for form in FORMS:
                    digest = hashlib.sha256(output([program, "find", *form, text], work))
                    want = TODAY.get((factor, text, form))
                    if want is not None and digest.hexdigest() != want:
                        print(f"find_versus_ugrep: {factor} x, find {' '.join(form)} {text!r}: "
                              "output differs from the find it replaced", flush=True)
                        ok = False
            for what, text in SEARCHES:
                ours, theirs = median_pair(timed([program, "find", text], work),
                                           timed(["ugrep", "-z", "-i", text, *archives], work),
                                           runs)
                ok &= row(f"find at {factor} x, {what}", ours, "ms", "ugrep -z -i", theirs,
                          "<= 0.7 x", ours <= 0.7 * theirs)
            common = SEARCHES[0][1]
            ours, theirs = median_pair(
                timed(f"'{program}' find {common} | head -1", work, shell=True),
                timed(f"ugrep -z -i {common} {' '.join(archives)} | head -1", work, shell=True),
                runs)
            ok &= row(f"  first hit ({common} | head -1)", ours, "ms", "ugrep -z -i | head -1",
                      theirs, "<= 2 x", ours <= 2 * theirs)
            json, plain = median_pair(timed([program, "find", "--json", common], work),
                                      timed([program, "find", common], work), runs)
            ok &= row(f"  --json ({common})", json, "ms", "find", plain, "<= 1.2 x",
                      json <= 1.2 * plain)
            count, theirs = median_pair(
                timed([program, "find", "-c", common], work),
                timed(["ugrep", "-c", "-z", "-i", common, *archives], work), runs)
            ok &= row(f"  -c ({common})", count, "ms", "ugrep -c -z -i", theirs, "<= 0.5 x",
                      count <= 0.5 * theirs)
            if factor == max(factors):
                for form in ((), ("--json",)):
                    peak = max(peak_kib([program, "find", *form, common], work)
                               for _ in range(3))
                    ugrep_peak = peak_kib(["ugrep", "-z", "-i", common, *archives], work)
                    ok &= row(f"  peak memory at {factor} x {' '.join(form)}".rstrip(),
                              peak / 1024, "MB", "ugrep -z -i", ugrep_peak / 1024, "<= 16 MB",
                              peak <= MAX_PEAK_KIB)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
