/*
 * Drives PrintCommand from start to finish with scripted keys, an in-memory screen, a printer that
 * captures its jobs and a small zip archive in a temporary directory. The keys are queued first,
 * because the command runs to its end in one call. Each key read, polls during a job included,
 * stores a copy of the screen and runs a hook, so a test finds a moment by counting reads:
 * sub-menu, picker or second menu key, paper prompt, then one poll per listing line. Cases looped
 * inside one test share the fixture, so tags, colours and stored screens carry over unless a case
 * resets them.
 */
#include "printing/print_command.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/after_unpack.hpp"
#include "fakes/archive_fixture.hpp"
#include "fakes/capture_printer.hpp"
#include "fakes/screen_text.hpp"
#include "fakes/scripted_keys.hpp"
#include "format/listing_header.hpp"
#include "platform/signals.hpp"
#include "printing/listing_fixture.hpp"

namespace vellum::printing {
namespace {

using fakes::Box;
using fakes::Enter;
using fakes::Esc;
using fakes::Ext;
using fakes::Keys;
using fakes::Rows;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace printing::testing;
namespace files = vellum::testing;  // folders, files and archives
namespace scan = screen::scan;
using Names = std::set<std::string>;
using Step = std::optional<screen::Key>;  // nullopt: no key waiting at a poll

// The directory line of a page header as printed, centred on 80 columns.
std::string PrintedDirectoryLine(const std::string& name) {
  const std::string line = "Directory:" + name;
  const int col = format::CentreColumn(1, 80, static_cast<int>(line.size()));
  // Column 1 or 2 gives no blanks and column 3 gives two, so a margin of a single blank does not
  // occur.
  return Blanks(col > 2 ? col - 1 : 0) + line;
}

const std::string kTaggedHeader = PrintedHeader(PrintedDirectoryLine(format::kTaggedLinesName));

// The record whose display form is DisplayLine(n), as a listing file and
// TaggedList hold it.
std::string Listed(int n) { return RecordShowing(DisplayLine(n)).AsString(); }

// Records follow each other with nothing added between them, 82 bytes apiece, so a count of 3
// gives 246 bytes and a count of 0 an empty listing.
std::string ListingOf(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += Listed(n);
  return bytes;
}

// A text centred in the print window's 39-column interior row.
std::string InteriorRow(std::string_view text) {
  // The borders stand at columns 20 and 60, which leaves cells 21 to 59. A 31-character text gets
  // four blanks on each side. One byte is taken as one cell, so accented text must be passed as
  // CP437, not UTF-8.
  std::string row(static_cast<std::size_t>(format::CentreColumn(20, 60, int(text.size()))), ' ');
  row += text;
  row.resize(39, ' ');
  return row;
}

class PrintCommandTest : public ::testing::Test {
 protected:
  // The unpack callback uses screen_ and unpacks_, which are declared after catalogue_ and do not
  // exist yet at this point. It may be handed over here but must not run before construction is
  // finished.
  PrintCommandTest()
      : scratch_(scratch_parent_.path()),
        catalogue_(
            scratch_, unzipper_, [this] { CountUnpack(); }, user_dir_.path()) {
    state_.SelectedDisc = 1;
    state_.ColorMode = 1;
    state_.MenuFrameColor = 62;  // as the main loop sets them in colour
    state_.MenuItemColor = 54;
    state_.PrintMenuItems = {"", " Directory ", " Cancel ", "", "", ""};
    // Slot 1 matches member 01.CDR of the archive made below. Slot 3 has a name but no 03.CDR
    // behind it, for the case of a directory that cannot be unpacked.
    state_.DirectoryTable[1] = "UTILITIES";
    state_.DirectoryTable[3] = "NOT IN THE ARCHIVE";
    script_.WatchScreen(screen_);
    files::MakeZip(user_dir_ / "ROM1.DTA", {{"01.CDR", ListingOf(3)}});
  }

  // Tags fill the list from slot 1, leaving slot 0 alone. Slots above count keep what they had, so
  // a case that needs fewer tags than the one before must clear TaggedList first.
  void Tag(int count) {
    for (int n = 1; n <= count; ++n) state_.TaggedList[static_cast<std::size_t>(n)] = Listed(n);
  }

