// The text of a FILE_ID.DIZ or DESC.SDI found inside an archive, made into
// a description as board software imports it. A FILE_ID.DIZ is taken whole,
// its line breaks kept: its blank lines at either end, a first or last line
// that is only a frame ("+------+", a row of "-", "=", "*" or box
// characters), board display codes and what follows a Ctrl-Z are dropped;
// rules inside the text stay. A DESC.SDI is one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/description_limits.hpp"
#include "base/text.hpp"

namespace vellum::mkcat {

struct DizText {
  std::vector<std::string> lines;  // the file's bytes, in `encoding`
  bool cut = false;                // it had more than kMaxDescriptionLines
};

// The description lines of a FILE_ID.DIZ's bytes; `encoding` says which
// bytes are box characters.
DizText DizLines(std::string_view content, Encoding encoding);

}  // namespace vellum::mkcat
