/*
 * Builds the glyph and typed-byte tables for the terminal's character set and leaves the process
 * locale in the state that set needs. ChooseTerminalCharset drives it: it loads the environment's
 * locale, reads the codeset, then picks a table builder. The locale is shared state, so order
 * matters: a table made from the locale's own conversions has to be finished before Bytewise
 * switches LC_CTYPE to "C".
 */
#include "terminal/terminal_charset.hpp"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cwchar>

#include "terminal/terminal_look.hpp"
#include "text/cp437.hpp"

namespace vellum::terminal {
namespace {

constexpr char32_t kCsi8 = 0x9B;
constexpr char32_t kSs38 = 0x8F;

bool IsCellControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// A byte an 8-bit terminal shows as a character: not C0, DEL or C1.
bool ShowsAsCharacter(std::uint8_t byte) {
  return byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte >= 0xA0);
}

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char above 0x7F may be.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

void IdentityBelow0x80(TerminalCharset& charset) {
  for (char32_t byte = 0; byte < 0x80; ++byte) charset.typed[byte] = byte;
}

// Returns a copy, since a later setlocale may overwrite the text nl_langinfo points to.
std::string Codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "";
}

bool CodesetIsUtf8() { return Codeset() == "UTF-8"; }

// C.UTF-8 for the characters: it exists even where LC_ALL=C.
bool UseUtf8() {
  if (CodesetIsUtf8()) return true;
  // Only LC_CTYPE changes, so the other categories keep the user's settings. The codeset is read
  // again, so success rests on the locale actually in force.
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && CodesetIsUtf8();
}

// The 8-bit set of the locale in force, through its own conversions.
TerminalCharset LocaleCharset(const std::string& codeset) {
  const auto encode = [](char32_t c) -> std::optional<std::uint8_t> {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    // Anything but exactly one byte counts as missing from the set, both a failed conversion and a
    // multibyte result. The state is fresh each call, so one failure can't affect the next
    // character.
    if (std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) != 1) return std::nullopt;
    return static_cast<std::uint8_t>(bytes[0]);
  };
  const auto decode = [](std::uint8_t byte) -> std::optional<char32_t> {
    const char text = static_cast<char>(byte);
    wchar_t c = 0;
    std::mbstate_t state{};
    // A NUL byte returns 0, not 1, and so comes out as nullopt; IdentityBelow0x80 puts it back in
    // the table later.
    if (std::mbrtowc(&c, &text, 1, &state) != 1) return std::nullopt;
    return static_cast<char32_t>(c);
  };
  return EightBitCharset(codeset, encode, decode);
}

// An 8-bit terminal gets its bytes from our tables, so ncurses must pass
// bytes through as they are: the C locale, and legacy coding (set once the
// screen exists) so that bytes 0x80-0xFF count as printable.
TerminalCharset Bytewise(TerminalCharset charset) {
  // The argument is already evaluated here, so LocaleCharset has made its conversions under the
  // user's locale before this line replaces it.
  std::setlocale(LC_CTYPE, "C");
  return charset;
}

}  // namespace

// `typed` stays zeroed, as it has meaning only for bytewise sets.
TerminalCharset Utf8Charset() {
  TerminalCharset charset{.name = "UTF-8", .unicode = true};
  for (int byte = 0; byte < 256; ++byte)
    charset.glyphs[static_cast<std::size_t>(byte)] =
        GlyphFor(static_cast<std::uint8_t>(byte), true);
  return charset;
}

TerminalCharset Cp437Charset() {
  TerminalCharset charset{.name = "CP437", .unicode = false};
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    charset.glyphs[byte] = IsCellControl(byte) ? GlyphFor(byte, false) : byte;
    // Bytes below 0x80 bypass the CP437 table so that 0x1B still arrives as Esc; 0x82 goes through
    // it and arrives as é.
    charset.typed[byte] = value < 0x80 ? byte : text::Cp437ToUnicode(byte);
  }
  return charset;
}

TerminalCharset AsciiCharset() {
  TerminalCharset charset{.name = "ASCII", .unicode = false};
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    charset.glyphs[byte] = GlyphFor(byte, false);
    charset.typed[byte] = value < 0x80 || value == kCsi8 || value == kSs38 ? byte : kNoCharacter;
  }
  return charset;
}

TerminalCharset EightBitCharset(
    std::string name, const std::function<std::optional<std::uint8_t>(char32_t)>& encode,
    const std::function<std::optional<char32_t>(std::uint8_t)>& decode) {
  TerminalCharset charset{.name = std::move(name), .unicode = false};
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    const std::optional<std::uint8_t> own = encode(text::Cp437ToUnicode(byte));
    charset.glyphs[byte] = own && ShowsAsCharacter(*own) ? *own : GlyphFor(byte, false);
    charset.typed[byte] = decode(byte).value_or(kNoCharacter);
  }
  // Must follow the loop, because it overwrites what `decode` gave for the lower half.
  IdentityBelow0x80(charset);
  return charset;
}

// Null and empty both mean "follow the locale"; nullopt is kept for a value that isn't recognised,
// so a caller can tell the two apart.
std::optional<CharsetSetting> ParseCharsetSetting(const char* value) {
  if (value == nullptr || *value == '\0') return CharsetSetting::kFromLocale;
  const std::string name = Lower(value);
  if (name == "cp437" || name == "ibm437" || name == "437") return CharsetSetting::kCp437;
  if (name == "utf-8" || name == "utf8") return CharsetSetting::kUtf8;
  return std::nullopt;
}

bool IsCp437Codeset(std::string_view codeset) {
  const std::string name = Lower(codeset);
  return name == "ibm437" || name == "cp437" || name == "437";
}

TerminalCharset ChooseTerminalCharset(CharsetSetting setting) {
  // Has to precede Codeset(): until it runs, a C program is in the "C" locale whatever the
  // environment says.
  std::setlocale(LC_ALL, "");
  if (setting == CharsetSetting::kCp437) return Bytewise(Cp437Charset());
  const std::string codeset = Codeset();
  // ANSI_X3.4-1968 is glibc's codeset name for the C locale. An explicit UTF-8 setting takes the
  // same path, so it too ends as ASCII when no UTF-8 locale can be set.
  if (setting == CharsetSetting::kUtf8 || codeset == "ANSI_X3.4-1968")
    return UseUtf8() ? Utf8Charset() : Bytewise(AsciiCharset());
  if (codeset == "UTF-8") return Utf8Charset();
  if (IsCp437Codeset(codeset)) return Bytewise(Cp437Charset());
  return Bytewise(LocaleCharset(codeset));
}

}  // namespace vellum::terminal
