#include "lists/list_lines.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/text.hpp"
#include "text/cp437.hpp"
#include "text/letter_case.hpp"

namespace vellum::mkcat {
namespace {

// A NUL shows as a blank, and ends a name as one does.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
std::uint8_t Byte(char c) { return static_cast<std::uint8_t>(c); }

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first blank-delimited word of `text` and what follows it, trimmed.
struct Split {
  std::string_view word;
  std::string_view rest;
};
Split SplitWord(std::string_view text) {
  text = TrimSpace(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return {text.substr(0, end), TrimSpace(text.substr(end))};
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// The length of the rule or box character at `text[i]`, or 0: ASCII rule
// characters; in CP437 the box and block bytes (0xB0..0xDF, 0xFE); in UTF-8
// box drawing and blocks (U+2500..U+259F).
std::size_t RuleCharLength(std::string_view text, std::size_t i, Encoding encoding) {
  const char c = text[i];
  if (c == '-' || c == '=' || c == '_' || c == '*' || c == '~' || c == '#') return 1;
  const auto b = Byte(c);
  if (encoding == Encoding::kCp437) return (b >= 0xB0 && b <= 0xDF) || b == 0xFE ? 1 : 0;
  if (b != 0xE2 || i + 2 >= text.size()) return 0;
  const auto second = Byte(text[i + 1]);
  const bool box = second == 0x94 || second == 0x95 || (second == 0x96 && Byte(text[i + 2]) < 0xA0);
  return box ? 3 : 0;
}

// A word made only of rule characters, at least `least` of them.
bool IsRuleWord(std::string_view word, std::size_t least, Encoding encoding) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t length = RuleCharLength(word, i, encoding);
    if (length == 0) return false;
    i += length;
    ++count;
  }
  return count >= least && count > 0;
}

// A whole line of rule characters and blanks ("-----", "+----+----+").
bool IsRuleLine(std::string_view line, Encoding encoding) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (IsBlank(line[i]) || line[i] == '+' || line[i] == '|') {
      ++i;
      continue;
    }
    const std::size_t length = RuleCharLength(line, i, encoding);
    if (length == 0) return false;
    i += length;
    ++count;
  }
  return count >= 3;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         text::SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool IsMonthName(std::string_view text) {
  if (text.size() != 3) return false;
  for (const auto month : kMonths) {
    if (text::SameIgnoringCase(text, month)) return true;
  }
  return false;
}

bool InRange(int n, int low, int high) { return n >= low && n <= high; }

// YYMMDD (930914).
bool IsCompactDate(std::string_view word) {
  return word.size() == 6 && AllDigits(word) && InRange(Number(word.substr(2, 2)), 1, 12) &&
         InRange(Number(word.substr(4, 2)), 1, 31);
}

// A-B-C with "-", "/" or ".": MM-DD-YY, M-DD-YY, MM-DD-YYYY, DD-Mon-YY,
// YYYY-MM-DD, and with "." only two-digit days and months (DD.MM.YY,
// DD.MM.YYYY), so that a version number (1.2.10) stays.
bool IsSeparatedDate(std::string_view word) {
  std::size_t a_end = 0;
  while (a_end < word.size() && IsDigit(word[a_end])) ++a_end;
  if (a_end < 1 || a_end > 4 || a_end == 3 || a_end + 1 >= word.size()) return false;
  const char sep = word[a_end];
  if (sep != '-' && sep != '/' && sep != '.') return false;
  const auto b_end = word.find(sep, a_end + 1);
  if (b_end == std::string_view::npos) return false;
  const auto a = word.substr(0, a_end);
  const auto b = word.substr(a_end + 1, b_end - a_end - 1);
  const auto c = word.substr(b_end + 1);
  if (!AllDigits(c)) return false;
  if (a.size() == 4) {
    return sep != '.' && b.size() == 2 && c.size() == 2 && AllDigits(b) &&
           InRange(Number(b), 1, 12) && InRange(Number(c), 1, 31);
  }
  if (c.size() != 2 && c.size() != 4) return false;
  if (IsMonthName(b)) return InRange(Number(a), 1, 31);
  if (!AllDigits(b) || b.size() > 2) return false;
  if (sep == '.' && (a.size() != 2 || b.size() != 2)) return false;
  const int first = Number(a);
  const int second = Number(b);
  return (InRange(first, 1, 12) && InRange(second, 1, 31)) ||
         (InRange(first, 1, 31) && InRange(second, 1, 12));
}

bool IsBareDate(std::string_view word) { return IsCompactDate(word) || IsSeparatedDate(word); }

// H:MM, HH:MM or HH:MM:SS, then a, p, am or pm (any case) or nothing.
bool IsBareTime(std::string_view word) {
  std::size_t letters = 0;
  while (letters < word.size() && letters < 2 && IsAsciiLetter(word[word.size() - 1 - letters]))
    ++letters;
  const auto suffix = word.substr(word.size() - letters);
  const auto is = [&](std::string_view form) { return text::SameIgnoringCase(suffix, form); };
  if (!suffix.empty() && !is("A") && !is("P") && !is("AM") && !is("PM")) return false;
  word.remove_suffix(letters);
  const auto colon = word.find(':');
  if (colon < 1 || colon > 2 || !AllDigits(word.substr(0, colon))) return false;
  const int hours = Number(word.substr(0, colon));
  if (!(suffix.empty() ? InRange(hours, 0, 23) : InRange(hours, 1, 12))) return false;
  for (auto rest = word.substr(colon); !rest.empty(); rest.remove_prefix(3)) {
    if (rest.size() < 3 || rest[0] != ':' || !AllDigits(rest.substr(1, 2)) ||
        Number(rest.substr(1, 2)) > 59)
      return false;
    if (rest.size() > 3 && rest.size() != 6) return false;
  }
  return true;
}

// A new-file mark: one character that is not a letter or digit, in CP437
// (0xFB, the check mark) or UTF-8 ("√").
bool IsMark(std::string_view text) {
  if (text.size() == 1) return !IsDigit(text[0]) && !IsAsciiLetter(text[0]);
  const auto decoded = text::DecodeUtf8(text);
  return decoded && decoded->length == text.size();
}

// `word` is `bare` with or without a mark straight after it.
template <typename Bare>
bool IsMarked(std::string_view word, Bare bare) {
  for (std::size_t mark = 0; mark <= 4 && mark < word.size(); ++mark) {
    if (mark > 0 && !IsMark(word.substr(word.size() - mark))) continue;
    if (bare(word.substr(0, word.size() - mark))) return true;
  }
  return false;
}

// 16189, 16,189 or 1.234.567.
bool IsPlainSize(std::string_view word) {
  if (AllDigits(word)) return true;
  const auto first_sep = word.find_first_of(",.");
  if (first_sep == std::string_view::npos || first_sep < 1 || first_sep > 3) return false;
  if (!AllDigits(word.substr(0, first_sep))) return false;
  for (std::size_t i = first_sep; i < word.size(); i += 4) {
    if ((word[i] != ',' && word[i] != '.') || i + 4 > word.size() ||
        !AllDigits(word.substr(i + 1, 3)))
      return false;
  }
  return true;
}

// 16K, 340k, 1.2M, 1,2M, 720KB, 1,024K: a number and K, M or G, with or
// without B, in any case.
bool IsUnitSize(std::string_view word) {
  if (word.size() >= 2 && (word.back() == 'B' || word.back() == 'b')) word.remove_suffix(1);
  if (word.size() < 2) return false;
  const auto unit = static_cast<char>(word.back() & ~0x20);
  if (unit != 'K' && unit != 'M' && unit != 'G') return false;
  word.remove_suffix(1);
  if (IsPlainSize(word)) return true;
  const auto point = word.find_first_of(",.");
  return point != std::string_view::npos && point >= 1 && point <= 4 &&
         AllDigits(word.substr(0, point)) && word.size() - point - 1 >= 1 &&
         word.size() - point - 1 <= 2 && AllDigits(word.substr(point + 1));
}

// What stands first in a run of columns: a word, or a group in brackets
// ("[ 12]", "(16K)").
struct Column {
  std::string_view word;  // the word, or what is inside the brackets, trimmed
  std::string_view rest;  // what follows, trimmed
  bool bracketed = false;
};

constexpr std::string_view kOpenBrackets = "([{<";
constexpr std::string_view kCloseBrackets = ")]}>";
constexpr std::size_t kLongestBracketed = 14;

Column NextColumn(std::string_view text) {
  const auto open = text.empty() ? std::string_view::npos : kOpenBrackets.find(text.front());
  if (open != std::string_view::npos) {
    const auto close = text.find(kCloseBrackets[open]);
    if (close != std::string_view::npos && close <= kLongestBracketed) {
      return {TrimSpace(text.substr(1, close - 1)), TrimSpace(text.substr(close + 1)), true};
    }
  }
  const auto [word, rest] = SplitWord(text);
  return {word, rest, false};
}

bool IsSizeColumn(const Column& column) {
  return IsPlainSize(column.word) || IsUnitSize(column.word);
}

// "[12]", "(12)", "<12>", "{12}", "[ 3]", "Dl:12", "DL: 12": taken off the
// front of `text`.
std::string_view StripCounter(std::string_view text) {
  const auto column = NextColumn(text);
  if (column.bracketed) return AllDigits(column.word) ? column.rest : text;
  if (!StartsWithNoCase(text, "DL:")) return text;
  const auto count = SplitWord(text.substr(3));
  return AllDigits(count.word) ? count.rest : text;
}

// A bare download count: up to six digits.
bool IsCount(std::string_view word) { return AllDigits(word) && word.size() <= 6; }

// What an entry's columns were, for ListColumnsFinder.
struct ColumnsSeen {
  bool dated = false;
  bool time = false;        // a time stood straight after the date
  bool count = false;       // a bare number after the date (and its time)
  bool unit_size = false;   // a size with a unit, no brackets, no date
  bool size_words = false;  // "11258 Bytes" after the date (and its time)
};

// "AM" or "PM" written apart from the time ("06:34 PM").
bool IsMeridiem(std::string_view word) {
  return text::SameIgnoringCase(word, "AM") || text::SameIgnoringCase(word, "PM");
}

// The unit word after a size: "11258 Bytes", "11 KB".
bool IsSizeUnitWord(std::string_view word) {
  for (const auto unit : {"BYTES", "BYTE", "B", "KB", "MB"}) {
    if (text::SameIgnoringCase(word, unit)) return true;
  }
  return false;
}

// The columns after a date: a time (with "AM"/"PM" apart or not), a size
// in words ("11258 Bytes") and a bare count, each taken where the list
// shows it. A header line that is nothing but DATE TIME SIZE UNIT, the
// description following on the lines below (as FidoNet file-area tools
// write them), shows its columns by itself.
std::string_view ReadColumnsAfterDate(std::string_view rest, const ListColumns& columns,
                                      ColumnsSeen& seen) {
  const auto time = SplitWord(rest);
  seen.time = IsListTime(time.word);
  auto after_time = time.rest;
  if (seen.time && IsMeridiem(SplitWord(after_time).word)) after_time = SplitWord(after_time).rest;
  const auto from_size = seen.time ? after_time : rest;
  const auto size = SplitWord(from_size);
  const auto unit = SplitWord(size.rest);
  seen.size_words = IsPlainSize(size.word) && IsSizeUnitWord(unit.word);
  seen.count = !seen.size_words && IsCount(size.word);
  const bool header_line = seen.time && seen.size_words && unit.rest.empty();
  const bool take_time = seen.time && (columns.time || header_line);
  if (take_time) rest = after_time;
  if (seen.size_words && (take_time || !seen.time) && (columns.size_words || header_line)) {
    return unit.rest;
  }
  const auto count = SplitWord(rest);
  if (columns.count && (!seen.time || take_time) && IsCount(count.word)) rest = count.rest;
  return rest;
}

std::string_view ReadColumns(std::string_view rest, const ListColumns& columns, ColumnsSeen& seen) {
  rest = StripCounter(TrimSpace(rest));
  const auto first = NextColumn(rest);
  const auto second = NextColumn(first.rest);
  if (IsSizeColumn(first) && !second.bracketed && IsListDate(second.word)) {
    rest = second.rest;
    seen.dated = true;
  } else if (!first.bracketed && IsListDate(first.word)) {
    rest = first.rest;
    seen.dated = true;
  } else if (IsUnitSize(first.word) || (first.bracketed && IsSizeColumn(first))) {
    // A bracketed size is a column however it is written; a bare "64K"
    // begins many a description.
    seen.unit_size = !first.bracketed;
    if (first.bracketed || columns.unit_size) rest = first.rest;
  }
  if (seen.dated) rest = ReadColumnsAfterDate(rest, columns, seen);
  rest = StripCounter(rest);
  // "| text" after the columns, and "NAME - text".
  if (rest.starts_with('|')) rest = TrimSpace(rest.substr(1));
  if (rest == "-" || (rest.size() > 1 && rest[0] == '-' && IsBlank(rest[1]))) {
    rest = TrimSpace(rest.substr(1));
  }
  return rest;
}

bool IsContinuationStart(char c) { return IsBlank(c) || c == '|' || c == '+'; }

ListLine ReadLine(std::string_view line, Encoding encoding, const ListColumns& columns,
                  ColumnsSeen& seen) {
  const auto trimmed = TrimSpace(line);
  if (trimmed.empty()) return {};
  if (StartsWithNoCase(trimmed, "PATH:"))
    return {LineKind::kPath, {}, TrimSpace(trimmed.substr(5))};
  if (IsRuleLine(trimmed, encoding)) {
    return {LineKind::kRule, {}, trimmed, IsContinuationStart(line.front())};
  }
  // Text under an entry may open with rule characters ("*** Registered
  // version ***"); only where a name would stand do they make a banner.
  if (IsContinuationStart(line.front())) {
    auto text = trimmed;
    if (text.front() == '|' || text.front() == '+') text = TrimSpace(text.substr(1));
    return {LineKind::kContinuation, {}, text};
  }
  const auto [name, rest] = SplitWord(line);
  if (IsRuleWord(name, 3, encoding)) return {LineKind::kRule, {}, trimmed};
  // A box character at the start is a banner ("║ GAMES ║"), never a name.
  if (Byte(name[0]) >= 0x80 && RuleCharLength(name, 0, encoding) > 0)
    return {LineKind::kRule, {}, trimmed};
  return {LineKind::kEntry, name, ReadColumns(rest, columns, seen)};
}

// Whether a column stands on `seen` entries of the `possible` where it could.
bool ShowsColumn(std::size_t seen, std::size_t possible) {
  return seen >= 2 && seen * 4 >= possible * 3;
}

// The PCBoard and Wildcat macros that show no text, between their two "@".
constexpr std::array<std::string_view, 14> kSilentMacros = {
    "CLS", "PAUSE", "MORE",     "POFF",   "PON", "BEEP", "WAIT",
    "QON", "QOFF",  "AUTOMORE", "CLREOL", "XON", "XOFF", "HANGUP"};

bool IsHexDigit(char c) { return IsDigit(c) || ((c & ~0x20) >= 'A' && (c & ~0x20) <= 'F'); }

// The length of the display code at `line[i]` ("@" or ESC), or 0; `blank`
// is set when the code stands for a blank.
std::size_t DisplayCodeLength(std::string_view line, std::size_t i, bool& blank) {
  blank = false;
  const auto text = line.substr(i);
  if (text.starts_with("\x1B[")) {
    std::size_t end = 2;
    while (end < text.size() && Byte(text[end]) >= 0x20 && Byte(text[end]) <= 0x3F) ++end;
    return end < text.size() && Byte(text[end]) >= 0x40 && Byte(text[end]) <= 0x7E ? end + 1 : end;
  }
  if (!text.starts_with('@')) return 0;
  if (text.size() >= 4 && text[1] == 'X' && IsHexDigit(text[2]) && IsHexDigit(text[3])) return 4;
  const auto close = text.find('@', 1);
  if (close == std::string_view::npos || close > 12) return 0;
  const auto macro = text::UpperCase(text.substr(1, close - 1));
  for (const auto silent : kSilentMacros) {
    if (macro == silent) return close + 1;
  }
  const auto colon = macro.find(':');
  const auto head = std::string_view(macro).substr(0, colon);
  if (colon == std::string::npos || !AllDigits(std::string_view(macro).substr(colon + 1)) ||
      (head != "DELAY" && head != "POS"))
    return 0;
  blank = head == "POS";
  return close + 1;
}

}  // namespace

