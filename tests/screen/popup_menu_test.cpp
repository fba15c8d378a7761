/*
 * Runs the pop-up menu on scripted keys and mouse events, then checks the cells, the choice and
 * the return value. PopupMenu reads its input inside the call, so an open menu can't be looked at
 * from outside; the fake keys copy the watched screen at each read, and the tests judge those
 * copies. PopupMenu, mouse events and At count rows and columns from 0, while Box counts from 1.
 * The tests start choice at 9, which no case expects, so a call that leaves it alone is caught.
 */
#include <gtest/gtest.h>

#include <stdexcept>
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
using fakes::SameCells;
using fakes::WheelDown;
using fakes::WheelUp;

// Entry 0 is the title, empty here, so item n stands at index n. The empty last entry isn't
// counted, which is why these six strings go with a count of 4. The longest item has 19
// characters, blanks included, and two more columns make the interior 21 wide.
const std::vector<std::string> kMainMenu = {
    "", " Open a Directory ", " Print a Directory ", " Change CD-ROM ", " Quit ", ""};
const std::vector<std::string> kDiscMenu = {"Select CD-ROM", " 1 - CD-ROM-1 Files ",
                                            " 2 - CD-ROM-2 Files "};
// Two items begin with a, in different case and one after a blank, so a letter search must skip
// the blank and ignore case to find both.
const std::vector<std::string> kSameInitials = {"", "Alpha", " apple", "Beta"};

// The main menu as the program shows it: corner 28, 8 counted from 0.
int MainMenu(WindowKit& kit, int& choice) {
  return kit.PopupMenu(choice, 0, kFrameDouble, 62, 54, 28, 8, 4, kMainMenu);
}

// The item (counted from 1) whose interior row is in the highlight attribute,
// or 0 when none is; `inner` is the interior's first row and column from 0.
int HighlightedItem(const Screen& s, int inner_row, int inner_col, int count) {
  // Tests just the first interior cell of each row; if several rows were highlighted, the last
  // would win.
  int found = 0;
  for (int item = 1; item <= count; ++item)
    if (s.At(inner_row + item - 1, inner_col).attr == kHighlightAttr) found = item;
  return found;
}

TEST(PopupMenuTest, MainMenuFrameItemsAndHighlight) {
  Screen screen;
  fakes::ScriptedKeys keys{Esc()};
  keys.WatchScreen(screen);
  WindowKit kit(screen, keys);
  int choice = 9;
  MainMenu(kit, choice);
  ASSERT_EQ(keys.screens().size(), 1u);
  const Screen& shown = keys.screens()[0];
  // Frame columns 29..51, rows 9..14; items from column 30, columns 49 and 50
  // blank after the longest item.
  EXPECT_EQ(Rows(shown, Box(29, 9, 51, 14)),
            "╔═════════════════════╗\n"
            "║ Open a Directory    ║\n"
            "║ Print a Directory   ║\n"
            "║ Change CD-ROM       ║\n"
            "║ Quit                ║\n"
            "╚═════════════════════╝");
  EXPECT_EQ(Attrs(shown, Box(29, 9, 51, 14), {{62, 'F'}, {54, 'i'}, {112, '#'}}),
            "FFFFFFFFFFFFFFFFFFFFFFF\n"
            "F#####################F\n"
            "FiiiiiiiiiiiiiiiiiiiiiF\n"
            "FiiiiiiiiiiiiiiiiiiiiiF\n"
            "FiiiiiiiiiiiiiiiiiiiiiF\n"
            "FFFFFFFFFFFFFFFFFFFFFFF");
  EXPECT_EQ(Rows(shown, Box(28, 9, 28, 14)), " \n \n \n \n \n ");
  EXPECT_EQ(Rows(shown, Box(52, 9, 52, 14)), " \n \n \n \n \n ");
  EXPECT_EQ(choice, 0);
}

