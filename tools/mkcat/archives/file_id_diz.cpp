#include "archives/file_id_diz.hpp"

#include "lists/list_lines.hpp"

namespace vellum::mkcat {
namespace {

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
  DizText result;
  std::string buffer;
  for (const auto line : SplitLines(DosText(content))) {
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
