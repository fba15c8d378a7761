// The character set the terminal speaks, and the two tables at its edge: what
// each CP437 cell is drawn as, and what each typed byte means. One layer for
// every terminal: UTF-8, the PC's own CP437 (a caller of a board), any other
// 8-bit set a locale names (ISO-8859-x, KOI8), and plain ASCII.
//
// On a UTF-8 terminal ncursesw runs in a UTF-8 locale and is handed Unicode.
// On an 8-bit terminal it runs bytewise (the C locale, legacy coding) and is
// handed the terminal's own bytes; the tables hold those bytes, so the edge
// needs no converter of its own. Either way a cell never becomes a control
// code: glyphs of bytes 0x00-0x1F and 0x7F, and anything the terminal's set
// lacks, are printable ASCII look-alikes, and no byte 0x80-0x9F (C1 controls)
// goes to an 8-bit terminal other than a CP437 one, where those are letters.
//
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellum::terminal {

struct TerminalCharset {
  std::string name;  // "UTF-8", "CP437", the locale's codeset, "ASCII"
  // True: ncursesw in a UTF-8 locale, `glyphs` are Unicode code points.
  // False: bytewise, `glyphs` are the terminal's bytes (below 0x100).
  bool unicode = true;
  // What each CP437 cell byte is drawn as.
  std::array<char32_t, 256> glyphs{};
  // Bytewise only: the Unicode character a byte typed on the terminal stands
  // for, or kNoCharacter.
  std::array<char32_t, 256> typed{};
};

// Stands for a typed byte that has no meaning; no CP437 byte matches it.
inline constexpr char32_t kNoCharacter = 0xFFFD;

TerminalCharset Utf8Charset();
// Every cell as its CP437 byte; a byte typed is that byte.
TerminalCharset Cp437Charset();
// Printable ASCII only; bytes above 0x7F typed mean nothing (the 8-bit CSI
// and SS3 forms aside, which pass on so that their sequences are dropped).
TerminalCharset AsciiCharset();
// Another 8-bit set: `encode` gives the byte for a character (nullopt when
// the set has none), `decode` the character for a byte.
TerminalCharset EightBitCharset(std::string name,
                                const std::function<std::optional<std::uint8_t>(char32_t)>& encode,
                                const std::function<std::optional<char32_t>(std::uint8_t)>& decode);

enum class CharsetSetting { kFromLocale, kCp437, kUtf8 };
// VELLUMTRACKER_TERMINAL_CHARSET's value: unset or empty follows the locale;
// cp437 (also ibm437, 437) and utf-8 (utf8), in any letter case. Anything else
// is nullopt.
std::optional<CharsetSetting> ParseCharsetSetting(const char* value);

// Sets the process locale from the environment and chooses what the terminal
// speaks: the setting, else the locale's own set (UTF-8; CP437; another 8-bit
// set; the C/POSIX locale, nearly always a UTF-8 terminal with LC_ALL=C, as
// UTF-8 where C.UTF-8 exists and ASCII where not). For an 8-bit set it leaves
// LC_CTYPE at "C", so that ncurses passes the table's bytes through as they are.
TerminalCharset ChooseTerminalCharset(CharsetSetting setting);

// Whether a locale's codeset (nl_langinfo(CODESET)) names CP437.
bool IsCp437Codeset(std::string_view codeset);

}  // namespace vellum::terminal
