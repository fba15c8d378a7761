// The site's style sheet and search script: the same in every export.
#include "web/site_pages.hpp"

namespace vellum::web {
namespace {

// The viewer's colour screen: the header window bright white on red, the
// list window light grey on blue, both framed yellow on red; the linked
// entry reversed, as the viewer's cursor bar. Around it, the page follows
// the visitor's light or dark setting.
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
  white-space: pre;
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
.viewer-listing span {
  scroll-margin-top: 3rem;
}
table.directories {
  border-collapse: collapse;
  margin-bottom: 1.5rem;
}
table.directories th, table.directories td {
  text-align: left;
  padding: 0.1rem 1rem 0.1rem 0;
}
table.directories td:last-child {
  text-align: right;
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

// The search: the index (search-index.js) holds each entry's text joined over
// its records as the catalogue's search joins it, and how the catalogue folds
// letter case, glyph by glyph; this script folds the texts (once) and what was
// typed that same way, and looks for the one in the other. A character that
// no catalogue byte shows matches nothing. Results are made as text nodes,
// never as markup.
constexpr std::string_view kSearchScript = R"js("use strict";
(function () {
  const index = window.vellumSearchIndex;
  const form = document.getElementById("search-form");
  const input = document.getElementById("search-text");
  const status = document.getElementById("search-status");
  const results = document.getElementById("search-results");
  const shownAtMost = 500;

  const fold = new Map();
  const capitals = [];
  const glyphs = Array.from(index.glyphs);
  const folded = Array.from(index.folded);
  glyphs.forEach(function (glyph, i) {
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

  // Every entry of every directory, with its text folded at the first search.
  let entries = null;

  function allEntries() {
    if (entries !== null) return entries;
    entries = [];
    index.directories.forEach(function (directory) {
      directory[3].forEach(function (entry) {
        entries.push({directory: directory, anchor: entry[0], text: entry[1],
                      folded: foldText(entry[1])});
      });
    });
    return entries;
  }

  function show(hit) {
    const item = document.createElement("li");
    const link = document.createElement("a");
    link.href = hit.directory[1] + "#" + encodeURIComponent(hit.anchor);
    link.textContent = hit.directory[2];
    const line = document.createElement("pre");
    line.textContent = hit.text;
    item.append(link, line);
    results.append(item);
  }

  function search(text) {
    results.replaceChildren();
    if (text === "") {
      status.textContent = "Type a text to look for.";
      return;
    }
    const needle = foldedNeedle(text);
    const hits = needle === null ? [] : allEntries().filter(function (entry) {
      return entry.folded.includes(needle);
    });
    let summary = hits.length === 1 ? "1 entry" : hits.length + " entries";
    if (hits.length > shownAtMost) summary += ", the first " + shownAtMost + " shown";
    status.textContent = summary;
    hits.slice(0, shownAtMost).forEach(show);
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
  const asked = new URLSearchParams(window.location.search).get("q");
  if (asked !== null) {
    input.value = asked;
    search(asked);
  }
})();
)js";

}  // namespace

std::string_view StyleSheet() { return kStyleSheet; }
std::string_view SearchScript() { return kSearchScript; }

}  // namespace vellum::web
