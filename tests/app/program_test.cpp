#include "app/program.hpp"
#include "browser/after_unpack.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/banner.hpp"
#include "fakes/archive_fixture.hpp"
#include "fakes/screen_text.hpp"
#include "fakes/scripted_keys.hpp"
#include "platform/fatal_error.hpp"

namespace vellum::app {
namespace {

using fakes::Attrs;
using fakes::Enter;
using fakes::Esc;
using fakes::Ext;
using fakes::Keys;
using fakes::Rows;
using fakes::ScriptedKeys;
using screen::scan::kDown;
using screen::scan::kUp;

// An index of 99 names "<prefix> <i>".
std::string Index(const std::string& prefix) {
  std::string index;
  for (int i = 1; i <= 99; ++i) index += prefix + " " + std::to_string(i) + "\r\n";
  return index;
}

// Two discs' archives in the user's folder, the real unzip, and a program
// over a scripted keyboard.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    testing::MakeZip(user_dir_ / "ROM1.DTA", {{"INDEX.CDR", Index("First")}});
    testing::MakeZip(user_dir_ / "ROM2.DTA", {{"INDEX.CDR", Index("Second")}});
    keys_.WatchScreen(screen_);
  }

  int Run() {
    Program program(state_, kit_, keys_, catalogue_,
                    Commands{[this] { ++opened_; }, [this] { ++printed_; }});
    return program.Run();
  }

  // The screen as it was at the `n`th key read, counted from 0.
  const screen::Screen& Seen(std::size_t n) const { return keys_.screens().at(n); }

  // The main menu's highlighted item (1 to 4) on a screen, or 0.
  static int MainMenuHighlight(const screen::Screen& s) {
    for (int item = 1; item <= 4; ++item) {
      if (s.At(8 + item, 29).attr == screen::kHighlightAttr) return item;
    }
    return 0;
  }

  testing::TempDir user_dir_;
  testing::TempDir scratch_parent_;
  platform::ScratchDir scratch_{scratch_parent_.path()};
  platform::UnzipRunner unzipper_;
  screen::Screen screen_;
  catalogue::Catalogue catalogue_{
      scratch_, unzipper_, [this] { browser::ClearScreenAfterUnpack(screen_); }, user_dir_.path()};
  ProgramState state_;
  ScriptedKeys keys_;
  screen::WindowKit kit_{screen_, keys_};
  int opened_ = 0;
  int printed_ = 0;
};

TEST_F(ProgramTest, StartsLoadsTheChosenDiscAndQuitsAfterConfirmation) {
  // Colour, disc 1, Esc at the main menu, N, then Quit and Y.
  keys_.Add({Keys("y"), Enter(), Esc(), Keys("n"), Keys("q"), Enter(), Keys("y")});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(keys_.AllUsed());
  EXPECT_EQ(state_.ColorMode, 1);
  EXPECT_EQ(state_.SelectedDisc, 1);
  EXPECT_EQ(state_.DirectoryTable[1], "First 1");
  EXPECT_EQ(state_.DirectoryTable[99], "First 99");
  EXPECT_EQ(state_.MenuFrameColor, 62);
  EXPECT_EQ(state_.MenuItemColor, 54);
  EXPECT_EQ(state_.MainMenuItems[2], " Print a Directory ");
  EXPECT_EQ(state_.PrintMenuItems[2], " Cancel ");
  EXPECT_TRUE(testing::Entries(scratch_.path()).empty());
  // Shut-down leaves a screen cleared to light grey on black.
  EXPECT_EQ(Rows(screen_, 0, 0, 80, 25), Rows(screen::Screen(), 0, 0, 80, 25));
  EXPECT_EQ(screen_.At(12, 40).attr, 7);
}

