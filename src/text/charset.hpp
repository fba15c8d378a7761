// The character sets that CP437 text can go out in (UTF-8, the PC's own
// CP437, another 8-bit set, plain ASCII), as tables: what each CP437 byte
// is written as, and what each byte read back means. And the one table of
// the names a user may give a character set.
//
// In no set does a byte of text become a control code: glyphs of bytes
// 0x00-0x1F and 0x7F, and anything the set lacks, are printable ASCII
// look-alikes, and no byte 0x80-0x9F (C1 controls) goes out in an 8-bit set
// other than CP437, where those are letters.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellum::text {

struct Charset {
  std::string name;  // "UTF-8", "CP437", the locale's codeset, "ASCII"
  // True: `glyphs` are Unicode code points, written as UTF-8.
  // False: `glyphs` are the set's own bytes (below 0x100).
  bool unicode = true;
  // What each CP437 byte is written as.
  std::array<char32_t, 256> glyphs{};
  // Bytewise only: the Unicode character a byte read in this set stands
  // for, or kNoCharacter.
  std::array<char32_t, 256> typed{};
};

// Stands for a byte read that has no meaning; no CP437 byte matches it.
inline constexpr char32_t kNoCharacter = 0xFFFD;

Charset Utf8Charset();
// Every byte as itself; a byte read is that byte.
Charset Cp437Charset();
// Printable ASCII only; bytes above 0x7F read mean nothing (the 8-bit CSI
// and SS3 forms aside, which pass on so that a terminal's sequences in them
// can be dropped).
Charset AsciiCharset();
// Another 8-bit set: `encode` gives the byte for a character (nullopt when
// the set has none), `decode` the character for a byte.
Charset EightBitCharset(std::string name,
                        const std::function<std::optional<std::uint8_t>(char32_t)>& encode,
                        const std::function<std::optional<char32_t>(std::uint8_t)>& decode);

// The glyph of a CP437 byte: its Unicode form, or, where Unicode cannot be
// shown, a printable ASCII look-alike. Never a control character.
char32_t GlyphFor(std::uint8_t byte, bool unicode);

// `cp437_text` as `charset` writes it, appended to `out`.
void AppendInCharset(std::string& out, std::string_view cp437_text, const Charset& charset);

// Text read in `charset` (a command-line word) as UTF-8: as it is for a
// Unicode set; byte by byte through `typed` for an 8-bit one.
std::string CharsetTextToUtf8(std::string_view text, const Charset& charset);

// The names a user may give a character set, in any letter case:
// cp437 (ibm437, 437), utf-8 (utf8), locale, auto. Each setting takes the
// ones that mean something to it.
enum class CharsetName { kCp437, kUtf8, kLocale, kAuto };
std::optional<CharsetName> ParseCharsetName(std::string_view word);

// Whether a locale's codeset (nl_langinfo(CODESET)) names CP437.
bool IsCp437Codeset(std::string_view codeset);

}  // namespace vellum::text
