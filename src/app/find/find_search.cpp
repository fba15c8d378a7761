/*
 * Searches one run of a listing's records and hands each matching entry to a sink as a hit made of
 * views. Record numbers come in two counts, from the start of the listing and from the start of
 * the run, and records_before converts between them.
 */
#include "app/find_search.hpp"

#include <algorithm>

#include "catalogue/file_names.hpp"
#include "format/listing_header.hpp"
#include "format/shown_text.hpp"

namespace vellum::app {
namespace {

// The named records of the whole listing that fall in the run, counted
// from the run's first record.
std::vector<std::size_t> NamedInRun(std::span<const std::size_t> named, std::size_t records_before,
                                    std::size_t run_records) {
  std::vector<std::size_t> in_run;
  // `named` must be in ascending order for the binary search. With named records 2, 5 and 9, four
  // records before and a run of five, only 5 falls in the run and comes out as 1.
  for (auto at = std::lower_bound(named.begin(), named.end(), records_before);
       at != named.end() && *at < records_before + run_records; ++at) {
    in_run.push_back(*at - records_before);
  }
  return in_run;
}

}  // namespace

void SearchRecords(const ListingPlace& place, std::span<const std::string_view> records,
                   std::size_t records_before, const catalogue::EntryMatcher& matcher,
                   HitSink& sink) {
  const bool with_matches = sink.WantsMatches();
  const auto name = format::TrimTrailingBlanks(place.directory_name);
  const std::string caption = format::DirectoryCaption(place.disc, place.directory_no, name) + ": ";
  const auto named = NamedInRun(place.named_records, records_before, records.size());
  // Reused from entry to entry, so a sink must copy what it wants to keep before Take returns.
  // They stay empty when the sink wants no matches.
  std::string shown, folded;
  std::vector<catalogue::MatchSpan> spans;
  for (const auto& entry : catalogue::SearchListing(records, matcher, named)) {
    if (with_matches) {
      catalogue::JoinShownText(records, entry, shown);
      matcher.Spans(shown, spans, folded);
    }
    sink.Take({.disc = place.disc,
               .directory_no = place.directory_no,
               .directory_name = name,
               .caption = caption,
               .records = records.subspan(entry.first_record, entry.record_count),
               .file_name = catalogue::EntryFileName(place.file_names, place.directory_no, records,
                                                     entry, records_before),
               .shown_text = shown,
               .spans = spans});
  }
}

}  // namespace vellum::app
