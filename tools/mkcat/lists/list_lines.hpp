// One line of a description list (FILES.BBS, a disc's 00-INDEX.TXT and
// their kin) taken apart: what kind of line it is and, for an entry, the
// name and the description without the columns that BBS programs and disc
// makers put between them (size, date, time, new-file mark, download
// counter). Works on the file's bytes, as the file's encoding has them.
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
  std::string_view name;  // kEntry: the first word
  std::string_view text;  // kEntry, kContinuation: the description text;
                          // kPath: the path as written; kRule: the rule
  bool indented = false;  // kRule: it begins where a continuation would
};

// The columns that one line cannot tell from the description's own words,
// and that a list shows it has when most of its entries have them there.
struct ListColumns {
  bool unit_size = false;   // NAME 340K text: a size with a unit, no date
  bool time = false;        // SIZE DATE 12:34 text
  bool count = false;       // SIZE DATE 12 text: a bare download count
  bool size_words = false;  // DATE [TIME] 11258 Bytes: a size in words after the date
  bool operator==(const ListColumns&) const = default;
};

// `encoding` says which bytes are box characters. `line` is without its
// display codes (StripDisplayCodes).
ListLine ReadListLine(std::string_view line, Encoding encoding, const ListColumns& columns = {});

// The description once the columns before it are taken off:
//   [12] text                 a download counter, any width; also (12),
//                             <12>, {12}, Dl:12, DL: 12
//   SIZE DATE[mark] text      SIZE: 16189, 16,189, 16K, 1.2M, 1,2M, 720KB,
//                             and any of these in () or []
//   SIZE DATE[mark] [12] text
//   SIZE DATE[mark] | text
//   DATE[mark] text           as in the index files of FTP mirrors
//   (16K) text                a size with a unit in brackets
//   - text                    "NAME - text", also after the columns
//   DATE TIME AM|PM SIZE UNIT a header line (UNIT: Bytes, bytes, B, KB,
//                             MB) whose description is on the lines below
// DATE is MM-DD-YY, MM/DD/YY, M-DD-YY, MM-DD-YYYY, DD-Mon-YY, YYMMDD,
// YYYY-MM-DD, YYYY/MM/DD, DD.MM.YY or DD.MM.YYYY; [mark] one character
// straight after it. Where `columns` says so, also a time after the date
// (12:34, 1:05p, 12:34:56, 12:34pm, 06:34 PM), then a bare count or a size
// in words (11258 Bytes), and a size with a unit straight after the name. A
// line that is a whole header line (a time and a size in words, nothing
// after them) shows its own columns. A number that is not followed by a date is
// the description's own ("2 player tennis"), and so is anything after the
// first word that is no column.
std::string_view StripListColumns(std::string_view rest, const ListColumns& columns = {});

// Whether `word` is one of the date forms above, with or without its mark.
bool IsListDate(std::string_view word);

// Whether `word` is one of the time forms above, with or without a mark.
bool IsListTime(std::string_view word);

// Gathers, from a list's lines, which of the ListColumns it has: a column
// stands on at least two entries and on three in four of the entries where
// it could stand (the dated ones for a time or a count). One entry alone
// shows no column.
class ListColumnsFinder {
 public:
  // The line read as ReadListLine reads it without columns; what columns it
  // has are noted.
  ListLine Take(std::string_view line, Encoding encoding);
  ListColumns Columns() const;

 private:
  std::size_t entries_ = 0;
  std::size_t unit_sizes_ = 0;
  std::size_t dated_ = 0;
  std::size_t times_ = 0;
  std::size_t counts_ = 0;
  std::size_t size_words_ = 0;
};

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
