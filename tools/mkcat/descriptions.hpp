// Reading the description files a disc's folders may carry:
//
//   FILES.BBS     "NAME.EXT  description", in its common forms: the
//                 description may be preceded by a download counter "[12]"
//                 or by the size and date; a line that begins with blanks
//                 or "|" continues the description above it.
//   DESCRIPT.ION  "name description" or "\"long name\" description"; text
//                 after a Ctrl-D is the writer's own data, except that
//                 Ctrl-D + 0xC2 marks "\n" in the text as a line break.
//
// Both: a Ctrl-Z ends the file, a UTF-8 byte-order mark is skipped, lines may
// end with CR LF, LF or CR. Lines are kept as the disc's bytes; the file's
// encoding (UTF-8 when it has a byte-order mark or its text is all valid
// UTF-8, else CP437) comes along so that the caller converts only what it
// uses.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mkcat/text.hpp"

namespace vellum::mkcat {

struct Descriptions {
  Encoding encoding = Encoding::kUtf8;
  // Key: DescriptionKey of the file name. Value: the description's lines.
  std::unordered_map<std::string, std::vector<std::string>> by_name;

  // The lines for `file_name` (as it is on the disc), or nullptr.
  const std::vector<std::string>* Find(std::string_view file_name) const;
};

// How names are matched: as CP437, ASCII letters upper-cased. `encoding` is
// that of the text the name comes from.
std::string DescriptionKey(std::string_view name, Encoding encoding);

Descriptions ParseFilesBbs(std::string_view content);
Descriptions ParseDescriptIon(std::string_view content);

// The first line of a FILE_ID.DIZ with text on it, blanks at both ends
// removed; empty when there is none. Its encoding is the caller's to detect.
std::string FirstDizLine(std::string_view content);

}  // namespace vellum::mkcat
