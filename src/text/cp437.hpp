// Code page 437, the program's own character set, and its way to Unicode.
// Text stays CP437 bytes everywhere inside the program; it becomes Unicode
// only where it leaves: at the terminal, in a UTF-8 printout, in the tests'
// screen snapshots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellum::text {

// The glyph a CP437 byte shows on a PC screen. Never a control character:
// 0x00 is a blank, 0x01..0x1F and 0x7F are their glyphs.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte that shows as `code_point`, if there is one. Control code
// points (below 0x20, 0x7F) have none.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

void AppendUtf8(std::string& out, char32_t code_point);
std::string Cp437ToUtf8(std::string_view bytes);

// One character of UTF-8 text: its code point and its length in bytes.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;
};

// The character at the front of `text`, strictly: nullopt for empty text and
// for anything that is not well-formed UTF-8 (a stray or missing continuation
// byte, an overlong form, a surrogate, a code point past U+10FFFF). The one
// UTF-8 decoder of the program and its tools.
std::optional<Utf8Char> DecodeUtf8(std::string_view text);

// UTF-8 text from outside the program (another program's message) as CP437:
// a control character becomes a blank, and a character without a CP437 form,
// or a byte that is not well-formed UTF-8, becomes "?".
std::string Utf8ToCp437(std::string_view text);

}  // namespace vellum::text
