/*
 * Keeps a table of file names keyed by directory and record number, and converts it to and from
 * lines with fixed columns. Reading cuts the bytes into lines, parses the two numbers of each and
 * hands the rest to Add, so a line from a file meets the same checks as a caller's entry. Writing
 * walks the ordered map with the same column widths, so ReadFileNames takes back what FileBytes
 * gives.
 */
#include "format/file_names.hpp"

#include <algorithm>
#include <charconv>

#include "format/index_reader.hpp"
#include "format/listing_record.hpp"

namespace vellum::format {
namespace {

constexpr std::size_t kDirectoryDigits = 2;
constexpr std::size_t kRecordDigits = 5;
// 2 + 1 + 5 + 1 = 9: the name starts at index 9, after both numbers and both blanks.
constexpr std::size_t kNameStart = kDirectoryDigits + 1 + kRecordDigits + 1;

bool IsControlByte(char c) {
  // Where char is signed, CP437 letters from 0x80 up are negative and would pass as below 0x20
  // without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool CanStandOnALine(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), IsControlByte);
}

// Exactly `digits` decimal digits.
std::optional<int> FixedNumber(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return std::nullopt;
  // from_chars alone would take a minus sign and stop at the first other character, so "-1" and
  // "1x" are turned away here.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string ZeroPadded(int value, std::size_t digits) {
  std::string text = std::to_string(value);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

void ReadLine(std::string_view line, FileNameTable& table) {
  // The size test comes first: it keeps both index reads in bounds and leaves at least one
  // character for the name.
  if (line.size() <= kNameStart || line[kDirectoryDigits] != ' ' || line[kNameStart - 1] != ' ') {
    return;
  }
  const auto directory = FixedNumber(line.substr(0, kDirectoryDigits), kDirectoryDigits);
  const auto record = FixedNumber(line.substr(kDirectoryDigits + 1, kRecordDigits), kRecordDigits);
  if (!directory || !record) return;
  // Directory 00 passes the digit test but Add refuses it, and the line is then skipped.
  table.Add(static_cast<std::int16_t>(*directory), *record, line.substr(kNameStart));
}

}  // namespace

bool FileNameTable::Add(std::int16_t directory_no, std::int32_t record_number,
                        std::string_view name) {
  if (directory_no < 1 || directory_no > kIndexLines) return false;
  if (record_number < 1 || record_number > kMaxRecords) return false;
  if (!CanStandOnALine(name)) return false;
  names_[{directory_no, record_number}] = std::string(name);
  return true;
}

std::optional<std::string_view> FileNameTable::Find(std::int16_t directory_no,
                                                    std::int32_t record_number) const {
  const auto found = names_.find({directory_no, record_number});
  if (found == names_.end()) return std::nullopt;
  // The view points into the table's own string, so it must not outlive the table or a later Add
  // for the same key.
  return std::string_view(found->second);
}

std::vector<std::size_t> FileNameTable::NamedRecords(std::int16_t directory_no) const {
  std::vector<std::size_t> records;
  // Keys sort by directory, then record, and records start at 1, so {directory, 0} lands on the
  // directory's first entry. Record 12 comes out as index 11.
  for (auto it = names_.lower_bound({directory_no, 0});
       it != names_.end() && it->first.first == directory_no; ++it) {
    records.push_back(static_cast<std::size_t>(it->first.second - 1));
  }
  return records;
}

std::string FileNameTable::FileBytes() const {
  std::string bytes;
  for (const auto& [key, name] : names_) {
    bytes += ZeroPadded(key.first, kDirectoryDigits);
    bytes += ' ';
    bytes += ZeroPadded(key.second, kRecordDigits);
    bytes += ' ';
    bytes += name;
    bytes += "\r\n";
  }
  return bytes;
}

FileNameTable ReadFileNames(std::string_view bytes) {
  FileNameTable table;
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    // Without an LF, `end` is npos and the line is all that remains.
    auto line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ReadLine(line, table);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return table;
}

}  // namespace vellum::format
