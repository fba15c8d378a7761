// The listing record: 80 bytes of CP437 listing text and a 2-byte line end,
// the unit of every listing file and of "User.lst"; its columns, the two
// that are never shown, and the most records a listing may hold.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellum::format {

inline constexpr int kRecordSize = 82;
inline constexpr int kTextSize = 80;
inline constexpr int kDisplayWidth = 78;

// Columns of the record text, counted from 1. The two separator columns are
// left out wherever a record is shown or printed:
//
//   1..22   file name and size (the name takes up to 22 columns)
//   23      separator, not shown
//   24..31  date
//   32      separator, not shown
//   33..80  description
inline constexpr std::size_t kFirstHiddenColumn = 23;
inline constexpr std::size_t kSecondHiddenColumn = 32;
inline constexpr std::size_t kFileNameColumns = kFirstHiddenColumn - 1;
// The name, size and date columns, which a continuation leaves blank.
inline constexpr std::size_t kEntryHeadColumns = kSecondHiddenColumn - 1;

// Whether the byte at `index` (from 0) of a record text is never shown.
constexpr bool IsHiddenColumn(std::size_t index) {
  return index == kFirstHiddenColumn - 1 || index == kSecondHiddenColumn - 1;
}

// The record count is a signed 16-bit number: a listing holds at most this
// many records, and a file of kOverflowingLength bytes or more is too long.
inline constexpr int kMaxRecords = 32767;
// The first length whose count (length / 82, rounded half to even) passes
// kMaxRecords: 32767.5 records, which rounds to the even 32768.
inline constexpr std::uint64_t kOverflowingLength = (2 * kMaxRecords + 1) * kRecordSize / 2;

struct ListingRecord {
  std::array<char, kTextSize> Text{};
  std::array<char, 2> LineEnd{};

  std::string_view text() const { return {Text.data(), Text.size()}; }
  // The whole 82 bytes, as TaggedList holds a record.
  std::string AsString() const;
  static ListingRecord FromBytes(std::string_view bytes);  // short input: NUL-filled
};

// The number of records of a file of `length_bytes`: length / 82 in double
// precision, rounded half to even; nullopt past kMaxRecords.
std::optional<std::int16_t> CountRecords(std::uint64_t length_bytes);

// Characters that a file name on the disc may hold in a listing: printable
// ASCII but the blank and those DOS and Linux forbid or that wildcards use,
// and the accented letters of CP437.
bool IsFileNameChar(char c);

// The file name a file's first record shows: columns 1 to 22 up to the first
// blank, when that word is made of file-name characters and has a letter or
// digit; empty for any other record. CP437. Every reader of listings names
// files by it, and the catalogue builder lays names out for it.
std::string_view RecordFileName(std::string_view text);

// The text without its hidden columns, 23 and 32.
std::string DisplayForm(std::string_view text);

}  // namespace vellum::format
