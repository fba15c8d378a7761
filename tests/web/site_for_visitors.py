#!/usr/bin/env python3
"""The exported site as its visitors use it, in headless Chromium: a search over a
catalogue of the benchmark's size loads only some of its index and pages through all
hits with the match marked; the index and a listing at a phone's width; the listing
block by keyboard; axe-core on every kind of page at two widths, light and dark; the
links of --files-url; the feed against the catalogue's dates."""

import random
import re
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path
from urllib.parse import quote, unquote

import site_fixture as fx
from chromium_page import chromium_path

AXE = fx.HERE / "node_modules" / "axe-core" / "axe.min.js"
WORDS = ("archive utility graphics modem terminal game shareware editor font driver "
         "viewer sound door packer compiler library demo tutorial").split()
RARE = "quillpen"  # in about one entry of 400: several pages of hits


def benchmark_catalogue(folder):
    """2 x 99 listings of 1,000 records, as bench/export_bench.sh makes them: a third
    of the files with a second line."""
    rng = random.Random(437)
    for disc in (1, 2):
        directories = {}
        for d in range(1, 100):
            records = []
            for n in range(1000):
                words = [rng.choice(WORDS) for _ in range(6)]
                if rng.randrange(400) == 0:
                    words[0] = RARE.upper()
                text = " ".join(words)[:47]
                if n % 3 == 2:
                    records.append(fx.continuation(text))
                else:
                    date = f"{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}-9{rng.randint(0, 5)}"
                    records.append(fx.file_record(f"F{n:06d}.ZIP", str(rng.randint(1000, 9999999)),
                                                  date, text))
            directories[d] = (f"Directory {d}", records)
        fx.write_disc(folder, disc, directories)


# Names and folders that need escaping in an address: a blank, "#", "%", "+", "&",
# CP437 letters (é is 0x82), and a path long enough to be broken over two headings.
LONG = "/PC-SIG/LIBRARY/VOLUME ONE/DISK 0042/UTILITIES/MORE"
FILES = {
    3: ("Files & more", [
        fx.file_record("TOP#1.ZIP", "10", "01-02-93", "at the folder's top"),
        fx.heading("/Café Bar"),
        fx.file_record("100%+&.TXT", "20", "05-06-94", "in a sub-folder"),
        fx.heading(LONG[:46]), fx.heading(LONG[46:]),
        fx.file_record("DEEP.ZIP", "30", "12-31-99", "deep down"),
        fx.file_record("NEW.ZIP", "40", "02-29-00", "the newest: 2000"),
    ]),
}


# As the catalogue builder lists a folder described in its parent's list that holds
# only a sub-folder (its heading and description, then the sub-folder's heading), and
# a name with a "?", which its table of names names (a listing's readers end a name
# there).
DESCRIBED = {
    4: ("Described", [
        fx.heading("/TOP"), fx.continuation("the folder described by its parent"),
        fx.heading("/TOP/SUB"),
        fx.file_record("A.TXT", "1", "01-01-93", "under the sub-folder"),
    ]),
    5: ("Asked", [fx.file_record("G?H.ZIP", "2", "01-01-93", "a question in its name")]),
}
# A word wider than a phone's screen, to be found by the search.
WIDE = "=" * 40 + "MODEMS" + "=" * 34


def files_catalogue(folder, paths=True, paths_line_end=b"\r\n"):
    listings = {**FILES, **DESCRIBED,
                6: ("Wide", [fx.line(WIDE),
                             fx.file_record("WIDE.TXT", "1", "01-01-93", "modem:" + "x" * 40)])}
    fx.write_disc(folder, 1, listings,
                  {3: "/Disc One/Stuff", 4: "/TOP", 5: "/Q?X", 6: "/WIDE"} if paths else None,
                  paths_line_end, file_names={(5, 1): "G?H.ZIP"})


