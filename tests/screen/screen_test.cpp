#include "screen/screen.hpp"

#include <gtest/gtest.h>

#include "fakes/screen_text.hpp"

namespace vellum::screen {
namespace {

TEST(ScreenTest, ColoursBecomeTheDosAttribute) {
  struct Case {
    int foreground, background, attr;
  } cases[] = {
      {7, 0, 7},      // light grey on black
      {5, 0, 5},      // the colour screen's magenta
      {3, 0, 3},      // the banner's cyan
      {14, 1, 0x1E},  // yellow on blue
      {19, 0, 0x83},  // 16..31: the blinking form of 3
      {31, 4, 0xCF},  // blinking white on red
  };
  for (const auto& c : cases) {
    Screen screen;
    screen.SetColor(c.foreground, c.background);
    EXPECT_EQ(screen.text_attr(), c.attr) << c.foreground << " on " << c.background;
  }
}

TEST(ScreenTest, DirectOutputWrapsAndScrollsAtTheBottom) {
  Screen screen;
  screen.Locate(25, 79);
  // "ab" ends row 25; "c" needs a new row, which scrolls the screen up once,
  // and the line's end scrolls it once more.
  screen.WriteLine("abc");
  EXPECT_EQ(fakes::Rows(screen, 22, 78, 2), "ab");
  EXPECT_EQ(fakes::Rows(screen, 23, 0, 2), "c ");
  EXPECT_EQ(fakes::Rows(screen, 24, 0, 80), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_col(), 0);
}

}  // namespace
}  // namespace vellum::screen
