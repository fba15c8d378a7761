#include "mkcat/descriptions.hpp"

#include <gtest/gtest.h>

namespace vellum::mkcat {
namespace {

using Lines = std::vector<std::string>;

Lines Of(const Descriptions& d, std::string_view name) {
  const auto* lines = d.Find(name);
  return lines ? *lines : Lines{"<none>"};
}

TEST(MkcatFilesBbsTest, ReadsTheCommonForms) {
  const auto d = ParseFilesBbs(
      "DOOM.ZIP     Doom shareware v1.9\r\n"
      "                             | Episode one of three\r\n"
      "   Kill the demons\r\n"
      "|  and more\r\n"
      "QUAKE.ZIP [12] Counted download\r\n"
      "PKZ204G.EXE  202574  02-01-93  PKZIP 2.04g\r\n"
      "ORBIT.ZIP    02/01/1993 Dated only\r\n"
      "2PLAYER.ZIP  2 player tennis\r\n"
      "EMPTY.ZIP\r\n"
      "\r\n"
      "   stray continuation after a blank line\r\n"
      "-----------------------------------------\r\n"
      "   under a rule line\r\n"
      "tail.txt  after the end\x1A"
      "GHOST.ZIP  never read\r\n");
  EXPECT_EQ(Of(d, "doom.zip"),
            (Lines{"Doom shareware v1.9", "Episode one of three", "Kill the demons", "and more"}));
  EXPECT_EQ(Of(d, "QUAKE.ZIP"), Lines{"Counted download"});
  EXPECT_EQ(Of(d, "PKZ204G.EXE"), Lines{"PKZIP 2.04g"});
  EXPECT_EQ(Of(d, "ORBIT.ZIP"), Lines{"Dated only"});
  EXPECT_EQ(Of(d, "2PLAYER.ZIP"), Lines{"2 player tennis"}) << "a number alone is not a size";
  EXPECT_EQ(Of(d, "EMPTY.ZIP"), Lines{});
  EXPECT_EQ(Of(d, "TAIL.TXT"), Lines{"after the end"});
  EXPECT_EQ(Of(d, "GHOST.ZIP"), Lines{"<none>"}) << "Ctrl-Z ends the file";
  EXPECT_EQ(d.by_name.size(), 7u) << "only name lines make entries";
}

TEST(MkcatFilesBbsTest, MatchesNamesAcrossEncodings) {
  // A CP437 FILES.BBS describes a file whose name on the disc is UTF-8.
  const auto d = ParseFilesBbs("CAF\x82.ZIP  Cafe\r\n");
  EXPECT_EQ(d.encoding, Encoding::kCp437);
  EXPECT_EQ(Of(d, "caf\xC3\xA9.zip"), Lines{"Cafe"});
}

TEST(MkcatFilesBbsTest, TakesTheEncodingOfTheWholeFile) {
  struct Case {
    std::string content;
    Encoding expected;
    const char* why;
  } cases[] = {
      {"A.ZIP plain\r\n", Encoding::kCp437, "ASCII reads the same either way"},
      {"A.ZIP caf\xC3\xA9\r\nB.ZIP \xCD\xCD\r\n", Encoding::kCp437, "one line is not UTF-8"},
      {"\xEF\xBB\xBF"
       "A.ZIP \xC3\xA9\r\n",
       Encoding::kUtf8, "byte-order mark"},
      {"A.ZIP caf\xC3\xA9\x1A\xFF\xFE", Encoding::kUtf8, "bytes after Ctrl-Z do not count"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFilesBbs(c.content).encoding, c.expected) << c.why;
  EXPECT_EQ(Of(ParseFilesBbs(cases[2].content), "A.ZIP"), Lines{"\xC3\xA9"});
}

TEST(MkcatDescriptIonTest, ReadsPlainQuotedAndMultiLineEntries) {
  const auto d = ParseDescriptIon(
      "readme.txt Read me first, caf\xC3\xA9\n"
      "\"Long File Name.doc\"  The long one\r\n"
      "notes.txt first\\nsecond\x04\xC2\n"
      "tc.txt literal \\n stays\x04\x01\x02junk\n"
      "\"unclosed.txt nothing\n");
  EXPECT_EQ(d.encoding, Encoding::kUtf8) << "the bytes after Ctrl-D do not count";
  EXPECT_EQ(Of(d, "README.TXT"), Lines{"Read me first, caf\xC3\xA9"});
  EXPECT_EQ(Of(d, "long file name.doc"), Lines{"The long one"});
  EXPECT_EQ(Of(d, "notes.txt"), (Lines{"first", "second"}));
  EXPECT_EQ(Of(d, "tc.txt"), Lines{"literal \\n stays"});
  EXPECT_EQ(d.by_name.size(), 4u);
}

TEST(MkcatFileIdDizTest, TakesTheFirstLineWithText) {
  EXPECT_EQ(FirstDizLine("\r\n   \r\n  Super Tool v2.1  \r\nsecond\r\n"), "Super Tool v2.1");
  EXPECT_EQ(FirstDizLine("\x1A"
                         "after eof"),
            "");
  EXPECT_EQ(FirstDizLine(""), "");
}

}  // namespace
}  // namespace vellum::mkcat
