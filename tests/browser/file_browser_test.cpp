/*
 * Runs the record browser on listing files written to a scratch directory and checks what it draws
 * and which tagged lines it hands over. A visit through Browse plays a key script and returns the
 * screens recorded as the keys were read; helpers such as LineText and LineAttr reduce a screen to
 * the text or attribute of a page line. After a visit the tagged records are in state_.TaggedList,
 * so visits made within one test add to the same list. The last test calls PaintPage by itself,
 * with a reader that makes up its records.
 */
#include "browser/file_browser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/after_unpack.hpp"
#include "browser/browser_position.hpp"
#include "fakes/archive_fixture.hpp"
#include "fakes/screen_text.hpp"
#include "fakes/scripted_keys.hpp"

namespace vellum::browser {
namespace {

using fakes::Char;
using fakes::Esc;
using fakes::Ext;
using fakes::Rows;
using fakes::Space;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Record;
namespace scan = screen::scan;

// The list window's interior: screen rows 8..23 and columns 2..79, from 1.
constexpr int kFirstRow = 7, kFirstCol = 1, kWidth = 78;
// Colour attributes of a page line.
constexpr int kPlain = 0x17, kTaggedPlain = 0x1F, kCursor = 0x71, kTaggedCursor = 0x79;

std::vector<screen::Key> Repeat(std::uint8_t scan_code, int times) {
  return std::vector<screen::Key>(static_cast<std::size_t>(times), Ext(scan_code));
}

std::string Padded(std::string text) {
  text.resize(kWidth, ' ');
  return text;
}

std::string LineText(const screen::Screen& s, int line) {
  return Rows(s, kFirstRow + line, kFirstCol, kWidth);
}

// The attribute of a whole page line, or -1 when its cells differ.
int LineAttr(const screen::Screen& s, int line) {
  // The first cell sets the value the other 77 must match; a bar that stopped short of the right
  // edge gives -1.
  const int attr = s.At(kFirstRow + line, kFirstCol).attr;
  for (int col = kFirstCol; col < kFirstCol + kWidth; ++col)
    if (s.At(kFirstRow + line, col).attr != attr) return -1;
  return attr;
}

std::vector<int> LineAttrs(const screen::Screen& s) {
  std::vector<int> attrs;
  for (int line = 0; line < kPageLines; ++line) attrs.push_back(LineAttr(s, line));
  return attrs;
}

// The page lines drawn as the cursor bar.
std::vector<int> CursorLines(const screen::Screen& s) {
  std::vector<int> lines;
  for (int line = 0; line < kPageLines; ++line) {
    // A row of mixed attributes is -1 and is not counted, so a half-drawn bar shows up as a
    // missing line. Both values are the colour ones; in monochrome the bar is 0x70 or 0x78 and is
    // not found here.
    const int attr = LineAttr(s, line);
    if (attr == kCursor || attr == kTaggedCursor) lines.push_back(line);
  }
  return lines;
}

std::string RecordText(std::string_view prefix, int n) {
  return std::string(prefix) + " record " + std::to_string(n);
}

// `count` records whose text names them: "<prefix> record <n>".
std::string Listing(int count, std::string_view prefix = "A") {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += Record(RecordText(prefix, n));
  return bytes;
}

class FileBrowserTest : public ::testing::Test {
 protected:
  FileBrowserTest()
      : scratch_(scratch_parent_.path()),
        catalogue_(scratch_, unzipper_, [this] { ClearScreenAfterUnpack(screen_); }) {
    state_.ColorMode = 1;
    keys_.WatchScreen(screen_);
  }

  void WriteListing(const std::string& name, std::string_view bytes) {
    testing::WriteFile(scratch_.path() + "/" + name, bytes);
  }

  // Runs one visit; returns the screens seen at each key of it.
  std::vector<screen::Screen> Browse(const std::string& name,
                                     std::initializer_list<fakes::ScriptedKeys::Part> script) {
    // Screens of earlier visits stay in the recorder, so the result starts after them. A screen is
    // taken before its key acts: entry 0 is the opening page and entry k shows the effect of the
    // first k keys. With Down, Down, End the page after End is entry 3; what the final key does is
    // not in the result.
    const std::size_t first = keys_.screens().size();
    keys_.Add(script);
    FileBrowser(state_, kit_, keys_, catalogue_, name);
    EXPECT_TRUE(keys_.AllUsed());
    EXPECT_FALSE(kit_.IsOpen(kBrowserWindow));
    EXPECT_FALSE(kit_.IsOpen(kNoticeWindow));
    return {keys_.screens().begin() + static_cast<std::ptrdiff_t>(first), keys_.screens().end()};
  }