TEST(PopupMenuTest, DiscMenuTitleItemsAndHighlightInBothModes) {
  struct ModeCase {
    int frame_attr, item_attr;
    const char* attrs;
  };
  const ModeCase modes[] = {
      {71, 71,
       "FFFFFFFFFFFFFFFFFFFFFFFF\n"
       "F######################F\n"
       "FFFFFFFFFFFFFFFFFFFFFFFF\n"
       "FFFFFFFFFFFFFFFFFFFFFFFF"},
      {15, 7,
       "FFFFFFFFFFFFFFFFFFFFFFFF\n"
       "F######################F\n"
       "FiiiiiiiiiiiiiiiiiiiiiiF\n"
       "FFFFFFFFFFFFFFFFFFFFFFFF"},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.frame_attr);
    Screen screen;
    fakes::ScriptedKeys keys{Esc()};
    keys.WatchScreen(screen);
    WindowKit kit(screen, keys);
    int choice = 9;
    kit.PopupMenu(choice, 0, kFrameDouble, m.frame_attr, m.item_attr, 25, 10, 2, kDiscMenu);
    const Screen& shown = keys.screens().at(0);
    // "╡" in column 30, the title in 32..44, "╞" in 46; items from column 27.
    EXPECT_EQ(Rows(shown, Box(26, 11, 49, 14)),
              "╔═══╡ Select CD-ROM ╞══╗\n"
              "║ 1 - CD-ROM-1 Files   ║\n"
              "║ 2 - CD-ROM-2 Files   ║\n"
              "╚══════════════════════╝");
    // In the first mode frame and items share attribute 71, so both entries need the same letter:
    // the map then gives F whichever entry is found, and the second item row reads as F
    // throughout.
    EXPECT_EQ(Attrs(shown, Box(26, 11, 49, 14),
                    {{m.frame_attr, 'F'},
                     {m.item_attr, m.frame_attr == m.item_attr ? 'F' : 'i'},
                     {112, '#'}}),
              m.attrs);
  }
}

struct MenuCase {
  const char* what;
  const std::vector<std::string>* items;
  std::vector<Key> script;
  int choice;
};

