#include "catalogue/listing_search.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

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
  AppendEntry(record_texts, entry, kShown, out);
  return out;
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
  if (!can_match_ || folded_.empty()) return spans;
  std::string folded;
  folded.reserve(shown_text.size());
  for (const char c : shown_text) folded.push_back(kShownFolded[static_cast<std::uint8_t>(c)]);
  for (auto at = folded.find(folded_); at != std::string::npos;
       at = folded.find(folded_, at + folded_.size())) {
    spans.push_back({at, at + folded_.size()});
  }
  return spans;
}

std::vector<ListingEntry> SearchListing(std::span<const std::string_view> record_texts,
                                        const EntryMatcher& matcher,
                                        std::span<const std::size_t> named_records) {
  std::vector<ListingEntry> found;
  std::string buffer;  // one for all entries: most of a listing does not match
  for (const auto& entry : SplitEntries(record_texts, named_records)) {
    if (matcher.Matches(record_texts, entry, buffer)) found.push_back(entry);
  }
  return found;
}

}  // namespace vellum::catalogue
