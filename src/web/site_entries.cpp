/*
 * Cuts a listing's bytes into record texts and groups those into entries with the catalogue's own
 * functions, then gives each entry its file name, joined text and an anchor unique within the one
 * call.
 */
#include "web/site_entries.hpp"

#include <string>
#include <unordered_set>

#include "catalogue/listing_search.hpp"
#include "format/shown_text.hpp"

namespace vellum::web {
namespace {

// The byte as the catalogue's search compares it (format::kSearchFold).
constexpr std::array<std::uint8_t, 256> MakeSearchFold() {
  std::array<std::uint8_t, 256> fold{};
  for (std::size_t b = 0; b < fold.size(); ++b) {
    fold[b] = static_cast<std::uint8_t>(format::kSearchFold[b]);
  }
  return fold;
}
constexpr auto kSearchFold = MakeSearchFold();

// The file name, or "line-N" for an entry without one; then "-2", "-3" ...
// until no other entry of the listing has it.
std::string UniqueAnchor(const SiteEntry& entry, std::unordered_set<std::string>& taken) {
  const std::string base =
      entry.file_name.empty() ? "line-" + std::to_string(entry.first_record + 1) : entry.file_name;
  std::string anchor = base;
  // The insert both tests and claims the anchor: a second README.TXT fails once and becomes
  // README.TXT-2, a third fails on that too and ends as README.TXT-3.
  for (int n = 2; !taken.insert(anchor).second; ++n) anchor = base + "-" + std::to_string(n);
  return anchor;
}

}  // namespace

std::vector<SiteEntry> SiteEntries(std::string_view listing_bytes) {
  const auto texts = catalogue::ListingRecordTexts(listing_bytes);
  std::vector<SiteEntry> entries;
  std::unordered_set<std::string> anchors;
  for (const auto& entry : catalogue::SplitEntries(texts)) {
    SiteEntry site_entry;
    site_entry.first_record = static_cast<std::int32_t>(entry.first_record);
    site_entry.records = static_cast<std::int32_t>(entry.record_count);
    if (entry.is_file()) site_entry.file_name = catalogue::FileName(texts[entry.first_record]);
    // Comes after the name is set: the anchor is built from it and falls back to the line number,
    // counted from 1, where there is none.
    site_entry.anchor = UniqueAnchor(site_entry, anchors);
    site_entry.shown_text = catalogue::JoinedShownText(texts, entry);
    entries.push_back(std::move(site_entry));
  }
  return entries;
}

const std::array<std::uint8_t, 256>& SearchFoldTable() { return kSearchFold; }

}  // namespace vellum::web