bool IsFrameLine(std::string_view line, Encoding encoding) { return IsRuleLine(line, encoding); }

std::string_view DosText(std::string_view content) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  content = content.substr(0, content.find('\x1A'));
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  return content;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

bool IsListDate(std::string_view word) { return IsMarked(word, IsBareDate); }

bool IsListTime(std::string_view word) { return IsMarked(word, IsBareTime); }

std::string_view StripListColumns(std::string_view rest, const ListColumns& columns) {
  ColumnsSeen seen;
  return ReadColumns(rest, columns, seen);
}

ListLine ReadListLine(std::string_view line, Encoding encoding, const ListColumns& columns) {
  ColumnsSeen seen;
  return ReadLine(line, encoding, columns, seen);
}

ListLine ListColumnsFinder::Take(std::string_view line, Encoding encoding) {
  ColumnsSeen seen;
  const auto read = ReadLine(line, encoding, {}, seen);
  if (read.kind != LineKind::kEntry) return read;
  ++entries_;
  unit_sizes_ += seen.unit_size ? 1 : 0;
  dated_ += seen.dated ? 1 : 0;
  times_ += seen.time ? 1 : 0;
  counts_ += seen.count ? 1 : 0;
  size_words_ += seen.size_words ? 1 : 0;
  return read;
}

ListColumns ListColumnsFinder::Columns() const {
  return {ShowsColumn(unit_sizes_, entries_), ShowsColumn(times_, dated_),
          ShowsColumn(counts_, dated_), ShowsColumn(size_words_, dated_)};
}

std::string_view StripDisplayCodes(std::string_view line, std::string& buffer) {
  if (line.find_first_of("@\x1B") == std::string_view::npos) return line;
  buffer.clear();
  for (std::size_t i = 0; i < line.size();) {
    bool blank = false;
    const auto length = DisplayCodeLength(line, i, blank);
    if (length == 0) {
      buffer.push_back(line[i++]);
      continue;
    }
    if (blank) buffer.push_back(' ');
    i += length;
  }
  return buffer;
}

}  // namespace vellum::mkcat
