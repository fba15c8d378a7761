/*
 * Splits an index into lines by its own rules and writes one back as 99 lines. ReadLine eats a
 * shared view from the front, so each call goes on where the last one stopped.
 */
#include "format/index_reader.hpp"

namespace vellum::format {
namespace {

constexpr char kCtrlZ = 26;

// Takes one line from the front of `rest`; false when nothing is left.
bool ReadLine(std::string_view& rest, std::string& line) {
  if (rest.empty()) return false;
  line.clear();
  bool after_line_feed = false;
  while (!rest.empty()) {
    const char c = rest.front();
    rest.remove_prefix(1);
    if (c == '\0') continue;  // dropped as if it were not there
    // A CR right after a kept LF is text: "A\n\rB\r" is one line, "A\n\rB". A dropped NUL between
    // the two leaves the flag set.
    if (c == '\r' && !after_line_feed) {
      if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
      return true;
    }
    line.push_back(c);
    after_line_feed = c == '\n';
  }
  return true;
}

}  // namespace

int ReadIndexLines(std::string_view bytes, std::array<std::string, 100>& lines) {
  // Without a Ctrl-Z, find gives npos and substr keeps everything.
  std::string_view rest = bytes.substr(0, bytes.find(kCtrlZ));
  int read = 0;
  while (read < kIndexLines && ReadLine(rest, lines[static_cast<std::size_t>(read) + 1])) ++read;
  return read;
}

std::array<std::string, 100> ReadFolderPaths(std::string_view bytes) {
  std::array<std::string, 100> paths;
  ReadIndexLines(bytes, paths);
  return paths;
}

std::string IndexFileBytes(const std::vector<std::string>& names) {
  std::string index;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kIndexLines); ++i) {
    if (i < names.size()) index += names[i];
    index += "\r\n";
  }
  return index;
}

}  // namespace vellum::format
