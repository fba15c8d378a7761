// Reading the description files a disc's folders may carry:
//
//   FILES.BBS     and the disc's own index files (00-INDEX.TXT ...): one
//                 entry a line, "NAME [columns] description", the columns
//                 being those list_layout.hpp learns from the whole list
//                 first; board display codes (colours, macros, ANSI
//                 escapes) are dropped; lines that begin with blanks, "|"
//                 or "+" continue the entry above (the "|" or "+" a mark
//                 where the list uses it as one, list_lines.hpp); blank
//                 lines, rules, banners and "path:" lines end it. A name
//                 listed twice keeps its first entry; the others are
//                 counted. An index for a whole disc has a "path:" line
//                 before each folder's table.
//   DESCRIPT.ION  "name description" or "\"long name\" description"; text
//                 after a Ctrl-D is the writer's own data, except that
//                 Ctrl-D + 0xC2 marks "\n" in the text as a line break.
//
// All: a Ctrl-Z ends the file, a UTF-8 byte-order mark is skipped, lines may
// end with CR LF, LF or CR. Lines are kept as the disc's bytes; the file's
// encoding, decided once for the whole file (ChooseEncoding; a byte-order
// mark says UTF-8), comes along so that the caller converts only what it
// uses.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.hpp"
#include "lists/list_layout.hpp"

namespace vellum::mkcat {

struct Descriptions {
  Encoding encoding = Encoding::kCp437;
  // Key: DescriptionKey of the file name. Value: the description's lines.
  std::unordered_map<std::string, std::vector<std::string>> by_name;
  std::vector<std::string> names;  // the names as the list spells them, in its order
  std::size_t duplicates = 0;      // entries dropped because the name came before
  // The columns taken off its entries, in words ("size, date (D Mon YY)"),
  // for a list read on its own; empty when there were none.
  std::string columns;

  // The lines for `file_name` (as it is on the disc), or nullptr.
  const std::vector<std::string>* Find(std::string_view file_name) const;
  // The same for a name already in key form (text::UpperCase of its CP437).
  const std::vector<std::string>* FindKey(const std::string& key) const;
};

// Where each folder's table is in an index for a whole disc: byte ranges of
// the content, by FolderKey of the "path:" line above them. Lines before the
// first "path:" line belong to the disc's root, key "".
struct ListSections {
  Encoding encoding = Encoding::kCp437;
  struct Range {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::unordered_map<std::string, Range> by_folder;
  ListLayout layout;  // the columns of the whole index, which each table has
};

// How names are matched: as CP437, ASCII letters upper-cased. `encoding` is
// that of the text the name comes from.
std::string DescriptionKey(std::string_view name, Encoding encoding);

// A folder's path as a key: "\\" and "/" alike, no separator at either end,
// no drive letter, ASCII letters upper-cased: "D:\\cpm\\Utils\\" gives
// "CPM/UTILS".
std::string FolderKey(std::string_view path);

// The encoding of a description file's whole text under `charset`.
Encoding ListEncoding(std::string_view content, Charset charset);

Descriptions ParseFilesBbs(std::string_view content, Charset charset = Charset::kAuto);
// A list, or one section of one, whose encoding is known; a section has the
// `layout` of its whole list.
Descriptions ParseDescriptionList(std::string_view content, Encoding encoding,
                                  const ListLayout* layout = nullptr);
ListSections FindPathSections(std::string_view content, Charset charset);
Descriptions ParseDescriptIon(std::string_view content, Charset charset = Charset::kAuto);

// The first line of a FILE_ID.DIZ with text on it, without display codes
// (StripDisplayCodes) and blanks at both ends; empty when there is none. Its encoding is the
// caller's to detect.
std::string FirstDizLine(std::string_view content);

}  // namespace vellum::mkcat
