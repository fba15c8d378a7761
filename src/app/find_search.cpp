/*
 * Runs the matcher over one directory's records and hands the sink a hit for each entry that
 * SearchListing yields. Shown text and spans are worked out only when the sink asks for them.
 */
#include "app/find_search.hpp"

#include "format/listing_header.hpp"
#include "format/shown_text.hpp"

namespace vellum::app {

void SearchRecords(std::int16_t disc, std::int16_t directory_no, std::string_view directory_name,
                   std::span<const std::string_view> records,
                   const catalogue::EntryMatcher& matcher, HitSink& sink) {
  const auto texts = records;
  const bool with_matches = sink.WantsMatches();
  const auto name = format::TrimTrailingBlanks(directory_name);
  const std::string caption = format::DirectoryCaption(disc, directory_no, name) + ": ";
  // Reused from entry to entry; the hit's views point into them, so a sink must copy what it keeps
  // before Take returns.
  std::string shown, folded;
  std::vector<catalogue::MatchSpan> spans;
  for (const auto& entry : catalogue::SearchListing(texts, matcher)) {
    if (with_matches) {
      catalogue::JoinShownText(texts, entry, shown);
      matcher.Spans(shown, spans, folded);
    }
    const auto first = texts[entry.first_record];
    // An entry with first_record 3 and record_count 2 passes on records 3 and 4, as a view without
    // copying.
    sink.Take({.disc = disc,
               .directory_no = directory_no,
               .directory_name = name,
               .caption = caption,
               .records = records.subspan(entry.first_record, entry.record_count),
               .file_name = entry.is_file() ? catalogue::FileName(first) : std::string_view(),
               .shown_text = shown,
               .spans = spans});
  }
}

}  // namespace vellum::app
