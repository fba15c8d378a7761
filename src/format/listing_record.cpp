/*
 * Moves records between raw bytes and their text and line-end parts, and takes from the text the
 * file name and the visible columns. It also turns a file's length into a record count that fits
 * 16 bits.
 */
#include "format/listing_record.hpp"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace vellum::format {
namespace {

bool IsLetterOrDigit(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (b >= 0x80 && b <= 0xA5);
}

}  // namespace

bool IsFileNameChar(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  if (b >= 0x80) return b <= 0xA5;
  if (b <= 0x20 || b == 0x7F) return false;
  return std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos;
}

std::string_view RecordFileName(std::string_view text) {
  auto word = text.substr(0, kFileNameColumns);
  // With neither a blank nor a NUL both finds give npos, and the word keeps all 22 columns.
  word = word.substr(0, std::min(word.find(' '), word.find('\0')));
  // A rule such as "-----" consists of allowed characters but has no letter or digit, so it names
  // no file.
  if (word.empty() || !std::all_of(word.begin(), word.end(), IsFileNameChar) ||
      std::none_of(word.begin(), word.end(), IsLetterOrDigit)) {
    return {};
  }
  return word;
}

std::string ListingRecord::AsString() const {
  std::string bytes(Text.data(), Text.size());
  bytes.append(LineEnd.data(), LineEnd.size());
  return bytes;
}

ListingRecord ListingRecord::FromBytes(std::string_view bytes) {
  ListingRecord record;
  const auto text_bytes = std::min<std::size_t>(bytes.size(), kTextSize);
  std::copy_n(bytes.begin(), text_bytes, record.Text.begin());
  if (bytes.size() > kTextSize) {
    // At most two bytes go to the line end; input past the 82nd byte is ignored.
    const auto end_bytes = std::min<std::size_t>(bytes.size() - kTextSize, 2);
    std::copy_n(bytes.begin() + kTextSize, end_bytes, record.LineEnd.begin());
  }
  return record;
}

std::optional<std::int16_t> CountRecords(std::uint64_t length_bytes) {
  // std::nearbyint honours the rounding mode, which is to-nearest-even by
  // default; set it anyway rather than rely on the caller's environment.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // 123 bytes are 1.5 records and count as 2; 205 bytes are 2.5 and count as 2 as well.
  const double count = std::nearbyint(static_cast<double>(length_bytes) / kRecordSize);
  std::fesetround(saved);
  // Tested while still a double, because 32768 does not fit the signed 16-bit result.
  if (count > static_cast<double>(kMaxRecords)) return std::nullopt;
  return static_cast<std::int16_t>(count);
}

std::string DisplayForm(std::string_view text) {
  std::string form;
  form.reserve(kDisplayWidth);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsHiddenColumn(i)) form.push_back(text[i]);
  }
  return form;
}

}  // namespace vellum::format
