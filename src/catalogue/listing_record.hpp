// The listing record: 80 bytes of CP437 listing text and a 2-byte line end,
// the unit of every listing file and of "User.lst". Also the two pure rules
// over it: the record count from a file's length, and the 78-column display
// form of a line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellum::catalogue {

inline constexpr int kRecordSize = 82;
inline constexpr int kTextSize = 80;
inline constexpr int kDisplayWidth = 78;

struct ListingRecord {
  std::array<char, kTextSize> Text{};
  std::array<char, 2> LineEnd{};

  std::string_view text() const { return {Text.data(), Text.size()}; }
  // The whole 82 bytes, as TaggedList holds a record.
  std::string AsString() const;
  static ListingRecord FromBytes(std::string_view bytes);  // short input: NUL-filled
};

// The number of records of a file of `length_bytes`: length / 82 in double
// precision, rounded half to even. Throws FatalError("Overflow") when the
// result does not fit a signed 16-bit number (2,686,935 bytes and more).
std::int16_t RecordCount(std::uint64_t length_bytes);

// The text without its characters in columns 23 and 32 (counted from 1).
std::string DisplayForm(std::string_view text);

}  // namespace vellum::catalogue
