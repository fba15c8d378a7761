// What VELLUMTRACKER_TERMINAL_CHARSET may say.
#include "terminal/terminal_charset.hpp"

#include <gtest/gtest.h>

namespace vellum::terminal {
namespace {

// Runs a table of setting values through ParseCharsetSetting, pinning that unset and empty both
// fall back to the locale.
TEST(TerminalCharsetTest, SettingValues) {
  // An empty optional on the left is an unset variable; on the right, a value that is not
  // accepted.
  const std::pair<std::optional<std::string_view>, std::optional<CharsetSetting>> cases[] = {
      {std::nullopt, CharsetSetting::kLocale},
      {"", CharsetSetting::kLocale},
      {"locale", CharsetSetting::kLocale},
      {"cp437", CharsetSetting::kCp437},
      {"IBM437", CharsetSetting::kCp437},
      {"UTF-8", CharsetSetting::kUtf8},
      {"utf8", CharsetSetting::kUtf8},
      {"auto", CharsetSetting::kAuto},
      {"latin1", std::nullopt},
  };
  // The label tells an unset value from an empty one on failure.
  for (const auto& [value, setting] : cases)
    EXPECT_EQ(ParseCharsetSetting(value), setting) << value.value_or("(unset)");
}

}  // namespace
}  // namespace vellum::terminal
