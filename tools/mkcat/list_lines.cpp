/*
 * Sorts one line of a description list into its kind and, for an entry, cuts the name and the
 * columns off the front of the description. ReadListLine tests the kinds in a fixed order, each
 * test relying on the earlier ones having failed, and passes what follows an entry's name to
 * StripListColumns. That function recognises columns purely by their shape, through the size, date
 * and counter tests, and leaves the text alone when none fits. Nothing is copied or kept between
 * calls: the results are views into the caller's line, so its bytes must outlive them.
 */
#include "mkcat/list_lines.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "mkcat/text.hpp"
#include "text/cp437.hpp"
#include "text/letter_case.hpp"

namespace vellum::mkcat {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Plain char may be signed, so bytes from 0x80 up must pass through here before they are compared
// with values such as 0xB0.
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
  // Blank text gives an empty word and an empty rest; the size and date tests both refuse an empty
  // word, so callers need no check of their own.
  return {text.substr(0, end), TrimSpace(text.substr(end))};
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Callers pass one or two characters already known to be digits, so neither overflow nor a stray
// character is handled here.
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
  // A sequence cut short by the end of the text is no rule character, which also keeps the two
  // reads below in bounds.
  if (b != 0xE2 || i + 2 >= text.size()) return 0;
  const auto second = Byte(text[i + 1]);
  // E2 94 and E2 95 lead only to box drawing, but E2 96 also covers U+25A0 and up, so there the
  // third byte must stay below 0xA0.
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
  // Characters are counted, not bytes: "═══" in UTF-8 is nine bytes but counts as three.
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
  // "+" and "|" are passed over without counting, so a line of those alone, or "+--+" with its two
  // dashes, is not a rule.
  return count >= 3;
}

// Only `text` is put in upper case, so `prefix` must be given in upper case already.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text::UpperCase(text.substr(0, prefix.size())) == prefix;
}

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool IsMonthName(std::string_view text) {
  if (text.size() != 3) return false;
  const auto upper = text::UpperCase(text);
  for (const auto month : kMonths) {
    if (upper == month) return true;
  }
  return false;
}

bool InRange(int n, int low, int high) { return n >= low && n <= high; }

// YYMMDD (930914).
bool IsCompactDate(std::string_view word) {
  // 930914 passes with month 09 and day 14; the year digits may be anything. The digit test has to
  // come before Number.
  return word.size() == 6 && AllDigits(word) && InRange(Number(word.substr(2, 2)), 1, 12) &&
         InRange(Number(word.substr(4, 2)), 1, 31);
}

// A-B-C with "-", "/" or ".": MM-DD-YY, M-DD-YY, MM-DD-YYYY, DD.MM.YYYY,
// DD-Mon-YY.
bool IsSeparatedDate(std::string_view word) {
  std::size_t a_end = 0;
  while (a_end < word.size() && IsDigit(word[a_end])) ++a_end;
  if (a_end < 1 || a_end > 2 || a_end + 1 >= word.size()) return false;
  const char sep = word[a_end];
  if (sep != '-' && sep != '/' && sep != '.') return false;
  // The second separator must be the same as the first, so 09-14/93 is refused.
  const auto b_end = word.find(sep, a_end + 1);
  if (b_end == std::string_view::npos) return false;
  const auto a = word.substr(0, a_end);
  const auto b = word.substr(a_end + 1, b_end - a_end - 1);
  const auto c = word.substr(b_end + 1);
  if (!AllDigits(c) || (c.size() != 2 && c.size() != 4)) return false;
  if (IsMonthName(b)) return InRange(Number(a), 1, 31);
  if (!AllDigits(b) || b.size() > 2) return false;
  const int first = Number(a);
  const int second = Number(b);
  // Either order of day and month will do: 14.09.1993 fails as month 14 but passes as day 14 of
  // month 9. Days are not checked against the month's length.
  return (InRange(first, 1, 12) && InRange(second, 1, 31)) ||
         (InRange(first, 1, 31) && InRange(second, 1, 12));
}

bool IsBareDate(std::string_view word) { return IsCompactDate(word) || IsSeparatedDate(word); }

// A new-file mark: one character that is not a letter or digit, in CP437
// (0xFB, the check mark) or UTF-8 ("√").
bool IsMark(std::string_view text) {
  if (text.size() == 1) return !IsDigit(text[0]) && !IsAsciiLetter(text[0]);
  const auto decoded = text::DecodeUtf8(text);
  return decoded && decoded->length == text.size();
}