def newest_catalogue(folder):
    """120 dated files over two discs, some on one date, and an undated one."""
    rng = random.Random(7)
    for disc in (1, 2):
        records = [fx.file_record("NODATE.ZIP", "1", "        ", "no date")]
        for n in range(60):
            date = f"{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}-{rng.choice([89, 93, 5]):02d}"
            records.append(fx.file_record(f"N{disc}{n:03d}.ZIP", "5", date, f"file {n}"))
        fx.write_disc(folder, disc, {1: ("Dated", records[:30]), 2: ("More", records[30:])})


def record_dates(folder):
    """The date of every file of every listing, as yyyy-mm-dd, from the archives."""
    import zipfile
    dates = []
    for disc in (1, 2):
        with zipfile.ZipFile(folder / f"ROM{disc}.DTA") as archive:
            for name in archive.namelist():
                if not name[:2].isdigit():
                    continue
                data = archive.read(name)
                for i in range(0, len(data), 82):
                    date = data[i + 23:i + 31].decode("cp437")
                    if date.strip() and date[2] == "-":
                        month, day, year = int(date[:2]), int(date[3:5]), int(date[6:8])
                        dates.append(f"{(2000 if year < 80 else 1900) + year}-{month:02d}-{day:02d}")
    return sorted(dates, reverse=True)


def axe_violations(test, page):
    """What axe-core finds wrong on the page as it stands: rule and elements. Text in
    its background's own colour, which axe leaves undecided, counts as wrong."""
    if not AXE.exists():
        test.fail(f"{AXE} is missing: run scripts/bootstrap, which installs it")
    page.evaluate(AXE.read_text())
    page.evaluate("""axe.run().then(r => {
        const unseen = r.incomplete.filter(v => v.id === "color-contrast").map(v =>
            ({id: v.id, nodes: v.nodes.filter(n => n.any.some(c =>
                c.data && c.data.messageKey === "equalRatio"))}))
            .filter(v => v.nodes.length > 0);
        window.axeDone = r.violations.concat(unseen).map(v => v.id + ': ' +
            v.nodes.map(n => n.target).join(' ')); })""")
    page.wait_for("window.axeDone !== undefined", "axe")
    return page.evaluate("window.axeDone")


def open_page(browser, site, name, width=1280, dark=False):
    """A page of the site on a screen `width` pixels wide; `name` may hold a query and
    an anchor."""
    page = browser.open("about:blank")
    page.viewport(width, dark=dark)
    path, suffix = re.match(r"([^?#]*)(.*)", name).groups()
    page.go((site / path).as_uri() + suffix)
    return page


def static_server(test, folder):
    """A local web server of `folder` for the test's time; its address."""
    import functools
    import http.server
    import threading
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=str(folder))
    handler.log_message = lambda *args: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)  # a free port
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)
    return f"http://127.0.0.1:{server.server_port}"


@unittest.skipUnless(chromium_path(), "chromium is not installed (scripts/bootstrap "
                     "installs Debian's chromium package)")