  std::vector<std::string> TaggedLines() const {
    std::vector<std::string> lines;
    // Slots count from 1 and the first empty one ends the list, so lines behind a gap would be
    // missing from the result.
    for (std::size_t slot = 1; slot <= 100 && !state_.TaggedList[slot].empty(); ++slot)
      lines.push_back(state_.TaggedList[slot]);
    return lines;
  }

  // The order matters: scratch_ needs scratch_parent_, catalogue_ needs scratch_ and unzipper_,
  // and kit_ needs screen_ and keys_. Destruction runs the other way, so the parent directory goes
  // last.
  testing::TempDir scratch_parent_;
  platform::ScratchDir scratch_;
  platform::UnzipRunner unzipper_;
  catalogue::Catalogue catalogue_;
  ProgramState state_;
  screen::Screen screen_;
  fakes::ScriptedKeys keys_;
  screen::WindowKit kit_{screen_, keys_};
};

TEST_F(FileBrowserTest, ShowsTheFirstPageUnderTheHeaderAndPutsBackWhatItCovered) {
  WriteListing("01.CDR", Listing(20));
  fakes::FillPattern(screen_);
  const screen::Screen before = screen_;
  const auto screens = Browse("01.CDR", {Esc()});
  EXPECT_TRUE(fakes::SameCells(before, screen_));

  const screen::Screen& page = screens.front();
  EXPECT_EQ(Rows(page, 6, 0, 3), "╔══");
  EXPECT_EQ(Rows(page, 6, 38, 3), "═══");  // no title
  EXPECT_EQ(page.At(6, 0).attr, 78);
  EXPECT_EQ(Rows(page, 23, 0, 1), "╚");
  for (int line = 0; line < kPageLines; ++line)
    EXPECT_EQ(LineText(page, line), Padded(RecordText("A", line + 1))) << line;
  EXPECT_EQ(LineAttr(page, 0), kCursor);
  EXPECT_EQ(LineAttr(page, 15), kPlain);
}

TEST_F(FileBrowserTest, TheCursorBarFollowsEveryKeyAndRepaint) {
  WriteListing("01.CDR", Listing(20));
  const auto screens = Browse("01.CDR", {Ext(scan::kDown), Ext(scan::kDown), Ext(scan::kEnd),
                                         Ext(scan::kPgUp), Ext(scan::kUp), Esc()});
  EXPECT_THAT(CursorLines(screens[1]), ElementsAre(1));
  EXPECT_THAT(CursorLines(screens[2]), ElementsAre(2));
  EXPECT_THAT(CursorLines(screens[3]), ElementsAre(15));  // End: records 5 to 20
  EXPECT_EQ(LineText(screens[3], 0), Padded(RecordText("A", 5)));
  EXPECT_EQ(LineText(screens[3], 15), Padded(RecordText("A", 20)));
  EXPECT_THAT(CursorLines(screens[4]), ElementsAre(0));  // PgUp past the top
  EXPECT_EQ(LineText(screens[4], 0), Padded(RecordText("A", 1)));
  EXPECT_THAT(CursorLines(screens[5]), ElementsAre(0));  // Up on the first line repaints
}

TEST_F(FileBrowserTest, TagsStayWithTheirRecordsAcrossPagesAndUntaggedOnesAreNotCollected) {
  WriteListing("01.CDR", Listing(40));
  const auto screens =
      Browse("01.CDR", {Ext(scan::kDown), Space(), Ext(scan::kPgDn), Ext(scan::kPgUp),
                        Ext(scan::kDown), Ext(scan::kUp), Space(), Esc()});
  EXPECT_EQ(LineAttr(screens[2], 1), kTaggedCursor);
  EXPECT_EQ(LineText(screens[3], 1), Padded(RecordText("A", 18)));
  EXPECT_EQ(LineAttr(screens[3], 1), kCursor);
  EXPECT_EQ(LineAttr(screens[4], 1), kTaggedCursor);  // back on the page of record 2
  EXPECT_EQ(LineAttr(screens[5], 1), kTaggedPlain);
  EXPECT_EQ(LineAttr(screens[5], 2), kCursor);
  EXPECT_EQ(LineAttr(screens[7], 1), kCursor);  // untagged again
  EXPECT_THAT(TaggedLines(), IsEmpty());
}

TEST_F(FileBrowserTest, AppendsTaggedLinesInFileOrderAfterThoseAlreadyHeld) {
  WriteListing("01.CDR", Listing(10, "A"));
  WriteListing("02.CDR", Listing(5, "B"));
  // Records 7 then 3 of the first listing, 2 of the second, 3 of the first again.
  Browse("01.CDR", {Repeat(scan::kDown, 6), Space(), Repeat(scan::kUp, 4), Space(), Esc()});
  Browse("02.CDR", {Ext(scan::kDown), Space(), Esc()});
  // Record 3 is tagged anew. Had its tag survived the first visit, Space would have removed it and
  // record 7 would have been added instead. Lines already held are not compared, so the same
  // record ends up in the list twice.
  Browse("01.CDR", {Repeat(scan::kDown, 2), Space(), Esc()});
  EXPECT_THAT(TaggedLines(), ElementsAre(Record(RecordText("A", 3)), Record(RecordText("A", 7)),
                                         Record(RecordText("B", 2)), Record(RecordText("A", 3))));
}

TEST_F(FileBrowserTest, BytesThatWouldBreakALineShowAsBlanksAndAreKeptWhenTagged) {
  // The ~, CR and LF take a blank each, while ESC, 0x01, 0xDB and the tab appear as their code
  // page 437 glyphs. That makes 16 columns, and 62 blanks fill the row.
  const std::string breaks = Record("A~B\rC\nD \x1b[2J \x01\xDB\x09");
  // 22 + 1 + 8 + 1 + 48 = 80 bytes. Those at positions 23 and 32 are not shown, which leaves 78,
  // the exact width of the row.
  const std::string columns =
      Record(std::string(22, 'a') + "#" + std::string(8, 'b') + "%" + std::string(48, 'c'));
  WriteListing("01.CDR", breaks + columns);
  const auto screens = Browse("01.CDR", {Space(), Esc()});
  EXPECT_EQ(LineText(screens[0], 0), "A B C D ←[2J ☺█○" + std::string(62, ' '));
  EXPECT_EQ(LineText(screens[0], 1),
            std::string(22, 'a') + std::string(8, 'b') + std::string(48, 'c'));
  EXPECT_EQ(LineText(screens[0], 2), Padded(""));
  EXPECT_THAT(TaggedLines(), ElementsAre(breaks));
}

TEST_F(FileBrowserTest, AMissingOrShortListingShowsBlankLinesAndEveryKeyWorks) {
  state_.TaggedList[1] = Record("held before");
  WriteListing("02.CDR", Listing(5));
  for (const std::string name : {"09.CDR", "02.CDR"}) {
    const int records = name == "02.CDR" ? 5 : 0;
    const auto screens = Browse(
        name, {Ext(scan::kDown), Ext(scan::kUp), Ext(scan::kHome), Ext(scan::kPgDn),
               Ext(scan::kPgUp), Ext(scan::kEnd), Space(), Char('x'), Ext(scan::kLeft), Esc()});
    for (int line = records; line < kPageLines; ++line)
      EXPECT_EQ(LineText(screens.back(), line), Padded("")) << name << " line " << line;
    EXPECT_THAT(CursorLines(screens.back()), ElementsAre(15)) << name;
    EXPECT_EQ(LineAttr(screens.back(), 15), kCursor) << name;  // Space on a blank line: no tag
  }
  EXPECT_THAT(TaggedLines(), ElementsAre(Record("held before")));
  EXPECT_TRUE(testing::Entries(scratch_.path()).contains("09.CDR"));  // created empty
}

TEST_F(FileBrowserTest, RefusesATagThatWouldNotFitIntoTheTaggedList) {
  // Tags set during a visit count together with the lines already held: 98 + 1 + 1 = 100, so the
  // third Space finds no room.
  for (std::size_t slot = 1; slot <= 98; ++slot) state_.TaggedList[slot] = Record("old");
  WriteListing("01.CDR", Listing(5));
  const auto screens =
      Browse("01.CDR", {Space(), Ext(scan::kDown), Space(), Ext(scan::kDown), Space(), Char('x'),
                        Ext(scan::kUp), Space(), Ext(scan::kDown), Space(), Esc()});
  // The third tag would need a 101st slot: refused, with a notice until the next key.
  EXPECT_EQ(LineAttr(screens[5], 2), kCursor);
  EXPECT_THAT(Rows(screens[5], 14, 24, 32), ::testing::HasSubstr("Tag list full: 100 lines"));
  EXPECT_TRUE(fakes::SameCells(screens[4], screens[6]));
  // Untagging frees a slot for another line.
  const std::vector<std::string> lines = TaggedLines();
  // Ends the test on failure, because the next two checks index entries that a shorter list does
  // not have.
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[98], Record(RecordText("A", 1)));
  EXPECT_EQ(lines[99], Record(RecordText("A", 3)));