// 16189, 16,189 or 1.234.567.
bool IsSize(std::string_view word) {
  if (AllDigits(word)) return true;
  const auto first_sep = word.find_first_of(",.");
  if (first_sep == std::string_view::npos || first_sep < 1 || first_sep > 3) return false;
  if (!AllDigits(word.substr(0, first_sep))) return false;
  // Each step covers a separator and exactly three digits. In 1.234.567 the separators stand at 1
  // and 5 and the loop ends at 9; 16,18 fails because its last group is short.
  for (std::size_t i = first_sep; i < word.size(); i += 4) {
    if ((word[i] != ',' && word[i] != '.') || i + 4 > word.size() ||
        !AllDigits(word.substr(i + 1, 3)))
      return false;
  }
  return true;
}

// "[12]", "[ 3]", "[003]": taken off the front of `text`.
std::string_view StripCounter(std::string_view text) {
  if (!text.starts_with('[')) return text;
  const auto close = text.find(']');
  // Leaves at most 11 characters between the brackets; a bracketed word such as "[GIF]" is kept as
  // description by the digit test below.
  if (close == std::string_view::npos || close > 12) return text;
  const auto inside = TrimSpace(text.substr(1, close - 1));
  if (!AllDigits(inside)) return text;
  return TrimSpace(text.substr(close + 1));
}

bool IsContinuationStart(char c) { return IsBlank(c) || c == '|' || c == '+'; }

}  // namespace

bool IsListDate(std::string_view word) {
  // `mark` is the mark's length in bytes, up to the four of the longest UTF-8 character; 0 tries
  // the bare date. "09-14-93√" in UTF-8 matches at 3, so a length that fails must not end the
  // search.
  for (std::size_t mark = 0; mark <= 4 && mark < word.size(); ++mark) {
    if (mark > 0 && !IsMark(word.substr(word.size() - mark))) continue;
    if (IsBareDate(word.substr(0, word.size() - mark))) return true;
  }
  return false;
}

std::string_view StripListColumns(std::string_view rest) {
  rest = TrimSpace(rest);
  const auto first = SplitWord(rest);
  const auto second = SplitWord(first.rest);
  // Size and date are tried together first because a compact date is also all digits: in "930914
  // 09-14-93 text" a date test made first would leave the second column in the description. "2
  // player tennis" fits neither case and stays whole.
  if (IsSize(first.word) && IsListDate(second.word)) {
    rest = second.rest;
  } else if (IsListDate(first.word)) {
    rest = first.rest;
  }
  // The counter goes before the bar, so "[12] | text" loses both, while a counter after the bar
  // stays in the text.
  rest = StripCounter(rest);
  if (rest.starts_with('|')) rest = TrimSpace(rest.substr(1));
  return rest;
}

ListLine ReadListLine(std::string_view line, Encoding encoding) {
  const auto trimmed = TrimSpace(line);
  if (trimmed.empty()) return {};
  if (StartsWithNoCase(trimmed, "PATH:"))
    return {LineKind::kPath, {}, TrimSpace(trimmed.substr(5))};
  // Must precede the continuation test, or an indented rule would be added to the description of
  // the entry above.
  if (IsRuleLine(trimmed, encoding)) return {LineKind::kRule, {}, {}};
  // Text under an entry may open with rule characters ("*** Registered
  // version ***"); only where a name would stand do they make a banner.
  if (IsContinuationStart(line.front())) {
    auto text = trimmed;
    // One leading bar or plus is dropped; further ones belong to the text.
    if (text.front() == '|' || text.front() == '+') text = TrimSpace(text.substr(1));
    return {LineKind::kContinuation, {}, text};
  }
  const auto [name, rest] = SplitWord(line);
  // `name` cannot be empty here, as blank lines and lines that begin with a blank have already
  // returned. Three characters are needed, so a first word of "--" still counts as a name.
  if (IsRuleWord(name, 3, encoding)) return {LineKind::kRule, {}, {}};
  // A box character at the start is a banner ("║ GAMES ║"), never a name.
  if (Byte(name[0]) >= 0x80 && RuleCharLength(name, 0, encoding) > 0)
    return {LineKind::kRule, {}, {}};
  return {LineKind::kEntry, name, StripListColumns(rest)};
}

}  // namespace vellum::mkcat