TEST(BannerTest, BoardLinesAreCentredCutAndBlankedWhereTheyAreGiven) {
  struct Case {
    std::optional<std::string> setting;
    std::string rows_4_to_6;
    std::optional<std::string> caller_credit = std::nullopt;
    std::string board_name = "";
  };
  const Case cases[] = {
      {std::nullopt,
       "│   Node 1: (555) 014-2286 24h   │\n"
       "│  Vellumtracker CD-ROM Catalog  │\n"
       "│  Catalogue kept by the SysOp   │"},
      {"telnet bbs.example.org:2323|Caf\u00e9 Files \u2550 CD|SysOp Ann",
       "│  telnet bbs.example.org:2323   │\n"
       "│        Café Files ═ CD         │\n"
       "│           SysOp Ann            │"},
      // Cut at 32, a tab and an escape as blanks, the third line as ours.
      {"A line far longer than the thirty-two columns|a\tb\033[2Jc",
       "│A line far longer than the thirt│\n"
       "│            a b [2Jc            │\n"
       "│  Catalogue kept by the SysOp   │"},
      // A caller's credit line from the drop file stands where the board gives
      // no third line; a control byte of the name shows as its glyph.
      {std::nullopt,
       "│   Node 1: (555) 014-2286 24h   │\n"
       "│  Vellumtracker CD-ROM Catalog  │\n"
       "│        J☻n Doe, node 3         │",
       "J☻n Doe, node 3"},
      {"telnet bbs|Files",
       "│           telnet bbs           │\n"
       "│             Files              │\n"
       "│          Ann, node 12          │",
       "Ann, node 12"},
      {"telnet bbs|Files|SysOp Ann",
       "│           telnet bbs           │\n"
       "│             Files              │\n"
       "│           SysOp Ann            │",
       "Ann, node 12"},
      // A board that names itself shows no other board's number.
      {std::nullopt,
       "│                                │\n"
       "│  Vellumtracker CD-ROM Catalog  │\n"
       "│  Catalogue kept by the SysOp   │",
       std::nullopt, "Harbour BBS"},
      {"telnet harbour.example.org",
       "│   telnet harbour.example.org   │\n"
       "│  Vellumtracker CD-ROM Catalog  │\n"
       "│  Catalogue kept by the SysOp   │",
       std::nullopt, "Harbour BBS"},
  };
  for (const auto& c : cases) {
    screen::Screen screen;
    ProgramState state;
    state.board_banner = c.setting;
    state.caller_credit = c.caller_credit;
    state.board_name = c.board_name;
    ShowBanner(screen, state);
    EXPECT_EQ(Rows(screen, 3, 22, 34, 3), c.rows_4_to_6) << c.setting.value_or("(unset)");
  }
}

TEST(BannerTest, TheBoardsNameStandsInTheFrameOfTheFirstRow) {
  const struct {
    std::string board_name;
    std::string row_3;
  } cases[] = {
      {"", "│     -=≡ Quillmarsh BBS ≡=-     │"},  // ours, as it always was
      {"Harbour BBS", "│      -=≡ Harbour BBS ≡=-       │"},
      {"Caf\u00e9 \u263a\tBBS", "│       -=≡ Café ☺ BBS ≡=-       │"},
      // Cut so that the frame stays whole.
      {"The Northern Lights Archive Board", "│-=≡ The Northern Lights Arch ≡=-│"},
  };
  for (const auto& c : cases) {
    screen::Screen screen;
    ProgramState state;
    state.board_name = c.board_name;
    ShowBanner(screen, state);
    EXPECT_EQ(Rows(screen, 2, 22, 34), c.row_3) << c.board_name;
  }
}

TEST_F(ProgramTest, IdleLimitInACommandShutsDownAsAfterQuitAndPassesOn) {
  keys_.Add({Keys("y"), Enter(), Enter()});  // colour, disc 1, Open a Directory
  Program program(state_, kit_, keys_, catalogue_,
                  Commands{[] { throw screen::IdleLimitReached{60}; }, nullptr});
  EXPECT_THROW(program.Run(), screen::IdleLimitReached);
  EXPECT_EQ(Rows(screen_, 0, 0, 80, 25), Rows(screen::Screen(), 0, 0, 80, 25));
}

TEST_F(ProgramTest, DrawsTheBannerAndTheMainMenuAtTheirPlaces) {
  keys_.Add({Keys("n"), Enter(), Esc(), Keys("y")});
  Run();
  const screen::Screen& menu = Seen(2);  // the main menu waiting for its first key
  EXPECT_EQ(Rows(menu, 1, 22, 34, 2),
            "┌────────────────────────────────┐\n"
            "│     -=≡ Quillmarsh BBS ≡=-     │");
  EXPECT_EQ(Rows(menu, 6, 22, 34), "└────────────────────────────────┘");
  EXPECT_EQ(menu.At(1, 22).attr, 3);
  EXPECT_EQ(Rows(menu, 8, 28, 23, 6),
            "╔═════════════════════╗\n"
            "║ Open a Directory    ║\n"
            "║ Print a Directory   ║\n"
            "║ Change CD-ROM       ║\n"
            "║ Quit                ║\n"
            "╚═════════════════════╝");
  EXPECT_EQ(menu.At(8, 28).attr, 15);  // monochrome frame
  EXPECT_EQ(menu.At(11, 30).attr, 7);  // monochrome item
  EXPECT_EQ(MainMenuHighlight(menu), 1);
  // The quit question over the menu.
  EXPECT_EQ(Rows(Seen(3), 11, 30, 19), "Are you Sure? (Y/N)");
}

