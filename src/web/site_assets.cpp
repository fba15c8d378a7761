// The site's style sheet, search script and icons: the same in every export.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "web/site_pages.hpp"

namespace vellum::web {
namespace {

// The viewer's colour screen: the header window bright white on red, the
// list window light grey on blue, both framed yellow on red; the linked
// entry reversed, as the viewer's cursor bar; a file's link bright white,
// as the viewer highlights. Around it, the page follows the visitor's light
// or dark setting. A hit of the search wraps to the screen's width; only the
// listing's 80 columns scroll in their block.
constexpr std::string_view kStyleSheet = R"css(:root {
  color-scheme: light dark;
  --page: #f2f0e6;
  --ink: #1c1c1c;
  --link: #0000aa;
  --rule: #aaaaaa;
}
@media (prefers-color-scheme: dark) {
  :root {
    --page: #000000;
    --ink: #aaaaaa;
    --link: #55ffff;
    --rule: #555555;
  }
}
body {
  background: var(--page);
  color: var(--ink);
  font-family: system-ui, sans-serif;
  margin: 1rem;
}
a {
  color: var(--link);
}
header nav a, nav.listings a, table.directories a, #search-results a, #search-pages button {
  display: inline-block;
  min-height: 24px;
  line-height: 24px;
}
nav.listings {
  display: flex;
  flex-wrap: wrap;
  gap: 0 1.5rem;
  margin: 0.5rem 0;
}
mark {
  background: #ffff55;
  color: #0000aa;
}
.viewer:focus-visible {
  outline: 3px solid var(--link);
}
header {
  display: flex;
  flex-wrap: wrap;
  gap: 0 2rem;
  align-items: baseline;
  border-bottom: 1px solid var(--rule);
}
header nav a {
  margin-right: 1rem;
}
.board {
  font-weight: bold;
}
h1 {
  font-size: 1.3rem;
}
h2 {
  font-size: 1.1rem;
}
pre, .cp437, input {
  font-family: "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Cascadia Mono",
    Consolas, "Lucida Console", Menlo, monospace;
}
.cp437 {
  white-space: pre-wrap;
  overflow-wrap: anywhere;
}
.viewer {
  max-width: 100%;
  overflow-x: auto;
}
.viewer pre {
  box-sizing: content-box;
  width: 78ch;
  margin: 0;
  padding: 0 0.5ch;
  border: 0.5ch double #ffff55;
  line-height: 1.2;
  white-space: pre;
}
.viewer-header {
  background: #aa0000;
  color: #ffffff;
  border-bottom-style: none !important;
}
.viewer-listing {
  background: #0000aa;
  color: #aaaaaa;
  border-color: #ffff55;
  outline: 0.5ch solid #aa0000;
  outline-offset: -0.5ch;
}
.viewer-listing span:target {
  background: #aaaaaa;
  color: #0000aa;
}
.viewer-listing a {
  color: #ffffff;
}
.viewer-listing span:target a {
  color: #0000aa;
}
.viewer-listing span {
  scroll-margin-top: 3rem;
}
table.directories, table.new-files {
  border-collapse: collapse;
  margin-bottom: 1.5rem;
}
table.new-files th, table.new-files td {
  text-align: left;
  vertical-align: top;
  padding: 0.1rem 1rem 0.1rem 0;
}
table.directories th, table.directories td {
  text-align: left;
  padding: 0.1rem 1rem 0.1rem 0;
}
table.directories td:last-child {
  text-align: right;
}
#search-results {
  overflow-wrap: anywhere;
}
#search-results pre {
  max-width: 78ch;
  white-space: pre-wrap;
  margin: 0.2rem 0 0.8rem;
  padding: 0.2rem 0.5ch;
  background: #0000aa;
  color: #aaaaaa;
  overflow-x: auto;
}
)css";

