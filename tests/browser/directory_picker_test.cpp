/*
 * Drives the directory picker with scripted keys and checks the slot number it returns and the
 * window it draws. The fixture names slots 1 to 99 and starts watching the screen; Pick queues a
 * script, runs one visit and makes sure that the whole script was read and the window closed. The
 * window is gone from screen_ by then, so its look is checked on the screens recorded at the key
 * reads.
 */
#include "browser/directory_picker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/screen_text.hpp"
#include "fakes/scripted_keys.hpp"

namespace vellum::browser {
namespace {

using fakes::Enter;
using fakes::Esc;
using fakes::Ext;
using fakes::Rows;
namespace scan = screen::scan;

std::vector<screen::Key> Repeat(std::uint8_t scan_code, int times) {
  return std::vector<screen::Key>(static_cast<std::size_t>(times), Ext(scan_code));
}

class DirectoryPickerTest : public ::testing::Test {
 protected:
  DirectoryPickerTest() {
    for (int slot = 1; slot <= 99; ++slot)
      state_.DirectoryTable[static_cast<std::size_t>(slot)] = "Directory " + std::to_string(slot);
    state_.ColorMode = 1;
    keys_.WatchScreen(screen_);
  }

  std::int16_t Pick(std::initializer_list<fakes::ScriptedKeys::Part> script) {
    keys_.Add(script);
    const std::int16_t result = DirectoryPicker(state_, kit_);
    EXPECT_TRUE(keys_.AllUsed());
    EXPECT_FALSE(kit_.IsOpen(kPickerWindow));
    return result;
  }

  ProgramState state_;
  screen::Screen screen_;
  fakes::ScriptedKeys keys_;
  screen::WindowKit kit_{screen_, keys_};
};

TEST_F(DirectoryPickerTest, ReturnsTheChosenSlotOrZero) {
  EXPECT_EQ(Pick({Enter()}), 1);
  EXPECT_EQ(Pick({Ext(scan::kEnd), Enter()}), 99);
  EXPECT_EQ(Pick({Ext(scan::kDown), Esc()}), 0);
  // A page is 15 slots: 1 + 6 * 15 = 91. A seventh PgDn would reach 106 and stops at 99. A visit
  // starts on slot 1 whatever the one before it chose.
  EXPECT_EQ(Pick({Repeat(scan::kPgDn, 6), Enter()}), 91);
  EXPECT_EQ(Pick({Repeat(scan::kPgDn, 7), Enter()}), 99);                   // PgDn from slot 91
  EXPECT_EQ(Pick({Repeat(scan::kDown, 9), Ext(scan::kPgUp), Enter()}), 1);  // PgUp from 10
  EXPECT_EQ(Pick({Repeat(scan::kDown, 15), Enter()}), 16);
}

TEST_F(DirectoryPickerTest, AnEmptyNameIsARowLikeAnyOther) {
  state_.DirectoryTable[5].clear();
  EXPECT_EQ(Pick({Repeat(scan::kDown, 4), Enter()}), 5);
  // Slot 1 is on row 4, so slot 5 is on row 8; back() is the screen at the final Enter.
  EXPECT_EQ(Rows(keys_.screens().back(), 8, 10, 29), std::string(29, ' '));
}

TEST_F(DirectoryPickerTest, ShowsTheListInItsWindowAndPutsBackWhatItCovered) {
  // 38 characters, nine more than the 29 columns of a row, so the cut has something to remove.
  state_.DirectoryTable[2] = std::string(35, 'x') + "END";
  fakes::FillPattern(screen_);
  const screen::Screen before = screen_;
  EXPECT_EQ(Pick({Esc()}), 0);
  EXPECT_TRUE(fakes::SameCells(before, screen_));

  const screen::Screen& shown = keys_.screens().front();
  EXPECT_EQ(Rows(shown, 3, 17, 15), "╡ Directories ╞");  // the title from column 18
  EXPECT_EQ(shown.At(3, 9).attr, 46);
  EXPECT_EQ(Rows(shown, 4, 10, 29), "Directory 1" + std::string(18, ' '));
  EXPECT_EQ(shown.At(4, 10).attr, 2);                             // the bar, green on black
  EXPECT_EQ(shown.At(5, 10).attr, 32);                            // the list, black on green
  EXPECT_EQ(Rows(shown, 5, 10, 30), std::string(29, 'x') + "█");  // cut to 29 columns
}

TEST_F(DirectoryPickerTest, UsesTheMonochromeColours) {
  state_.ColorMode = 0;
  EXPECT_EQ(Pick({Esc()}), 0);
  const screen::Screen& shown = keys_.screens().front();
  EXPECT_EQ(shown.At(3, 9).attr, 15);
  EXPECT_EQ(shown.At(4, 10).attr, 112);
  EXPECT_EQ(shown.At(5, 10).attr, 7);
  EXPECT_EQ(shown.At(6, 39).attr, 7);  // scroll bar
}

}  // namespace
}  // namespace vellum::browser