TEST_F(ProgramTest, EscAtTheMonitorQuestionMeansMonochrome) {
  keys_.Add({Esc(), Enter(), Esc(), Keys("y")});
  Run();
  EXPECT_EQ(state_.ColorMode, 0);
  EXPECT_EQ(state_.MenuFrameColor, 15);
  EXPECT_EQ(state_.MenuItemColor, 7);
}

TEST_F(ProgramTest, EscInTheDiscMenuAtStartUpEndsTheProgramNormally) {
  keys_.Add({Keys("y"), Esc()});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(keys_.AllUsed());
  EXPECT_EQ(state_.DirectoryTable[1], "");
  EXPECT_TRUE(testing::Entries(scratch_.path()).empty());
}

TEST_F(ProgramTest, DiscMenuKeysChooseOnlyOnEnter) {
  struct Case {
    std::vector<screen::Key> keys;
    const char* first_name;
  } cases[] = {
      {{Keys("2")[0], Enter()}, "Second 1"},
      {{Keys("1")[0], Enter()}, "First 1"},            // "1" on item 1 stays on item 1
      {{Ext(kDown), Ext(kDown), Enter()}, "First 1"},  // wraps back to item 1
      {{Ext(kUp), Enter()}, "Second 1"},               // wraps to item 2
  };
  for (const auto& c : cases) {
    ProgramState fresh;
    state_ = fresh;
    ScriptedKeys keys;
    keys.Add({Keys("n")});
    for (const auto& key : c.keys) keys.Add({key});
    keys.Add({Esc(), Keys("y")});
    screen::WindowKit kit(screen_, keys);
    Program program(state_, kit, keys, catalogue_, Commands{});
    program.Run();
    EXPECT_EQ(state_.DirectoryTable[1], c.first_name);
    EXPECT_TRUE(keys.AllUsed());
  }
}

TEST_F(ProgramTest, ChangeCdRomReplacesTheTableAndKeepsTaggedLines) {
  state_.TaggedList[1] = testing::Record("tagged before");
  // "c" only moves the highlight; Enter runs Change CD-ROM; disc 2.
  keys_.Add({Keys("y"), Enter(), Keys("c"), Enter(), Keys("2"), Enter(), Esc(), Keys("y")});
  Run();
  EXPECT_EQ(state_.SelectedDisc, 2);
  EXPECT_EQ(state_.DirectoryTable[1], "Second 1");
  EXPECT_EQ(state_.TaggedList[1], testing::Record("tagged before"));
  EXPECT_EQ(MainMenuHighlight(Seen(3)), 3);  // after "c": moved, not run
  // The menu opens on item 1 again after the command.
  EXPECT_EQ(MainMenuHighlight(Seen(6)), 1);
  EXPECT_TRUE(testing::Entries(scratch_.path()).empty());
}

TEST_F(ProgramTest, EscInTheDiscMenuUnderChangeCdRomKeepsTheLoadedDisc) {
  keys_.Add({Keys("y"), Keys("2"), Enter(), Keys("c"), Enter(), Esc(), Esc(), Keys("y")});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(state_.SelectedDisc, 2);
  EXPECT_EQ(state_.DirectoryTable[50], "Second 50");
}

TEST_F(ProgramTest, DispatchesTheOpenAndPrintCommands) {
  keys_.Add({Keys("y"), Enter(), Enter(), Keys("p"), Enter(), Esc(), Keys("y")});
  Run();
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(printed_, 1);
  EXPECT_TRUE(keys_.AllUsed());
}

TEST_F(ProgramTest, AMissingArchiveEndsWithFileNotFound) {
  std::filesystem::remove(user_dir_ / "ROM2.DTA");
  keys_.Add({Keys("y"), Keys("2"), Enter()});
  try {
    Run();
    FAIL() << "expected a fatal error";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(e.message(), "File not found");
  }
}

}  // namespace
}  // namespace vellum::app
