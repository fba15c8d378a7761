// The whole names of the files that a listing shows under a shorter name: a
// name too long for the name column, or one holding a blank (where a
// listing's readers would end it). The catalogue builder writes them to
// NAMES.CDR beside the listings, one line a file:
//
//   07 00012 hacker style text reader maker.zip<CR><LF>
//
// the directory (01 to 99), the number (from 1) of the file's first record in
// that directory's listing, one blank, and the name in CP437 as the disc has
// it. A file without a line is named by its record, as in a catalogue that
// has no such member.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellum::format {

inline constexpr std::string_view kFileNamesFileName = "NAMES.CDR";

class FileNameTable {
 public:
  // Adds the name of the file whose first record is `record_number` (from 1)
  // of directory `directory_no`'s listing; a later name for the same record
  // replaces the earlier. A name that cannot stand on a line of the member
  // (empty, a control byte) or a number out of range is not added, and false
  // returned.
  bool Add(std::int16_t directory_no, std::int32_t record_number, std::string_view name);

  // The whole name of that file, or nullopt when the table has none.
  std::optional<std::string_view> Find(std::int16_t directory_no, std::int32_t record_number) const;

  // The records (indexes from 0, ascending) of directory `directory_no`'s
  // listing that have a name here.
  std::vector<std::size_t> NamedRecords(std::int16_t directory_no) const;

  bool empty() const { return names_.empty(); }
  std::size_t size() const { return names_.size(); }

  // The member's bytes: one line a name, by directory and record.
  std::string FileBytes() const;

 private:
  std::map<std::pair<std::int16_t, std::int32_t>, std::string> names_;
};

// The table in a member's bytes. Lines that do not have the member's form
// are passed over (a catalogue is outside input); a lone LF ends a line as
// CR LF does.
FileNameTable ReadFileNames(std::string_view bytes);

}  // namespace vellum::format
