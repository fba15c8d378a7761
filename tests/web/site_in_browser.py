#!/usr/bin/env python3
"""The exported site in a real browser: headless Chromium opens the index from disk,
follows a link to a listing whose rows must read exactly as the viewer shows them in a
terminal (run in tmux beside it), and searches for phrases, one wrapped over two
records, following a hit to its entry's anchor."""

import json
import tempfile
import unittest
from pathlib import Path

import site_fixture as fx
from chromium_page import chromium_path
from harness.tmux_session import TmuxSession

HEADER_ROWS = range(1, 6)  # the header window's interior rows, counted from 0
LIST_ROWS = range(7, 23)


def catalogue(folder):
    fx.write_disc(folder, 1, {
        1: (b"Utilities \xcd Tests", [
            fx.line(b"\xcd" * 10 + b" SUBDIR " + b"\xcd" * 10),
            fx.file_record("ARCHIVE1.ZIP", "1234", "03-14-93", "Tools for all sorts of"),
            fx.continuation("services on the board ~ with a tilde"),
            fx.file_record("BOXES.ZIP", "99", "01-01-94",
                           b"\xda\xc4\xbf \xb0\xb1\xb2\xdb \x01 smile \x80a va"),
            fx.continuation("second line"),
        ]),
        3: ("Other", [fx.file_record("OTHER.TXT", "5", "02-02-95", "Another file")]),
    })
    fx.write_disc(folder, 2, {
        1: ("Disc Two", [fx.file_record("TWO.ZIP", "7", "03-03-96", "On the second disc")]),
    })


def viewer_rows(folder):
    """Directory 1 of disc 1 as the viewer shows it: header rows and list rows, each
    the 78 interior columns without trailing blanks."""
    with TmuxSession([fx.program()], cwd=folder) as session:
        session.open_directory_picker()
        session.send_keys("Enter")
        screen = session.wait_for_text("File Browser").split("\n")
        session.send_keys("Escape")
    header = [screen[r][1:79].rstrip() for r in HEADER_ROWS]
    rows = [screen[r][1:79].rstrip() for r in LIST_ROWS]
    while rows and not rows[-1]:
        rows.pop()
    return header, rows


@unittest.skipUnless(chromium_path(), "chromium is not installed (scripts/bootstrap "
                     "installs Debian's chromium package)")
