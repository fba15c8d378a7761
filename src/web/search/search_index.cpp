#include "web/search/search_index.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "web/base/html_text.hpp"

namespace vellum::web {
namespace {

constexpr std::size_t kShortestWord = 3;  // a word's pieces are of three bytes
constexpr unsigned kEntryBits = 15;       // a listing has at most 32767 entries
constexpr std::uint32_t kEntryMask = (1U << kEntryBits) - 1;
// A word held by more entries than this keeps them in one part only.
constexpr std::size_t kCopiedPostings = 8;
// About this many bytes of text per part of words.
constexpr std::uint64_t kTextPerPart = 64 * 1024;
constexpr std::uint32_t kMostParts = 1024;
// The threads that make the parts of words at the end.
constexpr std::size_t kPartThreads = 4;
constexpr std::uint32_t kNoPosting = 0xFFFFFFFF;  // above every (listing << 15 | entry)

std::uint64_t HashOf(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::uint8_t Byte(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]);
}

std::string PartName(std::uint32_t part) {
  char name[16];
  std::snprintf(name, sizeof name, "w-%03u", part);
  return name;
}

// Numbers (sizes, counts) are left out of the words: there are about as
// many as files, each in one entry, and a visitor seldom looks for one; a
// search for a number alone reads the texts.
bool IsNumber(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsSearchWordByte(std::uint8_t folded) {
  return (folded >= '0' && folded <= '9') || (folded >= 'a' && folded <= 'z') ||
         (folded >= 0x80 && folded <= 0xA5) || (folded >= 0xE0 && folded <= 0xEE);
}

std::uint32_t SearchPartOf(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint32_t parts) {
  std::uint32_t hash = 2166136261U;
  for (const std::uint8_t byte : {a, b, c}) {
    hash ^= byte;
    hash *= 16777619U;
  }
  return hash % parts;
}

std::string TextPartName(std::int16_t disc, std::int16_t directory_no) {
  char name[16];
  std::snprintf(name, sizeof name, "t-%d-%02d", disc, directory_no);
  return name;
}

std::string TextPart(std::string_view name, const std::vector<SiteEntry>& entries) {
  std::size_t size = 64;
  for (const auto& entry : entries) size += entry.shown_text.size() + entry.anchor.size() + 24;
  std::string out;
  out.reserve(size);
  out += "vellumSearchPart(\"";
  out += name;
  out += "\", [";
  for (std::size_t e = 0; e < entries.size(); ++e) {
    out += e == 0 ? "\n[" : ",\n[";
    AppendScriptString(out, entries[e].anchor);
    out += ',';
    AppendScriptString(out, entries[e].file_name);
    out += ',';
    AppendScriptString(out, entries[e].shown_text);
    out += ']';
  }
  out += "]);\n";
  return out;
}

SearchWords::SearchWords(const std::array<std::uint8_t, 256>& fold, SiteWriter write)
    : fold_(fold), write_(std::move(write)), word_starts_{0}, slots_(1U << 16, 0) {}

void SearchWords::AddListing(std::uint32_t listing, const std::vector<SiteEntry>& entries) {
  // Only the texts wait for the thread, one after another: a listing's
  // entries take about three times their bytes. std::function wants a
  // copyable job, so they go in a shared holder.
  auto texts = std::make_shared<ListingTexts>();
  std::size_t size = 0;
  for (const auto& entry : entries) size += entry.shown_text.size();
  texts->bytes.reserve(size);
  texts->ends.reserve(entries.size());
  for (const auto& entry : entries) {
    texts->bytes += entry.shown_text;
    texts->ends.push_back(static_cast<std::uint32_t>(texts->bytes.size()));
  }
  thread_.Run([this, listing, texts] { Take(listing, *texts); });
}

std::uint32_t SearchWords::WordId(std::string_view word) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = HashOf(word) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) {
      const auto id = static_cast<std::uint32_t>(postings_.size());
      slots_[slot] = id + 1;
      spellings_ += word;
      word_starts_.push_back(static_cast<std::uint32_t>(spellings_.size()));
      postings_.emplace_back();
      last_posting_.push_back(kNoPosting);
      first_seen_.push_back(~std::uint64_t{0});
      if (postings_.size() * 2 > slots_.size()) {  // keep it at most half full
        std::vector<std::uint32_t> larger(slots_.size() * 2, 0);
        const std::size_t larger_mask = larger.size() - 1;
        for (std::uint32_t w = 0; w < postings_.size(); ++w) {
          const std::string_view spelling(spellings_.data() + word_starts_[w],
                                          word_starts_[w + 1] - word_starts_[w]);
          std::size_t at = HashOf(spelling) & larger_mask;
          while (larger[at] != 0) at = (at + 1) & larger_mask;
          larger[at] = w + 1;
        }
        slots_ = std::move(larger);
      }
      return id;
    }
    const std::uint32_t id = held - 1;
    if (word_starts_[id + 1] - word_starts_[id] == word.size() &&
        std::string_view(spellings_.data() + word_starts_[id], word.size()) == word) {
      return id;
    }
  }
}

