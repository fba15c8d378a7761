/*
 * Plays scripted keys through OpenDirectoryCommand and checks the screens drawn, the tagged
 * records and the files in the scratch folder. The fixture builds a small disc archive and unpacks
 * it with the real unzipper. At each key read, the script keeps a copy of the screen and a hook
 * lists the scratch folder, so both histories are indexed by key, from 0. Most tests go through
 * Run, which also checks that the command closed its windows and removed its listings.
 */
#include "browser/open_directory.hpp"

#include "browser/after_unpack.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fakes/archive_fixture.hpp"
#include "fakes/screen_text.hpp"
#include "fakes/scripted_keys.hpp"
#include "format/listing_header.hpp"
#include "platform/fatal_error.hpp"
#include "text/cp437.hpp"

namespace vellum::browser {
namespace {

using fakes::Enter;
using fakes::Esc;
using fakes::Ext;
using fakes::Rows;
using fakes::Space;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Record;
namespace scan = screen::scan;
using Names = std::set<std::string>;

class OpenDirectoryTest : public ::testing::Test {
 protected:
  OpenDirectoryTest()
      : scratch_(scratch_parent_.path()),
        catalogue_(
            scratch_, unzipper_, [this] { CountUnpack(); }, user_dir_.path()) {
    // Slots are numbered from 1, as on the disc, so index 0 stays unset.
    for (int slot = 1; slot <= 99; ++slot)
      state_.DirectoryTable[static_cast<std::size_t>(slot)] = "Directory " + std::to_string(slot);
    state_.SelectedDisc = 1;
    state_.ColorMode = 1;
    // Must come before the first key is read: Screens()[n] is then the screen as the command had
    // drawn it when it asked for key n.
    script_.WatchScreen(screen_);
    // Directory 3 has no member in the archive.
    std::string first, second;
    for (int n = 1; n <= 20; ++n) first += Record("A record " + std::to_string(n));
    for (int n = 1; n <= 3; ++n) second += Record("B record " + std::to_string(n));
    testing::MakeZip(user_dir_ / "ROM1.DTA", {{"01.CDR", first}, {"02.CDR", second}});
  }

  void Run(std::initializer_list<fakes::ScriptedKeys::Part> script) {
    script_.Add(script);
    OpenDirectoryCommand(state_, kit_, keys_, catalogue_);
    EXPECT_TRUE(script_.AllUsed());
    // These checks hold after any normal return, whichever keys were played. A command that ends
    // by throwing never reaches them, so such a test calls the command itself.
    for (int window_no = 1; window_no <= screen::kMaxWindowNo; ++window_no)
      EXPECT_FALSE(kit_.IsOpen(window_no)) << "window " << window_no;
    EXPECT_EQ(state_.DirectoryNumber, 0);
    EXPECT_THAT(testing::Entries(scratch_.path()), IsEmpty());
  }

  // A header line as it stands in its interior row: centred, 78 columns.
  static std::string Centred(const std::string& line) {
    // The length is counted in CP437 bytes, one to a cell, so the conversion to UTF-8 has to come
    // last: 0xF0 fills one cell but becomes three bytes.
    const int col = format::CentreColumn(1, 80, static_cast<int>(line.size()));
    std::string row = std::string(static_cast<std::size_t>(col), ' ') + line;
    row.resize(78, ' ');
    return text::Cp437ToUtf8(row);
  }

  const std::vector<screen::Screen>& Screens() const { return script_.screens(); }

  // The program's own after-unpack wiring, counted.
  void CountUnpack() {
    ClearScreenAfterUnpack(screen_);
    ++unpacks_;
  }

