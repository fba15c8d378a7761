/*
 * Converts listing records between raw bytes and their two fields, counts the records in a file's
 * length, and strips the columns that are not shown. AsString and FromBytes are inverses for a
 * full 82 bytes.
 */
#include "format/listing_record.hpp"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace vellum::format {

std::string ListingRecord::AsString() const {
  std::string bytes(Text.data(), Text.size());
  bytes.append(LineEnd.data(), LineEnd.size());
  return bytes;
}

ListingRecord ListingRecord::FromBytes(std::string_view bytes) {
  ListingRecord record;
  const auto text_bytes = std::min<std::size_t>(bytes.size(), kTextSize);
  std::copy_n(bytes.begin(), text_bytes, record.Text.begin());
  // Without this test the subtraction would wrap for short input; 81 bytes fill just the first
  // byte of LineEnd.
  if (bytes.size() > kTextSize) {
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
  // Halves go to the even count: 123 bytes (1.5) and 205 bytes (2.5) both give 2.
  const double count = std::nearbyint(static_cast<double>(length_bytes) / kRecordSize);
  std::fesetround(saved);
  // Checked before the cast, since 32768 does not fit the 16-bit result.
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
