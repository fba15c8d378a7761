#include "mkcat/descriptions.hpp"

#include <cctype>
#include <tuple>
#include <utility>

#include "screen/letter_case.hpp"

namespace vellum::mkcat {
namespace {

constexpr char kCtrlD = '\x04';
constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text a DOS program would read: up to a Ctrl-Z, without a BOM.
std::string_view DosText(std::string_view content) {
  content = content.substr(0, content.find(kCtrlZ));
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first blank-delimited word of `text` and what follows it, trimmed.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return {text.substr(0, end), TrimSpace(text.substr(end))};
}

bool AllDigits(std::string_view word, std::string_view also_allowed = "") {
  if (word.empty()) return false;
  for (char c : word) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && also_allowed.find(c) == also_allowed.npos)
      return false;
  }
  return true;
}

// "12-31-94", "31.12.1994", "12/31/94": digit groups of 2, 2 and 2 or 4.
bool IsDate(std::string_view word) {
  if (word.size() != 8 && word.size() != 10) return false;
  const char sep = word[2];
  if (sep != '-' && sep != '/' && sep != '.') return false;
  if (word[5] != sep) return false;
  return AllDigits(word.substr(0, 2)) && AllDigits(word.substr(3, 2)) && AllDigits(word.substr(6));
}

bool IsCounter(std::string_view word) {
  return word.size() >= 3 && word.front() == '[' && word.back() == ']' &&
         AllDigits(word.substr(1, word.size() - 2));
}

// What is left of a FILES.BBS entry once the columns some BBS programs put
// before the description are taken off: "[12]", "123456 12-31-94", "12-31-94".
std::string_view StripBbsColumns(std::string_view rest) {
  auto [word, after] = SplitWord(rest);
  if (IsCounter(word)) {
    rest = after;
    std::tie(word, after) = SplitWord(rest);
  }
  if (AllDigits(word, ",")) {
    const auto [date, after_date] = SplitWord(after);
    if (IsDate(date)) return after_date;
  }
  if (IsDate(word)) return after;
  return rest;
}

// The file's encoding from the text its entries hold: a byte-order mark says
// UTF-8; otherwise UTF-8 when all of `text` is. `content` is left without the
// mark and without what follows a Ctrl-Z.
Descriptions StartParse(std::string_view& content, std::string_view text) {
  const bool marked = content.starts_with(kByteOrderMark);
  content = DosText(content);
  Descriptions result;
  result.encoding = marked ? Encoding::kUtf8 : DetectEncoding(text);
  return result;
}

void AddLine(Descriptions& result, std::string_view name, std::string_view text) {
  auto& lines = result.by_name[DescriptionKey(name, result.encoding)];
  if (!text.empty()) lines.emplace_back(text);
}

// A 4DOS / Total Commander entry: text, then Ctrl-D and the writer's data.
// With the data 0xC2, a literal "\n" in the text is a line break.
std::vector<std::string_view> DescriptIonLines(std::string_view text) {
  const auto ctrl_d = text.find(kCtrlD);
  const bool multi_line = ctrl_d != text.npos && ctrl_d + 1 < text.size() &&
                          static_cast<unsigned char>(text[ctrl_d + 1]) == 0xC2;
  text = text.substr(0, ctrl_d);
  std::vector<std::string_view> lines;
  while (multi_line && text.find("\\n") != text.npos) {
    const auto at = text.find("\\n");
    lines.push_back(TrimSpace(text.substr(0, at)));
    text.remove_prefix(at + 2);
  }
  lines.push_back(TrimSpace(text));
  return lines;
}

}  // namespace

const std::vector<std::string>* Descriptions::Find(std::string_view file_name) const {
  const auto it = by_name.find(DescriptionKey(file_name, DetectEncoding(file_name)));
  return it == by_name.end() ? nullptr : &it->second;
}

std::string DescriptionKey(std::string_view name, Encoding encoding) {
  return screen::UpperCase(ToCp437(name, encoding));
}

Descriptions ParseFilesBbs(std::string_view content) {
  Descriptions result = StartParse(content, DosText(content));
  std::string current;  // the file the continuation lines belong to
  for (std::string_view line : SplitLines(content)) {
    if (TrimSpace(line).empty()) {
      current.clear();
      continue;
    }
    if (IsBlank(line.front()) || line.front() == '|') {
      if (current.empty()) continue;
      line = TrimSpace(line);
      if (line.front() == '|') line = TrimSpace(line.substr(1));
      AddLine(result, current, line);
      continue;
    }
    const auto [name, rest] = SplitWord(line);
    current = name;
    AddLine(result, name, StripBbsColumns(rest));
  }
  return result;
}

Descriptions ParseDescriptIon(std::string_view content) {
  // What follows a Ctrl-D is binary data of the program that wrote the line.
  std::string entry_text;
  for (std::string_view line : SplitLines(DosText(content))) {
    entry_text.append(line.substr(0, line.find(kCtrlD))).push_back('\n');
  }
  Descriptions result = StartParse(content, entry_text);
  for (std::string_view line : SplitLines(content)) {
    std::string_view name;
    std::string_view rest;
    if (line.starts_with('"')) {
      const auto close = line.find('"', 1);
      if (close == line.npos) continue;
      name = line.substr(1, close - 1);
      rest = line.substr(close + 1);
    } else {
      std::tie(name, rest) = SplitWord(line);
    }
    if (name.empty()) continue;
    for (const auto text : DescriptIonLines(rest)) AddLine(result, name, text);
  }
  return result;
}

std::string FirstDizLine(std::string_view content) {
  for (std::string_view line : SplitLines(DosText(content))) {
    const auto text = TrimSpace(line);
    if (!text.empty()) return std::string(text);
  }
  return {};
}

}  // namespace vellum::mkcat