class SearchOfABigCatalogueTest(fx.ExportedSiteTest):
    make_catalogue = staticmethod(benchmark_catalogue)
    folder_prefix = "vellum-web-big-"

    def status(self, page):
        page.wait_for("/entr/.test(document.getElementById('search-status').textContent)",
                      "the search's summary")
        return page.evaluate("document.getElementById('search-status').textContent")

    def test_a_one_word_search_loads_a_tenth_of_the_index_at_most(self):
        page = self.browser.open("about:blank")
        page.send("Network.enable")
        page.go((self.site / "search.html").as_uri() + "?q=MODEM")
        shown = self.status(page)
        counted = fx.run(self.folder, "find", "--count", "modem").stdout.decode().strip()
        self.assertTrue(shown.startswith(counted + " entries"), shown)
        loaded = [unquote(u) for u in page.requested() if "/search/" in u]
        index = sorted((self.site / "search").iterdir())
        whole = sum(p.stat().st_size for p in index)
        fetched = sum((self.site / "search" / Path(n).name).stat().st_size for n in loaded)
        self.assertGreater(len(loaded), 1)  # the record of requests works
        self.assertLess(len(loaded), 8, loaded[:5])
        self.assertLessEqual(fetched, whole / 10, (fetched, whole, loaded))

    def test_a_phrase_reads_the_texts_of_its_first_page_and_shows_the_first_hits(self):
        # Not one word, so the hits are checked against the texts: as far as the
        # page shows (and one more), listing by listing, not all of them.
        import json
        for text in ["game shareware", "r edit", "f0"]:  # "f0": no word of three
            with self.subTest(text=text):
                page = self.browser.open("about:blank")
                page.send("Network.enable")
                page.go((self.site / "search.html").as_uri() + "?q=" + quote(text))
                shown = self.status(page)
                texts = [u for u in page.requested() if "/search/t-" in u]
                found = [json.loads(line) for line in fx.run(
                    self.folder, "find", "--json", "--", text).stdout.decode().splitlines()]
                links = page.evaluate("""Array.from(document.querySelectorAll(
                    "#search-results li > a"), a => a.getAttribute("href"))""")
                self.assertEqual(links, [f"cd{e['disc']}/{e['directory']:02d}.html#{e['file']}"
                                         for e in found[:50]])
                # The listings of the first 51 hits, and the one read with the last.
                needed = {(e["disc"], e["directory"]) for e in found[:51]}
                self.assertLessEqual(len(texts), len(needed) + 1, shown)
                if len(found) > 50:
                    at_least = re.match(r"at least (\d+) entries, 1 to 50 shown$", shown)
                    self.assertTrue(at_least and 50 < int(at_least[1]) <= len(found), shown)
                else:
                    self.assertTrue(shown.startswith(f"{len(found)} entr"), shown)

    def test_a_static_server_serves_the_search_as_the_disc_does(self):
        server = static_server(self, self.site)
        shown = []
        for url in [(self.site / "search.html").as_uri(), f"{server}/search.html"]:
            page = self.browser.open(url + "?q=" + RARE)
            shown.append(self.status(page))
        self.assertEqual(shown[0], shown[1])
        self.assertRegex(shown[1], r"^\d+ entries")

    def test_every_hit_of_a_word_is_reached_page_by_page_with_the_match_marked(self):
        page = self.browser.open((self.site / "search.html").as_uri())
        page.type_text("#search-text", RARE)
        shown = self.status(page)
        counted = int(fx.run(self.folder, "find", "--count", RARE).stdout)
        self.assertGreater(counted, 100)
        self.assertTrue(shown.startswith(f"{counted} entries, 1 to 50 shown"), shown)
        hits = []
        while True:
            self.assertEqual(page.evaluate("""Array.from(document.querySelectorAll(
                "#search-results li"), li => li.querySelector("mark").textContent)"""),
                [RARE.upper()] * len(page.evaluate(
                    "Array.from(document.querySelectorAll('#search-results li'))")))
            links = page.evaluate("""Array.from(document.querySelectorAll(
                "#search-results li > a"), a => [a.getAttribute("href"), a.textContent])""")
            hits += links
            if page.evaluate("document.getElementById('search-next').disabled"):
                break
            first = links[0][0]
            page.evaluate("document.getElementById('search-next').click()")
            page.wait_for(f"document.querySelector('#search-results a').getAttribute('href')"
                          f" !== {first!r}", "the next page")
        self.assertEqual(len(hits), counted)
        self.assertEqual(len({href for href, _ in hits}), counted)
        href, text = hits[0]
        number, name = href.split("#")[0][4:6], unquote(href.split("#")[1])
        disc = href[2]
        self.assertEqual(text, f"CD-ROM-{disc} {number} Directory {int(number)}: {name}")


@unittest.skipUnless(chromium_path(), "chromium is not installed (scripts/bootstrap "
                     "installs Debian's chromium package)")
