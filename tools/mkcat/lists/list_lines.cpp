#include "lists/list_lines.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

#include "base/text.hpp"
#include "lists/list_words.hpp"
#include "text/cp437.hpp"
#include "text/letter_case.hpp"

namespace vellum::mkcat {
namespace {

using namespace list_words;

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

bool IsContinuationStart(char c) { return IsBlank(c) || c == '|' || c == '+'; }

// "| Zed |": a line between the sides of a frame.
bool IsFramed(std::string_view text, char side) {
  return text.size() > 1 && (side == '|' || side == '+') && text.front() == side &&
         text.back() == side;
}

}  // namespace

ListLine ReadListLine(std::string_view line, Encoding encoding) {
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
    return {LineKind::kContinuation,
            {},
            trimmed,
            false,
            static_cast<std::size_t>(trimmed.data() - line.data())};
  }
  const auto [name, rest] = SplitWord(line);
  if (IsRuleWord(name, 3, encoding)) return {LineKind::kRule, {}, trimmed};
  // A box character at the start is a banner ("║ GAMES ║"), never a name.
  if (Byte(name[0]) >= 0x80 && RuleCharLength(name, 0, encoding) > 0)
    return {LineKind::kRule, {}, trimmed};
  return {LineKind::kEntry, name, rest};
}

ContinuationMarks LearnContinuationMarks(const std::vector<ListLine>& lines) {
  // The column where most plain continuation lines begin: the list's text.
  std::map<std::size_t, std::size_t> plain;
  for (const auto& line : lines) {
    if (line.kind == LineKind::kContinuation && !line.text.starts_with('|') &&
        !line.text.starts_with('+'))
      ++plain[line.column];
  }
  const auto text_column = std::max_element(
      plain.begin(), plain.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  const auto is_mark = [&](char mark) {
    std::size_t marked = 0;
    std::size_t in_text = 0;
    for (const auto& line : lines) {
      if (line.kind != LineKind::kContinuation || !line.text.starts_with(mark)) continue;
      ++marked;
      if (IsFramed(line.text, mark) ||
          (text_column != plain.end() && line.column == text_column->first))
        ++in_text;
    }
    return marked > 0 && in_text * 2 <= marked;
  };
  return {is_mark('|'), is_mark('+')};
}

std::string_view ContinuationText(const ListLine& line, const ContinuationMarks& marks) {
  auto text = line.text;
  if (IsFramed(text, text.front())) return text;
  if ((marks.bar && text.starts_with('|')) || (marks.plus && text.starts_with('+'))) {
    text = TrimSpace(text.substr(1));
  }
  return text;
}

namespace {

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
    const auto end = FindEither(text, '\n', '\r');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

std::string_view StripDisplayCodes(std::string_view line, std::string& buffer) {
  if (FindEither(line, '@', '\x1B') == std::string_view::npos) return line;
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
