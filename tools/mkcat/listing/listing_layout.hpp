// The columns of a listing line as this tool writes them. Columns are counted
// from 1 in the 80-character record text. The viewer shows a line without its
// columns 23 and 32, so those hold the separators, and everything else is
// placed to stand under the viewer's column heading in that 78-column form:
//
//   record  1..       file name, left-aligned
//           ..21      size in bytes, right-aligned under "Size"
//           23        separator (blank)
//           24..31    date MM-DD-YY under "Date"
//           32        separator (blank)
//           34..80    description, under "D e s c r i p t i o n"
//
// Record column 33 stays blank so that the date and the description keep a
// blank between them once the separators are gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/description_limits.hpp"
#include "format/listing_record.hpp"

namespace vellum::mkcat {

inline constexpr std::size_t kSizeEndCol = 21;
inline constexpr std::size_t kFirstSeparatorCol = format::kFirstHiddenColumn;
inline constexpr std::size_t kDateCol = 24;
inline constexpr std::size_t kSecondSeparatorCol = format::kSecondHiddenColumn;
inline constexpr std::size_t kDescriptionCol = 34;
inline constexpr std::size_t kDescriptionWidth = format::kTextSize - kDescriptionCol + 1;  // 47

// The most records a description's lines take once wrapped into the
// description column (kMaxDescriptionLines is the most lines it keeps from
// its source). Past either it is cut, and the cut is counted.
inline constexpr std::size_t kMaxDescriptionRecords = 60;

// The most records a listing may have (the format's limit).
inline constexpr auto kMaxListingRecords = static_cast<std::size_t>(format::kMaxRecords);

struct Date {
  int year = 1980;  // full year; the listing shows its last two digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
};

// One file of a listing. All text is CP437 already, without control codes.
struct ListingEntry {
  std::string name;
  std::uint64_t size_bytes = 0;
  Date date;
  std::vector<std::string> description;  // lines as the disc gave them
};

// The widest name that fits before a size of `size_bytes`, with one blank
// between them.
std::size_t NameWidthFor(std::uint64_t size_bytes);

// The names a folder's files show in the name column: the whole name where
// it fits before its size, else the name cut with "#1" before its extension
// ("hacker sty#1.zip"); no two files of a folder show the same, a clash
// takes the next number. The whole name goes to the catalogue's table of
// names (format::FileNameTable) wherever a listing's readers would not read
// the shown name as the name itself (ReadsAs): cut, or holding a blank or a
// byte that names in listings do not hold.
class ShownNames {
 public:
  // The shown name of a file called `name` (CP437) with `size_bytes`.
  std::string Take(std::string_view name, std::uint64_t size_bytes);
  // The files of another folder follow.
  void NewFolder() { taken_.clear(); }

 private:
  std::unordered_set<std::string> taken_;
};

// Whether a listing's readers read `shown` (the name column's text) as
// `name`.
bool ReadsAs(std::string_view shown, std::string_view name);

// `text` broken at blanks into lines of at most `width` characters; a word
// longer than a line is split. Blanks inside a line are kept; no line has
// blanks at either end. Empty text gives no lines.
std::vector<std::string> WrapText(std::string_view text, std::size_t width);

// The 80-character texts of the entry's records: the first with name, size,
// date and the first description line, then one continuation (blank name,
// size and date) for each further line of the wrapped description. A name
// longer than NameWidthFor(size) is cut to fit (ShownNames gives one that
// fits). A description past
// kMaxDescriptionLines or kMaxDescriptionRecords is cut there, and `*cut`
// set when given.
std::vector<std::string> FormatEntry(const ListingEntry& entry, bool* cut = nullptr);

// Records with only the description column filled, one for each line of the
// wrapped `lines`, cut as FormatEntry cuts: a folder's description under its
// heading.
std::vector<std::string> FormatDescription(const std::vector<std::string>& lines,
                                           bool* cut = nullptr);

// A sub-folder's heading: one record or more, each of rule characters
// 0xCD ("═") in columns 1..32, a blank, a piece of `path` from column 34,
// a blank and the rule again to column 80:
//
//   ════════════════════════════════ /CPM/UTILS/DIRUTL ══════════════════
//
// The text stays clear of the columns the viewer leaves out (23 and 32), and
// nothing in columns 1..21 can read as a file name. A path longer than
// kHeadingTextWidth is broken after a "/" (or at the width) over further
// heading records. `path` is CP437 already.
inline constexpr std::uint8_t kHeadingRule = 0xCD;
inline constexpr std::size_t kHeadingTextCol = 34;
inline constexpr std::size_t kHeadingTextWidth =
    format::kTextSize - kHeadingTextCol - 1;  // 46, then a blank
std::vector<std::string> FormatHeading(std::string_view path);

// `text` (80 characters) followed by CR LF, appended to `out`.
void AppendRecord(std::string& out, std::string_view text);

}  // namespace vellum::mkcat