class PagesForVisitorsTest(fx.ExportedSiteTest):
    make_catalogue = staticmethod(fx.copy_demo_catalogue)
    folder_prefix = "vellum-web-visitors-"

    def open(self, name, width=1280, dark=False):
        return open_page(self.browser, self.site, name, width, dark)

    def test_a_phone_reads_the_index_and_a_listing_without_sideways_scrolling(self):
        for name, width in [("index.html", 360), ("index.html", 390), ("cd1/07.html", 360)]:
            with self.subTest(page=name, width=width):
                page = self.open(name, width=width)
                self.assertLessEqual(page.evaluate(
                    "document.documentElement.scrollWidth"), width)
                small = page.evaluate("""Array.from(document.querySelectorAll(
                    "header a, nav a, table a")).filter(a => a.getBoundingClientRect().height < 24)
                    .map(a => a.textContent)""")
                self.assertEqual(small, [])
        # The 80 columns scroll inside their block, by keyboard too.
        page = self.open("cd1/07.html", width=390)
        # In the tab order of every browser, not only of those that let a scroller
        # take the focus by itself.
        self.assertEqual(page.evaluate("document.querySelector('.viewer').getAttribute("
                                       "'tabindex')"), "0")
        page.evaluate("document.querySelector('.viewer').focus()")
        self.assertEqual(page.evaluate("document.activeElement.className"), "viewer")
        self.assertIn("listing", page.evaluate("document.activeElement.getAttribute('aria-label')"))
        for _ in range(5):
            page.press("ArrowRight", "ArrowRight", 39)
        page.wait_for("document.querySelector('.viewer').scrollLeft > 0", "the block to scroll")

    def test_no_page_breaks_an_accessibility_rule_in_light_or_dark(self):
        for name in ["index.html", "cd1/07.html", "search.html?q=modem", "new.html"]:
            for width in (1280, 390):
                for dark in (False, True):
                    with self.subTest(page=name, width=width, dark=dark):
                        page = self.open(name, width=width, dark=dark)
                        if "?q=" in name:
                            page.wait_for("document.querySelector('#search-results mark') !== null")
                        self.assertEqual(axe_violations(self, page), [])

    def test_every_address_a_page_asks_for_or_links_to_is_there(self):
        # The style, scripts and icon (no request of the browser's own for a
        # /favicon.ico); the neighbours and the way up of a listing.
        for name in ["index.html", "cd1/07.html", "search.html", "new.html"]:
            with self.subTest(page=name):
                page = self.browser.open("about:blank")
                page.send("Network.enable")
                page.go((self.site / name).as_uri())
                # The browser asks for the icon once for all pages: each names it.
                icon = page.evaluate("document.querySelector('link[rel=icon]').href")
                asked = [unquote(u.split("?")[0]) for u in page.requested()] + [icon]
                for url in asked:
                    self.assertTrue(Path(url[len("file://"):]).is_file(), url)
        page = self.open("cd1/07.html")
        links = page.evaluate("""["prev", "next"].map(r =>
            document.querySelector(`a[rel=${r}]`).getAttribute("href"))""")
        self.assertEqual(links, ["../cd1/06.html", "../cd1/08.html"])
        self.assertTrue(page.evaluate("document.querySelector('a[href=\"../index.html#cd1\"]')"
                                      " !== null"))

    def test_the_search_page_says_why_it_is_empty_without_scripts(self):
        page = self.browser.open("about:blank")
        page.send("Emulation.setScriptExecutionDisabled", {"value": True})
        page.go((self.site / "search.html").as_uri())
        text = page.evaluate("document.body.innerText")
        self.assertIn("Searching needs scripts", text)


@unittest.skipUnless(chromium_path(), "chromium is not installed (scripts/bootstrap "
                     "installs Debian's chromium package)")
