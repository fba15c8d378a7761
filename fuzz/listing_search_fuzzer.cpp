// The listing search on arbitrary listings and search texts:
//  - the entries cover every record once, in order; only a file's entry and a
//    heading's have more than one record, and those are continuations;
//  - every piece of an entry's shown text finds that entry, in any letter
//    case, and so does its UTF-8 form as typed;
//  - SearchListing finds exactly the entries that match one by one;
//  - the spans of a match are in order, apart, and one is where the piece
//    was taken from or before it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/listing_search.hpp"
#include "fuzz_check.hpp"
#include "platform/fatal_error.hpp"
#include "text/cp437.hpp"
#include "text/letter_case.hpp"

namespace {

using namespace vellum::catalogue;

void CheckEntries(const std::vector<std::string_view>& texts,
                  const std::vector<ListingEntry>& entries) {
  std::size_t next = 0;
  for (const auto& entry : entries) {
    FUZZ_CHECK(entry.first_record == next && entry.record_count >= 1);
    FUZZ_CHECK(entry.is_file() == IsFileRecord(texts[next]));
    FUZZ_CHECK(entry.is_file() || entry.record_count == 1 || IsHeadingRecord(texts[next]));
    for (std::size_t i = 1; i < entry.record_count; ++i) {
      FUZZ_CHECK(IsContinuationRecord(texts[next + i]));
    }
    next += entry.record_count;
  }
  FUZZ_CHECK(next == texts.size());
}

void CheckPieceFindsItsEntry(const std::vector<std::string_view>& texts, const ListingEntry& entry,
                             std::size_t start, std::size_t length) {
  const auto shown = JoinedShownText(texts, entry);
  const auto piece = std::string_view(shown).substr(std::min(start, shown.size()), length);
  FUZZ_CHECK(EntryMatcher(piece).Matches(texts, entry));
  // Its spans: in order, apart, each as long as the piece, one where it was.
  const auto spans = EntryMatcher(piece).Spans(shown);
  FUZZ_CHECK(piece.empty() == spans.empty());
  std::size_t after = 0;
  bool found_at_start = false;
  for (const auto& span : spans) {
    FUZZ_CHECK(span.start >= after && span.end - span.start == piece.size());
    FUZZ_CHECK(EntryMatcher(shown.substr(span.start, piece.size())).Matches(piece));
    found_at_start = found_at_start || span.start <= std::min(start, shown.size());
    after = span.end;
  }
  FUZZ_CHECK(piece.empty() || found_at_start);
  FUZZ_CHECK(EntryMatcher(vellum::text::UpperCase(piece)).Matches(texts, entry));
  const auto typed = EntryMatcher::FromUtf8(vellum::text::Cp437ToUtf8(piece));
  FUZZ_CHECK(typed && typed->Matches(shown));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto needle = input.ConsumeRandomLengthString(16);
  const auto start = input.ConsumeIntegral<std::uint16_t>();
  const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 40);
  const std::string listing = input.ConsumeRemainingBytesAsString();
  const auto texts = ListingRecordTexts(listing);
  const auto entries = SplitEntries(texts);
  CheckEntries(texts, entries);
  if (!entries.empty())
    CheckPieceFindsItsEntry(texts, entries[start % entries.size()], start, length);

  const EntryMatcher matcher(needle);
  std::vector<ListingEntry> one_by_one;
  for (const auto& entry : entries) {
    if (matcher.Matches(texts, entry)) one_by_one.push_back(entry);
  }
  FUZZ_CHECK(SearchListing(texts, matcher) == one_by_one);
  (void)EntryMatcher::FromUtf8(needle);  // any bytes: decoded or refused, never more
  return 0;
}
