#!/usr/bin/env python3
"""A hostile catalogue in a real browser: a directory name and records holding
<script>, "><img src=x onerror=...>, javascript: and </pre>. No page may run any of
it (each would set window.injected) or make an element of it, and every page must
show the text literally."""

import unittest

import site_fixture as fx
from chromium_page import chromium_path

# Script elements, images, bold and links other than the site's own.
FOREIGN_ELEMENTS = """Array.from(document.querySelectorAll("script, img, b, a"))
    .filter(e => !(e.matches("script") && /\\/(search|search\\/(meta|[wt]-[\\d-]+))\\.js$/.test(e.src))
                 && !(e.matches("a") && /^(\\.\\.\\/)?(index|search|new)\\.html(#cd[12])?$|^(\\.\\.\\/)?feed\\.xml$|^(\\.\\.\\/)?cd[12]\\/\\d\\d\\.html(#.*)?$/
                      .test(e.getAttribute("href"))))
    .map(e => e.outerHTML)"""


@unittest.skipUnless(chromium_path(), "chromium is not installed (scripts/bootstrap "
                     "installs Debian's chromium package)")
class HostileSiteTest(fx.ExportedSiteTest):
    title = "<script>window.injected=7</script>"
    folder_prefix = "vellum-web-hostile-"
    make_catalogue = staticmethod(fx.hostile_catalogue)

    def assert_nothing_ran(self, page):
        self.assertIsNone(page.evaluate("window.injected"))
        self.assertEqual(page.evaluate(FOREIGN_ELEMENTS), [])

    def test_every_page_shows_the_catalogue_as_text(self):
        name = fx.HOSTILE_NAME.decode("cp437")
        for path, texts in [
            ("index.html", [name, "</title></pre>&amp;"]),
            # The directory line is too long for the header window, which leaves it
            # out, as the viewer does; the heading loses columns 23 and 32.
            ("cd1/01.html", [name, "<script>window.injecte=3</scrit>",
              '"><img src=x onerror=window.injected=4>',
              "javascript:window.injected=5 </pre><b>bold</b>",
              "<a href='javascript:window.injected=6'>x</a>"]),
            ("cd2/01.html", ["Directory:</title></pre>&amp;", "</span></pre></body>"]),
        ]:
            with self.subTest(page=path):
                page = self.browser.open((self.site / path).as_uri())
                self.assert_nothing_ran(page)
                shown = page.evaluate("document.body.innerText")
                for text in texts + ["<script>window.injected=7</script>"]:
                    self.assertIn(text, shown)

    def test_search_results_are_text_and_lead_to_the_entry(self):
        page = self.browser.open((self.site / "search.html").as_uri())
        for text in ["onerror", "javascript:", "</pre>"]:
            with self.subTest(text=text):
                page.evaluate("document.getElementById('search-text').value = ''")
                page.type_text("#search-text", text)
                page.wait_for("document.querySelectorAll('#search-results li').length > 0",
                              f"hits for {text}")
                self.assert_nothing_ran(page)
        page.evaluate("document.getElementById('search-text').value = ''")
        page.type_text("#search-text", "javascript:window.injected=6")
        page.wait_for("document.querySelectorAll('#search-results li').length === 1")
        self.assertIn("<a href='javascript:window.injected=6'>x</a>",
                      page.evaluate("document.getElementById('search-results').innerText"))
        page.follow("#search-results a", "cd1/01.html#A'%26B.ZIP")
        self.assertEqual(page.evaluate("document.querySelector(':target').id"), "A'&B.ZIP")
        self.assert_nothing_ran(page)


if __name__ == "__main__":
    unittest.main()
