#include "mkcat/file_id_diz.hpp"

#include "mkcat/list_lines.hpp"

namespace vellum::mkcat {
namespace {

constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find_first_of("\r\n");
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == line.npos; }

// Drops blank lines at both ends, then a frame line at either end, then the
// blank lines that stood inside the frame.
void TrimEnds(std::vector<std::string>& lines, Encoding encoding) {
  const auto trim_blank = [&] {
    while (!lines.empty() && IsBlankLine(lines.back())) lines.pop_back();
    std::size_t first = 0;
    while (first < lines.size() && IsBlankLine(lines[first])) ++first;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  };
  trim_blank();
  if (!lines.empty() && IsFrameLine(lines.back(), encoding)) lines.pop_back();
  if (!lines.empty() && IsFrameLine(lines.front(), encoding)) lines.erase(lines.begin());
  trim_blank();
}

}  // namespace

DizText DizLines(std::string_view content, Encoding encoding) {
  content = content.substr(0, content.find(kCtrlZ));
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  DizText result;
  std::string buffer;
  for (auto& line : SplitLines(content)) {
    const auto clean = StripDisplayCodes(line, buffer);
    result.lines.emplace_back(clean.substr(0, clean.find_last_not_of(" \t") + 1));
  }
  TrimEnds(result.lines, encoding);
  if (result.lines.size() > kMaxDescriptionLines) {
    result.lines.resize(kMaxDescriptionLines);
    result.cut = true;
    // A blank line inside the text may now be its last.
    while (IsBlankLine(result.lines.back())) result.lines.pop_back();
  }
  return result;
}

}  // namespace vellum::mkcat
