#include "web/entries/site_entries.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "catalogue/file_names.hpp"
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

// The file name (its blanks as "_": an id holds none), or "line-N" for an
// entry without one; then "-2", "-3" ... until no other entry of the listing
// has it.
std::string UniqueAnchor(const SiteEntry& entry, std::unordered_set<std::string>& taken) {
  std::string base =
      entry.file_name.empty() ? "line-" + std::to_string(entry.first_record + 1) : entry.file_name;
  std::replace(base.begin(), base.end(), ' ', '_');
  std::string anchor = base;
  for (int n = 2; !taken.insert(anchor).second; ++n) anchor = base + "-" + std::to_string(n);
  return anchor;
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(std::string_view(" \0", 2));
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(std::string_view(" \0", 2));
  return text.substr(first, last - first + 1);
}

int Digits(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The date column (record columns 24 to 31) as yyyymmdd: "03-14-93" is
// 19930314; years before 80 are this century's. 0 for anything else.
std::int32_t DateOf(std::string_view record) {
  if (record.size() < 31) return 0;
  const auto date = record.substr(23, 8);
  if (date[2] != date[5] || (date[2] != '-' && date[2] != '/')) return 0;
  const int month = Digits(date.substr(0, 2));
  const int day = Digits(date.substr(3, 2));
  const int year = Digits(date.substr(6, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0) return 0;
  return ((year < 80 ? 2000 : 1900) + year) * 10000 + month * 100 + day;
}

// A sub-folder heading's record: rule characters in columns 1 to 32, a
// blank, the path from column 34, a blank and the rule to the end.
constexpr char kRule = '\xCD';
std::string HeadingPath(std::string_view record) {
  if (record.size() < 35 || record[32] != ' ') return {};
  for (std::size_t i = 0; i < 32; ++i) {
    if (record[i] != kRule) return {};
  }
  auto path = record.substr(33);
  while (!path.empty() && (path.back() == kRule || path.back() == ' ' || path.back() == '\0')) {
    path.remove_suffix(1);
  }
  return std::string(path);
}

// How many bytes of a file's first record show its name: the whole name
// where the record shows it so, else everything before the size column's
// word (a short form, which may hold blanks).
std::size_t ShownNameSize(std::string_view first, std::string_view file_name) {
  const bool shown_whole = first.substr(0, file_name.size()) == file_name &&
                           (first.size() == file_name.size() || first[file_name.size()] == ' ');
  if (shown_whole) return file_name.size();
  const auto head = Trimmed(first.substr(0, std::min<std::size_t>(first.size(), 22)));
  const auto size_start = head.find_last_of(' ');
  if (size_start == std::string_view::npos) return head.size();
  return Trimmed(head.substr(0, size_start)).size();
}

}  // namespace

std::vector<SiteEntry> SiteEntries(std::string_view listing_bytes,
                                   const format::FileNameTable& names, std::int16_t directory_no) {
  const auto texts = catalogue::ListingRecordTexts(listing_bytes);
  const auto named = names.NamedRecords(directory_no);
  const auto split = catalogue::SplitEntries(texts, named);
  std::vector<SiteEntry> entries;
  entries.reserve(split.size());
  std::unordered_set<std::string> anchors;
  anchors.reserve(split.size());
  for (const auto& entry : split) {
    SiteEntry site_entry;
    site_entry.first_record = static_cast<std::int32_t>(entry.first_record);
    site_entry.records = static_cast<std::int32_t>(entry.record_count);
    const std::string_view first = texts[entry.first_record];
    if (entry.is_file()) {
      site_entry.file_name = catalogue::EntryFileName(names, directory_no, texts, entry);
      site_entry.shown_name_size = ShownNameSize(first, site_entry.file_name);
    }
    site_entry.anchor = UniqueAnchor(site_entry, anchors);
    site_entry.shown_text = catalogue::JoinedShownText(texts, entry);
    if (entry.is_file()) {
      const auto head = first.substr(0, std::min<std::size_t>(first.size(), 22));
      site_entry.size = Trimmed(head.substr(std::min(head.size(), site_entry.shown_name_size)));
      site_entry.date = DateOf(first);
    } else {
      site_entry.heading_path = HeadingPath(first);
    }
    entries.push_back(std::move(site_entry));
  }
  return entries;
}

std::string_view EntryDescription(const SiteEntry& entry) {
  // The shown text leaves out columns 23 and 32: the description starts at 31.
  if (entry.file_name.empty() || entry.shown_text.size() <= 30) return {};
  return Trimmed(std::string_view(entry.shown_text).substr(30));
}

const std::array<std::uint8_t, 256>& SearchFoldTable() { return kSearchFold; }

}  // namespace vellum::web