class LinkedFilesForVisitorsTest(fx.ExportedSiteTest):
    """A site with --files-url: each file's name a link inside the listing's block."""
    make_catalogue = staticmethod(files_catalogue)
    folder_prefix = "vellum-web-linked-"
    export_options = ("--files-url", "https://bbs.example/files")

    def test_the_links_in_a_listing_are_readable_in_light_and_dark(self):
        # Also on the entry a link to it picks out, shown reversed as the viewer's bar.
        for name in ["cd1/03.html", "cd1/03.html#DEEP.ZIP", "new.html"]:
            for width in (1280, 390):
                for dark in (False, True):
                    with self.subTest(page=name, width=width, dark=dark):
                        page = open_page(self.browser, self.site, name, width, dark)
                        links = page.evaluate("document.querySelectorAll("
                                              "'.viewer-listing a, td a').length")
                        self.assertGreater(links, 0)
                        self.assertEqual(axe_violations(self, page), [])

    def test_hits_wrap_on_a_phone_while_a_listing_scrolls_in_its_block(self):
        page = open_page(self.browser, self.site, "search.html?q=modem", 390)
        page.wait_for("document.querySelectorAll('#search-results li').length > 0")
        self.assertEqual(page.evaluate("document.getElementById('search-status').textContent"),
                         "2 entries")
        self.assertLessEqual(page.evaluate("document.documentElement.scrollWidth"), 390)
        wide = page.evaluate("""Array.from(document.querySelectorAll(
            "#search-results li, #search-results li *")).filter(e =>
            e.scrollWidth > e.clientWidth + 1 || e.getBoundingClientRect().right > 390)
            .map(e => e.tagName + ": " + e.textContent.slice(0, 40))""")
        self.assertEqual(wide, [])
        page = open_page(self.browser, self.site, "cd1/06.html", 390)
        self.assertGreater(page.evaluate("document.querySelector('.viewer').scrollWidth"),
                           page.evaluate("document.querySelector('.viewer').clientWidth"))

    def test_the_icon_is_served_where_browsers_ask_for_it_as_the_svg_draws_it(self):
        server = static_server(self, self.site)
        page = self.browser.open(f"{server}/robots.txt")
        # Both drawn at 32 x 32 on a canvas: the same picture, edges aside.
        page.evaluate("""(async () => {
            const pixels = async (name) => {
                const image = new Image();
                image.src = "/" + name;
                await image.decode();
                const canvas = document.createElement("canvas");
                canvas.width = canvas.height = 32;
                const context = canvas.getContext("2d");
                context.drawImage(image, 0, 0, 32, 32);
                return [image.naturalWidth, context.getImageData(0, 0, 32, 32).data];
            };
            const [icoWidth, ico] = await pixels("favicon.ico");
            const [, svg] = await pixels("favicon.svg");
            let off = 0;
            for (let i = 0; i < ico.length; ++i) if (Math.abs(ico[i] - svg[i]) > 48) ++off;
            window.iconCompared = [icoWidth, off];
        })().catch(e => { window.iconCompared = [String(e), -1]; })""")
        page.wait_for("window.iconCompared !== undefined", "the icons to be drawn")
        differing = page.evaluate("window.iconCompared")
        width, off = differing
        self.assertEqual(width, 32)
        self.assertLess(off, 4 * 32 * 32 * 0.05, differing)  # edges may differ


