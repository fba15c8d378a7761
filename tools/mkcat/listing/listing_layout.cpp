#include "listing/listing_layout.hpp"

#include <algorithm>
#include <cstdio>

#include "base/text.hpp"
#include "format/listing_record.hpp"

namespace vellum::mkcat {
namespace {

constexpr std::size_t kText = format::kTextSize;

void Place(std::string& text, std::size_t col, std::string_view field) {
  text.replace(col - 1, field.size(), field);
}

// Two digits of 0..99; written by hand, as this runs for every file.
void PutTwoDigits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

std::string FormatDate(const Date& date) {
  const int month = date.month % 100, day = date.day % 100, year = date.year % 100;
  if (month >= 0 && day >= 0 && year >= 0) {
    std::string text = "00-00-00";
    PutTwoDigits(&text[0], month);
    PutTwoDigits(&text[3], day);
    PutTwoDigits(&text[6], year);
    return text;
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%02d", date.month % 100, date.day % 100,
                date.year % 100);
  return buffer;
}

}  // namespace

std::size_t NameWidthFor(std::uint64_t size_bytes) {
  const std::size_t digits = std::to_string(size_bytes).size();
  return kSizeEndCol - digits - 1;  // a 64-bit size has at most 20 digits
}

namespace {

// An extension kept on a short form: a dot and one to three characters.
std::string_view ExtensionOf(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot < 2 || name.size() - dot > 4) {
    return {};
  }
  return name.substr(dot);
}

// `name` cut to `width` with "#N" before its extension.
std::string Numbered(std::string_view name, std::size_t width, int number) {
  std::string mark(1, '#');  // not "#" + ...: GCC 12 misreads that as an overlapping copy
  mark += std::to_string(number);
  auto extension = ExtensionOf(name);
  if (extension.find(' ') != std::string_view::npos || mark.size() + extension.size() + 1 > width) {
    extension = {};
  }
  auto stem = name.substr(0, name.size() - extension.size());
  stem = stem.substr(0, width - std::min(width, mark.size() + extension.size()));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string shown(stem);
  shown += mark;
  shown += extension;
  return shown;
}

}  // namespace

bool ReadsAs(std::string_view shown, std::string_view name) {
  return format::RecordFileName(shown) == name;
}

std::string ShownNames::Take(std::string_view name, std::uint64_t size_bytes) {
  const std::size_t width = NameWidthFor(size_bytes);
  std::string shown;
  if (name.size() <= width) shown = name;
  for (int number = 1; shown.empty() || taken_.contains(shown); ++number) {
    shown = Numbered(name, width, number);
  }
  taken_.insert(shown);
  return shown;
}

std::vector<std::string> WrapText(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string_view rest = TrimBlanks(text);
  while (!rest.empty()) {
    if (rest.size() <= width) {
      lines.emplace_back(rest);
      break;
    }
    // The last blank that leaves at most `width` characters before it; blanks
    // inside a line stay as the disc has them.
    const auto cut = rest.rfind(' ', width);
    const auto taken = cut == std::string_view::npos ? width : cut;
    lines.emplace_back(TrimBlanks(rest.substr(0, taken)));
    rest = TrimBlanks(rest.substr(taken));
  }
  return lines;
}

namespace {

// Places the wrapped description in `texts`: its first line on the last
// record when `on_first`, each other line on a record of its own.
void PlaceDescription(const std::vector<std::string>& lines, std::vector<std::string>& texts,
                      bool on_first, bool* cut) {
  // A line longer than the records could hold is cut before it is wrapped,
  // so one huge line costs no more than a long description.
  constexpr std::size_t kLongestLine = (kMaxDescriptionRecords + 1) * kDescriptionWidth;
  bool was_cut = lines.size() > kMaxDescriptionLines;
  std::size_t used = 0;
  for (std::size_t i = 0; i < lines.size() && i < kMaxDescriptionLines; ++i) {
    const auto source = std::string_view(lines[i]).substr(0, kLongestLine);
    for (const auto& line : WrapText(source, kDescriptionWidth)) {
      if (used == kMaxDescriptionRecords) {
        if (cut != nullptr) *cut = true;
        return;
      }
      if (!on_first || used > 0) texts.emplace_back(kText, ' ');
      Place(texts.back(), kDescriptionCol, line);
      ++used;
    }
  }
  if (cut != nullptr) *cut = was_cut;
}

}  // namespace

std::vector<std::string> FormatEntry(const ListingEntry& entry, bool* cut) {
  std::string first(kText, ' ');
  const std::string size = std::to_string(entry.size_bytes);
  Place(first, 1, std::string_view(entry.name).substr(0, NameWidthFor(entry.size_bytes)));
  Place(first, kSizeEndCol - size.size() + 1, size);
  Place(first, kDateCol, FormatDate(entry.date));

  std::vector<std::string> texts;
  texts.push_back(std::move(first));
  PlaceDescription(entry.description, texts, true, cut);
  return texts;
}

std::vector<std::string> FormatDescription(const std::vector<std::string>& lines, bool* cut) {
  std::vector<std::string> texts;
  PlaceDescription(lines, texts, false, cut);
  return texts;
}

std::vector<std::string> FormatHeading(std::string_view path) {
  std::vector<std::string> texts;
  const char rule = static_cast<char>(kHeadingRule);
  while (!path.empty()) {
    std::size_t taken = path.size();
    if (taken > kHeadingTextWidth) {
      const auto slash = path.rfind('/', kHeadingTextWidth - 1);
      taken = slash == std::string_view::npos || slash == 0 ? kHeadingTextWidth : slash + 1;
    }
    std::string text(kText, rule);
    text[kHeadingTextCol - 2] = ' ';
    Place(text, kHeadingTextCol, path.substr(0, taken));
    text[kHeadingTextCol - 1 + taken] = ' ';
    texts.push_back(std::move(text));
    path.remove_prefix(taken);
  }
  return texts;
}

void AppendRecord(std::string& out, std::string_view text) {
  out.append(text);
  out.append("\r\n");
}

}  // namespace vellum::mkcat
