#include "listing/listing_layout.hpp"

#include <gtest/gtest.h>

#include "format/listing_record.hpp"
#include "format/shown_text.hpp"

namespace vellum::mkcat {
namespace {

// The viewer's column heading, which a listing line shows under.
constexpr std::string_view kHeading = "File Name        Size   Date   D e s c r i p t i o n";

// Display column (from 1) of the first character of `field` in `form`.
std::size_t DisplayColumn(const std::string& form, std::string_view field) {
  // A missing field gives column 0, since npos + 1 wraps round.
  return form.find(field) + 1;
}

TEST(MkcatLayoutTest, DisplayFormStandsUnderTheHeading) {
  const ListingEntry entry{"DOOM2.ZIP", 1234567, {1994, 10, 3}, {"Hell on Earth"}};
  const auto texts = FormatEntry(entry);
  ASSERT_EQ(texts.size(), 1u);
  ASSERT_EQ(texts[0].size(), 80u);
  EXPECT_EQ(texts[0][kFirstSeparatorCol - 1], ' ');
  EXPECT_EQ(texts[0][kSecondSeparatorCol - 1], ' ');

  const std::string form = format::DisplayForm(texts[0]);
  ASSERT_EQ(form.size(), 78u);
  EXPECT_EQ(DisplayColumn(form, "DOOM2.ZIP"), DisplayColumn(std::string(kHeading), "File Name"));
  // The size ends in the heading's "Size" column, the date spans "Date" with
  // one character each side, the description begins under "D".
  EXPECT_EQ(DisplayColumn(form, "1234567") + 6, kHeading.find("Size") + 4);
  // The date fills columns 23 to 30, around "Date" in 25 to 28.
  EXPECT_EQ(DisplayColumn(form, "10-03-94") + 2, kHeading.find("Date") + 1);
  EXPECT_EQ(DisplayColumn(form, "Hell on Earth"), kHeading.find("D e s") + 1);
  EXPECT_EQ(form.substr(0, 44), "DOOM2.ZIP     1234567 10-03-94 Hell on Earth");
}

TEST(MkcatLayoutTest, LongDescriptionsContinueUnderTheDescriptionColumn) {
  const std::string words =
      "A very long description that cannot fit in forty-seven columns of one line";
  const ListingEntry entry{"A.TXT", 5, {2001, 2, 28}, {words, "second source line"}};
  const auto texts = FormatEntry(entry);
  ASSERT_EQ(texts.size(), 3u);
  // The 47 description columns start at 34. The text up to "in" is 42 long and "forty-seven" would
  // make it 54, so that word moves down.
  EXPECT_EQ(texts[0], "A.TXT" + std::string(15, ' ') + "5  02-28-01  " +
                          "A very long description that cannot fit in" + std::string(5, ' '));
  EXPECT_EQ(texts[1],
            std::string(33, ' ') + "forty-seven columns of one line" + std::string(16, ' '));
  EXPECT_EQ(texts[2], std::string(33, ' ') + "second source line" + std::string(29, ' '));
}

// A description keeps kMaxDescriptionLines of its source's lines and
// kMaxDescriptionRecords records once wrapped; only what passes either is
// cut, and only then is it said to be.
TEST(MkcatLayoutTest, ADescriptionIsCutOnlyPastItsLongest) {
  using Lines = std::vector<std::string>;
  const std::string one_record = "short";
  const std::string three_records(2 * kDescriptionWidth + 1, 'x');
  const struct {
    const char* what;
    Lines lines;
    std::size_t records;
    bool cut;
  } cases[] = {
      {"30 lines", Lines(30, one_record), 30, false},
      {"31 lines", Lines(31, one_record), 30, true},
      {"60 records", Lines(20, three_records), 60, false},
      {"63 records", Lines(21, three_records), 60, true},
  };
  for (const auto& c : cases) {
    bool cut = !c.cut;
    EXPECT_EQ(FormatDescription(c.lines, &cut).size(), c.records) << c.what;
    EXPECT_EQ(cut, c.cut) << c.what;
  }
}

TEST(MkcatLayoutTest, NamesFitBeforeTheSizeWithOneBlank) {
  struct Case {
    std::string name;
    std::uint64_t size;
    std::string expected_start;
  } cases[] = {
      {"ABCDEFGH.ZIP", 99999999, "ABCDEFGH.ZIP 99999999 "},
      {"a-much-longer-name.tar.gz", 7, "a-much-longer-name. 7 "},
      {"a-much-longer-name.tar.gz", 4294967296, "a-much-lon 4294967296 "},
  };
  // The size is kept whole and ends in column 21; the name gets 20 columns less the size's digits:
  // 12, 19 and 10 here.
  for (const auto& c : cases) {
    const auto text = FormatEntry({c.name, c.size, {1999, 12, 31}, {}})[0];
    EXPECT_EQ(text.substr(0, 22), c.expected_start) << c.name << " " << c.size;
  }
}

TEST(MkcatLayoutTest, ShownNamesFitReadAsOneWordWhereTheyCanAndNeverClash) {
  // One folder's files in turn: the shown name, and whether a listing's
  // readers read it as the whole name (else the table of names keeps it).
  struct Case {
    std::string name;
    std::uint64_t size;
    std::string shown;
    bool reads_whole;
  } cases[] = {
      {"DOOM2.ZIP", 1234567, "DOOM2.ZIP", true},
      {"My File.txt", 44, "My File.txt", false},
      {"What?.txt", 5, "What?.txt", false},
      {"hacker style text reader maker.zip", 12345, "hacker st#1.zip", false},
      {"hacker style text reader other.zip", 12345, "hacker st#2.zip", false},
      {"hacker st#1.zip", 12345, "hacker st#3.zip", false},  // a real name that was taken
      {"a-much-longer-name.tar.gz", 7, "a-much-longer-#1.gz", false},
      {"no-extension-at-all-here", 7, "no-extension-at-a#1", false},
      {"a-much-longer-name.tar.gz", 4294967296, "a-muc#1.gz", false},
  };
  ShownNames names;
  for (const auto& c : cases) {
    const auto shown = names.Take(c.name, c.size);
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_LE(shown.size(), NameWidthFor(c.size)) << c.name;
    // The screen shows it as it is (it shows "~" as a blank).
    EXPECT_EQ(format::ScreenBytes(shown), format::ScreenBytes(c.shown)) << c.name;
    EXPECT_EQ(format::ScreenBytes(c.shown), c.shown) << c.name;
    EXPECT_EQ(ReadsAs(FormatEntry({shown, c.size, {1999, 12, 31}, {}})[0], c.name), c.reads_whole)
        << c.name;
  }
  // Another folder may show the same again.
  names.NewFolder();
  EXPECT_EQ(names.Take("hacker style text reader maker.zip", 12345), "hacker st#1.zip");
}

TEST(MkcatLayoutTest, HeadingsAreRulesWithThePathClearOfTheHiddenColumns) {
  const std::string rule32(32, '\xCD');
  const auto short_path = FormatHeading("/CPM/UTILS/DIRUTL");
  ASSERT_EQ(short_path.size(), 1u);
  EXPECT_EQ(short_path[0], rule32 + " /CPM/UTILS/DIRUTL " + std::string(29, '\xCD'));
  // Both dropped columns lie in the rule, so it shrinks from 32 to 30 and the path stays whole.
  EXPECT_EQ(format::DisplayForm(short_path[0]),
            std::string(30, '\xCD') + " /CPM/UTILS/DIRUTL " + std::string(29, '\xCD'));

  // Broken after the last "/" that leaves 45 or fewer.
  const std::string path = "/SIMTEL/MSDOS/PROGRAMMING/LANGUAGES/PASCAL/TURBO5";
  const auto long_path = FormatHeading(path);
  ASSERT_EQ(long_path.size(), 2u);
  EXPECT_EQ(long_path[0], rule32 + " /SIMTEL/MSDOS/PROGRAMMING/LANGUAGES/PASCAL/ " +
                              std::string(80 - 33 - 44, '\xCD'));
  EXPECT_EQ(long_path[1], rule32 + " TURBO5 " + std::string(80 - 33 - 8 + 1, '\xCD'));
  const auto unbroken = FormatHeading("/" + std::string(60, 'X'));
  ASSERT_EQ(unbroken.size(), 2u);
  // The only slash comes first, and a break there would leave it alone on its line, so the path is
  // cut at 45 characters.
  EXPECT_EQ(unbroken[0], rule32 + " /" + std::string(44, 'X') + " \xCD");
  EXPECT_EQ(unbroken[1], rule32 + " " + std::string(16, 'X') + " " + std::string(30, '\xCD'));
  for (const auto& text : {short_path[0], long_path[0], long_path[1], unbroken[1]}) {
    EXPECT_EQ(text.size(), 80u);
  }
}

TEST(MkcatLayoutTest, WrapBreaksAtBlanksAndSplitsOverlongWords) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"one two three", {"one two", "three"}},
      {"  one  two  ", {"one  two"}},
      {"one two  three", {"one two", "three"}},
      {"12345678 9", {"12345678", "9"}},
      {"abcdefghijkl xy", {"abcdefgh", "ijkl xy"}},
  };
  // Blanks at the ends and at a break are dropped, those inside a line stay, and a 12-letter word
  // is cut after 8, its rest sharing the next line.
  for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, 8), c.lines) << '"' << c.text << '"';
}

}  // namespace
}  // namespace vellum::mkcat
