#include "base/text.hpp"

#include <cstdint>
#include <optional>

#include "text/cp437.hpp"

namespace vellum::mkcat {
namespace {

// C0, DEL and C1 as code points; as CP437 bytes only C0 and DEL, since
// 0x80..0x9F are letters there (Ç, ü, é ...).
bool IsUnicodeControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }
bool IsCp437Control(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// The UTF-8 character at `text[i]`, strictly: nothing when it is malformed.
std::optional<text::Utf8Char> DecodeUtf8(std::string_view text, std::size_t i) {
  return text::DecodeUtf8(text.substr(i));
}

void AppendCharacter(std::string& out, char32_t cp, std::size_t* replaced) {
  if (IsUnicodeControl(cp)) {
    out.push_back(' ');
    return;
  }
  const auto byte = text::UnicodeToCp437(cp);
  if (byte && !IsCp437Control(*byte)) {
    out.push_back(static_cast<char>(*byte));
    return;
  }
  out.push_back('?');
  if (replaced != nullptr) ++*replaced;
}

// The characters that a 2-byte UTF-8 sequence spelled by two CP437 box or
// letter bytes lands on, and that real text next to never holds: C1
// controls (lead byte 0xC2, ┬); IPA, spacing modifiers, combining marks and
// the odd signs before the Greek letters, U+0240..U+0385 (lead bytes
// 0xC9..0xCD: ╔ ╩ ╦ ╠ ═); and U+0530..U+07FF (lead bytes 0xD4..0xDF:
// ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀). Everything else, Latin letters, Greek, Cyrillic,
// punctuation, box drawing and all of 3- and 4-byte UTF-8, counts as text.
bool UnlikelyInText(char32_t cp) {
  return (cp >= 0x80 && cp < 0xA0) || (cp >= 0x240 && cp < 0x386) || (cp >= 0x530 && cp < 0x800);
}

bool IsAsciiByte(char c) { return static_cast<std::uint8_t>(c) < 0x80; }

}  // namespace

bool HasNonAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (!IsAsciiByte(c)) return true;
  }
  return false;
}

Encoding ChooseEncoding(std::string_view bytes, Charset charset) {
  if (charset == Charset::kCp437) return Encoding::kCp437;
  if (charset == Charset::kUtf8) return Encoding::kUtf8;
  bool any_multi_byte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    if (IsAsciiByte(bytes[i])) {  // one byte, always text: most of every name
      ++i;
      continue;
    }
    const auto decoded = DecodeUtf8(bytes, i);
    if (!decoded || UnlikelyInText(decoded->code_point)) return Encoding::kCp437;
    any_multi_byte = any_multi_byte || decoded->length > 1;
    i += decoded->length;
  }
  return any_multi_byte ? Encoding::kUtf8 : Encoding::kCp437;
}

Encoding DetectEncoding(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (IsAsciiByte(bytes[i])) {
      ++i;
      continue;
    }
    const auto decoded = DecodeUtf8(bytes, i);
    if (!decoded) return Encoding::kCp437;
    i += decoded->length;
  }
  return Encoding::kUtf8;
}

std::string ToCp437(std::string_view bytes, Encoding encoding, std::size_t* replaced) {
  std::string out;
  out.reserve(bytes.size());
  if (encoding == Encoding::kCp437) {
    // Every byte is a CP437 character already; only the controls go.
    for (char c : bytes) {
      out.push_back(IsCp437Control(static_cast<std::uint8_t>(c)) ? ' ' : c);
    }
    return out;
  }
  for (std::size_t i = 0; i < bytes.size();) {
    // Malformed input cannot reach here from DetectEncoding; a caller that
    // insists on kUtf8 gets "?" for each bad byte.
    const auto decoded = DecodeUtf8(bytes, i);
    AppendCharacter(out, decoded ? decoded->code_point : U'\uFFFD', replaced);
    i += decoded ? decoded->length : 1;
  }
  return out;
}

std::string ToCp437(std::string_view bytes, std::size_t* replaced) {
  return ToCp437(bytes, DetectEncoding(bytes), replaced);
}

std::string PrintableForTerminal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = DecodeUtf8(text, i);
    if (decoded && !IsUnicodeControl(decoded->code_point)) {
      out.append(text.substr(i, decoded->length));
      i += decoded->length;
    } else {
      out.push_back('?');
      i += decoded ? decoded->length : 1;
    }
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace vellum::mkcat