// The search (web/search_index.hpp has the parts it loads): it folds what was
// typed as the catalogue folds letter case, finds the entries of the words
// that hold its longest word, checks those against their texts where that
// word is not all that was typed, and shows the hits a page at a time, the
// matched text marked. A character that no catalogue byte shows matches
// nothing. Results are made as text nodes, never as markup.
constexpr std::string_view kSearchScript = R"js("use strict";
(function () {
  const meta = window.vellumSearchMeta;
  const form = document.getElementById("search-form");
  const input = document.getElementById("search-text");
  const status = document.getElementById("search-status");
  const results = document.getElementById("search-results");
  const pager = document.getElementById("search-pages");
  const previousPage = document.getElementById("search-previous");
  const nextPage = document.getElementById("search-next");
  const perPage = 50;

  // Each glyph's folded byte; the capitals, to fold a text in one pass.
  const glyphs = Array.from(meta.glyphs);
  const folded = Array.from(meta.folded);
  const byteOf = new Map();
  const fold = new Map();
  const capitals = [];
  glyphs.forEach(function (glyph, i) {
    if (!byteOf.has(folded[i])) byteOf.set(folded[i], glyphs.indexOf(folded[i]));
    if (fold.has(glyph)) return;
    fold.set(glyph, folded[i]);
    if (folded[i] !== glyph) capitals.push(glyph.replace(/[\\\]^-]/g, "\\$&"));
  });
  const capital = new RegExp("[" + capitals.join("") + "]", "g");
  function foldText(text) {
    return text.replace(capital, function (c) { return fold.get(c); });
  }
  function foldedNeedle(text) {
    let needle = "";
    for (const character of text) {
      const f = fold.get(character);
      if (f === undefined) return null;
      needle += f;
    }
    return needle;
  }
  function isWordGlyph(glyph) {
    return meta.wordBytes[byteOf.get(glyph)] === "1";
  }

  // The parts, each a script that hands its data to vellumSearchPart.
  const parts = new Map();
  const loading = new Map();
  window.vellumSearchPart = function (name, data) { parts.set(name, data); };
  function load(name) {
    if (!loading.has(name)) {
      loading.set(name, new Promise(function (resolve, reject) {
        const script = document.createElement("script");
        script.src = "search/" + name + ".js";
        script.onload = function () { resolve(parts.get(name)); };
        script.onerror = function () { reject(new Error("search/" + name + ".js is missing")); };
        document.head.append(script);
      }));
    }
    return loading.get(name);
  }

  // A part of words, as a map of each word to its entries or to the part
  // that holds them.
  const wordMaps = new Map();
  async function wordPart(number) {
    const name = "w-" + String(number).padStart(3, "0");
    if (!wordMaps.has(name)) {
      const data = await load(name);
      const map = new Map();
      if (data[0] !== "") data[0].split(" ").forEach(function (w, i) { map.set(w, data[1][i]); });
      wordMaps.set(name, map);
    }
    return wordMaps.get(name);
  }
  function partOf(word) {
    let hash = 2166136261;
    for (let i = 0; i < 3; ++i) {
      hash ^= byteOf.get(word[i]);
      hash = Math.imul(hash, 16777619) >>> 0;
    }
    return hash % meta.parts;
  }
  function entriesOf(posting) {
    const numbers = [];
    let last = 0;
    for (const step of posting.split(",")) {
      last += parseInt(step, 36);
      numbers.push(last);
    }
    return numbers;
  }

  // The listing of an entry number, and its texts.
  function listingOf(entry) {
    let low = 0, high = meta.listings.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (meta.listings[middle][3] <= entry) low = middle; else high = middle - 1;
    }
    return low;
  }
  const foldedTexts = new Map();
  async function textsOf(listing) {
    const entries = await load(meta.listings[listing][2]);
    if (!foldedTexts.has(listing)) {
      foldedTexts.set(listing, entries.map(function (e) { return foldText(e[2]); }));
    }
    return entries;
  }

  // The entries that may hold the needle: those of every word that holds
  // its longest word (numbers are not among the words); null when it has
  // no such word of three characters.
  async function candidates(needle) {
    const words = wordsOf(needle).filter(function (w) { return !/^[0-9]+$/.test(w); });
    const longest = words.reduce(function (a, b) { return b.length > a.length ? b : a; }, "");
    if (longest.length < 3) return null;
    const part = await wordPart(partOf(longest));
    const lists = [];
    for (const [word, posting] of part) {
      if (!word.includes(longest)) continue;
      const entries = typeof posting === "number" ? (await wordPart(posting)).get(word) : posting;
      lists.push(entriesOf(entries));
    }
    // One word's entries come in order; those of several are merged.
    let entries = lists.length === 1 ? lists[0] : [];
    if (lists.length > 1) {
      const all = Uint32Array.from([].concat(...lists)).sort();
      entries = Array.from(all.filter(function (n, i) { return i === 0 || all[i - 1] !== n; }));
    }
    return {entries: entries, certain: longest === needle};
  }
  function wordsOf(needle) {
    const words = [];
    let word = "";
    for (const glyph of needle) {
      if (isWordGlyph(glyph)) {
        word += glyph;
      } else if (word !== "") {
        words.push(word);
        word = "";
      }
    }
    if (word !== "") words.push(word);
    return words;
  }

  // The hits: every entry whose folded text holds the needle, in order.
  async function hitsOf(needle) {
    const found = await candidates(needle);
    if (found !== null && found.certain) return found.entries;
    const listings = found === null ? meta.listings.map(function (_, i) { return i; })
      : Array.from(new Set(found.entries.map(listingOf)));
    await Promise.all(listings.map(textsOf));
    const check = function (entry) {
      const listing = listingOf(entry);
      return foldedTexts.get(listing)[entry - meta.listings[listing][3]].includes(needle);
    };
    if (found !== null) return found.entries.filter(check);
    const hits = [];
    listings.forEach(function (listing) {
      foldedTexts.get(listing).forEach(function (text, i) {
        if (text.includes(needle)) hits.push(meta.listings[listing][3] + i);
      });
    });
    return hits;
  }

  // The text with each place that holds the needle in a mark element.
  function marked(text, foldedText, needle) {
    const line = document.createElement("pre");
    let from = 0;
    for (let at = foldedText.indexOf(needle); at >= 0 && needle !== "";
         at = foldedText.indexOf(needle, at + needle.length)) {
      line.append(text.slice(from, at));
      const mark = document.createElement("mark");
      mark.textContent = text.slice(at, at + needle.length);
      line.append(mark);
      from = at + needle.length;
    }
    line.append(text.slice(from));
    return line;
  }

  async function show(hit, needle) {
    const listing = listingOf(hit);
    const [page, caption] = meta.listings[listing];
    const entry = (await textsOf(listing))[hit - meta.listings[listing][3]];
    const text = entry[2];
    const item = document.createElement("li");
    const link = document.createElement("a");
    link.href = page + "#" + encodeURIComponent(entry[0]);
    const named = entry[1] !== "" ? entry[1] : text.trim().slice(0, 60);
    link.textContent = caption + ": " + named;
    item.append(link, marked(text, foldedTexts.get(listing)[hit - meta.listings[listing][3]],
                             needle));
    return item;
  }

  let asked = 0;  // the latest search; an older one that ends later is dropped
  let hits = [];
  let needle = "";
  let page = 0;

  async function showPage(number, search) {
    page = number;
    const first = page * perPage;
    const shown = hits.slice(first, first + perPage);
    const items = await Promise.all(shown.map(function (hit) { return show(hit, needle); }));
    if (search !== asked) return;
    results.replaceChildren(...items);
    results.start = first + 1;
    const count = hits.length === 1 ? "1 entry" : hits.length + " entries";
    status.textContent = hits.length <= perPage ? count
      : count + ", " + (first + 1) + " to " + (first + shown.length) + " shown";
    pager.hidden = hits.length <= perPage;
    previousPage.disabled = page === 0;
    nextPage.disabled = first + perPage >= hits.length;
  }

  async function search(text) {
    const search = ++asked;
    if (text === "") {
      results.replaceChildren();
      pager.hidden = true;
      status.textContent = "Type a text to look for.";
      return;
    }
    status.textContent = "Searching\u2026";
    const folded = foldedNeedle(text);
    try {
      const found = folded === null ? [] : await hitsOf(folded);
      if (search !== asked) return;
      hits = found;
      needle = folded === null ? "" : folded;
      await showPage(0, search);
    } catch (e) {
      if (search === asked) status.textContent = "The search could not load its index: " + e.message;
    }
  }

  function remember(text) {
    try {
      const url = new URL(window.location.href);
      url.searchParams.set("q", text);
      window.history.replaceState(null, "", url);
    } catch (e) {
      // Some browsers refuse this for file: pages; the search still works.
    }
  }

  form.addEventListener("submit", function (event) {
    event.preventDefault();
    search(input.value);
  });
  input.addEventListener("input", function () {
    search(input.value);
    remember(input.value);
  });
  previousPage.addEventListener("click", function () { showPage(page - 1, asked); });
  nextPage.addEventListener("click", function () { showPage(page + 1, asked); });
  const question = new URLSearchParams(window.location.search).get("q");
  if (question !== null) {
    input.value = question;
    search(question);
  }
})();
)js";

