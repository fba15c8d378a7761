// ESCDELAY as curses programs read it: decimal milliseconds up to 10000; any
// other value is ignored for the default, never a reason to refuse.
#include "platform/escape_delay.hpp"

#include <gtest/gtest.h>

namespace vellum::platform {
namespace {

TEST(EscapeDelayTest, DecimalMillisecondsWhenSetElseTheDefaultLocallyAndAtABoard) {
  const struct {
    std::optional<std::string> escdelay;
    bool door;
    int ms;
  } cases[] = {
      {std::nullopt, false, 25},
      {std::nullopt, true, 200},
      {"", true, 200},
      {"300", false, 300},
      {"0", true, 0},
      {"10000", true, 10000},
      {"010", false, 10},  // decimal, not octal
      {"0x10", false, 25},
      {"0x10", true, 200},
      {"abc", false, 25},
      {"10001", true, 200},
      {"20000", false, 25},
      {"99999999999", false, 25},
      {"-1", false, 25},
      {"+5", false, 25},
      {"1e3", true, 200},
      {" 5", false, 25},
      {"5ms", false, 25},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EscapeDelayMs(c.escdelay, c.door), c.ms)
        << c.escdelay.value_or("(unset)") << (c.door ? " at a board" : "");
}

}  // namespace
}  // namespace vellum::platform
