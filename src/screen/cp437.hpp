// Code page 437, the program's own character set, and its way to Unicode.
// Text stays CP437 bytes everywhere inside the program; it becomes Unicode
// only where it leaves: at the terminal, in a UTF-8 printout, in the tests'
// screen snapshots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellum::screen {

// The glyph a CP437 byte shows on a PC screen. Never a control character:
// 0x00 is a blank, 0x01..0x1F and 0x7F are their glyphs.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte that shows as `code_point`, if there is one. Control code
// points (below 0x20, 0x7F) have none.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

void AppendUtf8(std::string& out, char32_t code_point);
std::string Cp437ToUtf8(std::string_view bytes);
// Characters without a CP437 byte, and malformed UTF-8, become "?".
std::string Utf8ToCp437(std::string_view text);

}  // namespace vellum::screen
