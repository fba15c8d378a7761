/*
 * Checks that file names keyed by directory and record number survive a trip through text lines.
 * Add vets and stores a name, FileBytes writes the table out, and ReadFileNames parses such bytes
 * into a table that Find searches. Unfit names are refused by Add; unfit lines are skipped on
 * reading.
 */
#include "format/file_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vellum::format {
namespace {

using namespace std::string_literals;

TEST(FileNameTableTest, WritesOneLineANameInOrderAndReadsThemBack) {
  FileNameTable table;
  // Added out of key order: the expected bytes come sorted by directory, then record, so 7/3
  // stands before 7/12 and 1/32767 before both.
  ASSERT_TRUE(table.Add(7, 12, "hacker style text reader maker.zip"));
  ASSERT_TRUE(table.Add(1, 32767, "My File.txt"));
  ASSERT_TRUE(table.Add(7, 3, "\x80\xE9t\xE9 long name"));
  EXPECT_EQ(table.FileBytes(),
            "01 32767 My File.txt\r\n"
            "07 00003 \x80\xE9t\xE9 long name\r\n"
            "07 00012 hacker style text reader maker.zip\r\n");

  const auto read = ReadFileNames(table.FileBytes());
  EXPECT_EQ(read.size(), 3u);
  EXPECT_EQ(read.Find(7, 12), "hacker style text reader maker.zip");
  EXPECT_EQ(read.Find(1, 32767), "My File.txt");
  EXPECT_EQ(read.Find(7, 3), "\x80\xE9t\xE9 long name");
  EXPECT_EQ(read.Find(7, 4), std::nullopt);
  EXPECT_EQ(read.Find(8, 12), std::nullopt);
}

TEST(FileNameTableTest, RefusesWhatCannotStandOnALine) {
  struct Case {
    const char* why;
    std::int16_t directory;
    std::int32_t record;
    // With the s suffix the NUL row keeps all three bytes; a plain literal would stop at the NUL
    // and test just "A".
    std::string name;
  } cases[] = {
      {"empty name", 1, 1, ""},
      {"a line end inside", 1, 1, "A\r\nB"},
      {"an escape byte", 1, 1, "A\x1B[2JB"},
      {"a NUL", 1, 1, "A\0B"s},
      {"DEL", 1, 1, "A\x7F"},
      {"directory 0", 0, 1, "NAME"},
      {"directory 100", 100, 1, "NAME"},
      {"record 0", 1, 0, "NAME"},
      {"past the record limit", 1, 32768, "NAME"},
  };
  for (const auto& c : cases) {
    // A new table for each row, so that empty() speaks for this one refused Add.
    FileNameTable table;
    EXPECT_FALSE(table.Add(c.directory, c.record, c.name)) << c.why;
    EXPECT_TRUE(table.empty()) << c.why;
  }
}

TEST(ReadFileNamesTest, PassesOverLinesOfAnotherForm) {
  const std::string bytes =
      "07 00012 Good one.zip\n"      // a lone LF ends a line too
      "7 00012 short directory\r\n"  // two digits wanted
      "07 0012 short record\r\n"     // five digits wanted
      "07 00013\r\n"                 // no name
      "07x00014 no blank\r\n"
      "07 00015 \x1B]0;title\x07\r\n"  // control bytes are no name
      "ab 00016 letters\r\n"
      "00 00017 directory zero\r\n"
      "07 00018  leading blank kept\r\n"
      "07 00019 last line without its end";
  const auto table = ReadFileNames(bytes);
  // Records 12, 18 and 19 get through. One blank separates number and name, so the second blank on
  // 18 belongs to the name.
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.Find(7, 12), "Good one.zip");
  EXPECT_EQ(table.Find(7, 18), " leading blank kept");
  EXPECT_EQ(table.Find(7, 19), "last line without its end");
}

}  // namespace
}  // namespace vellum::format
