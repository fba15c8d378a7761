// find's search, apart from what is made of its results: it searches a
// listing and gives every matching entry, as a hit, to a sink.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/listing_search.hpp"
#include "format/file_names.hpp"

namespace vellum::app {

// One matching entry. Its views hold only while the sink is given it.
struct FindHit {
  std::int16_t disc = 0;
  std::int16_t directory_no = 0;
  std::string_view directory_name;  // CP437, without trailing blanks
  // "CD-ROM-1 07 Communications: " (format::DirectoryCaption and ": "), CP437.
  std::string_view caption;
  std::span<const std::string_view> records;  // the entry's record texts, CP437
  // CP437, the file's whole name (catalogue::EntryFileName); empty for a
  // heading, rule or banner.
  std::string_view file_name;
  // What matched (catalogue::JoinedShownText) and where; only for a sink
  // that wants them (HitSink::WantsMatches), else empty.
  std::string_view shown_text;
  std::span<const catalogue::MatchSpan> spans;
};

// Where the hits go, in listing order.
class HitSink {
 public:
  virtual ~HitSink() = default;
  virtual void Take(const FindHit& hit) = 0;
  // Whether hits need their shown text and spans, which cost a little.
  virtual bool WantsMatches() const = 0;
};

// The listing that records come from.
struct ListingPlace {
  std::int16_t disc = 0;
  std::int16_t directory_no = 0;
  std::string_view directory_name;  // CP437, as the index has it
  const format::FileNameTable& file_names;
  // Its records that the table names (FileNameTable::NamedRecords).
  std::span<const std::size_t> named_records;
};

// Searches `record_texts` of the listing at `place`, the whole listing
// (ListingRecordTexts) or a run of it (ListingRuns) after `records_before`
// of its records, giving each hit to `sink`, in listing order.
void SearchRecords(const ListingPlace& place, std::span<const std::string_view> record_texts,
                   std::size_t records_before, const catalogue::EntryMatcher& matcher,
                   HitSink& sink);

}  // namespace vellum::app