// The site's icon: a disc, in the viewer's colours.
constexpr std::string_view kFavIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">"
    "<rect width=\"32\" height=\"32\" rx=\"4\" fill=\"#0000aa\"/>"
    "<circle cx=\"16\" cy=\"16\" r=\"12\" fill=\"#aaaaaa\" stroke=\"#ffff55\" stroke-width=\"2\"/>"
    "<circle cx=\"16\" cy=\"16\" r=\"3\" fill=\"#0000aa\"/></svg>\n";

// favicon.ico, drawn here from the same shapes as favicon.svg: a 32 x 32
// icon of 32-bit pixels (the BMP form every browser reads), each pixel the
// mean of 4 x 4 samples so that the edges are smooth as the SVG's.
constexpr int kIconSize = 32;
// Samples along each side of a pixel, so 16 in all. They stand at 0.125, 0.375, 0.625 and 0.875 of
// the pixel's width and height, evenly about its middle.
constexpr int kSamples = 4;

// Serves both as one point's colour, with each part from 0 to 255, and as the running sum of a
// pixel's samples, where the three colours are held multiplied by alpha. The order of the fields
// matters: the initialisers below are positional, and the icon's bytes go out in the same order.
struct Colour {
  // The zeros are relied on twice: they make the clear colour, and they start each pixel's sum.
  double blue = 0, green = 0, red = 0, alpha = 0;
};

