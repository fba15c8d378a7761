#include "catalogue/listing_search.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "catalogue/listing_record.hpp"
#include "format/shown_text.hpp"
#include "text/cp437.hpp"
#include "text/letter_case.hpp"

namespace vellum::catalogue {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\0'; }

// The byte as a search sees it; the folded table also drops letter case.
constexpr const auto& kShown = format::kSearchShown;
constexpr const auto& kShownFolded = format::kSearchFold;

// Appends the record's shown text through `table`: the display form, without
// trailing blanks, a continuation also without leading ones, after one blank
// when `out` has text already. Bytes past a short record's end read as NULs,
// so as blanks.
void AppendShown(std::string_view text, bool continuation, const std::array<char, 256>& table,
                 std::string& out) {
  std::array<char, format::kDisplayWidth> shown;
  shown.fill(' ');
  std::size_t to = 0;
  for (std::size_t from = 0; from < text.size() && from < format::kTextSize; ++from) {
    if (format::IsHiddenColumn(from)) continue;
    shown[to++] = table[static_cast<std::uint8_t>(text[from])];
  }
  std::string_view piece(shown.data(), shown.size());
  const auto last = piece.find_last_not_of(' ');
  if (last == std::string_view::npos) return;
  piece = piece.substr(0, last + 1);
  if (continuation) piece.remove_prefix(piece.find_first_not_of(' '));
  if (!out.empty()) out.push_back(' ');
  out.append(piece);
}

void AppendEntry(std::span<const std::string_view> record_texts, const ListingEntry& entry,
                 const std::array<char, 256>& table, std::string& out) {
  for (std::size_t i = 0; i < entry.record_count; ++i) {
    AppendShown(record_texts[entry.first_record + i], i > 0, table, out);
  }
}

}  // namespace

std::vector<std::string_view> ListingRecordTexts(std::string_view file_bytes) {
  const auto count = static_cast<std::size_t>(RecordCount(file_bytes.size()));
  std::vector<std::string_view> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto start = std::min(file_bytes.size(), i * format::kRecordSize);
    texts.push_back(file_bytes.substr(start, format::kTextSize));
  }
  return texts;
}

void ListingRuns::Take(std::string_view bytes) {
  held_.append(bytes);
  taken_bytes_ += bytes.size();
  if (held_.size() < run_bytes_) return;
  // The run ends before the last whole record that starts an entry.
  for (std::size_t cut = held_.size() / format::kRecordSize; cut-- > 1;) {
    const auto text = std::string_view(held_).substr(cut * format::kRecordSize, format::kTextSize);
    if (!IsContinuationRecord(text)) {
      Hand(cut);
      held_.erase(0, cut * format::kRecordSize);
      return;
    }
  }
}

void ListingRuns::Finish() {
  const auto count = static_cast<std::size_t>(RecordCount(taken_bytes_));
  Hand(count - std::min(count, records_handed_));
  held_.clear();
}

void ListingRuns::Restart() {
  held_.clear();
  taken_bytes_ = 0;
  records_handed_ = 0;
}

void ListingRuns::Hand(std::size_t record_count) {
  texts_.clear();
  const std::string_view held(held_);
  for (std::size_t i = 0; i < record_count; ++i) {
    texts_.push_back(
        held.substr(std::min(held.size(), i * format::kRecordSize), format::kTextSize));
  }
  if (!texts_.empty()) run_(texts_, records_handed_);
  records_handed_ += record_count;
}

bool IsBlankRecord(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlank); }

bool IsContinuationRecord(std::string_view text) {
  // Column 23 is not shown, so a separator there (a listing that draws its
  // columns with lines) leaves the head blank as the user sees it.
  const auto head = text.substr(0, kEntryHeadColumns);
  const auto name_and_size = head.substr(0, kFileNameColumns);
  const auto date = head.substr(std::min(head.size(), kFileNameColumns + 1));
  // Column 32 is not shown either: what counts starts in column 33.
  const auto shown_rest = text.substr(std::min(text.size(), kEntryHeadColumns + 1));
  return IsBlankRecord(name_and_size) && IsBlankRecord(date) && !IsBlankRecord(shown_rest);
}

std::string_view FileName(std::string_view text) { return format::RecordFileName(text); }

bool IsFileRecord(std::string_view text) { return !FileName(text).empty(); }

bool IsHeadingRecord(std::string_view text) {
  const auto head = text.substr(0, kFileNameColumns - 1);
  return head.size() == kFileNameColumns - 1 &&
         std::all_of(head.begin(), head.end(), [](char c) { return c == '\xCD'; });
}

namespace {

bool TakesContinuations(const ListingEntry& entry, std::span<const std::string_view> record_texts) {
  return entry.is_file() || IsHeadingRecord(record_texts[entry.first_record]);
}

}  // namespace

