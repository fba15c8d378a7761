// What the bytes of a record, or of a directory name, show as: the one rule
// for every output. Text stays CP437 here; each output then gives every byte
// the glyph of its own character set, never a control code.
//
//  - CR and LF show as blanks everywhere: a line of a listing is one line, on
//    the screen, on paper, in find's output and on the web pages.
//  - The screen also shows "~" as a blank, since its window takes "~" for a
//    line break; the web pages copy the screen. A printout and find keep it.
//  - NUL shows as a blank (its glyph is one), and a search reads it as one.
//  - Every other byte shows as its own CP437 glyph.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/letter_case.hpp"

namespace vellum::format {

constexpr bool ShowsAsBlank(char c) { return c == '\r' || c == '\n'; }
constexpr bool ShowsAsBlankOnScreen(char c) { return ShowsAsBlank(c) || c == '~'; }

// `text` without the blanks and NULs (which show as blanks) at its end.
std::string_view TrimTrailingBlanks(std::string_view text);

// The bytes as every output shows them, and as the screen does.
std::string ShownBytes(std::string_view text);
std::string ScreenBytes(std::string_view text);

// A record's text without its hidden columns, as shown (ShownBytes) and as
// the screen shows it (ScreenBytes): 78 bytes for a whole record.
std::string ShownRecord(std::string_view record_text);
std::string ScreenRecord(std::string_view record_text);

// Each byte as a search compares it: as shown, NUL as a blank, and (in the
// folded table) letter case folded by text::FoldCase. find and the web
// site's search share them.
constexpr std::array<char, 256> MakeSearchTable(bool folded) {
  std::array<char, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    char c = static_cast<char>(b);
    if (c == '\0' || ShowsAsBlank(c)) c = ' ';
    table[b] = folded ? text::FoldCase(c) : c;
  }
  return table;
}
inline constexpr std::array<char, 256> kSearchShown = MakeSearchTable(false);
inline constexpr std::array<char, 256> kSearchFold = MakeSearchTable(true);

}  // namespace vellum::format
