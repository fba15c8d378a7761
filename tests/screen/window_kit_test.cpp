/*
 * Runs window operations on a screen in memory and compares its cells with drawn pictures,
 * attribute maps or an earlier copy. Operations that can be refused take the window number by
 * reference and write -1 into it, so the tests pass a variable, check it and set it again before
 * reuse. Opening a window saves the covered cells in the caller's area, and closing puts them
 * back. OpenWindow and Box count from 1; At and positions inside a window count from 0.
 */
#include "screen/window_kit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/screen_text.hpp"
#include "fakes/scripted_keys.hpp"

namespace vellum::screen {
namespace {

using fakes::Attrs;
using fakes::Box;
using fakes::Rows;
using fakes::SameCells;

// Takes a string rather than a character because a sign such as ═ is three bytes in UTF-8.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The kit is built from screen and keys, so both must stay declared before it. Open always passes
// the same save area, which therefore serves one window at a time; its 2001 cells cover even a
// full screen of 80 x 25 = 2000.
class WindowKitTest : public ::testing::Test {
 protected:
  // Opens window `no` over a box counted from 1; returns the status variable.
  int Open(int left, int top, int right, int bottom, int attr = 0x4E, std::string_view title = "",
           int no = 3) {
    kit.OpenWindow(left, top, right, bottom, kFrameDouble, attr, title, save, no);
    return no;
  }