void SearchWords::Take(std::uint32_t listing, const ListingTexts& texts) {
  for (std::size_t e = 0; e < texts.ends.size(); ++e) {
    const auto number = listing << kEntryBits | static_cast<std::uint32_t>(e);
    const std::uint32_t from = e == 0 ? 0 : texts.ends[e - 1];
    const std::string_view text = std::string_view(texts.bytes).substr(from, texts.ends[e] - from);
    text_bytes_ += text.size();
    folded_.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      folded_[i] = static_cast<char>(fold_[static_cast<std::uint8_t>(text[i])]);
    }
    std::size_t i = 0;
    std::uint64_t nth = 0;  // the entry's words so far
    while (i < folded_.size()) {
      if (!IsSearchWordByte(Byte(folded_, i))) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      ++nth;
      while (i < folded_.size() && IsSearchWordByte(Byte(folded_, i))) ++i;
      if (i - start < kShortestWord ||
          IsNumber(std::string_view(folded_).substr(start, i - start))) {
        continue;
      }
      const std::uint32_t word = WordId(std::string_view(folded_).substr(start, i - start));
      AddPosting(word, number);
      const std::uint64_t seen = std::uint64_t{number} << 16 | std::min<std::uint64_t>(nth, 0xFFFF);
      first_seen_[word] = std::min(first_seen_[word], seen);
    }
  }
}

void SearchWords::AddPosting(std::uint32_t word, std::uint32_t number) {
  std::uint32_t& last = last_posting_[word];
  if (last == number) return;  // the entry holds the word more than once
  const std::int64_t step = static_cast<std::int64_t>(number) -
                            (last == kNoPosting ? 0 : static_cast<std::int64_t>(last));
  last = number;
  auto zigzag = static_cast<std::uint64_t>(step < 0 ? -2 * step - 1 : 2 * step);
  std::string& bytes = postings_[word];
  // A word's steps grow by a quarter at a time, not by doubling: they are
  // most of what the export holds.
  if (bytes.capacity() - bytes.size() < 10)
    bytes.reserve(bytes.capacity() + bytes.capacity() / 4 + 16);
  while (zigzag >= 0x80) {
    bytes += static_cast<char>((zigzag & 0x7F) | 0x80);
    zigzag >>= 7;
  }
  bytes += static_cast<char>(zigzag);
}

namespace {

std::uint64_t NextStep(const std::string& bytes, std::size_t& at) {
  std::uint64_t zigzag = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<std::uint8_t>(bytes[at++]);
    zigzag |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return zigzag;
  }
}

std::int64_t StepValue(std::uint64_t zigzag) {
  return (zigzag & 1) != 0 ? -static_cast<std::int64_t>(zigzag >> 1) - 1
                           : static_cast<std::int64_t>(zigzag >> 1);
}

// The entries of one listing in a word's steps: they come one after
// another, ascending, as each listing is taken apart at once.
struct PostingRun {
  std::uint32_t first = 0;       // listing << 15 | entry
  std::size_t from = 0, to = 0;  // its steps after the first, in the bytes
};