TEST(PopupMenuTest, KeysAndMouseChooseTheItem) {
  // Row 9 is item 1, so a release in row 11 gives item 3. A letter search starts after the current
  // item and wraps: p goes to item 2, then o passes 3 and 4 and reaches 1. Wheel turns count
  // wherever the pointer is, unlike releases: down, down, up, down from item 1 ends on 3.
  const Key down = Ext(scan::kDown), up = Ext(scan::kUp);
  // Main menu interior: rows 9..12 and columns 29..49, counted from 0.
  const MenuCase cases[] = {
      {"Enter takes the first item", &kMainMenu, {Enter()}, 1},
      {"Down", &kMainMenu, {down, Enter()}, 2},
      {"Down wraps from last to first", &kMainMenu, {down, down, down, down, Enter()}, 1},
      {"Up wraps from first to last", &kMainMenu, {up, Enter()}, 4},
      {"End", &kMainMenu, {Ext(scan::kEnd), Enter()}, 4},
      {"Home", &kMainMenu, {Ext(scan::kEnd), Ext(scan::kHome), Enter()}, 1},
      {"c moves to Change CD-ROM", &kMainMenu, {Char('c'), Enter()}, 3},
      {"C too", &kMainMenu, {Char('C'), Enter()}, 3},
      {"q moves to Quit", &kMainMenu, {Char('q'), Enter()}, 4},
      {"the search goes on past the last item", &kMainMenu, {Char('p'), Char('o'), Enter()}, 1},
      {"the current item's own initial finds nothing", &kMainMenu, {Char('o'), Enter()}, 1},
      {"no item starts with x", &kMainMenu, {Char('x'), Enter()}, 1},
      {"other keys are ignored",
       &kMainMenu,
       {Ext(scan::kLeft), Ext(scan::kRight), Ext(scan::kF1), Char(ch::kTab), Enter()},
       1},
      {"Esc gives 0", &kMainMenu, {down, Esc()}, 0},
      {"a release on an item chooses it", &kMainMenu, {Release(11, 35)}, 3},
      {"a press only highlights", &kMainMenu, {Press(11, 35), Esc()}, 0},
      {"a press, then Enter", &kMainMenu, {Press(12, 29), Enter()}, 4},
      {"the blank columns belong to the item", &kMainMenu, {Release(10, 49)}, 2},
      {"the frame and outside it do not count",
       &kMainMenu,
       {Release(8, 35), Release(10, 28), Release(10, 50), Release(13, 35), Release(20, 5), Enter()},
       1},
      {"the wheel moves the highlight",
       &kMainMenu,
       {WheelDown(10, 35), WheelDown(10, 35), WheelUp(20, 5), WheelDown(0, 0), Enter()},
       3},
      {"the wheel wraps as the arrows do", &kMainMenu, {WheelUp(10, 35), Enter()}, 4},
      {"2 then Enter chooses disc 2", &kDiscMenu, {Char('2'), Enter()}, 2},
      {"1 on item 1 changes nothing", &kDiscMenu, {Char('1'), Enter()}, 1},
      {"2 twice stays on item 2", &kDiscMenu, {Char('2'), Char('2'), Enter()}, 2},
      {"Down on item 2 wraps to item 1", &kDiscMenu, {down, down, Enter()}, 1},
      {"Up on item 1 wraps to item 2", &kDiscMenu, {up, Enter()}, 2},
      {"same initials: the next one after the current", &kSameInitials, {Char('a'), Enter()}, 2},
      {"same initials: past the end and round", &kSameInitials, {Char('a'), Char('A'), Enter()}, 1},
      {"same initials: then on again", &kSameInitials, {Char('b'), Char('a'), Enter()}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen;
    fakes::ScriptedKeys keys{c.script};
    WindowKit kit(screen, keys);
    int choice = 9;
    // The main menu has a title and a closing empty entry to take off, 6 - 2 = 4; the other tables
    // have just a title, giving 3 - 1 = 2 and 4 - 1 = 3.
    const int count = static_cast<int>(c.items->size()) - (c.items == &kMainMenu ? 2 : 1);
    const int returned = kit.PopupMenu(choice, 0, kFrameDouble, 62, 54, 28, 8, count, *c.items);
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(returned, c.choice);
    // Catches a menu that returned too soon, for example one that let a release on the frame
    // choose an item and left Enter unread.
    EXPECT_TRUE(keys.AllUsed());
  }
}

TEST(PopupMenuTest, ACharacterMovesTheHighlightWithoutChoosing) {
  Screen screen;
  fakes::ScriptedKeys keys{Char('c'), Press(9, 35), Esc()};
  keys.WatchScreen(screen);
  WindowKit kit(screen, keys);
  int choice = 9;
  MainMenu(kit, choice);
  EXPECT_EQ(choice, 0);
  // Copy n shows the screen after n keys were handled: as first drawn, after c, and after the
  // press.
  ASSERT_EQ(keys.screens().size(), 3u);
  EXPECT_EQ(HighlightedItem(keys.screens()[0], 9, 29, 4), 1);
  EXPECT_EQ(HighlightedItem(keys.screens()[1], 9, 29, 4), 3);
  EXPECT_EQ(HighlightedItem(keys.screens()[2], 9, 29, 4), 1);  // the press moved it back
  // Only the new row carries the highlight; the old one is back in 54.
  EXPECT_EQ(Attrs(keys.screens()[1], Box(30, 10, 50, 10), {{54, 'i'}}), std::string(21, 'i'));
}

TEST(PopupMenuTest, ExtraExitKeyLeavesWithZero) {
  Screen screen;
  // Both calls read this one script: the first takes x and leaves the rest. The second passes 0 as
  // its extra key, so the character 0 must not count as a match, and Enter then chooses item 1.
  fakes::ScriptedKeys keys{Char('x'), Char(0), Enter()};
  WindowKit kit(screen, keys);
  int choice = 9;
  kit.PopupMenu(choice, 'x', kFrameDouble, 62, 54, 28, 8, 4, kMainMenu);
  EXPECT_EQ(choice, 0);
  kit.PopupMenu(choice, 0, kFrameDouble, 62, 54, 28, 8, 4, kMainMenu);  // 0: no extra key
  EXPECT_EQ(choice, 1);
}

TEST(PopupMenuTest, ScreenIsPutBackAndTheMouseWasWanted) {
  Screen screen;
  // Over a blank screen, a menu that merely cleared its box would pass too; the pattern shows
  // whether the old cells came back.
  fakes::FillPattern(screen);
  const Screen before = screen;
  fakes::ScriptedKeys keys{Ext(scan::kDown), Press(11, 30), Enter()};
  WindowKit kit(screen, keys);
  int choice = 9;
  MainMenu(kit, choice);
  EXPECT_EQ(choice, 3);
  EXPECT_TRUE(SameCells(before, screen));
  EXPECT_FALSE(kit.IsOpen(0));
  // One entry per wait, true where mouse events were asked for: three keys, three waits.
  EXPECT_EQ(keys.waits_with_mouse(), std::vector<bool>({true, true, true}));
}

TEST(PopupMenuTest, ScreenIsPutBackWhenWaitingForAKeyFails) {
  Screen screen;
  fakes::FillPattern(screen);
  const Screen before = screen;
  // With no script the first wait throws while the menu is on the screen, so the cells and the
  // menu window must be given back as the exception leaves PopupMenu.
  fakes::ScriptedKeys keys;
  WindowKit kit(screen, keys);
  int choice = 9;
  EXPECT_THROW(MainMenu(kit, choice), std::logic_error);
  EXPECT_TRUE(SameCells(before, screen));
  keys.Add({Enter()});
  EXPECT_EQ(MainMenu(kit, choice), 1);  // the kit's menu window is free again
}

// table_size is how many entries of the main menu are passed; 4 items need 5, because the title
// takes index 0.
struct RefusedMenu {
  const char* what;
  int col, row, count;
  std::size_t table_size;
};

TEST(PopupMenuTest, MenuThatDoesNotFitIsRefusedWithMinusOne) {
  // The main menu is 23 columns by 6 rows.
  const RefusedMenu cases[] = {
      {"no items", 28, 8, 0, 6},
      {"table shorter than its items", 28, 8, 4, 4},
      {"past the right edge", 58, 8, 4, 6},
      {"past the bottom", 28, 20, 4, 6},
      {"left of the screen", -1, 8, 4, 6},
      {"above the screen", 28, -1, 4, 6},
  };
  Screen screen;
  fakes::FillPattern(screen);
  const Screen before = screen;
  // Left empty, so a menu that should be refused but waits for a key throws.
  fakes::ScriptedKeys keys;
  WindowKit kit(screen, keys);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int choice = 9;
    const std::span<const std::string> table(kMainMenu.data(), c.table_size);
    EXPECT_EQ(kit.PopupMenu(choice, 0, kFrameDouble, 62, 54, c.col, c.row, c.count, table), -1);
    EXPECT_EQ(choice, -1);
    EXPECT_TRUE(SameCells(before, screen));
  }
  keys.Add({Esc()});
  int choice = 9;
  // Columns 57 + 23 = 80 and rows 19 + 6 = 25 use the screen up exactly; one step further, 81 or
  // 26, is refused above.
  kit.PopupMenu(choice, 0, kFrameDouble, 62, 54, 57, 19, 4, kMainMenu);  // just fits
  EXPECT_EQ(choice, 0);
}

}  // namespace
}  // namespace vellum::screen
