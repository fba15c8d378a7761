// The character set the terminal speaks, and the two tables at its edge: what
// each CP437 cell is drawn as, and what each typed byte means (the tables
// themselves are text::Charset's, shared with find's output). One layer for
// every terminal: UTF-8, the PC's own CP437 (a caller of a board), any other
// 8-bit set a locale names (ISO-8859-x, KOI8), and plain ASCII.
//
// On a UTF-8 terminal ncursesw runs in a UTF-8 locale and is handed Unicode.
// On an 8-bit terminal it runs bytewise (the C locale, legacy coding) and is
// handed the terminal's own bytes; the tables hold those bytes, so the edge
// needs no converter of its own.
#pragma once

#include <optional>
#include <string_view>

#include "text/charset.hpp"

namespace vellum::terminal {

using TerminalCharset = text::Charset;
using text::AsciiCharset;
using text::Cp437Charset;
using text::EightBitCharset;
using text::kNoCharacter;
using text::Utf8Charset;

// What VELLUMTRACKER_TERMINAL_CHARSET may say: kLocale, kCp437, kUtf8, or
// kAuto: the terminal's own answer (caller_charset.hpp).
using CharsetSetting = text::CharsetName;

// The setting's value: unset or empty follows the locale; otherwise a name
// of text::ParseCharsetName (cp437, utf-8, locale, auto). Anything else is
// nullopt.
std::optional<CharsetSetting> ParseCharsetSetting(std::optional<std::string_view> value);

// Chooses what the terminal speaks (platform::ChooseCharset; kAuto must have
// been settled before); for an 8-bit
// set it leaves LC_CTYPE at "C", so that ncurses passes the table's bytes
// through as they are.
TerminalCharset ChooseTerminalCharset(CharsetSetting setting);

}  // namespace vellum::terminal
