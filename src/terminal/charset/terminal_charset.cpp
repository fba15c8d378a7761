#include "terminal/terminal_charset.hpp"

#include <clocale>

#include "platform/locale_charset.hpp"

namespace vellum::terminal {

std::optional<CharsetSetting> ParseCharsetSetting(std::optional<std::string_view> value) {
  if (!value || value->empty()) return CharsetSetting::kLocale;
  return text::ParseCharsetName(*value);
}

TerminalCharset ChooseTerminalCharset(CharsetSetting setting) {
  auto charset = platform::ChooseCharset(setting);
  // An 8-bit terminal gets its bytes from our tables, so ncurses must pass
  // bytes through as they are: the C locale, and legacy coding (set once the
  // screen exists) so that bytes 0x80-0xFF count as printable.
  if (!charset.unicode) std::setlocale(LC_CTYPE, "C");
  return charset;
}

}  // namespace vellum::terminal
