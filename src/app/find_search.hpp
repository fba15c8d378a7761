// find's search, apart from what is made of its results: it searches a
// listing and gives every matching entry, as a hit, to a sink.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/listing_search.hpp"

namespace vellum::app {

// One matching entry. Its views hold only while the sink is given it.
struct FindHit {
  std::int16_t disc = 0;
  std::int16_t directory_no = 0;
  std::string_view directory_name;  // CP437, without trailing blanks
  // "CD-ROM-1 07 Communications: " (format::DirectoryCaption and ": "), CP437.
  std::string_view caption;
  std::span<const std::string_view> records;  // the entry's record texts, CP437
  std::string_view file_name;                 // CP437; empty for a heading, rule or banner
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

// Searches `record_texts` (ListingRecordTexts, or a run of ListingRuns) of
// directory `directory_no` of disc `disc`, giving each hit to `sink`, in
// listing order.
void SearchRecords(std::int16_t disc, std::int16_t directory_no, std::string_view directory_name,
                   std::span<const std::string_view> record_texts,
                   const catalogue::EntryMatcher& matcher, HitSink& sink);

}  // namespace vellum::app
