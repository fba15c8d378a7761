#include "format/listing_header.hpp"

#include <gtest/gtest.h>

namespace vellum::format {
namespace {

constexpr const char* kHeading =
    "File Name        Size   Date   D e s c r i p t i o n                          ";

TEST(ListingHeaderTest, FiveLinesForADiscAndDirectory) {
  std::array<std::string, 100> table;
  table[7] = "Games";
  std::array<std::string, 6> header;
  header[0] = "slot 0 stays";
  BuildListingHeader(header, 1, 7, table, "");
  EXPECT_EQ(header[0], "slot 0 stays");
  EXPECT_EQ(header[1], "-=\xF0 Quilmarsh BBS \xF0=-");
  EXPECT_EQ(header[1].size(), 21u);
  EXPECT_EQ(header[2], "Selected : CD-ROM-1");
  EXPECT_EQ(header[3], "Directory:Games");
  EXPECT_EQ(header[4], "    ");
  ASSERT_EQ(header[5], kHeading);
  ASSERT_EQ(header[5].size(), 78u);
  // Columns counted from 1, over the display form of a listing line.
  EXPECT_EQ(header[5].find("Size"), 17u);
  EXPECT_EQ(header[5].find("Date"), 24u);
  EXPECT_EQ(header[5].find("D e s"), 31u);
}

TEST(ListingHeaderTest, DirectoryLineIsTheNameUnchanged) {
  std::array<std::string, 100> table;
  table[99] = std::string(68, 'N');
  std::array<std::string, 6> header;
  BuildListingHeader(header, 2, 1, table, "");  // an empty name
  EXPECT_EQ(header[2], "Selected : CD-ROM-2");
  EXPECT_EQ(header[3], "Directory:");
  BuildListingHeader(header, 2, 99, table, "");
  EXPECT_EQ(header[3].size(), 78u);
}

TEST(ListingHeaderTest, TheFirstLineNamesTheBoardThatIsSet) {
  const struct {
    std::string board_name;
    std::string line;
  } cases[] = {
      {"", "-=\xF0 Quilmarsh BBS \xF0=-"},  // ours, spelled as it always was
      {"Harbour BBS", "-=\xF0 Harbour BBS \xF0=-"},
      // CP437 for the screen and the printer; a control character as a blank.
      {"Caf\u00e9\x1b[2J \u2550", "-=\xF0 Caf\x82 [2J \xCD \xF0=-"},
      {std::string(90, 'N'), "-=\xF0 " + std::string(70, 'N') + " \xF0=-"},
  };
  std::array<std::string, 100> table;
  for (const auto& c : cases) {
    std::array<std::string, 6> header;
    BuildListingHeader(header, 1, 7, table, c.board_name);
    EXPECT_EQ(header[1], c.line) << c.board_name;
    // Even the longest name leaves a line the header's row shows.
    EXPECT_FALSE(ScreenHeaderRow(header[1]).empty()) << c.board_name;
  }
}

TEST(ListingHeaderTest, TaggedLinesNameNoDirectory) {
  std::array<std::string, 100> table;
  table[0] = "never shown";
  std::array<std::string, 6> header;
  BuildListingHeader(header, 1, 0, table, "");
  EXPECT_EQ(header[3], "Directory:Tagged lines");
}

// One centring for the screen's header rows (and the web pages that copy
// them) and the printed page, each with its own edge: the screen cuts a row
// at 78 columns and drops a line that would start left of it; the printer
// starts a line of column 2 or less at column 1, whole.
TEST(ListingHeaderTest, AHeaderLineStandsWhereTheOneCentringPutsIt) {
  struct Case {
    std::size_t length;
    int column;
    std::size_t screen_blanks;  // before the line on its screen row; npos: not shown
    std::size_t printed_blanks;
  } cases[] = {
      {0, 39, 39, 38},
      {4, 37, 37, 36},
      {19, 29, 29, 28},
      {21, 29, 29, 28},
      {74, 2, 2, 0},
      {76, 1, 1, 0},
      {78, 0, 0, 0},
      {79, -1, std::string::npos, 0},
      {90, -6, std::string::npos, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string line(c.length, 'x');
    EXPECT_EQ(HeaderLineColumn(c.length), c.column);
    const std::string row = ScreenHeaderRow(line);
    if (c.screen_blanks == std::string::npos) {
      EXPECT_EQ(row, "");
    } else {
      EXPECT_EQ(row, (std::string(c.screen_blanks, ' ') + line).substr(0, 78));
    }
    EXPECT_EQ(PrintedHeaderIndent(line), c.printed_blanks);
  }
  // What each shows of the line's bytes: the screen blanks "~", CR and LF;
  // the caption of find and the web site blanks CR and LF and drops the
  // blanks and NULs at the end.
  EXPECT_EQ(ScreenHeaderRow(std::string(74, 'x') + "~\r\n"), " " + std::string(74, 'x') + "   ");
  EXPECT_EQ(DirectoryCaption(2, 7, std::string("A~B\rC\nD  \0", 10)), "CD-ROM-2 07 A~B C D");
}

}  // namespace
}  // namespace vellum::format
