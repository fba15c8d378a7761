/*
 * Maps the codeset name the C library reports for the environment's locale to a text::Charset,
 * with CP437 and UTF-8 taken directly and other sets through the locale's conversions. setlocale
 * must run before Codeset and those conversions, since they read the process-wide locale.
 */
#include "platform/locale_charset.hpp"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cwchar>
#include <string>

namespace vellum::platform {
namespace {

std::string Codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "";
}

bool CodesetIsUtf8() { return Codeset() == "UTF-8"; }

// C.UTF-8 for the characters: it exists even where LC_ALL=C.
bool UseUtf8() {
  if (CodesetIsUtf8()) return true;
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && CodesetIsUtf8();
}

// The 8-bit set of the locale in force, through its own conversions.
text::Charset LocaleCharset(const std::string& codeset) {
  const auto encode = [](char32_t c) -> std::optional<std::uint8_t> {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    // Only a one-byte result counts; a character the set lacks gives (size_t)-1. The fresh state
    // keeps one failure from affecting the next call.
    if (std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) != 1) return std::nullopt;
    return static_cast<std::uint8_t>(bytes[0]);
  };
  const auto decode = [](std::uint8_t byte) -> std::optional<char32_t> {
    const char text = static_cast<char>(byte);
    wchar_t c = 0;
    std::mbstate_t state{};
    // Byte 0 gives nullopt too, because mbrtowc returns 0 for NUL.
    if (std::mbrtowc(&c, &text, 1, &state) != 1) return std::nullopt;
    return static_cast<char32_t>(c);
  };
  return text::EightBitCharset(codeset, encode, decode);
}

}  // namespace

text::Charset ChooseCharset(text::CharsetName choice) {
  std::setlocale(LC_ALL, "");
  if (choice == text::CharsetName::kCp437) return text::Cp437Charset();
  const std::string codeset = Codeset();
  // glibc reports ANSI_X3.4-1968 for the C/POSIX locale.
  if (choice == text::CharsetName::kUtf8 || codeset == "ANSI_X3.4-1968")
    return UseUtf8() ? text::Utf8Charset() : text::AsciiCharset();
  if (codeset == "UTF-8") return text::Utf8Charset();
  if (text::IsCp437Codeset(codeset)) return text::Cp437Charset();
  return LocaleCharset(codeset);
}

}  // namespace vellum::platform