std::vector<ListingEntry> SplitEntries(std::span<const std::string_view> record_texts,
                                       std::span<const std::size_t> named_records) {
  std::vector<ListingEntry> entries;
  auto next_named = named_records.begin();
  for (std::size_t i = 0; i < record_texts.size(); ++i) {
    const auto text = record_texts[i];
    if (!entries.empty() && TakesContinuations(entries.back(), record_texts) &&
        IsContinuationRecord(text)) {
      ++entries.back().record_count;
      continue;
    }
    while (next_named != named_records.end() && *next_named < i) ++next_named;
    const bool named = next_named != named_records.end() && *next_named == i;
    entries.push_back({i, 1, named || IsFileRecord(text) ? EntryKind::kFile : EntryKind::kOther});
  }
  return entries;
}

std::string JoinedShownText(std::span<const std::string_view> record_texts,
                            const ListingEntry& entry) {
  std::string out;
  JoinShownText(record_texts, entry, out);
  return out;
}

void JoinShownText(std::span<const std::string_view> record_texts, const ListingEntry& entry,
                   std::string& out) {
  out.clear();
  AppendEntry(record_texts, entry, kShown, out);
}

EntryMatcher::EntryMatcher(std::string_view cp437_text) {
  for (const char c : cp437_text) folded_.push_back(kShownFolded[static_cast<std::uint8_t>(c)]);
}

std::optional<EntryMatcher> EntryMatcher::FromUtf8(std::string_view text) {
  EntryMatcher matcher;
  while (!text.empty()) {
    const auto decoded = text::DecodeUtf8(text);
    if (!decoded) return std::nullopt;
    text.remove_prefix(decoded->length);
    const auto byte = text::UnicodeToCp437(decoded->code_point);
    if (byte) {
      matcher.folded_.push_back(kShownFolded[*byte]);
    } else {
      matcher.can_match_ = false;
    }
  }
  return matcher;
}

bool EntryMatcher::Matches(std::string_view shown_text) const {
  if (!can_match_) return false;
  if (folded_.empty()) return true;
  // Folding the text as it is compared keeps this free of allocations.
  const auto folded_equal = [](char text_char, char needle_char) {
    return kShownFolded[static_cast<std::uint8_t>(text_char)] == needle_char;
  };
  return std::search(shown_text.begin(), shown_text.end(), folded_.begin(), folded_.end(),
                     folded_equal) != shown_text.end();
}

bool EntryMatcher::Matches(std::span<const std::string_view> record_texts,
                           const ListingEntry& entry) const {
  std::string buffer;
  return Matches(record_texts, entry, buffer);
}

bool EntryMatcher::Matches(std::span<const std::string_view> record_texts,
                           const ListingEntry& entry, std::string& buffer) const {
  if (!can_match_) return false;
  buffer.clear();
  AppendEntry(record_texts, entry, kShownFolded, buffer);
  return std::string_view(buffer).find(folded_) != std::string_view::npos;
}

std::vector<MatchSpan> EntryMatcher::Spans(std::string_view shown_text) const {
  std::vector<MatchSpan> spans;
  std::string folded;
  Spans(shown_text, spans, folded);
  return spans;
}

void EntryMatcher::Spans(std::string_view shown_text, std::vector<MatchSpan>& spans,
                         std::string& folded) const {
  spans.clear();
  if (!can_match_ || folded_.empty()) return;
  folded.resize(shown_text.size());
  std::transform(shown_text.begin(), shown_text.end(), folded.begin(),
                 [](char c) { return kShownFolded[static_cast<std::uint8_t>(c)]; });
  for (auto at = folded.find(folded_); at != std::string::npos;
       at = folded.find(folded_, at + folded_.size())) {
    spans.push_back({at, at + folded_.size()});
  }
}

namespace {

// What a record must hold for an entry of it to match, the cheaper to
// test than the entry: a byte of one character of the search text, as the
// folded table makes it of any of its bytes; where the text has two
// characters side by side that neither a blank, a NUL nor a line break
// makes, the two together (a shown text joins records with a blank, so such
// a pair always comes from one record, in columns side by side but for a
// hidden column between them).
struct Anchor {
  std::array<char, 256> first{};  // the bytes of the first character
  std::size_t first_count = 0;
  std::array<bool, 256> second{};  // those of the second, when there is one
  bool pair = false;

