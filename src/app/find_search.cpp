#include "app/find_search.hpp"

#include <array>

#include "catalogue/disc_reader.hpp"
#include "catalogue/file_names.hpp"
#include "format/shown_text.hpp"

namespace vellum::app {
namespace {

class DiscSearch final : public catalogue::DiscVisitor {
 public:
  DiscSearch(std::int16_t disc, const catalogue::EntryMatcher& matcher, HitSink& sink)
      : disc_(disc), matcher_(matcher), sink_(sink) {}

  void Index(const std::array<std::string, 100>& DirectoryTable) override {
    directory_table_ = DirectoryTable;
  }

  void FileNames(const format::FileNameTable& names) override { names_ = names; }

  void Listing(std::int16_t directory_no, std::string_view bytes) override {
    const auto texts = catalogue::ListingRecordTexts(bytes);
    const std::span<const std::string_view> records(texts);
    const bool with_matches = sink_.WantsMatches();
    std::string shown;
    std::vector<catalogue::MatchSpan> spans;
    const auto named = names_.NamedRecords(directory_no);
    for (const auto& entry : catalogue::SearchListing(texts, matcher_, named)) {
      if (with_matches) {
        shown = catalogue::JoinedShownText(texts, entry);
        spans = matcher_.Spans(shown);
      }
      sink_.Take({.disc = disc_,
                  .directory_no = directory_no,
                  .directory_name = format::TrimTrailingBlanks(
                      directory_table_[static_cast<std::size_t>(directory_no)]),
                  .records = records.subspan(entry.first_record, entry.record_count),
                  .file_name = catalogue::EntryFileName(names_, directory_no, texts, entry),
                  .shown_text = shown,
                  .spans = spans});
    }
  }

 private:
  std::int16_t disc_;
  const catalogue::EntryMatcher& matcher_;
  HitSink& sink_;
  std::array<std::string, 100> directory_table_{};
  format::FileNameTable names_;
};

}  // namespace

std::vector<std::string> SearchDisc(platform::ArchiveReader& reader, std::int16_t disc,
                                    const std::string& archive_path,
                                    const catalogue::EntryMatcher& matcher, HitSink& sink) {
  DiscSearch search(disc, matcher, sink);
  return catalogue::ReadDiscCatalogue(reader, archive_path, search);
}

}  // namespace vellum::app
