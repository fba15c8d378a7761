/*
 * Drives the window kit's pick list with scripted keys and mouse events, then checks its outcome
 * and the cells it drew. Each test makes a fresh Picker, whose Run queues the script, opens and
 * colours the window and starts the list on it. The script has to be queued first, because the
 * list takes its input from there before it returns. The tests then read index, status and screen
 * from the same Picker: status is 1 for a choice, 0 for a cancel and -1 for a refused list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fakes/screen_text.hpp"
#include "fakes/scripted_keys.hpp"
#include "screen/window_kit.hpp"

namespace vellum::screen {
namespace {

using fakes::Attrs;
using fakes::Box;
using fakes::Char;
using fakes::Enter;
using fakes::Esc;
using fakes::Ext;
using fakes::Press;
using fakes::Release;
using fakes::Rows;
using fakes::WheelDown;
using fakes::WheelUp;

constexpr std::uint8_t kText = 32, kScroll = 14;  // the picker's colours
constexpr int kInnerRow = 4, kInnerCol = 10;      // the interior's top-left, counted from 0
// The frame takes columns 10 and 40 and rows 4 and 20, which leaves 29 columns and 15 rows inside,
// so a page is 15 items.
constexpr int kHeight = 15, kWidth = 29;

// `height` rows of `width` copies of `cell`, joined by "\n".
std::string Block(std::string_view cell, int width, int height) {
  std::string row;
  for (int i = 0; i < width; ++i) row += cell;
  // The first row goes in before the loop, so no newline leads or trails; a height of 0 would
  // still give one row.
  std::string out = row;
  for (int i = 1; i < height; ++i) out += "\n" + row;
  return out;
}

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    char name[24];
    // Two digits keep the names up to number 99 at 12 characters, the length that the tests
    // compare with substr(0, 12).
    std::snprintf(name, sizeof name, "Directory %02d", i);
    names.emplace_back(name);
  }
  return names;
}

// The directory picker's window (columns 10..40, rows 4..20 counted from 1)
// with a pick list over `names`.
struct Picker {
  explicit Picker(std::vector<std::string> list = Names(99)) : names(std::move(list)) {
    keys.WatchScreen(screen);
  }

  void Run(const std::vector<Key>& script, int start = 0, std::uint8_t text = kText,
           std::uint8_t scroll = kScroll) {
    keys.Add({script});
    // Kept apart from no, so that a change in no can come from PickList alone, as when an empty
    // list leaves -1 there.
    int open_no = 4;
    kit.OpenWindow(10, 4, 40, 20, kFrameDouble, 46, "Directories", save, open_no);
    kit.SetWindowColor(open_no, text);
    kit.PickList(no, start, scroll, static_cast<int>(names.size()), names, index, status);
  }

  std::string InteriorRow(int r) const { return Rows(screen, kInnerRow + r, kInnerCol, kWidth); }
  // Interior rows drawn wholly in the bar's attribute.
  static std::vector<int> BarRows(const Screen& s) {
    std::vector<int> rows;
    // A row counts when all 29 cells match, so a half-drawn bar is not found. 02 is the default
    // text attribute 32, hex 20, with its digits swapped; a run in another text colour would need
    // another value here.
    for (int r = 0; r < kHeight; ++r)
      if (Attrs(s, kInnerRow + r, kInnerCol, kWidth, 1) == Block("02", kWidth, 1))
        rows.push_back(r);
    return rows;
  }
  // Screen rows, counted from 1, where the scroll bar shows its thumb.
  std::vector<int> ThumbRows() const {
    std::vector<int> rows;
    // Index 39 is column 40, the right side of the frame, and 219 is the full block of code page
    // 437.
    for (int row = 0; row < Screen::kHeight; ++row)
      if (screen.At(row, 39).ch == 219) rows.push_back(row + 1);
    return rows;
  }

  std::vector<std::string> names;
  Screen screen;
  fakes::ScriptedKeys keys;
  // Has to stay below screen and keys: members are built in the order they are declared, and the
  // kit is given both.
  WindowKit kit{screen, keys};
  SaveArea<1001> save;
  // -9 is no result that a test expects, so an index or status that PickList left unset fails the
  // comparison.
  int no = 4, index = -9, status = -9;
};

TEST(PickListTest, FirstPageBarAndScrollBarInBothModes) {
  struct ModeCase {
    std::uint8_t text, scroll;
    const char* bar_attrs;
    const char* scroll_attrs;  // column 40, rows 5..19
  };
  // The bar and the two arrows show their colour with the hex digits swapped: text 32 is 20 and
  // its bar 02, scroll colour 14 is 0E and its arrows E0, and 7 turns from 07 into 70.
  const ModeCase modes[] = {
      {32, 14, "02", "E0\n0E\n0E\n0E\n0E\n0E\n0E\n0E\n0E\n0E\n0E\n0E\n0E\n0E\nE0"},
      {7, 7, "70", "70\n07\n07\n07\n07\n07\n07\n07\n07\n07\n07\n07\n07\n07\n70"},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(int{m.text});
    Picker p;
    p.Run({Esc()}, 0, m.text, m.scroll);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(p.no, 4);
    EXPECT_EQ(p.InteriorRow(0), "Directory 01" + std::string(17, ' '));
    EXPECT_EQ(p.InteriorRow(14), "Directory 15" + std::string(17, ' '));
    EXPECT_EQ(Attrs(p.screen, Box(11, 5, 39, 5)), Block(m.bar_attrs, kWidth, 1));
    EXPECT_EQ(Attrs(p.screen, Box(11, 6, 39, 19), {{m.text, '.'}}), Block(".", kWidth, 14));
    EXPECT_EQ(Rows(p.screen, Box(40, 4, 40, 20)),
              "╗\n↑\n█\n▒\n▒\n▒\n▒\n▒\n▒\n▒\n▒\n▒\n▒\n▒\n▒\n↓\n╝");
    EXPECT_EQ(Attrs(p.screen, Box(40, 5, 40, 19)), m.scroll_attrs);
    EXPECT_EQ(Rows(p.screen, Box(18, 4, 32, 4)), "╡ Directories ╞");
  }
}

TEST(PickListTest, ThumbStandsForTheCurrentItem) {
  // Row 6 + (i * 12) div 98, counted from 1.
  const std::pair<int, int> cases[] = {{0, 6},   {8, 6},   {9, 7},  {49, 12},
                                       {90, 17}, {97, 17}, {98, 18}};
  // The thumb has rows 6 to 18, 12 steps for the 98 moves between 99 items. Item 9 gives 108 div
  // 98 = 1, row 7, though it shares a page with item 8 on row 6. Item 97 gives 1164 div 98 = 11,
  // row 17, so the bottom row is kept for the last item.
  for (const auto& [item, row] : cases) {
    SCOPED_TRACE(item);
    Picker p;
    std::vector<Key> script(static_cast<std::size_t>(item), Ext(scan::kDown));
    script.push_back(Esc());
    p.Run(script);
    EXPECT_EQ(p.index, item);
    EXPECT_EQ(p.ThumbRows(), std::vector<int>({row}));
  }
}

struct MoveCase {
  const char* what;
  std::vector<Key> script;
  int index, status;
  // The two add up to index in each case, for example 90 + 8 = 98.
  int page_first, bar_row;  // the item on the page's first row; the bar's row
  int start = 0;
};

std::vector<Key> Times(int n, Key key, std::vector<Key> then) {
  std::vector<Key> keys(static_cast<std::size_t>(n), key);
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

// Pages start at multiples of 15, so item 20 opens at row 5 of the page that starts with item 15,
// and the last page starts at 90. PgUp and PgDn move by 15 items and stop at the ends: 90 + 15
// gives 98, and 9 - 15 gives 0. A mouse row less 4 is the row in the page: a press on row 7 moves
// the bar to item 3.
TEST(PickListTest, MovesStopAtTheEndsAndTurnWholePages) {
  const Key up = Ext(scan::kUp), down = Ext(scan::kDown);
  const Key pg_up = Ext(scan::kPgUp), pg_dn = Ext(scan::kPgDn);
  const Key home = Ext(scan::kHome), end = Ext(scan::kEnd);
  // Interior rows 4..18 and columns 10..38 counted from 0; the frame's
  // top-left corner is row 3, column 9.
  const MoveCase cases[] = {
      {"Enter on the first row", {Enter()}, 0, 1, 0, 0},
      {"End then Enter", {end, Enter()}, 98, 1, 90, 8},
      {"Down off the last row turns the page", Times(15, down, {Esc()}), 15, 0, 15, 0},
      {"Up from there turns it back", Times(15, down, {up, Esc()}), 14, 0, 0, 14},
      {"PgDn", {pg_dn, Esc()}, 15, 0, 15, 0},
      {"PgDn from the last page's first item stops at the last item",
       Times(6, pg_dn, {pg_dn, Esc()}), 98, 0, 90, 8},
      {"PgUp from the tenth item stops at the first", Times(9, down, {pg_up, Esc()}), 0, 0, 0, 0},
      {"PgUp keeps the row", Times(20, down, {pg_up, Esc()}), 5, 0, 0, 5},
      {"Home", {end, home, Esc()}, 0, 0, 0, 0},
      {"Up on the first item stays", {up, Esc()}, 0, 0, 0, 0},
      {"Down on the last item stays", {end, down, Enter()}, 98, 1, 90, 8},
      {"letters and other keys are ignored",
       {Char('D'), Char('9'), Ext(scan::kRight), Char(ch::kSpace), Enter()},
       0,
       1,
       0,
       0},
      {"a press moves the bar", {Press(7, 15), Esc()}, 3, 0, 0, 3},
      {"a release on an item chooses it", {Release(9, 20)}, 5, 1, 0, 5},
      {"a release on a later page's row", {pg_dn, Release(4, 38)}, 15, 1, 15, 0},
      {"a release on the frame's top-left corner cancels", {down, Release(3, 9)}, 1, 0, 0, 1},
      {"a press there does not", {Press(3, 9), Enter()}, 0, 1, 0, 0},
      {"the rest of the frame does nothing",
       {Release(3, 20), Release(19, 20), Release(10, 39), Release(10, 9), Release(22, 2), Enter()},
       0,
       1,
       0,
       0},
      {"a press on a blank row of the last page does nothing",
       {end, Press(17, 15), Release(17, 15), Enter()},
       98,
       1,
       90,
       8},
      {"a click on the down arrow turns a page",
       {Press(18, 39), Release(18, 39), Esc()},
       15,
       0,
       15,
       0},
      {"a click on the up arrow turns a page back",
       {pg_dn, pg_dn, Press(4, 39), Release(4, 39), Esc()},
       15,
       0,
       15,
       0},
      {"a press on an arrow waits for its release", {Press(18, 39), Enter()}, 0, 1, 0, 0},
      {"the wheel moves the bar by an item",
       {WheelDown(10, 20), WheelDown(10, 20), WheelUp(10, 20), Esc()},
       1,
       0,
       0,
       1},
      {"the wheel past the last row turns the page", Times(15, WheelDown(8, 20), {Esc()}), 15, 0,
       15, 0},
      {"the start item opens on its page", {Enter()}, 20, 1, 15, 5, 20},
      {"a start item past the end is the last", {Enter()}, 98, 1, 90, 8, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Picker p;
    p.Run(c.script, c.start);
    EXPECT_EQ(p.index, c.index);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.InteriorRow(0).substr(0, 12), p.names[static_cast<std::size_t>(c.page_first)]);
    EXPECT_EQ(p.BarRows(p.screen), std::vector<int>({c.bar_row}));
    // Catches a list that returned early and left part of its script unread.
    EXPECT_TRUE(p.keys.AllUsed());
  }
}

TEST(PickListTest, LastPageHoldsTheLastNineAndBlankRows) {
  Picker p;
  p.Run({Ext(scan::kEnd), Esc()});
  EXPECT_EQ(p.InteriorRow(8), "Directory 99" + std::string(17, ' '));
  for (int r = 9; r < kHeight; ++r) EXPECT_EQ(p.InteriorRow(r), std::string(kWidth, ' '));
  // Interior row 9 is screen row 14 counted from 1. The six blank rows keep the window's text
  // colour.
  EXPECT_EQ(Attrs(p.screen, Box(11, 14, 39, 19), {{kText, '.'}}), Block(".", kWidth, 6));
}

TEST(PickListTest, LongNamesAreCutAndEmptyNamesCanBeChosen) {
  std::vector<std::string> names = Names(99);
  // 29 letters fill the interior exactly, so the first character of "-cut-off" would already land
  // on the frame.
  names[0] = std::string(29, 'L') + "-cut-off";
  names[1] = "";
  Picker p(names);
  p.Run({Ext(scan::kDown), Enter()});
  EXPECT_EQ(p.index, 1);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.InteriorRow(0), std::string(29, 'L'));
  EXPECT_EQ(p.InteriorRow(1), std::string(29, ' '));
  EXPECT_EQ(p.BarRows(p.screen), std::vector<int>({1}));
  EXPECT_EQ(Rows(p.screen, Box(40, 5, 40, 5)), "↑");  // the frame column keeps the scroll bar
}

// Whatever the keys, the bar stays on an item that exists, and the item it is
// on is the one returned: for lists shorter than, as long as, and longer than
// the window.
TEST(PickListTest, BarNeverLeavesTheListOfAnyLength) {
  const Key moves[] = {Ext(scan::kUp),   Ext(scan::kDown), Ext(scan::kPgUp),
                       Ext(scan::kPgDn), Ext(scan::kHome), Ext(scan::kEnd)};
  // 14, 15 and 16 lie around the page height of 15, where a list just fits or first needs a second
  // page.
  for (int count : {1, 5, 14, 15, 16, 31, 99}) {
    SCOPED_TRACE(count);
    std::vector<Key> script;
    // A fixed seed gives the same moves in each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the pick is taken from bits 16 and up because the low
    // bits of such a generator repeat quickly.
    unsigned seed = 12345;
    for (int i = 0; i < 120; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Mostly single steps, so that every row gets visited.
      const unsigned pick = (seed >> 16) % 10;
      // 0 to 5 become Up or Down by their parity, and 6 to 9 become entries 2 to 5, PgUp to End; a
      // pick of 7 gives 3, PgDn.
      script.push_back(moves[pick < 6 ? pick % 2 : pick - 4]);
    }
    script.push_back(Enter());
    Picker p(Names(count));
    p.Run(script);
    ASSERT_EQ(p.status, 1);
    // These bounds are asserted, not just expected, because index is used as a subscript into
    // names below.
    ASSERT_GE(p.index, 0);
    ASSERT_LT(p.index, count);
    for (const Screen& shown : p.keys.screens()) {
      const auto bar = Picker::BarRows(shown);
      // Exactly one bar per recorded screen, asserted before bar[0] is read. The name prefix
      // checked next proves that the bar is not on a blank row.
      ASSERT_EQ(bar.size(), 1u);
      ASSERT_EQ(Rows(shown, kInnerRow + bar[0], kInnerCol, 10), "Directory ");
    }
    const int bar_row = p.BarRows(p.screen).at(0);
    EXPECT_EQ(p.InteriorRow(bar_row).substr(0, 12), p.names[static_cast<std::size_t>(p.index)]);
    EXPECT_EQ(p.ThumbRows().size(), 1u);
  }
}

TEST(PickListTest, NoItemsIsRefused) {
  Picker p(std::vector<std::string>{});
  // The script is empty as well, so the refusal has to come without any key to end the list.
  p.Run({});
  EXPECT_EQ(p.status, -1);
  EXPECT_EQ(p.no, -1);
  EXPECT_TRUE(p.keys.AllUsed());
}

TEST(PickListTest, ClosingThePickersWindowGivesTheScreenBack) {
  Picker p;
  // The pattern and its copy have to come before Run, which opens the window over them.
  fakes::FillPattern(p.screen);
  const Screen before = p.screen;
  p.Run({Ext(scan::kPgDn), Ext(scan::kDown), Enter()});
  EXPECT_EQ(p.index, 16);
  p.kit.CloseWindow(p.no);
  EXPECT_TRUE(fakes::SameCells(before, p.screen));
}

}  // namespace
}  // namespace vellum::screen
