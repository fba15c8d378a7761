"use strict";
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
