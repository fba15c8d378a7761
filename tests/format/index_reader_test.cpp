/*
 * Pins how the bytes of an index file become text in slots 1 to 99. A CR ends a line and takes one
 * following LF with it; an LF elsewhere is text. ReadIndexLines fills the caller's array and
 * returns the number of lines read, while ReadFolderPaths returns its slots and is checked against
 * what IndexFileBytes writes.
 */
#include "format/index_reader.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fakes/archive_fixture.hpp"

namespace vellum::format {
namespace {

using testing::IndexOfLines;
using namespace std::string_literals;

TEST(ReadIndexLinesTest, FollowsTheIndexLineRules) {
  struct Case {
    const char* why;
    std::string bytes;
    // Stops at 99 whatever follows: the 198 CRs of the empty-names row still give 99.
    int lines_read;
    std::vector<std::pair<int, std::string>> slots;  // slot, text expected there
  } cases[] = {
      {"CR LF lines, the last without a line end",
       IndexOfLines(98) + "Directory 99",
       99,
       {{1, "Directory 1"}, {99, "Directory 99"}}},
      {"120 lines: only the first 99 are read", IndexOfLines(120), 99, {{99, "Directory 99"}}},
      {"blanks at both ends, comma and quote are kept",
       " Games, \"best\" \r\n" + IndexOfLines(98),
       99,
       {{1, " Games, \"best\" "}}},
      {"Ctrl-Z after line 99",
       IndexOfLines(99) + "\x1A" + "Directory 100\r\n",
       99,
       {{99, "Directory 99"}}},
      {"Ctrl-Z after line 50 ends the file there",
       IndexOfLines(50) + "\x1A" + IndexOfLines(49),
       50,
       {{50, "Directory 50"}}},
      {"NUL bytes are dropped", "Ga\0mes\r\n"s + IndexOfLines(98), 99, {{1, "Games"}}},
      {"LF-only lines are one line of text",
       IndexOfLines(99, "\n"),
       1,
       {{1, IndexOfLines(99, "\n")}}},
      {"CR-only lines", IndexOfLines(99, "\r"), 99, {{2, "Directory 2"}, {99, "Directory 99"}}},
      {"empty lines are empty names", std::string(99 * 2, '\r'), 99, {{1, ""}, {99, ""}}},
      {"a CR right after an LF is text",
       "a\n\rb\r\n" + IndexOfLines(98),
       99,
       {{1, "a\n\rb"}, {2, "Directory 1"}}},
      {"a CR takes one LF only", "a\r\n\nb\r" + IndexOfLines(97), 99, {{1, "a"}, {2, "\nb"}}},
      {"98 lines with their line ends: the 99th read finds nothing", IndexOfLines(98), 98, {}},
      {"an empty file", "", 0, {}},
  };
  for (const auto& c : cases) {
    std::array<std::string, 100> lines;
    // The filler shows which slots were written: an empty line overwrites it with "", a line never
    // read leaves it.
    lines.fill("untouched");
    EXPECT_EQ(ReadIndexLines(c.bytes, lines), c.lines_read) << c.why;
    for (const auto& [slot, text] : c.slots) {
      EXPECT_EQ(lines[slot], text) << c.why << ", slot " << slot;
    }
    EXPECT_EQ(lines[0], "untouched") << c.why;
    // After 50 lines this looks at slot 51; after 99 it would index slot 100, past the array's
    // end.
    if (c.lines_read < 99) {
      EXPECT_EQ(lines[c.lines_read + 1], "untouched") << c.why;
    }
  }
}

TEST(ReadIndexLinesTest, LinesHaveNoLengthLimit) {
  const std::string long_name(100000, 'x');
  std::array<std::string, 100> lines;
  EXPECT_EQ(ReadIndexLines(long_name + "\r\n" + IndexOfLines(98), lines), 99);
  // The count stops at 99 even if the long line were split, so this comparison is what shows it
  // whole.
  EXPECT_EQ(lines[1], long_name);
}

// What the catalogue builder writes of each directory's folder reads back
// as it was, whatever the folder's name holds but a CR; a file with CR line
// ends alone reads the same, and a short one leaves the rest empty.
TEST(ReadFolderPathsTest, ReadsBackWhatTheBuilderWrites) {
  // The third literal is broken before D because a hex escape would take that D as a further
  // digit.
  const std::vector<std::string> folders = {"/CPM", "",
                                            "/A B/C\x82"
                                            "D",
                                            "/LINE\nFEED", "/"};
  const auto written = IndexFileBytes(folders);
  auto cr_only = written;
  // This also removes the LF inside the fourth folder's name, which would then read back as
  // "/LINEFEED" if it were not put back.
  std::erase(cr_only, '\n');
  cr_only.insert(cr_only.find("FEED"), 1, '\n');  // the LF inside "/LINE\nFEED"
  for (const auto& bytes : {written, cr_only}) {
    const auto paths = ReadFolderPaths(bytes);
    // Slot n holds folders[n - 1]: slot 5 is "/", and from slot 6 on all must be empty.
    for (std::size_t n = 1; n < paths.size(); ++n) {
      EXPECT_EQ(paths[n], n <= folders.size() ? folders[n - 1] : "") << n;
    }
  }
  // The last path counts without a CR after it.
  const auto short_file = ReadFolderPaths("/ONE\r/TWO");
  EXPECT_EQ(short_file[2], "/TWO");
  EXPECT_EQ(short_file[3], "");
}

}  // namespace
}  // namespace vellum::format
