#!/bin/sh
# `vellumtracker export-html` of two catalogue archives of 99 listings of 1,000
# records each, beside `vellumtracker find` over the same archives, one disc
# after the other (both read every record once). Prints the median of a few runs of each, their ratio, and
# the largest listing page against its listing file, and the export's peak
# memory here and on a catalogue 16 times the size; fails when the export
# takes more than 2 times find, a page is more than 3 times its listing or the
# memory at 16 x is over 64 MB.
#
# Then the site's search in headless Chromium (when installed), from disk: a
# one-word search ("modem", in about a quarter of the entries) on that site
# and on one of a tenth the size (99 listings of 100 records a disc), the time
# from the typed word to its first page of hits, and the bytes of the index
# it loaded against the entries' texts (which the page once loaded whole);
# fails when the big site's search takes more than 3 times the small one's or
# loads more than a tenth of those. Last, each kind of search (a common word, a
# rare word spread over every listing, a number, a phrase) as a phone makes it
# over a local web server: its first page's time and the bytes it fetched.
#
#   bench/export_bench.sh [path/to/vellumtracker] [runs]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$here/build-bench/vellumtracker}
runs=${2:-5}
[ -x "$program" ] || { echo "export_bench: no program at $program (build with: make bench)" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM HUP

python3 - "$work" "$program" "$runs" "$here" <<'PY'
import os, random, shutil, statistics, subprocess, sys, time, zipfile

work, program, runs, here = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
random.seed(437)
words = ("archive utility graphics modem terminal game shareware editor font driver "
         "viewer sound BBS door ANSI packer compiler library demo tutorial").split()

made = [0]  # records made so far, for the rare word

def record(n):
    # Name, size, date and description in the listings' columns, with the
    # separators of columns 23 and 32; every third file has a second line.
    # One record in 397 starts with a rare word, spread over every listing.
    name = "F%06d.ZIP" % n
    size = "%d" % random.randint(1_000, 9_999_999)
    date = "%02d-%02d-9%d" % (random.randint(1, 12), random.randint(1, 28), random.randint(0, 5))
    description = " ".join(random.choice(words) for _ in range(6))
    made[0] += 1
    if made[0] % 397 == 0:
        description = "QUILLPEN" + description[description.index(" "):]
    if n % 3 == 2:
        head = " " * 22 + "│" + " " * 8 + "│"
    else:
        head = name.ljust(21 - len(size)) + size + " │" + date + "│"
    return ((head + " " + description)[:80].ljust(80) + "\r\n").encode("cp437")

listing_sizes = {}
def catalogue(folder, records):
    os.makedirs(folder, exist_ok=True)
    for disc in (1, 2):
        with zipfile.ZipFile(os.path.join(folder, "ROM%d.DTA" % disc), "w",
                             zipfile.ZIP_DEFLATED) as z:
            z.writestr("INDEX.CDR", "".join("Directory %d\r\n" % i for i in range(1, 100)))
            for d in range(1, 100):
                listing = b"".join(record(n) for n in range(records))
                z.writestr("%02d.CDR" % d, listing)
                listing_sizes[(folder, disc, d)] = len(listing)

catalogue(work, 1000)
small = os.path.join(work, "small")
catalogue(small, 100)
listing_sizes = {(disc, d): size for (folder, disc, d), size in listing_sizes.items()
                 if folder == work}

env = {k: v for k, v in os.environ.items() if k not in ("UNZIP", "UNZIPOPT", "TMPDIR")}
env["LC_ALL"] = "C"
devnull = subprocess.DEVNULL
site = os.path.join(work, "site")

def run(argv, accept):
    result = subprocess.run(argv, cwd=work, env=env, stdout=devnull, stderr=subprocess.PIPE)
    if result.returncode not in accept:
        sys.exit("export_bench: %s exited with %d: %s" % (argv[1], result.returncode,
                                                            result.stderr.decode()[-200:]))

def run_export():
    run([program, "export-html", site], (0,))

def run_find():
    # One disc after the other, as the export reads them (find on its own
    # reads both at once).
    for disc in ("1", "2"):
        run([program, "find", "--disc", disc, "modem"], (0, 1))

def median_ms(action):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)

run_export(); run_find()  # warm the page cache
ours, find = median_ms(run_export), median_ms(run_find)
worst = max((os.path.getsize(os.path.join(site, "cd%d" % disc, "%02d.html" % d)) / size, disc, d)
            for (disc, d), size in listing_sizes.items())
index_folder = os.path.join(site, "search")
index = sum(os.path.getsize(os.path.join(index_folder, n)) for n in os.listdir(index_folder))
texts = sum(os.path.getsize(os.path.join(index_folder, n)) for n in os.listdir(index_folder)
            if n.startswith("t-"))
print(f"export: {ours:.1f} ms, find: {find:.1f} ms; export / find = {ours / find:.2f} (goal 2.00)")
print(f"largest page / listing: {worst[0]:.2f} (cd{worst[1]}/{worst[2]:02d}.html; goal 3.00); "
      f"search index {index / 1e6:.1f} MB, its texts {texts / 1e6:.1f} MB")
ok = ours <= 2.0 * find and worst[0] <= 3.0

# The export's peak memory on this catalogue and on one 16 times its size
# (99 listings of 16,000 records a disc): it holds a few listings at a time
# and the search's words, not the catalogue.
def peak_mb(folder):
    child = subprocess.Popen([program, "export-html", os.path.join(work, "site-peak")],
                             cwd=folder, env=env, stdout=devnull, stderr=devnull)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("export_bench: export-html exited with %d" % child.returncode)
    shutil.rmtree(os.path.join(work, "site-peak"))
    return usage.ru_maxrss / 1024