// The SVG's picture at a point: the rounded square (corners of radius 4),
// the grey disc of radius 12 in a yellow ring 2 wide, the hole of radius 3.
Colour IconAt(double x, double y) {
  // The blue part stands first, so this is the SVG's #0000aa and not a red. Alpha is 0 or 255 at a
  // single point; values between come only from averaging samples.
  constexpr Colour kBlue{0xAA, 0, 0, 255}, kGrey{0xAA, 0xAA, 0xAA, 255};
  // Yellow is #ffff55, again with blue first. Clear has alpha 0, so in the weighted sum it adds
  // nothing to any colour.
  constexpr Colour kYellow{0x55, 0xFF, 0xFF, 255}, kClear{};
  // The nearest point of the inner square from 4 to 28, on which the corner circles have their
  // centres. Beside a straight edge only one coordinate is moved, in a corner both are, so a
  // single distance test does for edges and corners alike.
  const double cx = std::clamp(x, 4.0, 28.0), cy = std::clamp(y, 4.0, 28.0);
  // Compares squares, 16 being the corner radius 4 squared. At (0.125, 0.125) the nearest point is
  // (4, 4) and the sum is about 30, so the point is clear; at (16, 0.125) it is (16, 4) and the
  // sum about 15, so the point is inside.
  if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > 16.0) return kClear;
  // Distance from the middle of the picture, which the disc, the ring and the hole share.
  const double r = std::hypot(x - 16.0, y - 16.0);
  // The SVG's stroke is 2 wide and centred on radius 12, so the ring reaches from 11 to 13. The
  // hole and the ground outside the ring have the same blue and are settled together.
  if (r <= 3.0 || r > 13.0) return kBlue;
  // Here r is above 3 and at most 13, so one comparison parts the disc from its ring.
  return r <= 11.0 ? kGrey : kYellow;
}