void AppendBase36(std::string& out, std::uint32_t value) {
  char digits[8];
  int n = 0;
  do {
    const auto digit = value % 36;
    digits[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value /= 36;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

}  // namespace

void SearchWords::AppendEntriesOf(std::uint32_t w, const std::vector<std::uint32_t>& first_entry,
                                  std::string& out) const {
  const std::string& bytes = postings_[w];
  std::vector<PostingRun> runs;
  std::int64_t value = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    value += StepValue(NextStep(bytes, at));
    const auto n = static_cast<std::uint32_t>(value);
    if (runs.empty() || (runs.back().first >> kEntryBits) != (n >> kEntryBits)) {
      runs.push_back({n, at, at});
    }
    runs.back().to = at;
  }
  // Listings may have come in any order; their runs go by the index page's.
  std::sort(runs.begin(), runs.end(),
            [](const PostingRun& a, const PostingRun& b) { return a.first < b.first; });
  out += '"';
  std::uint32_t last = 0;
  bool first = true;
  for (const PostingRun& run : runs) {
    const std::uint32_t base = first_entry[run.first >> kEntryBits];
    std::int64_t n = run.first;
    for (std::size_t at = run.from;; n += StepValue(NextStep(bytes, at))) {
      const auto number = base + (static_cast<std::uint32_t>(n) & kEntryMask);
      if (!first) out += ',';
      first = false;
      AppendBase36(out, number - last);
      last = number;
      if (at >= run.to) break;
    }
  }
  out += '"';
}

void SearchWords::Write(const std::vector<SearchListingInfo>& listings) {
  thread_.Drain();
  WriteWords(listings);  // the thread, with nothing to do, leaves the words alone
}

void SearchWords::WriteWords(const std::vector<SearchListingInfo>& listings) {
  const auto& write = write_;
  std::vector<std::uint32_t> first_entry(listings.size() + 1, 0);
  for (std::size_t l = 0; l < listings.size(); ++l) {
    first_entry[l + 1] = first_entry[l] + static_cast<std::uint32_t>(listings[l].entries);
  }
  const auto parts = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(text_bytes_ / kTextPerPart, 1, kMostParts));

  std::string meta =
      "\"use strict\";\n// Written by vellumtracker export-html.\nwindow.vellumSearchMeta = {\n"
      "\"parts\": " +
      std::to_string(parts) + ",\n\"glyphs\": ";
  std::string glyphs, folded, word_bytes;
  for (std::size_t b = 0; b < fold_.size(); ++b) {
    glyphs += static_cast<char>(b);
    folded += static_cast<char>(fold_[b]);
    word_bytes += IsSearchWordByte(static_cast<std::uint8_t>(b)) ? '1' : '0';
  }
  AppendScriptString(meta, glyphs);
  meta += ",\n\"folded\": ";
  AppendScriptString(meta, folded);
  meta += ",\n\"wordBytes\": \"" + word_bytes + "\",\n\"listings\": [";
  for (std::size_t l = 0; l < listings.size(); ++l) {
    meta += l == 0 ? "\n[\"" : ",\n[\"";
    meta += listings[l].page + "\", ";
    AppendScriptString(meta, listings[l].caption);
    meta += ", \"" + listings[l].part + "\", " + std::to_string(first_entry[l]) + "]";
  }
  meta += "\n]\n};\n";
  write("search/meta.js", meta);

  // Words in the order a reader of the listings in the index page's order
  // meets them, whatever order the listings came in.
  std::vector<std::uint32_t> order(postings_.size());
  std::iota(order.begin(), order.end(), 0U);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return first_seen_[a] < first_seen_[b]; });
  // The words of each part; the parts are then made and written one at a
  // time, so that only one is held.
  std::vector<std::vector<std::uint32_t>> words_of_part(parts);
  std::vector<std::uint32_t> in_parts;
  for (const auto w : order) {
    const std::string_view word = Spelling(w);
    in_parts.clear();
    for (std::size_t i = 0; i + kShortestWord <= word.size(); ++i) {
      in_parts.push_back(SearchPartOf(Byte(word, i), Byte(word, i + 1), Byte(word, i + 2), parts));
    }
    std::sort(in_parts.begin(), in_parts.end());
    in_parts.erase(std::unique(in_parts.begin(), in_parts.end()), in_parts.end());
    for (const auto p : in_parts) words_of_part[p].push_back(w);
  }
  // The parts are made on a few threads at once, each taking the next part
  // not yet taken; what one threw is thrown here once all have ended.
  std::mutex lock;     // over next_part and failure
  std::mutex writing;  // `write` takes one file at a time
  std::uint32_t next_part = 0;
  std::exception_ptr failure;
  auto make_parts = [&] {
    for (;;) {
      std::uint32_t p = 0;
      {
        const std::lock_guard hold(lock);
        if (failure || next_part >= parts) return;
        p = next_part++;
      }
      try {
        const std::string content = MakePart(p, parts, words_of_part[p], first_entry);
        const std::lock_guard one_at_a_time(writing);
        write("search/" + PartName(p) + ".js", content);
      } catch (...) {
        const std::lock_guard hold(lock);
        if (!failure) failure = std::current_exception();
        return;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < kPartThreads; ++t) helpers.emplace_back(make_parts);
    make_parts();
  }
  if (failure) std::rethrow_exception(failure);
}

// Part `p` of `parts`, holding the words `words_of_part`, which it lets go
// of.
std::string SearchWords::MakePart(std::uint32_t p, std::uint32_t parts,
                                  std::vector<std::uint32_t>& words_of_part,
                                  const std::vector<std::uint32_t>& first_entry) const {
  std::string words;  // the spellings, a blank between them (CP437)
  for (const auto w : words_of_part) {
    if (!words.empty()) words += ' ';
    words += Spelling(w);
  }
  const std::string name = PartName(p);
  std::string out = "vellumSearchPart(\"" + name + "\", [";
  AppendScriptString(out, words);
  out += ",\n[";
  bool first = true;
  for (const auto w : words_of_part) {
    if (!first) out += ',';
    first = false;
    const std::string_view word = Spelling(w);
    const std::uint32_t own = SearchPartOf(Byte(word, 0), Byte(word, 1), Byte(word, 2), parts);
    if (p == own || PostingCount(w) <= kCopiedPostings) {
      AppendEntriesOf(w, first_entry, out);
    } else {
      out += std::to_string(own);
    }
  }
  out += "]]);\n";
  std::vector<std::uint32_t>().swap(words_of_part);
  return out;
}

std::string_view SearchWords::Spelling(std::uint32_t w) const {
  return std::string_view(spellings_.data() + word_starts_[w],
                          word_starts_[w + 1] - word_starts_[w]);
}

std::size_t SearchWords::PostingCount(std::uint32_t w) const {
  // Each step's last byte is the one below 0x80.
  const std::string& bytes = postings_[w];
  return static_cast<std::size_t>(
      std::count_if(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }));
}

}  // namespace vellum::web