large = os.path.join(work, "large")
catalogue(large, 16000)
peak_large, peak_here = peak_mb(large), peak_mb(work)
shutil.rmtree(large)
print(f"export peak memory: {peak_large:.1f} MB at 16 x, {peak_here:.1f} MB at 1 x (goal 64 MB)")
ok = ok and peak_large <= 64

sys.path.insert(0, os.path.join(here, "tests", "web"))
try:
    from chromium_page import Chromium, chromium_path
except ImportError:
    chromium_path = lambda: None
if not chromium_path():
    print("search: skipped, chromium is not installed")
    sys.exit(0 if ok else 1)

subprocess.run([program, "export-html", "site"], cwd=small, env=env, check=True,
               stdout=devnull, stderr=devnull)

# From the word typed to its first page of hits on the page, in the page's own
# clock; the bytes of the parts of the index it asked for.
SEARCH = """new Promise(done => {
  const status = document.getElementById("search-status");
  const input = document.getElementById("search-text");
  const start = performance.now();
  const seen = new MutationObserver(() => {
    if (/entries/.test(status.textContent) &&
        document.querySelectorAll("#search-results li").length > 0) {
      seen.disconnect();
      done(performance.now() - start);
    }
  });
  seen.observe(status, {childList: true, characterData: true, subtree: true});
  input.value = "modem";
  input.dispatchEvent(new Event("input"));
})"""

def search_once(browser, site_folder):
    page = browser.open("about:blank")
    page.send("Network.enable")
    page.go("file://" + os.path.join(site_folder, "search.html"))
    result = page.send("Runtime.evaluate", {"expression": SEARCH, "awaitPromise": True,
                                            "returnByValue": True})
    elapsed = result["result"]["value"]
    parts = [u for u in page.requested() if "/search/" in u]
    fetched = sum(os.path.getsize(os.path.join(site_folder, "search", u.rsplit("/", 1)[1]))
                  for u in parts)
    page.send("Page.close")
    return elapsed, fetched, len(parts)

with Chromium() as browser:
    search_once(browser, site)  # the browser's own start-up aside
    big_runs, small_runs = [], []
    for _ in range(runs):  # in turn, so that a busy moment falls on both
        big_runs.append(search_once(browser, site))
        small_runs.append(search_once(browser, os.path.join(small, "site")))
big_ms = statistics.median(r[0] for r in big_runs)
small_ms = statistics.median(r[0] for r in small_runs)
fetched, requests = big_runs[0][1], big_runs[0][2]
print(f"search: first page {big_ms:.1f} ms, on a tenth {small_ms:.1f} ms; "
      f"ratio {big_ms / small_ms:.2f} (goal 3.00)")
# The texts alone are what the whole index held when the page loaded it whole.
print(f"search: fetched {fetched / 1e3:.0f} kB in {requests} parts; {fetched / texts:.3f} of the "
      f"{texts / 1e6:.1f} MB of texts (goal 0.100), {fetched / index:.3f} of the whole index")
ok = ok and big_ms <= 3.0 * small_ms and fetched <= texts / 10

# Each kind of search on a phone over a web server: the CPU 4 times slower,
# 1.6 Mbit/s down, 150 ms of latency. From the typed text to its first page of
# hits (at most PHONE_LIMIT_S), and the bytes of the index asked for by then.
import functools, http.server, threading
PHONE_LIMIT_S = 20
KINDS = [("common word", "modem"), ("rare word", "quillpen"), ("number", "4242"),
         ("phrase", "modem terminal")]
PHONE_SEARCH = SEARCH.replace('"modem"', "TEXT").replace(
    "/entries/.test(status.textContent)", "/entr|Searching/.test(status.textContent) &&"
    " !/Searching/.test(status.textContent)")
class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

handler = functools.partial(QuietHandler, directory=site)
class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a page closed while its parts still came

server = QuietServer(("127.0.0.1", 0), handler)
threading.Thread(target=server.serve_forever, daemon=True).start()

def phone_search(browser, text):
    page = browser.open("about:blank")
    page.send("Network.enable")
    page.send("Network.emulateNetworkConditions", {
        "offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8,
        "uploadThroughput": 0.75e6 / 8})
    page.send("Emulation.setCPUThrottlingRate", {"rate": 4})
    page.go(f"http://127.0.0.1:{server.server_port}/search.html")
    expression = PHONE_SEARCH.replace("TEXT", repr(text))
    page.send("Runtime.evaluate", {"expression": f"window.phoneDone = null; ({expression})"
                                   ".then(ms => { window.phoneDone = ms; })"})
    deadline = time.monotonic() + PHONE_LIMIT_S
    elapsed = None
    while time.monotonic() < deadline and elapsed is None:
        time.sleep(0.05)
        elapsed = page.evaluate("window.phoneDone")
    parts = [u for u in page.requested() if "/search/" in u]
    fetched = sum(os.path.getsize(os.path.join(site, "search", u.rsplit("/", 1)[1].split("?")[0]))
                  for u in parts)
    page.send("Page.close")
    return elapsed, fetched

import chromium_page
chromium_page.TIMEOUT_S = PHONE_LIMIT_S + 10
with Chromium() as browser:
    for kind, text in KINDS:
        elapsed, fetched = phone_search(browser, text)
        shown = f"{elapsed:.0f} ms" if elapsed is not None else f"over {PHONE_LIMIT_S * 1000} ms"
        print(f"phone search, {kind} ({text}): first page {shown}, fetched {fetched / 1e3:.0f} kB")
server.shutdown()
sys.exit(0 if ok else 1)
PY
