/*
 * Joins the catalogue reader to the hit sink: the reader calls a visitor with the directory table
 * and with each listing's bytes, and the visitor splits, matches and passes on the entries. The
 * table has to come before the listings, whose hits take their directory names from it.
 */
#include "app/find_search.hpp"

#include <array>

#include "catalogue/disc_reader.hpp"
#include "format/shown_text.hpp"

namespace vellum::app {
namespace {

class DiscSearch final : public catalogue::DiscVisitor {
 public:
  DiscSearch(std::int16_t disc, const catalogue::EntryMatcher& matcher, HitSink& sink)
      : disc_(disc), matcher_(matcher), sink_(sink) {}

  void Index(const std::array<std::string, 100>& DirectoryTable) override {
    // Copied, since later calls need it; until then every name is empty.
    directory_table_ = DirectoryTable;
  }

  void Listing(std::int16_t directory_no, std::string_view bytes) override {
    const auto texts = catalogue::ListingRecordTexts(bytes);
    const std::span<const std::string_view> records(texts);
    const bool with_matches = sink_.WantsMatches();
    // Declared outside the loop so that the hit's views stay valid during Take. The next match
    // overwrites both, so a sink must copy what it keeps.
    std::string shown;
    std::vector<catalogue::MatchSpan> spans;
    for (const auto& entry : catalogue::SearchListing(texts, matcher_)) {
      if (with_matches) {
        shown = catalogue::JoinedShownText(texts, entry);
        spans = matcher_.Spans(shown);
      }
      const auto first = texts[entry.first_record];
      // `directory_no` must lie in 0 to 99 to index the table. An entry with first record 5 and
      // count 3 gives records 5 to 7.
      sink_.Take({.disc = disc_,
                  .directory_no = directory_no,
                  .directory_name = format::TrimTrailingBlanks(
                      directory_table_[static_cast<std::size_t>(directory_no)]),
                  .records = records.subspan(entry.first_record, entry.record_count),
                  .file_name = entry.is_file() ? catalogue::FileName(first) : std::string_view(),
                  .shown_text = shown,
                  .spans = spans});
    }
  }

 private:
  std::int16_t disc_;
  // May be shared by searches running in other threads, hence const.
  const catalogue::EntryMatcher& matcher_;
  HitSink& sink_;
  std::array<std::string, 100> directory_table_{};
};

}  // namespace

std::vector<std::string> SearchDisc(platform::ArchiveReader& reader, std::int16_t disc,
                                    const std::string& archive_path,
                                    const catalogue::EntryMatcher& matcher, HitSink& sink) {
  DiscSearch search(disc, matcher, sink);
  return catalogue::ReadDiscCatalogue(reader, archive_path, search);
}

}  // namespace vellum::app
