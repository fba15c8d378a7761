#include "format/shown_text.hpp"

#include <gtest/gtest.h>

#include "text/letter_case.hpp"

namespace vellum::format {
namespace {

// Every byte: CR and LF show as blanks wherever a record is shown, "~" too
// on the screen, every other byte as itself (each output then gives it its
// glyph); a search also reads NUL as a blank and folds letter case.
TEST(ShownTextTest, EveryByteShowsAsTheOneRuleSays) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool line_break = c == '\r' || c == '\n';
    const char shown = line_break ? ' ' : c;
    const char on_screen = line_break || c == '~' ? ' ' : c;
    const char searched = line_break || c == '\0' ? ' ' : c;
    EXPECT_EQ(ShownBytes(std::string(1, c)), std::string(1, shown)) << b;
    EXPECT_EQ(ScreenBytes(std::string(1, c)), std::string(1, on_screen)) << b;
    EXPECT_EQ(kSearchShown[static_cast<std::size_t>(b)], searched) << b;
    EXPECT_EQ(kSearchFold[static_cast<std::size_t>(b)], text::FoldCase(searched)) << b;
  }
}

TEST(ShownTextTest, ARecordShowsWithoutItsHiddenColumns) {
  std::string text(80, 'x');
  text[0] = '\r';
  text[5] = '~';
  text[22] = 'A';  // column 23
  text[31] = 'B';  // column 32
  text[79] = '\n';
  const std::string shown = ShownRecord(text);
  ASSERT_EQ(shown.size(), 78u);
  EXPECT_EQ(shown, " xxxx~" + std::string(71, 'x') + " ");
  EXPECT_EQ(ScreenRecord(text), " xxxx " + std::string(71, 'x') + " ");
}

}  // namespace
}  // namespace vellum::format
