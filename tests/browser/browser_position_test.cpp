#include "browser/browser_position.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace vellum::browser {
namespace {

namespace scan = screen::scan;

// A key script: a letter per key, optionally followed by a repeat count.
// d Down, u Up, h Home, e End, n PgDn, p PgUp. "d15 n" is Down 15 times, PgDn.
BrowserPosition Play(int record_count, std::string_view script) {
  BrowserPosition position(record_count);
  for (std::size_t i = 0; i < script.size();) {
    const char letter = script[i++];
    if (letter == ' ') continue;
    int repeat = 0;
    while (i < script.size() && std::isdigit(static_cast<unsigned char>(script[i])))
      repeat = repeat * 10 + (script[i++] - '0');
    const std::uint8_t code = letter == 'd'   ? scan::kDown
                              : letter == 'u' ? scan::kUp
                              : letter == 'h' ? scan::kHome
                              : letter == 'e' ? scan::kEnd
                              : letter == 'n' ? scan::kPgDn
                                              : scan::kPgUp;
    for (int k = 0; k < std::max(repeat, 1); ++k) position.Apply(screen::Key::Extended(code));
  }
  return position;
}

struct Case {
  int records;
  const char* keys;
  int top, line;
};

const Case kCases[] = {
    // Empty listing: every key leaves TopRecord at 1.
    {0, "", 1, 0},
    {0, "d u", 1, 0},
    {0, "e", 1, 15},
    {0, "n", 1, 15},
    {0, "d3 p", 1, 0},
    {0, "d20", 1, 15},
    {0, "u5 h", 1, 0},
    // Five records: the cursor reaches the blank lines, the page never moves.
    {5, "e", 1, 15},
    {5, "d30", 1, 15},
    {5, "n d u", 1, 14},
    // Sixteen: one full page, whatever is pressed.
    {16, "d15 d", 1, 15},
    {16, "e n n", 1, 15},
    {16, "n", 1, 15},
    // Seventeen: a PgDn whose new top is the last record itself.
    {17, "d2 n", 2, 2},  // 1 + 16 = 17 is not beyond 17: the line stays
    {17, "n n", 2, 15},  // 2 + 16 = 18 is
    // Twenty.
    {20, "e", 5, 15},
    {20, "d2 n", 5, 2},  // 1 + 16 = 17 is not beyond 20: the line stays
    {20, "n n", 5, 15},  // 5 + 16 = 21 is
    {20, "d15 d", 2, 15},
    {20, "d40", 5, 15},
    {20, "e u15 u", 4, 0},
    // A hundred.
    {100, "u", 1, 0},
    {100, "d15 d79 u12", 80, 3},
    {100, "d15 d79 u12 n", 85, 3},     // 96 is not beyond 100
    {100, "d15 d79 u12 n n", 85, 15},  // 101 is
    {100, "n5", 81, 0},
    {100, "d15 d9 u10 p", 1, 0},  // PgUp from TopRecord 10
    {100, "n d4 p", 1, 4},        // PgUp from TopRecord 17 keeps the line
    {100, "e h", 1, 0},
    // The longest listing: PgDn from its last page must not overflow.
    {32767, "e", 32752, 15},
    {32767, "e n", 32752, 15},
    {32767, "e u15 n", 32752, 15},
};

TEST(BrowserPositionTest, KeysMoveTheCursorAndThePageWithinTheListing) {
  for (const Case& c : kCases) {
    const BrowserPosition position = Play(c.records, c.keys);
    EXPECT_EQ(position.TopRecord(), c.top) << c.records << " records, keys \"" << c.keys << '"';
    EXPECT_EQ(position.CursorLine(), c.line) << c.records << " records, keys \"" << c.keys << '"';
  }
}

TEST(BrowserPositionTest, SaysWhatToRedraw) {
  BrowserPosition position(20);
  EXPECT_EQ(position.Apply(screen::Key::Extended(scan::kUp)), Redraw::kPage);  // same page again
  EXPECT_EQ(position.Apply(screen::Key::Extended(scan::kDown)), Redraw::kCursor);
  EXPECT_EQ(position.Apply(screen::Key::Extended(scan::kLeft)), Redraw::kNothing);
  EXPECT_EQ(position.Apply(screen::Key::Char(screen::scan::kDown)), Redraw::kNothing);  // "P"
  EXPECT_EQ(position.Apply(screen::Key::Mouse(screen::MouseAction::kPress, 9, 9)),
            Redraw::kNothing);
  EXPECT_EQ(position.CursorLine(), 1);
}

TEST(BrowserPositionTest, KnowsWhenTheCursorIsBelowTheLastRecord) {
  BrowserPosition position = Play(5, "d4");
  EXPECT_EQ(position.CursorRecord(), 5);
  EXPECT_TRUE(position.OnRecord());
  position.Apply(screen::Key::Extended(scan::kDown));
  EXPECT_FALSE(position.OnRecord());
  EXPECT_FALSE(BrowserPosition(0).OnRecord());
}

}  // namespace
}  // namespace vellum::browser