  bool HeldBy(std::string_view text) const;
  std::size_t CountIn(std::span<const std::string_view> texts) const;
};

bool Anchor::HeldBy(std::string_view text) const {
  const char* const begin = text.data();
  for (std::size_t i = 0; i < first_count; ++i) {
    std::size_t from = 0;
    while (from < text.size()) {
      const auto* at =
          static_cast<const char*>(std::memchr(begin + from, first[i], text.size() - from));
      if (at == nullptr) break;
      if (!pair) return true;
      std::size_t next = static_cast<std::size_t>(at - begin) + 1;
      from = next;
      if (format::IsHiddenColumn(next)) ++next;
      if (next < text.size() && second[static_cast<std::uint8_t>(text[next])]) return true;
    }
  }
  return false;
}

// How many of the first records of a listing hold it: which characters of
// a search text are rarest differs from listing to listing (every file name
// of a listing of zips holds a Z).
constexpr std::size_t kSampleRecords = 32;

std::size_t Anchor::CountIn(std::span<const std::string_view> texts) const {
  std::size_t count = 0;
  for (const auto text : texts.first(std::min(texts.size(), kSampleRecords))) {
    count += HeldBy(text) ? 1 : 0;
  }
  return count;
}

bool MadeOfNothing(char folded) { return folded == kShownFolded[static_cast<std::uint8_t>(' ')]; }

Anchor AnchorOf(char first, std::optional<char> second) {
  Anchor anchor;
  for (std::size_t b = 0; b < 256; ++b) {
    if (kShownFolded[b] == first) anchor.first[anchor.first_count++] = static_cast<char>(b);
    if (second && kShownFolded[b] == *second) anchor.second[b] = true;
  }
  anchor.pair = second.has_value();
  return anchor;
}

// The anchor of the folded text rarest in `texts`: a pair where the text
// has one, else a character; none when the text is all blanks.
std::optional<Anchor> RarestAnchor(std::string_view folded,
                                   std::span<const std::string_view> texts) {
  std::optional<Anchor> best;
  std::size_t best_count = 0;
  const auto consider = [&](const Anchor& anchor) {
    const std::size_t count = anchor.CountIn(texts);
    if (!best || count < best_count) {
      best = anchor;
      best_count = count;
    }
  };
  for (std::size_t i = 0; i + 1 < folded.size(); ++i) {
    if (!MadeOfNothing(folded[i]) && !MadeOfNothing(folded[i + 1])) {
      consider(AnchorOf(folded[i], folded[i + 1]));
    }
  }
  if (best) return best;
  for (const char c : folded) {
    if (!MadeOfNothing(c)) consider(AnchorOf(c, std::nullopt));
  }
  return best;
}

// The entry that holds record `r`, given that an entry starts at `floor`
// (<= r), as SplitEntries splits the records: from the nearest record at or
// after `floor` and before `r` that must start an entry (one that is no
// continuation) on, entry by entry, to the one that holds `r`.
ListingEntry EntryAround(std::span<const std::string_view> texts,
                         std::span<const std::size_t> named_records, std::size_t floor,
                         std::size_t r) {
  std::size_t start = r;
  while (start > floor && IsContinuationRecord(texts[start])) --start;
  const auto entry_at = [&](std::size_t i) {
    const bool file =
        std::binary_search(named_records.begin(), named_records.end(), i) || IsFileRecord(texts[i]);
    return ListingEntry{i, 1, file ? EntryKind::kFile : EntryKind::kOther};
  };
  ListingEntry entry = entry_at(start);
  for (std::size_t i = start + 1; i < texts.size(); ++i) {
    const bool takes = entry.is_file() || IsHeadingRecord(texts[entry.first_record]);
    if (takes && IsContinuationRecord(texts[i])) {
      ++entry.record_count;
    } else if (i > r) {
      break;
    } else {
      entry = entry_at(i);
    }
  }
  return entry;
}

}  // namespace

std::vector<ListingEntry> SearchListing(std::span<const std::string_view> record_texts,
                                        const EntryMatcher& matcher,
                                        std::span<const std::size_t> named_records) {
  std::vector<ListingEntry> found;
  std::string buffer;  // one for all entries: most of a listing does not match
  const auto anchor =
      matcher.can_match() ? RarestAnchor(matcher.folded(), record_texts) : std::nullopt;
  if (!anchor) {
    for (const auto& entry : SplitEntries(record_texts, named_records)) {
      if (matcher.Matches(record_texts, entry, buffer)) found.push_back(entry);
    }
    return found;
  }
  // Only an entry with a record that holds a byte of the anchor can match:
  // the others are never built.
  std::size_t floor = 0;  // an entry starts here, and none before it is left
  for (std::size_t r = 0; r < record_texts.size(); ++r) {
    if (!anchor->HeldBy(record_texts[r])) continue;
    const auto entry = EntryAround(record_texts, named_records, floor, r);
    if (matcher.Matches(record_texts, entry, buffer)) found.push_back(entry);
    floor = entry.first_record + entry.record_count;
    r = floor - 1;
  }
  return found;
}

}  // namespace vellum::catalogue
