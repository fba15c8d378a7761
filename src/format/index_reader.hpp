// The disc's index: the 99 directory names, one a line, read by the index's
// own line rules, and written. Pure functions over the file's bytes, so
// every rule can be tried without a file.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "format/member_names.hpp"

namespace vellum::format {

inline constexpr int kIndexLines = kDirectories;  // one name a directory

// Reads up to 99 lines of `bytes` into slots 1 to 99 of `lines` and returns
// how many were read; fewer than 99 means the next read found nothing left
// ("Input past end of file"). The rules:
//  - a CR ends a line and takes one LF right after it along;
//  - an LF is text, and so is a CR right after such an LF;
//  - NUL bytes are dropped;
//  - a Ctrl-Z ends the file: nothing from it on is read;
//  - the end of the file ends the last line; nothing else is interpreted,
//    and a line has no length limit.
// Slot 0, and the slots after the last line read, are left as they were.
int ReadIndexLines(std::string_view bytes, std::array<std::string, 100>& lines);

// The catalogue builder's PATHS.CDR: slot N the folder of directory N from
// the disc's root ("/CPM"), written as an index is (IndexFileBytes) and read
// by the index's line rules; a slot past the file's last line is empty.
std::array<std::string, 100> ReadFolderPaths(std::string_view bytes);

// An index as the catalogue builder writes it: 99 lines, CR LF each; line i
// is `names[i - 1]`, or empty (names past the 99th are not written).
std::string IndexFileBytes(const std::vector<std::string>& names);

}  // namespace vellum::format