  void Script(std::initializer_list<fakes::ScriptedKeys::Part> parts) { script_.Add(parts); }
  // An empty step becomes an explicit "no key" answer, which uses up one entry of the script just
  // as a key does. AllUsed can therefore check the number of polls as well as the keys.
  void Script(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (step) {
        script_.Add({*step});
      } else {
        script_.Add({fakes::NoKey()});
      }
    }
  }
  // A vector built from a size alone holds that many nullopts, hence that many polls without a
  // key.
  void NoKeys(int polls) { Script(std::vector<Step>(static_cast<std::size_t>(polls))); }

  // Runs the command on the script so far and checks what every way out of
  // it leaves behind.
  void Run() {
    PrintCommand(state_, kit_, keys_, catalogue_, printer_);
    // Unused entries would mean that the command returned early or polled less often than once per
    // listing line.
    EXPECT_TRUE(script_.AllUsed());
    ExpectNothingLeft();
    EXPECT_EQ(state_.DirectoryNumber, 0);
  }

  // Valid only once PrintCommand has returned or thrown: while a job runs, its window is open and
  // its listing is in the scratch directory.
  void ExpectNothingLeft() {
    for (int window_no = 0; window_no <= screen::kMaxWindowNo; ++window_no)
      EXPECT_FALSE(kit_.IsOpen(window_no)) << "window " << window_no;
    EXPECT_THAT(files::Entries(scratch_.path()), IsEmpty());
  }

  // The first screen seen at a key that shows `text`.
  const screen::Screen& ScreenShowing(std::string_view text) {
    for (const screen::Screen& s : script_.screens())
      if (Rows(s, 0, 0, 80, 25).find(text) != std::string::npos) return s;
    ADD_FAILURE() << "no screen showed " << text;
    return screen_;
  }

  // Searches the screens of the whole test so far, not just those of the latest run.
  bool AnyScreenShows(std::string_view text) const {
    for (const screen::Screen& s : script_.screens())
      if (Rows(s, 0, 0, 80, 25).find(text) != std::string::npos) return true;
    return false;
  }

  // The program's own after-unpack wiring, counted.
  void CountUnpack() {
    browser::ClearScreenAfterUnpack(screen_);
    ++unpacks_;
  }