  Screen screen;
  fakes::ScriptedKeys keys;
  WindowKit kit{screen, keys};
  SaveArea<2001> save;
};

struct TitleCase {
  int left, top, right, bottom;
  std::string title;
  int left_mark_col, right_mark_col;  // screen columns counted from 1
};

TEST_F(WindowKitTest, TitleStandsBetweenItsMarksAtTheProgramsColumns) {
  // A title takes its length plus 4 cells for the marks and blanks; the rest of the interior is
  // split evenly, an odd cell going to the left. Quit: 38 - 8 = 30, so 15 each side and the left
  // mark in column 20 + 1 + 15 = 36. Vellumtracker: 38 - 17 = 21, so 11 left and 10 right.
  const TitleCase cases[] = {
      {20, 10, 59, 15, "Quit", 36, 43},                // quit prompt
      {20, 10, 59, 15, "Vellumtracker", 32, 48},       // monitor question
      {26, 11, 49, 14, "Select CD-ROM", 30, 46},       // disc menu frame
      {10, 4, 40, 20, "Directories", 18, 32},          // directory picker
      {1, 1, 80, 7, "File Browser", 33, 48},           // header window
      {20, 7, 60, 11, "Print Directory", 31, 49},      // print window
      {20, 10, 59, 15, std::string(34, 'T'), 21, 58},  // the longest that fits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Screen fresh;
    screen = fresh;
    // Window 3 is still open from the case before, and opening it again would be refused.
    kit.CloseAllWindows();
    ASSERT_EQ(Open(c.left, c.top, c.right, c.bottom, 0x4E, c.title), 3);
    const std::string expected = "╔" + Repeat("═", c.left_mark_col - c.left - 1) + "╡ " + c.title +
                                 " ╞" + Repeat("═", c.right - c.right_mark_col - 1) + "╗";
    EXPECT_EQ(Rows(screen, Box(c.left, c.top, c.right, c.top)), expected);
    // The cells hold the marks as CP437 bytes; Rows gives them as UTF-8.
    EXPECT_EQ(screen.At(c.top - 1, c.left_mark_col - 1).ch, 0xB5);
    EXPECT_EQ(screen.At(c.top - 1, c.right_mark_col - 1).ch, 0xC6);
  }
}

TEST_F(WindowKitTest, TitleLongerThanInteriorLessFourIsLeftOut) {
  // 35 letters and 4 more cells make 39, one more than the interior's 38.
  Open(20, 10, 59, 15, 0x4E, std::string(35, 'T'));
  EXPECT_EQ(Rows(screen, Box(20, 10, 59, 10)), "╔" + Repeat("═", 38) + "╗");
}

TEST_F(WindowKitTest, OpenDrawsFrameAndClearsInteriorInTheAttribute) {
  Open(20, 10, 59, 15, 78, "Quit");
  EXPECT_EQ(Rows(screen, Box(20, 10, 59, 15)),
            "╔═══════════════╡ Quit ╞═══════════════╗\n"
            "║                                      ║\n"
            "║                                      ║\n"
            "║                                      ║\n"
            "║                                      ║\n"
            "╚══════════════════════════════════════╝");
  EXPECT_EQ(Attrs(screen, Box(20, 10, 59, 15), {{78, '.'}}),
            Repeat(std::string(40, '.') + "\n", 5) + std::string(40, '.'));
  // Outside the box nothing changed.
  EXPECT_EQ(Rows(screen, Box(19, 9, 60, 9)), std::string(42, ' '));
  EXPECT_EQ(Attrs(screen, Box(60, 10, 60, 15), {{kAttrNormal, '.'}}), "." + Repeat("\n.", 5));

  int no = 3;
  kit.PrintInWindow(no, "X");  // the cursor starts at the interior's top-left cell
  EXPECT_EQ(screen.At(10, 20), (Cell{'X', 78}));
}

struct RefusedOpen {
  const char* what;
  int left, top, right, bottom, frame_style, window_no;
  std::size_t save_cells;
};

TEST_F(WindowKitTest, RefusedOpenWritesMinusOneAndDrawsNothing) {
  // The cases start from a good window, 20..59 x 10..15 in style 2 with number 3 and 2000 cells to
  // save into, and spoil one thing. A box of 20..21 is all frame; an interior column needs at
  // least 20..22.
  const RefusedOpen cases[] = {
      {"left of the screen", 0, 10, 59, 15, 2, 3, 2000},
      {"above the screen", 20, 0, 59, 15, 2, 3, 2000},
      {"right of the screen", 20, 10, 81, 15, 2, 3, 2000},
      {"below the screen", 20, 10, 59, 26, 2, 3, 2000},
      {"no interior column", 20, 10, 21, 15, 2, 3, 2000},
      {"no interior row", 20, 10, 59, 11, 2, 3, 2000},
      {"right before left", 59, 10, 20, 15, 2, 3, 2000},
      {"window 0 is the kit's", 20, 10, 59, 15, 2, 0, 2000},
      {"window 33", 20, 10, 59, 15, 2, 33, 2000},
      {"window -1", 20, 10, 59, 15, 2, -1, 2000},
      {"unknown frame style", 20, 10, 59, 15, 3, 3, 2000},
      {"save area one cell short", 20, 10, 59, 15, 2, 3, 40 * 6 - 1},
      {"empty save area", 20, 10, 59, 15, 2, 3, 0},
  };
  fakes::FillPattern(screen);
  const Screen before = screen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int no = c.window_no;
    kit.OpenWindow(c.left, c.top, c.right, c.bottom, c.frame_style, 78, "T",
                   std::span<Cell>(save).first(c.save_cells), no);
    EXPECT_EQ(no, -1);
    EXPECT_TRUE(SameCells(before, screen));
    // Number 0 is checked as well, since the kit's own window mustn't be left open either. With
    // nothing open after a refusal, the next case needs no clean-up.
    for (int n = 0; n <= kMaxWindowNo; ++n) EXPECT_FALSE(kit.IsOpen(n));
  }
}

TEST_F(WindowKitTest, SaveAreaOfExactlyTheWindowsCellsIsEnough) {
  int no = 3;
  // 40 columns x 6 rows = 240: the cells under the frame count too.
  kit.OpenWindow(20, 10, 59, 15, kFrameDouble, 78, "", std::span<Cell>(save).first(240), no);
  EXPECT_EQ(no, 3);
  EXPECT_TRUE(kit.IsOpen(3));
}

TEST_F(WindowKitTest, OpeningAnOpenWindowAgainIsRefusedAndKeepsItsSavedCells) {
  fakes::FillPattern(screen);
  const Screen before = screen;
  SaveArea<1001> first;
  int no = 4;
  kit.OpenWindow(10, 4, 40, 20, kFrameDouble, 46, "Directories", first, no);
  const Screen with_window = screen;
  // The second open brings its own save area; if that took the first one's place, closing window 4
  // could no longer give the pattern back.
  int again = 4;
  kit.OpenWindow(12, 6, 30, 10, kFrameDouble, 15, "", save, again);
  EXPECT_EQ(again, -1);
  EXPECT_TRUE(SameCells(with_window, screen));
  kit.CloseWindow(no);
  EXPECT_TRUE(SameCells(before, screen));
}

TEST_F(WindowKitTest, ClosingStackedWindowsGivesBackEachEarlierScreen) {
  struct Layer {
    int left, top, right, bottom, no;
  };
  // Overlapping windows, two of them on the screen's edges.
  const Layer layers[] = {{1, 1, 80, 25, 1}, {5, 3, 44, 12, 2}, {30, 8, 80, 25, 3}};
  // One area per window: it holds what lay there at opening, lower windows included, so sharing
  // one would lose earlier cells. For the same reason windows close last first; window 1 closed
  // early would paint old cells over 2 and 3.
  SaveArea<2000> areas[3];
  fakes::FillPattern(screen);
  std::vector<Screen> before;
  for (int i = 0; i < 3; ++i) {
    before.push_back(screen);
    const Layer& l = layers[i];
    int no = l.no;
    kit.OpenWindow(l.left, l.top, l.right, l.bottom, kFrameDouble, 0x17 + i, "Layer", areas[i], no);
    ASSERT_EQ(no, l.no);
    // Printing, scrolling and highlighting come after the cells were saved, and closing must undo
    // them as well.
    kit.PrintInWindow(no, "some text~that wraps and scrolls a little~~~~~~~~~~~~~~~~~~~~~~end");
    kit.HighlightLine(no, 0);
  }
  for (int i = 2; i >= 0; --i) {
    int no = layers[i].no;
    kit.CloseWindow(no);
    EXPECT_EQ(no, layers[i].no);
    EXPECT_TRUE(SameCells(before[i], screen)) << "after closing window " << layers[i].no;
    EXPECT_FALSE(kit.IsOpen(layers[i].no));
  }
}

TEST_F(WindowKitTest, CloseAllWindowsForgetsWithoutRestoring) {
  Open(20, 10, 59, 15, 78, "Quit");
  const Screen with_window = screen;
  kit.CloseAllWindows();
  EXPECT_FALSE(kit.IsOpen(3));
  EXPECT_TRUE(SameCells(with_window, screen));
  // Window 3 has been forgotten along with its saved cells, so closing it is refused and its
  // picture stays on the screen.
  int no = 3;
  kit.CloseWindow(no);
  EXPECT_EQ(no, -1);
  EXPECT_TRUE(SameCells(with_window, screen));
}

TEST_F(WindowKitTest, InitWindowsForgetsAllAndTheMouseResetsToNone) {
  Open(20, 10, 59, 15);
  int mode = 4;
  kit.InitWindows(mode);
  EXPECT_FALSE(kit.IsOpen(3));
  // Preset to 7, so the zeros below must come from MouseReset.
  int present = 7, buttons = 7;
  kit.MouseReset(present, buttons);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(buttons, 0);
}

TEST_F(WindowKitTest, EveryOperationOnAWindowThatIsNotOpenIsRefused) {
  using Op = std::function<void(int&)>;
  int index = 9, status = 9;
  const std::vector<std::string> items = {"a", "b"};
  const std::pair<const char*, Op> ops[] = {
      {"CloseWindow", [&](int& no) { kit.CloseWindow(no); }},
      {"SetWindowColor", [&](int& no) { kit.SetWindowColor(no, 7); }},
      {"SetWindowMode", [&](int& no) { kit.SetWindowMode(no, 1); }},
      {"ClearWindow", [&](int& no) { kit.ClearWindow(no); }},
      {"LocateInWindow", [&](int& no) { kit.LocateInWindow(no, 0, 0); }},
      {"PrintInWindow", [&](int& no) { kit.PrintInWindow(no, "text"); }},
      {"HighlightLine", [&](int& no) { kit.HighlightLine(no, 0); }},
      {"UnhighlightLine", [&](int& no) { kit.UnhighlightLine(no, 0); }},
      {"ReverseLine", [&](int& no) { kit.ReverseLine(no, 0); }},
      {"PickList", [&](int& no) { kit.PickList(no, 0, 7, 2, items, index, status); }},
      {"PutWindowText", [&](int& no) { PutWindowText(kit, no, 0, 0, "text"); }},
  };
  Open(20, 10, 59, 15);  // window 3 is open; the calls name others
  const Screen before = screen;
  for (const auto& [name, op] : ops) {
    // A valid number that isn't open, the kit's own window, and one number past each end of the
    // range.
    for (int window_no : {4, 0, -1, 33}) {
      SCOPED_TRACE(std::string(name) + " on window " + std::to_string(window_no));
      int no = window_no;
      op(no);
      EXPECT_EQ(no, -1);
      EXPECT_TRUE(SameCells(before, screen));
    }
  }
  EXPECT_TRUE(keys.AllUsed());  // the refused pick list read no key
}

TEST_F(WindowKitTest, PositionOutsideTheInteriorIsRefusedAndWritesNothing) {
  struct Position {
    int col, row;
  };
  // Interior of 20..59 x 10..15: 38 columns, 4 rows.
  const Position refused[] = {{-1, 0}, {0, -1}, {38, 0}, {0, 4}, {38, 4}, {-5, -5}};
  Open(20, 10, 59, 15);
  int no = 3;
  // Moves the cursor off the corner, so the X printed later shows whether a refused position
  // changed it: interior 5, 2 is screen row 12, column 25 counted from 0.
  kit.LocateInWindow(no, 5, 2);
  const Screen before = screen;
  for (const auto& p : refused) {
    SCOPED_TRACE(std::to_string(p.col) + "," + std::to_string(p.row));
    no = 3;
    PutWindowText(kit, no, p.col, p.row, "never shown");
    EXPECT_EQ(no, -1);
    EXPECT_TRUE(SameCells(before, screen));
  }
  no = 3;
  kit.PrintInWindow(no, "X");  // the cursor stayed where it was
  EXPECT_EQ(screen.At(10 + 2, 20 + 5).ch, 'X');

  no = 3;
  // The limits are 38 - 1 and 4 - 1. Filling this cell must not scroll, or Z would have left row
  // 13.
  PutWindowText(kit, no, 37, 3, "Z");  // the last interior cell is fine
  EXPECT_EQ(no, 3);
  EXPECT_EQ(screen.At(13, 57).ch, 'Z');
}

// A small window for text output: columns 1..6, rows 1..5, an interior of
// four columns by three rows.
class WindowTextTest : public WindowKitTest {
 protected:
  void SetUp() override { ASSERT_EQ(Open(1, 1, 6, 5, 0x17), 3); }
  std::string Interior() const { return Rows(screen, Box(2, 2, 5, 4)); }
  // Passed to the kit by reference, so after a refusal it must be set back to 3 before the next
  // call.
  int no = 3;
};

struct TextCase {
  const char* what;
  int mode;
  const char* text;
  const char* interior;
};

TEST_F(WindowTextTest, LineBreaksWrappingDroppingAndScrolling) {
  // After a fourth character the cursor already belongs to the next row, so a break right then
  // skips one: abcd~x leaves a blank row. On the bottom row the scroll waits for the next
  // character or break, so 12 letters stay put and the 13th moves them. Mode 1 stays on the row
  // and drops the excess, so there a break moves down just once.
  const TextCase cases[] = {
      {"tilde breaks", 0, "ab~cd", "ab  \ncd  \n    "},
      {"CR breaks", 0, "ab\rcd", "ab  \ncd  \n    "},
      {"LF breaks", 0, "ab\ncd", "ab  \ncd  \n    "},
      {"CR LF is two breaks", 0, "ab\r\ncd", "ab  \n    \ncd  "},
      {"wraps at the right edge", 0, "abcdef", "abcd\nef  \n    "},
      {"a full row then a break leaves an empty row", 0, "abcd~x", "abcd\n    \nx   "},
      {"mode 1 drops past the edge", 1, "abcdef~gh", "abcd\ngh  \n    "},
      {"mode 1, a full row then a break", 1, "abcd~x", "abcd\nx   \n    "},
      {"a break on the bottom row scrolls", 0, "a~b~c~d", "b   \nc   \nd   "},
      {"filling the bottom row does not scroll yet", 0, "abcdefghijkl", "abcd\nefgh\nijkl"},
      {"wrapping off the bottom row scrolls", 0, "abcdefghijklm", "efgh\nijkl\nm   "},
      {"a full bottom row then a break", 0, "a~b~cdef~x", "cdef\n    \nx   "},
      {"mode 1 scrolls on breaks only", 1, "abcdefg~h~i~j", "h   \ni   \nj   "},
      {"other values wrap", 2, "abcdef", "abcd\nef  \n    "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kit.SetWindowMode(no, c.mode);
    // Also homes the cursor for the next case; the mode set just before stays in force.
    kit.ClearWindow(no);
    kit.PrintInWindow(no, c.text);
    EXPECT_EQ(Interior(), c.interior);
  }
  // Scrolling never touches the frame.
  EXPECT_EQ(Rows(screen, Box(1, 1, 6, 1)), "╔════╗");
  EXPECT_EQ(Rows(screen, Box(1, 5, 6, 5)), "╚════╝");
  EXPECT_EQ(no, 3);
}

TEST_F(WindowTextTest, ScrolledInRowTakesTheTextAttribute) {
  kit.PrintInWindow(no, "a~b~c");
  kit.SetWindowColor(no, 0x1F);
  // The break scrolls: b and c move up with their old attribute, and the new row is 0x1F over its
  // full width, not just under the d.
  kit.PrintInWindow(no, "~d");
  EXPECT_EQ(Attrs(screen, Box(2, 2, 5, 4)), "17171717\n17171717\n1F1F1F1F");
  EXPECT_EQ(Interior(), "b   \nc   \nd   ");
}

TEST_F(WindowTextTest, ControlBytesAreWrittenAsGlyphs) {
  // The length 4 is needed because the first byte is zero and would otherwise end the text. The
  // eight bytes fill two rows of four.
  kit.PrintInWindow(no, std::string("\x00\x07\x08\x09", 4) + "\x1B\x7F\xFF\x0C");
  EXPECT_EQ(Interior(), " •◘○\n←⌂\xC2\xA0♀\n    ");
  EXPECT_EQ(screen.At(1, 1).ch, 0x00);
  EXPECT_EQ(screen.At(1, 3).ch, 0x08);
}

TEST_F(WindowTextTest, ClearWindowBlanksInTheTextAttributeAndHomesTheCursor) {
  kit.PrintInWindow(no, "abcdefg");
  // Setting the colour repaints nothing by itself; the clear uses it for its blanks, and the x
  // printed later takes it too.
  kit.SetWindowColor(no, 0x20);
  kit.ClearWindow(no);
  EXPECT_EQ(Interior(), "    \n    \n    ");
  EXPECT_EQ(Attrs(screen, Box(2, 2, 5, 4)), "20202020\n20202020\n20202020");
  kit.PrintInWindow(no, "x");
  EXPECT_EQ(screen.At(1, 1), (Cell{'x', 0x20}));
  EXPECT_EQ(Attrs(screen, Box(1, 1, 6, 1)), "171717171717");  // the frame keeps its own
}

TEST_F(WindowTextTest, HighlightSetsAndUnhighlightClearsTheIntensityBitOfOneRow) {
  kit.PrintInWindow(no, "ab");
  // The intensity bit is 0x08: 0x17 becomes 0x1F and later goes back. Blank interior cells change
  // too, but not the frame cells at both ends or the row below.
  kit.HighlightLine(no, 0);
  kit.HighlightLine(no, 0);  // setting it twice is the same as once
  EXPECT_EQ(Attrs(screen, Box(1, 2, 6, 3)), "171F1F1F1F17\n171717171717");
  EXPECT_EQ(Rows(screen, Box(2, 2, 5, 2)), "ab  ");
  kit.UnhighlightLine(no, 0);
  EXPECT_EQ(Attrs(screen, Box(1, 2, 6, 2)), "171717171717");

  for (int row : {-1, 3}) {
    SCOPED_TRACE(row);
    no = 3;
    const Screen before = screen;
    kit.HighlightLine(no, row);
    EXPECT_EQ(no, -1);
    EXPECT_TRUE(SameCells(before, screen));
  }
}

TEST_F(WindowKitTest, ReverseLineSwapsColoursKeepsIntensityOnTheForegroundAndUndoesItself) {
  struct AttrCase {
    std::uint8_t before, after;
  };
  // The low three bits of foreground and background change places, while 0x08 and 0x80 stay where
  // they are. 0x9E has background 1 and foreground 6, so it gives 0x80 + 0x60 + 0x08 + 0x01 =
  // 0xE9.
  const AttrCase cases[] = {
      {0x17, 0x71},  // light grey on blue -> blue on light grey
      {0x1F, 0x79},  // bright white on blue -> bright blue on light grey
      {0x07, 0x70},
      {0x9E, 0xE9},  // blink stays; yellow on blue -> bright blue on brown
  };
  ASSERT_EQ(Open(1, 1, 80, 7), 3);
  for (int col = 0; col < 4; ++col) screen.Set(1, 1 + col, Cell{'a', cases[col].before});
  int no = 3;
  kit.ReverseLine(no, 0);
  for (int col = 0; col < 4; ++col) EXPECT_EQ(screen.At(1, 1 + col).attr, cases[col].after);

  // Every attribute comes back after two reversals.
  for (int i = 0; i < 256; ++i)
    screen.Set(1 + i / 78, 1 + i % 78, Cell{'a', static_cast<std::uint8_t>(i)});
  // 256 attributes at 78 per row fill three rows and 22 cells of a fourth, hence the four rows
  // below.
  const Screen before = screen;
  for (int row = 0; row < 4; ++row) {
    kit.ReverseLine(no, row);
    kit.ReverseLine(no, row);
  }
  EXPECT_TRUE(SameCells(before, screen));
  EXPECT_EQ(no, 3);
}

}  // namespace
}  // namespace vellum::screen
