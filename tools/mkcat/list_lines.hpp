// One line of a description list (FILES.BBS, a disc's 00-INDEX.TXT and
// their kin) taken apart: what kind of line it is and, for an entry, the
// name and the description without the columns that BBS programs and disc
// makers put between them (size, date, new-file mark, download counter).
// Works on the file's bytes, as the file's encoding has them.
#pragma once

#include <string_view>

#include "mkcat/text.hpp"

namespace vellum::mkcat {

enum class LineKind {
  kBlank,         // nothing but blanks
  kRule,          // a rule or banner of "-", "=", box characters ...
  kPath,          // "path: \CPM\UTILS": the folder the next lines describe
  kContinuation,  // begins with blanks, "|" or "+": more of the entry above
  kEntry,         // NAME [columns] description
};

struct ListLine {
  LineKind kind = LineKind::kBlank;
  std::string_view name;  // kEntry: the first word
  std::string_view text;  // kEntry, kContinuation: the description text;
                          // kPath: the path as written
};

// `encoding` says which bytes are box characters.
ListLine ReadListLine(std::string_view line, Encoding encoding);

// The description once the columns before it are taken off:
//   [12] text                 a download counter, any width
//   SIZE DATE[mark] text      SIZE may have thousands separators (16,189)
//   SIZE DATE[mark] [12] text
//   SIZE DATE[mark] | text
//   DATE[mark] text           as in the index files of FTP mirrors
// DATE is MM-DD-YY, MM/DD/YY, M-DD-YY, MM-DD-YYYY, DD-Mon-YY or YYMMDD;
// [mark] one character straight after it. A number that is not followed by
// a date is the description's own ("2 player tennis").
std::string_view StripListColumns(std::string_view rest);

// Whether `word` is one of the date forms above, with or without its mark.
bool IsListDate(std::string_view word);

}  // namespace vellum::mkcat