  // Declaration order matters: scratch_ is made inside scratch_parent_, catalogue_ takes scratch_
  // and unzipper_, and kit_ takes screen_ and keys_. Destruction runs the other way, so each user
  // goes before what it uses.
  files::TempDir user_dir_;
  files::TempDir scratch_parent_;
  platform::ScratchDir scratch_;
  platform::UnzipRunner unzipper_;
  catalogue::Catalogue catalogue_;
  ProgramState state_;
  screen::Screen screen_;
  fakes::ScriptedKeys script_;
  // Starts as a lambda that does nothing, since calling an empty std::function throws. keys_ looks
  // it up through the fixture at each read, so a test can assign its own hook after construction.
  std::function<void()> at_key_ = [] {};
  fakes::HookedKeys keys_{script_, [this] { at_key_(); }};
  screen::WindowKit kit_{screen_, keys_};
  fakes::CapturePrinter printer_;
  int unpacks_ = 0;
};

TEST_F(PrintCommandTest, TaggedLinesPrintInTheirOrderAfterAnyKeyAtThePrompt) {
  struct Case {
    const char* what;
    int tagged;
    screen::Key align_key;
    std::vector<Step> during_job;
    int printed;
  };
  const std::vector<Step> three_polls(3);
  const Case cases[] = {
      {"Enter at the prompt", 3, Enter(), three_polls, 3},
      {"Esc at the prompt starts the job too", 3, Esc(), three_polls, 3},
      {"so does an extended key", 3, Ext(scan::kF1), three_polls, 3},
      {"Esc during the job stops it after that line", 5, Enter(), {std::nullopt, Esc()}, 2},
      {"a full tag list prints on two pages", 100, Enter(), std::vector<Step>(100), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::CapturePrinter printer;
    state_.TaggedList = {};
    Tag(c.tagged);
    const auto tagged_before = state_.TaggedList;
    // "c" moves to Cancel and Enter takes it. With lines tagged, this choice prints them; with
    // none tagged, it just leaves.
    Script({Keys("c"), Enter(), c.align_key});
    Script(c.during_job);
    PrintCommand(state_, kit_, keys_, catalogue_, printer);

    EXPECT_TRUE(script_.AllUsed());
    ExpectNothingLeft();
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.jobs[0], ExpectedPrintout(c.printed, kTaggedHeader));
    EXPECT_EQ(printer.ended, 1);
    EXPECT_EQ(state_.TaggedList, tagged_before);
  }
}

TEST_F(PrintCommandTest, ThePrintoutNamesTheBoardThatIsSet) {
  for (const std::string board_name : {"", "Harbour BBS"}) {
    SCOPED_TRACE(board_name);
    fakes::CapturePrinter printer;
    state_.board_name = board_name;
    Tag(1);
    Script({Keys("c"), Enter(), Enter()});
    NoKeys(1);
    PrintCommand(state_, kit_, keys_, catalogue_, printer);
    ASSERT_EQ(printer.jobs.size(), 1u);
    const std::string board_line =
        board_name.empty() ? kBoardLine : "-=\xF0 " + board_name + " \xF0=-";
    // The printout opens with a line break, then 28 blanks and the board line, for the default
    // name and the set one alike. \xF0 is a single CP437 byte, so size() is also the printed
    // width.
    EXPECT_EQ(printer.jobs[0].substr(0, 2 + 28 + board_line.size() + 2),
              kCrLf + Blanks(28) + board_line + kCrLf);
  }
}

TEST_F(PrintCommandTest, EveryTimeTheTaggedLinesPrintThroughAFreshUserList) {
  Tag(3);
  files::WriteFile(scratch_.path() + "/User.lst", "left over from before");
  std::vector<std::optional<std::string>> user_list_at_key;
  // Records User.lst at each of the six reads of a run: two in the sub-menu, one at the prompt and
  // three polls. The old file is still there in the sub-menu and replaced by the time the prompt
  // shows; the second run starts with no file, as the first deleted it.
  at_key_ = [&] {
    const std::string path = scratch_.path() + "/User.lst";
    user_list_at_key.push_back(std::filesystem::exists(path) ? std::optional(files::ReadFile(path))
                                                             : std::nullopt);
  };
  for (int run = 1; run <= 2; ++run) {
    Script({Keys("c"), Enter(), Enter()});
    NoKeys(3);
    Run();
  }
  const std::string written = ListingOf(3);
  ASSERT_EQ(written.size(), 246u);
  EXPECT_THAT(user_list_at_key,
              ElementsAre("left over from before", "left over from before", written, written,
                          written, written,  //
                          std::nullopt, std::nullopt, written, written, written, written));
  EXPECT_THAT(printer_.jobs,
              ElementsAre(ExpectedPrintout(3, kTaggedHeader), ExpectedPrintout(3, kTaggedHeader)));
  EXPECT_EQ(unpacks_, 0);
}

TEST_F(PrintCommandTest, LeavingBeforeAJobOpensNothing) {
  struct Case {
    const char* what;
    int tagged;
    std::vector<screen::Key> keys;
  };
  const Case cases[] = {
      {"Esc in the sub-menu", 3, {Esc()}},
      {"Cancel with nothing tagged", 0, {Keys("c")[0], Enter()}},
      {"Esc in the first picker", 3, {Enter(), Esc()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state_.TaggedList = {};
    Tag(c.tagged);
    // A pattern in every cell makes the comparison below notice a cell that was drawn over and not
    // restored, which a blank screen could hide.
    fakes::FillPattern(screen_);
    const screen::Screen before = screen_;
    Script({c.keys});
    Run();
    EXPECT_TRUE(fakes::SameCells(before, screen_));
    EXPECT_FALSE(AnyScreenShows("Print Directory"));
    EXPECT_THAT(printer_.jobs, IsEmpty());
    EXPECT_EQ(unpacks_, 0);
    // The colours change only when the print window opens, so leaving earlier must keep the main
    // loop's values.
    EXPECT_EQ(state_.MenuFrameColor, 62);
    EXPECT_EQ(state_.MenuItemColor, 54);
  }
}

TEST_F(PrintCommandTest, DirectoriesPrintOneAfterAnotherUntilEscInThePicker) {
  std::vector<Names> scratch_at_key;
  at_key_ = [&] { scratch_at_key.push_back(files::Entries(scratch_.path())); };
  Script({Enter(), Enter(), Enter()});  // Directory, slot 1, the prompt
  NoKeys(3);
  Script({Enter(), Enter()});  // slot 1 again: the picker starts on it
  NoKeys(3);
  // Two Downs lead from slot 1 to slot 3, so the unnamed slot 2 counts as a stop. The missing
  // member gives a job with a header and no records, hence no polls after the prompt.
  Script({Ext(scan::kDown), Ext(scan::kDown), Enter(), Enter()});  // slot 3: no member
  Script({Esc()});
  Run();

  const Names first{"01.CDR"}, missing{"03.CDR"};
  // Sixteen reads in all. The listing is there only from the prompt to the last poll and is gone
  // when the picker returns, so choosing slot 1 again unpacks it again: three unpacks for three
  // jobs.
  EXPECT_THAT(scratch_at_key, ElementsAre(Names{}, Names{}, first, first, first, first,  //
                                          Names{}, first, first, first, first,           //
                                          Names{}, Names{}, Names{}, missing,            //
                                          Names{}));
  EXPECT_EQ(unpacks_, 3);
  const std::string first_printout =
      ExpectedPrintout(3, PrintedHeader(PrintedDirectoryLine("UTILITIES")));
  EXPECT_THAT(
      printer_.jobs,
      ElementsAre(first_printout, first_printout,
                  ExpectedPrintout(0, PrintedHeader(PrintedDirectoryLine("NOT IN THE ARCHIVE")))));
  EXPECT_EQ(printer_.ended, 3);
  // The picker after a job stands on the screen the unpack cleared.
  const screen::Screen& picking = script_.screens()[6];
  EXPECT_EQ(Rows(picking, 22, 0, 80), std::string(80, ' '));
  EXPECT_EQ(Rows(picking, 3, 17, 15), "╡ Directories ╞");
}

TEST_F(PrintCommandTest, PrintWindowAndMenusTakeThePrintColours) {
  struct Case {
    std::int16_t ColorMode;
    int first_frame, first_item;  // as the main loop set them
    int frame, item;
  };
  const Case cases[] = {{1, 62, 54, 110, 96}, {0, 15, 7, 15, 7}};
  const std::string frame_top = "╔══════════╡ Print Directory ╞══════════╗";
  // The box characters take several bytes in UTF-8, so the row is built by appending strings;
  // std::string(39, ...) can repeat only a single char.
  std::string frame_bottom = "╚";
  for (int i = 0; i < 39; ++i) frame_bottom += "═";
  frame_bottom += "╝";
  const std::string blank_row = "║" + std::string(39, ' ') + "║";

  for (const Case& c : cases) {
    SCOPED_TRACE("ColorMode " + std::to_string(c.ColorMode));
    state_.ColorMode = c.ColorMode;
    state_.MenuFrameColor = c.first_frame;
    state_.MenuItemColor = c.first_item;
    Tag(1);
    fakes::FillPattern(screen_);
    const screen::Screen before = screen_;
    // Each run reads four keys. Counted from here, 0 is the sub-menu, 2 the prompt, 3 the poll
    // during printing and 4 the sub-menu of the second run.
    const std::size_t first_screen = script_.screens().size();
    for (int run = 1; run <= 2; ++run) {
      Script({Keys("c"), Enter(), Enter()});
      NoKeys(1);
      Run();
    }
    // The tagged source makes no unpack: the window closes onto the screen it
    // opened over.
    EXPECT_TRUE(fakes::SameCells(before, screen_));
    EXPECT_EQ(state_.MenuFrameColor, c.frame);
    EXPECT_EQ(state_.MenuItemColor, c.item);

    const std::map<int, char> legend = {{c.frame, 'F'}, {c.item, 'i'}};
    const screen::Screen& prompt = script_.screens()[first_screen + 2];
    EXPECT_EQ(Rows(prompt, Box(20, 7, 60, 11)), frame_top + "\n" + blank_row + "\n║" +
                                                    InteriorRow(kAlignPaperPrompt) + "║\n" +
                                                    blank_row + "\n" + frame_bottom);
    if (c.frame != c.item) {
      // Only the prompt's own cells are in the item colour.
      EXPECT_EQ(fakes::Attrs(prompt, Box(20, 9, 60, 9), legend),
                std::string(5, 'F') + std::string(31, 'i') + std::string(5, 'F'));
      EXPECT_EQ(fakes::Attrs(prompt, Box(21, 8, 59, 8), legend), std::string(39, 'F'));
    }
    const screen::Screen& printing = script_.screens()[first_screen + 3];
    EXPECT_EQ(Rows(printing, Box(21, 8, 59, 10)), std::string(39, ' ') + "\n" +
                                                      InteriorRow(kNowPrintingNotice) + "\n" +
                                                      std::string(39, ' '));
    // At the prompt the interior was in the frame colour around the text; once printing starts,
    // all 39 cells of the three rows are in the item colour.
    EXPECT_EQ(fakes::Attrs(printing, Box(21, 8, 59, 10), legend),
              std::string(39, 'i') + "\n" + std::string(39, 'i') + "\n" + std::string(39, 'i'));
    EXPECT_EQ(fakes::Attrs(printing, Box(20, 7, 20, 11), legend), "F\nF\nF\nF\nF");

    // The sub-menu: first in the main loop's colours, then in the print
    // window's. Its frame's corner is at column 35, row 11.
    const screen::Screen& first_menu = script_.screens()[first_screen];
    const screen::Screen& second_menu = script_.screens()[first_screen + 4];
    EXPECT_EQ(Rows(second_menu, Box(35, 11, 49, 14)),
              "╔═════════════╗\n║ Directory   ║\n║ Cancel      ║\n╚═════════════╝");
    EXPECT_EQ(first_menu.At(10, 34).attr, c.first_frame);
    // At takes row, then column, both from 0, while Box takes column, then row, from 1. This cell
    // is in the Cancel row, because the selection starts on Directory.
    EXPECT_EQ(first_menu.At(12, 35).attr, c.first_item);
    EXPECT_EQ(second_menu.At(10, 34).attr, c.frame);
    EXPECT_EQ(second_menu.At(12, 35).attr, c.item);
  }
}

TEST_F(PrintCommandTest, PrinterFaultIsShownAndTheCommandGoesOn) {
  struct Case {
    const char* what;
    std::function<void(fakes::CapturePrinter&)> fail;
    std::string message;
    bool directory_source;
    // Also places the fault's screen: three keys come first, then the polls, then the key that
    // dismisses it.
    int polls;  // listing lines the job got to
    // Under the fault's text, CP437: what the printer said, wrapped.
    std::vector<std::string> detail_rows = {std::string(39, ' ')};
  };
  const Case cases[] = {
      {"a destination that cannot be opened",
       [](fakes::CapturePrinter& p) { p.fail_on_start = "Device unavailable"; },
       "Device unavailable", false, 0},
      {"a write that fails in the middle",
       [](fakes::CapturePrinter& p) {
         p.fail_after_lines = 7 + 1;  // the header and one listing line
         p.fault = "Device timeout";
       },
       "Device timeout", false, 2},
      {"a command that fails at the end, on the directory source",
       [](fakes::CapturePrinter& p) {
         p.fail_on_end = true;
         p.fault = "Device fault";
       },
       "Device fault", true, 3},
      {"a command that says why, made CP437 and wrapped inside the window",
       [](fakes::CapturePrinter& p) {
         p.fail_on_end = true;
         p.fault = "Device fault";
         // The umlaut is two bytes in UTF-8 and one in CP437. The first row then takes 35 cells,
         // and "nicht," would bring it to 42, over the limit of 37.
         p.fault_detail = "lp: Der Drucker \u00FCberhaupt existiert nicht, leider";
       },
       "Device fault",
       false,
       3,
       {InteriorRow("lp: Der Drucker \x81"
                    "berhaupt existiert"),
        InteriorRow("nicht, leider")}},
      {"CUPS's own words, whole",
       [](fakes::CapturePrinter& p) {
         p.fail_on_start = "Device fault";
         // The words up to "does" take exactly 37 cells, the widest row allowed, with one blank
         // left at each border.
         p.fault_detail = "lp: Error - The printer or class does not exist.";
       },
       "Device fault",
       false,
       0,
       {InteriorRow("lp: Error - The printer or class does"), InteriorRow("not exist.")}},
      {"a word wider than the window split, and past four rows cut",
       [](fakes::CapturePrinter& p) {
         p.fail_on_start = "Device fault";
         // The first word is 41 characters and splits into 37 and 4. The x word starts on a row of
         // its own instead of filling up the second one; its first 74 characters fill rows three
         // and four, and the other 76 are dropped.
         p.fault_detail = "/" + std::string(40, 'd') + " " + std::string(150, 'x');
       },
       "Device fault",
       false,
       0,
       {InteriorRow("/" + std::string(36, 'd')), InteriorRow(std::string(4, 'd')),
        InteriorRow(std::string(37, 'x')), InteriorRow(std::string(37, 'x'))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::CapturePrinter printer;
    c.fail(printer);
    Tag(3);
    const auto tagged_before = state_.TaggedList;
    const std::size_t first_screen = script_.screens().size();
    if (c.directory_source) {
      Script({Enter(), Enter(), Enter()});
    } else {
      Script({Keys("c"), Enter(), Enter()});
    }
    NoKeys(c.polls);
    Script({Keys("x")});  // after the fault
    if (c.directory_source) Script({Esc()});
    PrintCommand(state_, kit_, keys_, catalogue_, printer);

    EXPECT_TRUE(script_.AllUsed());
    ExpectNothingLeft();
    // A job whose end fails does not count as ended either.
    EXPECT_EQ(printer.ended, 0);
    EXPECT_EQ(state_.TaggedList, tagged_before);
    const screen::Screen& fault = script_.screens()[first_screen + 3 + c.polls];
    EXPECT_EQ(Rows(fault, Box(31, 7, 49, 7)), "╡ Print Directory ╞");
    std::string interior = std::string(39, ' ') + "\n" + InteriorRow(c.message);
    for (const std::string& row : c.detail_rows) interior += "\n" + text::Cp437ToUtf8(row);
    // Detail starts at row 10, and the window grows with it: one row puts the bottom border at row
    // 11, four rows put it at row 14.
    const int last_row = 10 + static_cast<int>(c.detail_rows.size()) - 1;
    EXPECT_EQ(Rows(fault, Box(21, 8, 59, last_row)), interior);
    std::string bottom = "╚";
    for (int i = 0; i < 39; ++i) bottom += "═";
    EXPECT_EQ(Rows(fault, Box(20, last_row + 1, 60, last_row + 1)), bottom + "╝")
        << "the window's bottom under the last row";
    EXPECT_EQ(fakes::Attrs(fault, Box(21, 9, 59, 9), {{96, 'i'}}), std::string(39, 'i'));
    if (c.directory_source) {
      // With the directory source a fault ends only that job: the picker comes back and needs its
      // own Esc.
      EXPECT_THAT(Rows(script_.screens().back(), 3, 17, 15), "╡ Directories ╞");
    }
  }
}

TEST_F(PrintCommandTest, StopSignalDuringAJobStillClosesAndDeletes) {
  int keys_seen = 0;
  at_key_ = [&] {
    // Reads 1 to 3 are the sub-menu, the picker and the prompt, and read 4 is the first line's
    // poll. The exception leaves through PrintCommand with the window open and the listing
    // unpacked, so both must be cleaned up during unwinding.
    if (++keys_seen == 5) throw platform::StopSignalReceived{15};  // at the second listing line
  };
  Script({Enter(), Enter(), Enter()});
  NoKeys(1);
  EXPECT_THROW(PrintCommand(state_, kit_, keys_, catalogue_, printer_),
               platform::StopSignalReceived);
  ExpectNothingLeft();
  EXPECT_EQ(printer_.jobs.size(), 1u);
  EXPECT_EQ(printer_.ended, 0);  // dropped, not handed on
}

}  // namespace
}  // namespace vellum::printing
