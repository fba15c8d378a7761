// Turning the disc's names and descriptions into catalogue text: CP437 bytes
// with no control codes. The disc may hold UTF-8 (names made on Linux) or
// CP437 (files written under DOS); bytes that are not valid UTF-8 are taken
// as CP437 as they are. Nothing is dropped quietly: a character without a
// printable CP437 form becomes "?" and is counted, so the tool can say so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/charset.hpp"

namespace vellum::mkcat {

// The character sets are the names' table's (text::ParseCharsetName).
// Charset: what the user says the disc's names and description files are
// written in (--charset: kCp437, kUtf8, or kAuto, which decides for each
// name and each file); kLocale means nothing for a disc. Encoding: what a
// name or file was found to be written in, kUtf8 or kCp437.
using Charset = text::CharsetName;
using Encoding = text::CharsetName;

// kUtf8 when `bytes` is well-formed UTF-8 (pure ASCII included), else kCp437.
Encoding DetectEncoding(std::string_view bytes);

// The encoding to read `bytes` in under `charset`. kAuto gives kUtf8 only
// when all of `bytes` is well-formed UTF-8 and every character it spells is
// one that real text uses: CP437 box art is often valid UTF-8 by accident
// ("\xCD\xBB", "═╗", spells U+037B, a sign no text uses), and such bytes stay
// CP437. Pure ASCII gives kCp437 (it reads the same either way).
Encoding ChooseEncoding(std::string_view bytes, Charset charset);

// Whether `bytes` holds a byte outside ASCII.
bool HasNonAscii(std::string_view bytes);

// `bytes` in `encoding` as CP437. Control characters (C0, DEL, C1) become
// blanks: they would otherwise reach the viewer's terminal or a printer.
// A character with no CP437 byte, or whose CP437 byte is in the control
// range (the PC glyphs of U+263A and the like), becomes "?" and adds one to
// `*replaced` when it is given.
std::string ToCp437(std::string_view bytes, Encoding encoding, std::size_t* replaced = nullptr);

// The same with the encoding detected from `bytes` itself.
std::string ToCp437(std::string_view bytes, std::size_t* replaced = nullptr);

// `text` safe to write to a terminal in a message: valid UTF-8 stays, while
// control characters (C0, DEL, C1) and bytes that are not valid UTF-8 become
// "?". Names from the disc can hold escape sequences.
std::string PrintableForTerminal(std::string_view text);

// Blanks at both ends removed (only the blank, 0x20).
std::string_view TrimBlanks(std::string_view text);

}  // namespace vellum::mkcat
