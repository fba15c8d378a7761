#include "web/site_entries.hpp"

#include "catalogue/listing_search.hpp"
#include "screen/letter_case.hpp"

namespace vellum::web {
namespace {

// The byte as the catalogue's search compares it: NUL shows as a blank, and
// letter case is folded.
constexpr std::array<std::uint8_t, 256> MakeSearchFold() {
  std::array<std::uint8_t, 256> fold{};
  for (std::size_t b = 0; b < fold.size(); ++b) {
    fold[b] = static_cast<std::uint8_t>(screen::FoldCase(static_cast<char>(b)));
  }
  fold[0] = ' ';
  return fold;
}
constexpr auto kSearchFold = MakeSearchFold();

}  // namespace

std::vector<SiteEntry> SiteEntries(std::string_view listing_bytes) {
  const auto texts = catalogue::ListingRecordTexts(listing_bytes);
  std::vector<SiteEntry> entries;
  for (const auto& entry : catalogue::SplitEntries(texts)) {
    SiteEntry site_entry;
    site_entry.first_record = static_cast<std::int32_t>(entry.first_record);
    site_entry.records = static_cast<std::int32_t>(entry.record_count);
    if (entry.is_file()) site_entry.file_name = catalogue::FileName(texts[entry.first_record]);
    site_entry.folded = screen::FoldCase(catalogue::JoinedShownText(texts, entry));
    entries.push_back(std::move(site_entry));
  }
  return entries;
}

const std::array<std::uint8_t, 256>& SearchFoldTable() { return kSearchFold; }

}  // namespace vellum::web
