"use strict";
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

  // The hits of one search, in order, found as far as they are asked for:
  // the candidates (every entry, without any) are checked against their
  // texts a few listings at a time, so that a page of hits loads the texts
  // of about the listings it shows. One word's hits are known at once.
  const listingsAtOnce = 2;
  function hitFinder(needle, found) {
    if (found !== null && found.certain) {
      return {hits: found.entries, done: true, upTo: function () { return Promise.resolve(); }};
    }
    const queue = [];  // the listings to read, in order, with their candidates
    if (found === null) {
      meta.listings.forEach(function (_, listing) { queue.push({listing: listing, entries: null}); });
    } else {
      for (const entry of found.entries) {
        const listing = listingOf(entry);
        if (queue.length === 0 || queue[queue.length - 1].listing !== listing) {
          queue.push({listing: listing, entries: []});
        }
        queue[queue.length - 1].entries.push(entry);
      }
    }
    let next = 0;
    let running = Promise.resolve();
    const finder = {hits: [], done: queue.length === 0};
    async function check(wanted) {
      while (finder.hits.length < wanted && next < queue.length) {
        const batch = queue.slice(next, next + listingsAtOnce);
        next += batch.length;
        await Promise.all(batch.map(function (b) { return textsOf(b.listing); }));
        for (const b of batch) {
          const first = meta.listings[b.listing][3];
          const texts = foldedTexts.get(b.listing);
          const entries = b.entries !== null ? b.entries
            : texts.map(function (_, i) { return first + i; });
          for (const entry of entries) {
            if (texts[entry - first].includes(needle)) finder.hits.push(entry);
          }
        }
      }
      finder.done = next >= queue.length;
    }
    // One check at a time, so that the hits stay in order.
    finder.upTo = function (wanted) {
      running = running.then(function () { return check(wanted); });
      return running;
    };
    return finder;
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
  let finder = hitFinder("", {entries: [], certain: true});
  let needle = "";
  let page = 0;

  async function showPage(number, ticket) {
    page = number;
    const first = page * perPage;
    await finder.upTo(first + perPage + 1);  // one more: whether a next page has any
    if (ticket !== asked) return;
    const hits = finder.hits;
    const shown = hits.slice(first, first + perPage);
    const items = await Promise.all(shown.map(function (hit) { return show(hit, needle); }));
    if (ticket !== asked) return;
    results.replaceChildren(...items);
    results.start = first + 1;
    // Hits checked against their texts are counted as far as the pages shown.
    const count = !finder.done ? "at least " + hits.length + " entries"
      : hits.length === 1 ? "1 entry" : hits.length + " entries";
    const onePage = finder.done && hits.length <= perPage;
    status.textContent = onePage ? count
      : count + ", " + (first + 1) + " to " + (first + shown.length) + " shown";
    pager.hidden = onePage;
    previousPage.disabled = page === 0;
    nextPage.disabled = first + perPage >= hits.length;
  }

  async function search(text) {
    const ticket = ++asked;
    if (text === "") {
      results.replaceChildren();
      pager.hidden = true;
      status.textContent = "Type a text to look for.";
      return;
    }
    status.textContent = "Searching\u2026";
    const typed = foldedNeedle(text);
    try {
      const found = typed === null ? {entries: [], certain: true} : await candidates(typed);
      if (ticket !== asked) return;
      finder = hitFinder(typed === null ? "" : typed, found);
      needle = typed === null ? "" : typed;
      await showPage(0, ticket);
    } catch (e) {
      if (ticket === asked) status.textContent = "The search could not load its index: " + e.message;
    }
  }

  function remember(text) {
    try {
      const url = new URL(window.location.href);
      url.searchParams.set("q", text);
      window.history.replaceState(null, "", url);
    } catch {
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
