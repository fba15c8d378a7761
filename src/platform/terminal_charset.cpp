/*
 * Builds the tables between the program's CP437 screen cells and the terminal's character set:
 * `glyphs` gives what to send for each cell byte, `typed` the character a received byte stands
 * for. Each builder returns a complete value and shares no state. The two functions at the end
 * only match names, ignoring case, so that a caller can pick a builder.
 */
#include "platform/terminal_charset.hpp"

#include <algorithm>
#include <cctype>

#include "platform/terminal_look.hpp"
#include "screen/cp437.hpp"

namespace vellum::platform {
namespace {

constexpr char32_t kCsi8 = 0x9B;
constexpr char32_t kSs38 = 0x8F;

bool IsCellControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// A byte an 8-bit terminal shows as a character: not C0, DEL or C1.
bool ShowsAsCharacter(std::uint8_t byte) {
  // 0x80 to 0x9F are refused even where a charset has characters there, since a terminal may obey
  // them as C1 controls.
  return byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte >= 0xA0);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

void IdentityBelow0x80(TerminalCharset& charset) {
  for (char32_t byte = 0; byte < 0x80; ++byte) charset.typed[byte] = byte;
}

}  // namespace

TerminalCharset Utf8Charset() {
  TerminalCharset charset{.name = "UTF-8", .unicode = true};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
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
    // A typed 0x82 becomes U+00E9, while control keys below 0x80 keep their codes.
    charset.typed[byte] = value < 0x80 ? byte : screen::Cp437ToUnicode(byte);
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
    const std::optional<std::uint8_t> own = encode(screen::Cp437ToUnicode(byte));
    // With ISO 8859-1, cell 0x82 (U+00E9) is sent as 0xE9; a box-drawing cell has no byte there
    // and takes the fallback.
    charset.glyphs[byte] = own && ShowsAsCharacter(*own) ? *own : GlyphFor(byte, false);
    charset.typed[byte] = decode(byte).value_or(kNoCharacter);
  }
  // Must follow the loop, so that it overrides what `decode` gave for ASCII.
  IdentityBelow0x80(charset);
  return charset;
}

std::optional<CharsetSetting> ParseCharsetSetting(const char* value) {
  // Tested first, as `Lower` cannot take a null pointer; an unknown name gives nullopt instead.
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

}  // namespace vellum::platform
