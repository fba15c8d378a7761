/*
 * Builds a 256-entry table for each character set once, so that converting text is a lookup per
 * byte. The builders fill `glyphs` for output and, for bytewise sets, `typed` for input;
 * AppendInCharset reads the first and CharsetTextToUtf8 the second. GlyphFor supplies the ASCII
 * look-alikes wherever a set has no usable byte of its own. Charset names are matched separately,
 * through one table of lower-case words.
 */
#include "text/charset.hpp"

#include <algorithm>
#include <cctype>

#include "text/cp437.hpp"

namespace vellum::text {
namespace {

// The one-byte forms of the sequence openers ESC [ and ESC O.
constexpr char32_t kCsi8 = 0x9B;
constexpr char32_t kSs38 = 0x8F;

// ASCII look-alikes of the glyphs of 0x00-0x1F and of 0x80-0xFF.
constexpr char kAsciiControls[] = " oo****o0o0mf%%*><|!PS_|^v><L-^v";
// Indexed by byte - 0x80, sixteen to a row: 0xC4 is the fifth character of the fifth row, "-".
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsmtFTOd8fen"
    "=+><()/~o..vn2# ";
static_assert(sizeof kAsciiControls == 32 + 1 && sizeof kAsciiHigh == 128 + 1);

bool IsControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// A byte an 8-bit terminal shows as a character: not C0, DEL or C1.
bool ShowsAsCharacter(std::uint8_t byte) {
  return byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte >= 0xA0);
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can have.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

struct NamedCharset {
  std::string_view word;
  CharsetName name;
};

// Words here must be lower case, since only the user's word is folded before the comparison.
constexpr NamedCharset kCharsetNames[] = {
    {"cp437", CharsetName::kCp437}, {"ibm437", CharsetName::kCp437},
    {"437", CharsetName::kCp437},   {"utf-8", CharsetName::kUtf8},
    {"utf8", CharsetName::kUtf8},   {"locale", CharsetName::kLocale},
    {"auto", CharsetName::kAuto},
};

}  // namespace

char32_t GlyphFor(std::uint8_t byte, bool unicode) {
  if (unicode) return Cp437ToUnicode(byte);
  if (byte < 0x20) return static_cast<unsigned char>(kAsciiControls[byte]);
  if (byte == 0x7F) return U'^';
  if (byte >= 0x80) return static_cast<unsigned char>(kAsciiHigh[byte - 0x80]);
  return byte;
}

// `typed` stays zero, as CharsetTextToUtf8 returns Unicode text before it would look there.
Charset Utf8Charset() {
  Charset charset{.name = "UTF-8", .unicode = true};
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    charset.glyphs[byte] = GlyphFor(byte, true);
  }
  return charset;
}

// Typed bytes below 0x80 skip Cp437ToUnicode, which would turn Esc or Enter into the picture a PC
// screen shows for that byte.
Charset Cp437Charset() {
  Charset charset{.name = "CP437", .unicode = false};
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    charset.glyphs[byte] = IsControl(byte) ? GlyphFor(byte, false) : byte;
    charset.typed[byte] = value < 0x80 ? byte : Cp437ToUnicode(byte);
  }
  return charset;
}

Charset AsciiCharset() {
  Charset charset{.name = "ASCII", .unicode = false};
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    charset.glyphs[byte] = GlyphFor(byte, false);
    charset.typed[byte] = value < 0x80 || value == kCsi8 || value == kSs38 ? byte : kNoCharacter;
  }
  return charset;
}

Charset EightBitCharset(std::string name,
                        const std::function<std::optional<std::uint8_t>(char32_t)>& encode,
                        const std::function<std::optional<char32_t>(std::uint8_t)>& decode) {
  Charset charset{.name = std::move(name), .unicode = false};
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    const std::optional<std::uint8_t> own = encode(Cp437ToUnicode(byte));
    charset.glyphs[byte] = own && ShowsAsCharacter(*own) ? *own : GlyphFor(byte, false);
    charset.typed[byte] = value < 0x80 ? byte : decode(byte).value_or(kNoCharacter);
  }
  return charset;
}

// Line ends must be added by the caller: a 0x0A inside the text is drawn as a glyph, "0" in the
// ASCII set.
void AppendInCharset(std::string& out, std::string_view cp437_text, const Charset& charset) {
  for (const char c : cp437_text) {
    const char32_t glyph = charset.glyphs[static_cast<std::uint8_t>(c)];
    if (glyph < 0x80 || !charset.unicode) {
      out.push_back(static_cast<char>(glyph));
    } else {
      AppendUtf8(out, glyph);
    }
  }
}

// A byte without a meaning comes out as U+FFFD rather than being dropped. Unicode text is copied
// without a check that it is well-formed.
std::string CharsetTextToUtf8(std::string_view text, const Charset& charset) {
  if (charset.unicode) return std::string(text);
  std::string out;
  for (const char c : text) AppendUtf8(out, charset.typed[static_cast<std::uint8_t>(c)]);
  return out;
}

// The whole word must match: an empty word or one with spaces around it gives nullopt.
std::optional<CharsetName> ParseCharsetName(std::string_view word) {
  const std::string lower = Lower(word);
  for (const auto& named : kCharsetNames) {
    if (named.word == lower) return named.name;
  }
  return std::nullopt;
}

// An unknown codeset parses to nullopt, which compares unequal to kCp437 and so gives false.
bool IsCp437Codeset(std::string_view codeset) {
  return ParseCharsetName(codeset) == CharsetName::kCp437;
}

}  // namespace vellum::text