// Appends the lowest `bytes` bytes of the value, lowest first, whatever the byte order of the
// machine. Higher bits are dropped without notice, and `bytes` must not exceed 4, since a shift by
// 32 or more is undefined for a 32-bit value.
void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  // For example 4264, which is 0x10A8, goes out in four bytes as A8 10 00 00.
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Builds the whole file in memory: 22 bytes of directory, 40 of bitmap header, 4096 of pixels and
// 128 of mask, 4286 in all. The sizes are written before the data they describe, so a change to
// what the loop appends must be matched in the constants here.
std::string MakeFavIconIco() {
  // Four bytes for each of 1024 pixels: 4096.
  constexpr std::uint32_t kPixelBytes = kIconSize * kIconSize * 4;
  // One bit a pixel, 128 bytes. Mask rows must fill whole groups of 4 bytes, which 32 pixels do
  // exactly; a width that is no multiple of 32 would need padding here and in the loop.
  constexpr std::uint32_t kMaskBytes = kIconSize * kIconSize / 8;  // rows of 4 bytes
  // The sum of the header fields appended below: three of 4 bytes, two of 2, two of 4 and the last
  // four of 4.
  constexpr std::uint32_t kHeaderBytes = 40;
  std::string out;
  // The icon directory: one image, then where it is.
  AppendLittleEndian(out, 0, 2);
  AppendLittleEndian(out, 1, 2);  // an icon
  AppendLittleEndian(out, 1, 2);  // of one image
  // Width, then height, in one byte each, which 32 fits. A size above 255 would be cut by the
  // cast.
  out += static_cast<char>(kIconSize);
  out += static_cast<char>(kIconSize);
  // Two fields of one byte written as one: the count of palette colours and a reserved byte.
  AppendLittleEndian(out, 0, 2);  // no palette
  AppendLittleEndian(out, 1, 2);  // planes
  // Bits per pixel; the bitmap's header repeats the planes and this number, and the two places
  // must agree.
  AppendLittleEndian(out, 32, 2);
  // The image's size from its header to the end of its mask: 40 + 4096 + 128 = 4264. The directory
  // itself is not counted.
  AppendLittleEndian(out, kHeaderBytes + kPixelBytes + kMaskBytes, 4);
  // The offset from the start of the file: 6 bytes for the three fields at the top and 16 for this
  // one entry. A second image would add another entry and move it.
  AppendLittleEndian(out, 22, 4);  // right after this directory
  // The bitmap's header: twice the height, for the pixels and the mask.
  AppendLittleEndian(out, kHeaderBytes, 4);
  AppendLittleEndian(out, kIconSize, 4);
  // 64 for a picture of 32 rows. The number is positive, which in a BMP means that the bottom row
  // comes first, and the loop below has to keep to that order.
  AppendLittleEndian(out, 2 * kIconSize, 4);
  AppendLittleEndian(out, 1, 2);
  AppendLittleEndian(out, 32, 2);
  AppendLittleEndian(out, 0, 4);  // not compressed
  // The bytes after the header, 4096 + 128 = 4224, so 40 fewer than the size in the directory.
  AppendLittleEndian(out, kPixelBytes + kMaskBytes, 4);
  // Resolution across and down, colours used and colours that matter: none of them is needed
  // without a palette, but their 16 bytes complete the header's 40.
  for (int i = 0; i < 4; ++i) AppendLittleEndian(out, 0, 4);
  // Rows bottom up, blue green red alpha, each colour weighted by its cover.
  std::string mask;
  // One pass makes both the pixels and the mask, so their rows run in the same order. The mask has
  // to follow the last pixel row, which is why it is gathered in a string of its own.
  for (int row = kIconSize - 1; row >= 0; --row) {
    // One bit for each column, so the type holds a row of at most 32 pixels.
    std::uint32_t clear_bits = 0;
    for (int column = 0; column < kIconSize; ++column) {
      Colour sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples are taken at the middles of a 4 x 4 grid within the pixel, so the points run
          // from 0.125 to 31.875 and none falls on the picture's border.
          const auto c = IconAt(column + (sx + 0.5) / kSamples, row + (sy + 0.5) / kSamples);
          // Weighting by alpha keeps clear samples from darkening the edge. With 8 blue and 8
          // clear samples the blue sum is 170 * 255 * 8 and the alpha sum 2040, and their quotient
          // is still 170; a plain mean would give 85.
          sum = {sum.blue + c.blue * c.alpha, sum.green + c.green * c.alpha,
                 sum.red + c.red * c.alpha, sum.alpha + c.alpha};
        }
      }
      // A pixel without any cover has sums of 0; dividing by 1 leaves its colours 0 where 0 / 0
      // would give no number.
      const double cover = sum.alpha > 0 ? sum.alpha : 1;
      // The colours are divided by the cover, but alpha by the count of samples, clear ones
      // included: 8 covered samples of 16 give 2040 / 16 = 127.5. The list's order is the order of
      // the bytes in the file.
      for (const double part : {sum.blue / cover, sum.green / cover, sum.red / cover,
                                sum.alpha / (kSamples * kSamples)}) {
        // Each part is a mean of values from 0 to 255, so the rounded number fits the byte; 127.5
        // becomes 128. It passes through an unsigned type first because char may be signed.
        out += static_cast<char>(static_cast<std::uint8_t>(std::lround(part)));
      }
      // Only a pixel with all 16 samples clear is masked out; a partly covered one leaves its bit
      // 0 and relies on alpha. Comparing with 0 is exact, as the sum is made of 0s and 255s. Pixel
      // (0, 0) is wholly clear, while (1, 1) has one clear sample and gets alpha 239.
      if (sum.alpha == 0) clear_bits |= 0x80000000U >> column;
    }
    // Highest byte first, the reverse of AppendLittleEndian, because column 0 is the highest bit.
    // The top row, clear only at its two ends, is 0x80000001 and goes out as 80 00 00 01.
    for (int shift = 24; shift >= 0; shift -= 8) {
      mask += static_cast<char>((clear_bits >> shift) & 0xFF);  // the leftmost pixel first
    }
  }
  return out + mask;
}

}  // namespace

// Draws the icon anew at each call, and the caller owns the string; the three functions after it
// return views of constants, which stay valid as long as the program runs.
std::string FavIconIco() { return MakeFavIconIco(); }
// The sheet names elements by the ids and classes of the pages' markup, and #search-results and
// #search-pages are looked up by the search script too, so a renamed id has to change in each
// place.
std::string_view StyleSheet() { return kStyleSheet; }
// The script reads window.vellumSearchMeta and looks up its form, fields and buttons as soon as it
// runs, so a page must have loaded search/meta.js and hold those elements before it.
std::string_view SearchScript() { return kSearchScript; }
// The shapes and colours stand here as SVG text and again as numbers in IconAt; a change to one
// has to be made in the other for the two icons to stay alike.
std::string_view FavIcon() { return kFavIcon; }

}  // namespace vellum::web
