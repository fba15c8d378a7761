#include "web/site_entries.hpp"

#include "catalogue/listing_record.hpp"

namespace vellum::web {
namespace {

// PROVISIONAL until the catalogue's listing search is there.
constexpr std::array<std::uint8_t, 256> MakeFoldTable() {
  std::array<std::uint8_t, 256> fold{};
  for (std::size_t b = 0; b < fold.size(); ++b) fold[b] = static_cast<std::uint8_t>(b);
  for (std::size_t b = 'A'; b <= 'Z'; ++b) fold[b] = static_cast<std::uint8_t>(b - 'A' + 'a');
  constexpr std::uint8_t kCapitalAndSmall[][2] = {
      {0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84},
      {0x8F, 0x86}, {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4},
  };
  for (const auto& pair : kCapitalAndSmall) fold[pair[0]] = pair[1];
  fold[0] = ' ';
  return fold;
}
constexpr auto kFold = MakeFoldTable();

std::string_view Record(std::string_view bytes, std::size_t i) {
  const auto from = std::min(bytes.size(), i * catalogue::kRecordSize);
  return bytes.substr(from, catalogue::kTextSize);
}

std::string Shown(std::string_view text) {
  std::string s = catalogue::DisplayForm(catalogue::ListingRecord::FromBytes(text).text());
  for (auto& c : s) c = static_cast<char>(kFold[static_cast<std::uint8_t>(c)]);
  const auto last = s.find_last_not_of(' ');
  s.resize(last == std::string::npos ? 0 : last + 1);
  return s;
}

bool BlankColumns(std::string_view text, std::size_t n) {
  for (std::size_t i = 0; i < n && i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\0') return false;
  return true;
}

}  // namespace

std::vector<SiteEntry> SiteEntries(std::string_view bytes) {
  std::vector<SiteEntry> entries;
  const auto count = static_cast<std::size_t>(catalogue::RecordCount(bytes.size()));
  for (std::size_t i = 0; i < count; ++i) {
    const auto text = Record(bytes, i);
    const auto form = catalogue::DisplayForm(text);
    const bool continuation = BlankColumns(form, 30) && !BlankColumns(form, 78) &&
                              !entries.empty() && !entries.back().file_name.empty();
    if (continuation) {
      auto shown = Shown(text);
      shown.erase(0, std::min(shown.find_first_not_of(' '), shown.size()));
      entries.back().folded += " " + shown;
      ++entries.back().records;
      continue;
    }
    SiteEntry entry;
    entry.first_record = static_cast<std::int32_t>(i);
    const auto c = static_cast<std::uint8_t>(text.empty() ? ' ' : text[0]);
    if (c != ' ' && c != 0 && c != 0xC4 && c != 0xCD) {
      entry.file_name = std::string(text.substr(0, text.find_first_of(std::string_view(" \0", 2))));
    }
    entry.folded = Shown(text);
    entries.push_back(std::move(entry));
  }
  return entries;
}

const std::array<std::uint8_t, 256>& SearchFoldTable() { return kFold; }

}  // namespace vellum::web