  // Full already: the first tag is refused; Esc takes the notice down and leaves.
  const auto full = Browse("01.CDR", {Space(), Esc()});
  EXPECT_THAT(Rows(full[1], 14, 24, 32), ::testing::HasSubstr("Tag list full"));
  EXPECT_EQ(TaggedLines(), lines);
}

TEST_F(FileBrowserTest, UsesTheMonochromeColours) {
  state_.ColorMode = 0;
  WriteListing("01.CDR", Listing(3));
  const auto screens = Browse("01.CDR", {Ext(scan::kDown), Space(), Ext(scan::kDown), Esc()});
  EXPECT_EQ(screens[0].At(6, 0).attr, 15);
  EXPECT_THAT(LineAttrs(screens[3]),
              ::testing::ElementsAreArray({7, 15, 0x70, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
  // A tag adds 8, the bright bit of the foreground: 7 becomes 15 and 0x70 becomes 0x78, just as
  // 0x17 becomes 0x1F in colour.
  EXPECT_EQ(LineAttr(screens[2], 1), 0x78);  // tagged under the bar
}

// PaintPage over an in-memory listing: which records it reads and what it
// writes where.
TEST(PaintPageTest, ReadsSixteenRecordsAndWritesThemWithoutScrolling) {
  screen::Screen screen;
  fakes::ScriptedKeys keys;
  screen::WindowKit kit(screen, keys);
  ProgramState state;
  int window_no = kBrowserWindow;
  kit.OpenWindow(1, 7, 80, 24, screen::kFrameDouble, 78, "", state.BrowserSaveArea, window_no);
  kit.SetWindowMode(window_no, 1);
  kit.SetWindowColor(window_no, kPlain);

  std::vector<std::int32_t> asked;
  const RecordReader reader = [&](std::int32_t record_no) {
    asked.push_back(record_no);
    // The number is stored first, so the size is 1 at the first call: '@' + 1 is 'A', and the
    // sixteenth record is filled with '@' + 16, 'P'. The letter tells which call supplied a line.
    return format::ListingRecord::FromBytes(std::string(80, static_cast<char>('@' + asked.size())));
  };
  // Tags are matched to page lines, the first to record 30. The string is shorter than the page,
  // and lines past its end are drawn as untagged.
  const std::string tags{browser::kUntagged, browser::kTagged, browser::kUntagged};
  PaintPage(kit, 30, tags, reader);

  std::vector<std::int32_t> expected;
  for (int n = 30; n < 46; ++n) expected.push_back(n);
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(LineText(screen, 0), std::string(78, 'A'));
  EXPECT_EQ(LineText(screen, 15), std::string(78, 'P'));
  EXPECT_THAT(LineAttrs(screen),
              ::testing::ElementsAreArray({kPlain, kTaggedPlain, kPlain, kPlain, kPlain, kPlain,
                                           kPlain, kPlain, kPlain, kPlain, kPlain, kPlain, kPlain,
                                           kPlain, kPlain, kPlain}));
  EXPECT_EQ(Rows(screen, 23, 0, 2), "╚═");  // the frame below is untouched
}

}  // namespace
}  // namespace vellum::browser