  // Declaration order matters here: scratch_ needs its parent folder, catalogue_ needs scratch_
  // and unzipper_, and kit_ needs screen_ and keys_. Destruction runs in reverse, so the folders
  // outlast their users.
  testing::TempDir user_dir_;
  testing::TempDir scratch_parent_;
  platform::ScratchDir scratch_;
  platform::UnzipRunner unzipper_;
  catalogue::Catalogue catalogue_;
  ProgramState state_;
  screen::Screen screen_;
  fakes::ScriptedKeys script_;
  std::vector<Names> scratch_at_key_;
  // Does nothing by default, since the hook calls it at every key and an empty std::function would
  // throw.
  std::function<void()> at_key_ = [] {};
  // The folder is listed before at_key_ runs, so the list shows what the command left there, not
  // what a test's hook then changed.
  fakes::HookedKeys keys_{script_, [this] {
                            scratch_at_key_.push_back(testing::Entries(scratch_.path()));
                            at_key_();
                          }};
  screen::WindowKit kit_{screen_, keys_};
  int unpacks_ = 0;
};

TEST_F(OpenDirectoryTest, EscInTheFirstPickerUnpacksNothing) {
  // On a patterned screen, a clear or a window not fully restored shows up as changed cells.
  fakes::FillPattern(screen_);
  const screen::Screen before = screen_;
  Run({Esc()});
  EXPECT_EQ(unpacks_, 0);
  EXPECT_TRUE(fakes::SameCells(before, screen_));
}

TEST_F(OpenDirectoryTest, BrowsesOneDirectoryAfterAnotherAndLeavesNothingBehind) {
  Run({Enter(), Ext(scan::kDown), Space(), Esc(),                    // directory 1: tag record 2
       Ext(scan::kDown), Ext(scan::kDown), Enter(), Space(), Esc(),  // directory 3: no member
       Esc()});
  // Directory 3 counts too, although the archive has no member for it.
  EXPECT_EQ(unpacks_, 2);
  // Each listing exists while it is browsed, and only then; the picker
  // starts on slot 1 every time (two Downs reach slot 3).
  EXPECT_THAT(scratch_at_key_,
              ElementsAre(Names{}, Names{"01.CDR"}, Names{"01.CDR"}, Names{"01.CDR"}, Names{},
                          Names{}, Names{}, Names{"03.CDR"}, Names{"03.CDR"}, Names{}));
  // The second slot is still empty, so Space on the empty listing of directory 3 tagged nothing.
  EXPECT_THAT(
      std::vector<std::string>(state_.TaggedList.begin() + 1, state_.TaggedList.begin() + 3),
      ElementsAre(Record("A record 2"), ""));

  const screen::Screen& browsing = Screens()[1];
  EXPECT_EQ(Rows(browsing, 0, 32, 16), "╡ File Browser ╞");
  EXPECT_EQ(browsing.At(0, 0).attr, 78);
  EXPECT_EQ(browsing.At(1, 1).attr, 79);
  EXPECT_EQ(Rows(browsing, 3, 1, 78), Centred("Directory:Directory 1"));
  EXPECT_EQ(Rows(browsing, 6, 0, 2), "╔═");  // the list's top frame covers the header's bottom
  EXPECT_EQ(Rows(browsing, 7, 1, 10), "A record 1");
  // The empty listing shows blank lines.
  EXPECT_EQ(Rows(Screens()[7], 7, 1, 78), std::string(78, ' '));
  // Back in the picker, over the screen the unpack cleared.
  const screen::Screen& picking = Screens()[4];
  EXPECT_EQ(Rows(picking, 0, 0, 80), std::string(80, ' '));
  EXPECT_EQ(Rows(picking, 22, 0, 80), std::string(80, ' '));
  EXPECT_EQ(picking.At(0, 0).attr, 7);
}

TEST_F(OpenDirectoryTest, TheHeaderNamesTheBoardThatIsSet) {
  for (const std::string board_name : {"", "Harbour BBS"}) {
    SCOPED_TRACE(board_name);
    state_.board_name = board_name;
    // Screens pile up over both rounds, three keys each, so the browser's screen is 1 in the first
    // round and 4 in the second.
    const std::size_t first = Screens().size();
    Run({Enter(), Esc(), Esc()});
    EXPECT_EQ(Rows(Screens()[first + 1], 1, 1, 78),
              Centred(board_name.empty() ? "-=\xF0 Quilmarsh BBS \xF0=-"
                                         : "-=\xF0 " + board_name + " \xF0=-"));
  }
}

// The listing is deleted when its visit ends, and a listing that is gone by
// then is the design's fatal "File not found", not passed over.
TEST_F(OpenDirectoryTest, AListingGoneWhenItsVisitEndsIsFileNotFound) {
  // Runs at every key. At the picker's Enter there is nothing to remove yet, which is no error; at
  // the browser's Esc the listing goes just before the command would delete it.
  at_key_ = [this] { std::filesystem::remove(scratch_.path() + "/01.CDR"); };
  script_.Add({Enter(), Esc()});
  try {
    OpenDirectoryCommand(state_, kit_, keys_, catalogue_);
    ADD_FAILURE() << "expected File not found";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(e.message(), "File not found");
  }
}

TEST_F(OpenDirectoryTest, HeaderLinesTooLongForTheWindowAreLeftOutAlone) {
  state_.ColorMode = 0;
  state_.DirectoryTable[1] = "~" + std::string(67, 'n');  // 78 with "Directory:"
  state_.DirectoryTable[2] = std::string(69, 'n');        // 79
  // Keys 0 and 1 visit directory 1; keys 2 to 4 visit directory 2, one Down being enough because
  // the picker starts on slot 1 again. The browser's screens are therefore 1 and 4.
  Run({Enter(), Esc(), Ext(scan::kDown), Enter(), Esc(), Esc()});

  const screen::Screen& fits = Screens()[1];
  EXPECT_EQ(Rows(fits, 3, 1, 78), "Directory: " + std::string(67, 'n'));  // "~" as a blank
  EXPECT_EQ(Rows(fits, 4, 1, 78), Centred(state_.ListingHeader[4]));      // the next row intact
  EXPECT_EQ(fits.At(0, 0).attr, 15);
  EXPECT_EQ(fits.At(3, 1).attr, 15);

  const screen::Screen& too_long = Screens()[4];
  EXPECT_EQ(Rows(too_long, 3, 1, 78), std::string(78, ' '));
  for (int i : {1, 2, 4, 5})
    EXPECT_EQ(Rows(too_long, i, 1, 78), Centred(state_.ListingHeader[static_cast<std::size_t>(i)]))
        << "header line " << i;
}

}  // namespace
}  // namespace vellum::browser