class FilesAndFeedTest(unittest.TestCase):
    def export(self, make_catalogue, *extra):
        work = tempfile.TemporaryDirectory(prefix="vellum-web-files-")
        self.addCleanup(work.cleanup)
        folder = Path(work.name)
        make_catalogue(folder)
        done = fx.export(folder, folder / "site", *extra)
        self.assertEqual(done.returncode, 0, done.stderr)
        return folder, done

    def links(self, page):
        return re.findall(r'<a href="(https://[^"]*)">', page)

    def test_files_link_to_their_paths_on_the_disc_each_part_escaped(self):
        folder, done = self.export(files_catalogue, "--files-url", "https://bbs.example/files/")
        page = (folder / "site" / "cd1" / "03.html").read_text()
        deep = "https://bbs.example/files/cd1/PC-SIG/LIBRARY/VOLUME%20ONE/DISK%200042/UTILITIES/MORE"
        self.assertEqual(self.links(page), [
            "https://bbs.example/files/cd1/Disc%20One/Stuff/TOP%231.ZIP",
            "https://bbs.example/files/cd1/Caf%C3%A9%20Bar/100%25%2B%26.TXT",
            deep + "/DEEP.ZIP",
            deep + "/NEW.ZIP",
        ])
        links = [self.links((folder / "site" / "cd1" / f"0{n}.html").read_text()) for n in (4, 5)]
        self.assertEqual(links, [["https://bbs.example/files/cd1/TOP/SUB/A.TXT"],
                                 ["https://bbs.example/files/cd1/Q%3FX/G%3FH.ZIP"]])
        self.assertNotIn(b"PATHS.CDR", done.stderr)
        # PATHS.CDR is read as the index is: lines ended by CR alone read the same.
        folder, _ = self.export(lambda f: files_catalogue(f, paths_line_end=b"\r"),
                                "--files-url", "https://bbs.example/files/")
        self.assertEqual(self.links((folder / "site" / "cd1" / "03.html").read_text()),
                         self.links(page))
        # Without --files-url, or without the builder's record, no links; the
        # export says so once.
        folder, done = self.export(files_catalogue)
        self.assertEqual(self.links((folder / "site" / "cd1" / "03.html").read_text()), [])
        def without_record(f):
            files_catalogue(f, paths=False)
            fx.write_disc(f, 2, {1: ("Two", [fx.file_record("TWO.ZIP", "1", "01-01-93", "x")])})

        folder, done = self.export(without_record, "--files-url", "https://bbs.example/files")
        self.assertEqual(self.links((folder / "site" / "cd1" / "03.html").read_text()), [])
        self.assertEqual(done.stderr.count(b"PATHS.CDR"), 1, done.stderr)
        self.assertIn(b"no PATHS.CDR in ROM1.DTA and ROM2.DTA", done.stderr)

    def test_the_feed_holds_the_newest_files_by_the_listings_dates(self):
        folder, _ = self.export(newest_catalogue, "--base-url", "https://bbs.example/cd/")
        atom = "{http://www.w3.org/2005/Atom}"
        feed = ET.parse(folder / "site" / "feed.xml").getroot()
        entries = feed.findall(f"{atom}entry")
        updated = [e.find(f"{atom}updated").text[:10] for e in entries]
        self.assertEqual(updated, record_dates(folder)[:100])
        self.assertEqual(feed.find(f"{atom}updated").text[:10], updated[0])
        for entry in entries:
            link = entry.find(f"{atom}link").get("href")
            self.assertRegex(link, r"^https://bbs\.example/cd/cd[12]/0[12]\.html#N[12]\d{3}\.ZIP$")
        sitemap = ET.parse(folder / "site" / "sitemap.xml").getroot()
        locations = [u[0].text for u in sitemap]
        self.assertIn("https://bbs.example/cd/cd2/02.html", locations)
        self.assertIn("Sitemap: https://bbs.example/cd/sitemap.xml",
                      (folder / "site" / "robots.txt").read_text())

    def test_the_sitemap_takes_a_base_url_and_is_xml_whatever_it_holds(self):
        # Without --base-url no sitemap (it takes full addresses), none in robots.txt.
        folder, _ = self.export(newest_catalogue)
        self.assertFalse((folder / "site" / "sitemap.xml").exists())
        self.assertNotIn("Sitemap", (folder / "site" / "robots.txt").read_text())
        # An address and a title that would not be XML as they stand.
        base = "https://bbs.example/cd?a=1&b='2'/"
        folder, _ = self.export(newest_catalogue, "--base-url", base,
                                "--title", "Board \ufffe\uffff & <Co>")
        atom = "{http://www.w3.org/2005/Atom}"
        feed = ET.parse(folder / "site" / "feed.xml").getroot()
        self.assertEqual(feed.find(f"{atom}title").text, "Board \ufffd\ufffd & <Co>: new files")
        self.assertEqual(feed.find(f"{atom}id").text, base + "feed.xml")
        self.assertEqual(feed.find(f"{atom}link").get("href"), base + "new.html")
        self.assertTrue(feed.find(f"{atom}entry/{atom}id").text.startswith(base + "cd"))
        sitemap = ET.parse(folder / "site" / "sitemap.xml").getroot()
        self.assertEqual(sitemap[0][0].text, base + "index.html")
        self.assertIn(f"Sitemap: {base}sitemap.xml", (folder / "site" / "robots.txt").read_text())


if __name__ == "__main__":
    unittest.main()