class SiteInBrowserTest(fx.ExportedSiteTest):
    make_catalogue = staticmethod(catalogue)

    def open(self, name):
        return self.browser.open((self.site / name).as_uri())

    def test_index_links_to_a_listing_that_reads_as_the_viewer_shows_it(self):
        page = self.open("index.html")
        rows = page.evaluate("""Array.from(document.querySelectorAll("tbody tr"),
            tr => Array.from(tr.cells, td => td.innerText))""")
        self.assertEqual(rows, [["01", "Utilities ═ Tests", "2"], ["03", "Other", "1"],
                                ["01", "Disc Two", "1"]])
        self.assertIn("Test Board", page.evaluate("document.title"))

        page.follow("a[href='cd1/01.html']", "cd1/01.html")
        shown = page.evaluate("document.querySelector('pre.viewer-listing').innerText")
        header = page.evaluate("document.querySelector('pre.viewer-header').innerText")
        viewer_header, viewer_list = viewer_rows(self.folder)
        self.assertEqual(shown.split("\n"), viewer_list)
        self.assertEqual([r.rstrip() for r in header.split("\n")], viewer_header)
        # What the viewer shows, spelled out once: box and block glyphs (column 23 is
        # not shown, even in a rule), the glyph of a control byte, "~" as a blank.
        self.assertEqual(viewer_list[0], "══════════ SUBDIR ═════════")
        self.assertIn("┌─┐ ░▒▓█ ☺ smile Ça va", viewer_list[3])
        self.assertIn("services on the board   with a tilde", viewer_list[2])

    def search(self, text):
        page = self.open("search.html")
        page.type_text("#search-text", text)
        page.wait_for("document.getElementById('search-status').textContent.includes('entr')",
                      "the search's summary")
        return page, page.evaluate("""Array.from(document.querySelectorAll(
            "#search-results a"), a => a.getAttribute("href"))""")

    def test_a_phrase_wrapped_over_two_records_is_found_and_its_hit_leads_to_the_entry(self):
        page, hits = self.search("SORTS OF services")
        self.assertEqual(hits, ["cd1/01.html#ARCHIVE1.ZIP"])
        page.follow("#search-results a", "cd1/01.html#ARCHIVE1.ZIP")
        target = page.evaluate("""(() => { const t = document.querySelector(":target");
            return [t.id, t.innerText]; })()""")
        self.assertEqual(target[0], "ARCHIVE1.ZIP")
        self.assertEqual(target[1].split("\n")[1].strip(),
                         "services on the board   with a tilde")

    def test_each_hit_is_named_by_its_file_or_a_headings_text_and_marked(self):
        for text, name, marked in [
            ("smile", "CD-ROM-1 01 Utilities ═ Tests: BOXES.ZIP", ["smile"]),
            # column 23 is not shown
            ("SUBDIR", "CD-ROM-1 01 Utilities ═ Tests: ══════════ SUBDIR ═════════", ["SUBDIR"]),
            ("o", "CD-ROM-1 01 Utilities ═ Tests: ARCHIVE1.ZIP", ["o"] * 7),  # every one
        ]:
            with self.subTest(text=text):
                page, _ = self.search(text)
                hit = page.evaluate("""(() => { const li = document.querySelector(
                    "#search-results li"); return [li.querySelector("a").textContent,
                    Array.from(li.querySelectorAll("mark"), m => m.textContent)]; })()""")
                self.assertEqual(hit, [name, marked])

    def test_search_matches_as_the_catalogue_search_does(self):
        cases = [
            ("other FILE", ["cd1/03.html#OTHER.TXT"]),  # letter case aside
            ("çA VA", ["cd1/01.html#BOXES.ZIP"]),  # CP437's accented pairs fold too
            ("☺ smile", ["cd1/01.html#BOXES.ZIP"]),  # a control byte's glyph finds it
            ("va second", ["cd1/01.html#BOXES.ZIP"]),  # across the line break
            ("subdir", ["cd1/01.html#line-1"]),  # a heading is an entry of its own
            ("second disc", ["cd2/01.html#TWO.ZIP"]),
            ("rchive1.z", ["cd1/01.html#ARCHIVE1.ZIP"]),  # inside words
            ("1234", ["cd1/01.html#ARCHIVE1.ZIP"]),  # a number: not among the words
            ("s on the b", ["cd1/01.html#ARCHIVE1.ZIP"]),  # words cut at both ends
            ("€", []),  # no CP437 byte shows it: nothing can match
            ("tools  for", []),  # blanks count
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                _, hits = self.search(text)
                self.assertEqual(hits, expected)
                # and as many as `vellumtracker find` counts
                counted = fx.run(self.folder, "find", "--count", "--", text)
                self.assertEqual(int(counted.stdout), len(expected), counted.stderr)


    def test_over_the_sample_catalogue_the_page_finds_as_many_entries_as_find(self):
        with tempfile.TemporaryDirectory(prefix="vellum-web-demo-") as work:
            folder = Path(work)
            fx.copy_demo_catalogue(folder)
            self.assertEqual(fx.export(folder, "site").returncode, 0)
            page = self.browser.open((folder / "site" / "search.html").as_uri())
            for text in ["modem", "REGISTRATION $", "zip  ", "for dos"]:
                with self.subTest(text=text):
                    page.evaluate("document.getElementById('search-text').value = ''")
                    page.type_text("#search-text", text)
                    page.wait_for("/entr/.test(document.getElementById('search-status')"
                                  ".textContent)")
                    shown = page.evaluate("document.getElementById('search-status').textContent")
                    # A text that is not one word is checked as far as the page shows:
                    # the count is known once the last page has been reached.
                    while shown.startswith("at least"):
                        page.evaluate("document.getElementById('search-next').click()")
                        page.wait_for("document.getElementById('search-status').textContent"
                                      f" !== {shown!r}", "the next page")
                        shown = page.evaluate(
                            "document.getElementById('search-status').textContent")
                    counted = fx.run(folder, "find", "--count", "--", text)
                    self.assertEqual(shown.split()[0], counted.stdout.decode().strip())


if __name__ == "__main__":
    unittest.main()
