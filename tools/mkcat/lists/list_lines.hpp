// One line of a description list (FILES.BBS, a disc's 00-INDEX.TXT and
// their kin) taken apart: what kind of line it is and, for an entry, the
// name and what follows it. Works on the file's bytes, as the file's
// encoding has them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"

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
  std::string_view name;   // kEntry: the first word
  std::string_view text;   // kEntry: what follows the name (its columns and text);
                           // kContinuation: the line without blanks at its ends;
                           // kPath: the path as written; kRule: the rule
  bool indented = false;   // kRule: it begins where a continuation would
  std::size_t column = 0;  // kContinuation: where its text begins
};

// `encoding` says which bytes are box characters. `line` is without its
// display codes (StripDisplayCodes). The columns of an entry are the
// list's to take off (list_layout.hpp).
ListLine ReadListLine(std::string_view line, Encoding encoding);

// Which of "|" and "+" a list puts before its continuation lines as a mark
// ("                               | more text"). A "|" or "+" that begins
// most of the lines it begins at the column where the list's other
// continuation lines begin is the text's own ("+ fast" of a list of
// features), and so is one of a line between a frame's sides ("| Zed |").
struct ContinuationMarks {
  bool bar = false;
  bool plus = false;
};
ContinuationMarks LearnContinuationMarks(const std::vector<ListLine>& lines);

// A continuation line's text, without the list's mark.
std::string_view ContinuationText(const ListLine& line, const ContinuationMarks& marks);

// The text a DOS program would read: up to a Ctrl-Z, without a UTF-8
// byte-order mark.
std::string_view DosText(std::string_view content);

// `text`'s lines, each ended by CR LF, LF or CR.
std::vector<std::string_view> SplitLines(std::string_view text);

// A whole line of rule characters, blanks, "+" and "|" ("-----",
// "+----+----+", "\xC9\xCD\xCD\xBB"), at least three rule characters.
bool IsFrameLine(std::string_view line, Encoding encoding);

// `line` without the display codes that boards put in their lists: PCBoard
// colours ("@X0F": "@X" and two hex digits), PCBoard and Wildcat macros that
// show no text (@CLS@, @PAUSE@, @MORE@, @POFF@, @PON@, @BEEP@, @WAIT@,
// @QON@, @QOFF@, @XON@, @XOFF@, @AUTOMORE@, @CLREOL@, @HANGUP@,
// @DELAY:nn@, and @POS:nn@, which leaves a blank) and ANSI escape sequences
// (ESC "[" ... and its final character) as a whole. Other words between two
// "@" (an address, @USER@) stay. Returns `line` itself when it has none,
// else a view of `buffer`, which holds the result.
std::string_view StripDisplayCodes(std::string_view line, std::string& buffer);

}  // namespace vellum::mkcat
