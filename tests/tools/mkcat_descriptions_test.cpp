#include "lists/descriptions.hpp"

#include <gtest/gtest.h>

namespace vellum::mkcat {
namespace {

using Lines = std::vector<std::string>;

// A literal's bytes, NULs included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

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

// Each dialect of the lists found on discs and boards: what stands between
// the name and the description never reaches the description.
TEST(MkcatFilesBbsTest, ReadsEveryDialect) {
  struct Case {
    const char* dialect;
    std::string content;
    Lines expected;
  } cases[] = {
      {"name, description", "ZED.ZIP Zed editor\r\n", {"Zed editor"}},
      {"download counter", "ZED.ZIP [12] Zed editor\r\n", {"Zed editor"}},
      {"wide counter", "ZED.ZIP  [ 3] Zed editor\r\n", {"Zed editor"}},
      {"size and date", "ZED.ZIP   16189  07-19-91  Zed editor\r\n", {"Zed editor"}},
      {"thousands separator", "ZED.ZIP   16,189 07-19-91 Zed editor\r\n", {"Zed editor"}},
      {"slashes", "ZED.ZIP 16189 07/19/91 Zed editor\r\n", {"Zed editor"}},
      {"blank-padded month", "ZED.ZIP    7571  7-19-91  Zed editor\r\n", {"Zed editor"}},
      {"four-digit year", "ZED.ZIP 7571 07-19-1991 Zed editor\r\n", {"Zed editor"}},
      {"month name", "ZED.ZIP 7571 19-Jul-91 [03] 1950's recipes\r\n", {"1950's recipes"}},
      {"YYMMDD", "ZED.ZIP 7571 910719 Zed editor\r\n", {"Zed editor"}},
      {"new-file mark", "ZED.ZIP 7571 07-19-91\xFB Zed editor\r\n", {"Zed editor"}},
      {"mark and counter", "ZED.ZIP 1,234 07-19-91* [7] Zed editor\r\n", {"Zed editor"}},
      {"bar", "ZED.ZIP 7571 07-19-91 | Zed editor\r\n", {"Zed editor"}},
      {"mirror index: date only", "ZED.ZIP    930914  Zed editor\r\n", {"Zed editor"}},
      {"a number that is no size", "ZED.ZIP 2 player Zed\r\n", {"2 player Zed"}},
      {"a size without a date stays", "ZED.ZIP 7571 bytes of Zed\r\n", {"7571 bytes of Zed"}},
      {"no such month", "ZED.ZIP 7571 13-40-91 Zed\r\n", {"7571 13-40-91 Zed"}},
      {"continuation in column 32",
       "ZED.ZIP 7571 07-19-91 Zed editor\r\n" + std::string(31, ' ') + "| for DOS\r\n",
       {"Zed editor", "for DOS"}},
      {"continuation by blanks",
       "ZED.ZIP Zed editor\r\n      for DOS\r\n",
       {"Zed editor", "for DOS"}},
      {"continuation by plus", "ZED.ZIP Zed editor\r\n+ for DOS\r\n", {"Zed editor", "for DOS"}},
      {"bar at the start", "ZED.ZIP Zed editor\r\n|for DOS\r\n", {"Zed editor", "for DOS"}},
      {"duplicate: the first wins",
       "ZED.ZIP First\r\n  more\r\nZED.ZIP Second\r\n  later\r\n",
       {"First", "more"}},
      {"a rule ends the entry", "ZED.ZIP Zed\r\n-----------\r\n   Area 2: Games\r\n", {"Zed"}},
      {"continuations that open with rule characters",
       "ZED.ZIP Zed\r\n    *** Registered version ***\r\n    --- needs DOS 3.3\r\n   for DOS\r\n",
       {"Zed", "*** Registered version ***", "--- needs DOS 3.3", "for DOS"}},
      {"box banner ends the entry",
       "ZED.ZIP Zed\r\n\xC9\xCD\xCD\xBB\r\n\xBA GAMES \xBA\r\n   banner text\r\n",
       {"Zed"}},
      {"banner before the first entry",
       "   Files of the Zed BBS\r\n\xCD\xCD\xCD\xCD\xCD\r\nZED.ZIP Zed\r\n",
       {"Zed"}},
      {"path: line ends the entry", "ZED.ZIP Zed\r\npath: \\CPM\r\n   not Zed\r\n", {"Zed"}},
      {"UTF-8 box rule", "ZED.ZIP Zed\r\n\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\r\n  x\r\n", {"Zed"}},
      {"UTF-8 new-file mark", "ZED.ZIP 7571 07-19-91\xE2\x88\x9A Zed\r\n", {"Zed"}},
      {"two CP437 characters are no mark",
       "ZED.ZIP 7571 07-19-91\xFE\xB0 Zed\r\n",
       {"7571 07-19-91\xFE\xB0 Zed"}},
      // Sizes with a unit, and sizes in brackets.
      {"size in K", "ZED.ZIP   16K  07-19-91  Zed editor\r\n", {"Zed editor"}},
      {"size in k", "ZED.ZIP  340k 07-19-91 Zed editor\r\n", {"Zed editor"}},
      {"size in M", "ZED.ZIP 1.2M 07-19-91 Zed editor\r\n", {"Zed editor"}},
      {"decimal comma", "ZED.ZIP 1,2M 19.07.91 Zed editor\r\n", {"Zed editor"}},
      {"size in KB", "ZED.ZIP 720KB 07-19-91 Zed editor\r\n", {"Zed editor"}},
      {"size in brackets with a date", "ZED.ZIP (16,189) 07-19-91 Zed\r\n", {"Zed"}},
      {"size with a unit in brackets", "ZED.ZIP  (16K)  Zed editor\r\n", {"Zed editor"}},
      {"size in square brackets", "ZED.ZIP [ 340k] Zed editor\r\n", {"Zed editor"}},
      {"a list of sizes with units",
       "A.ZIP 16K Aa\r\nZED.ZIP 340K Zed editor\r\nB.ZIP 1.2M Bb\r\n",
       {"Zed editor"}},
      {"one bare size with a unit is the description's",
       "ZED.ZIP 64K RAM test\r\n",
       {"64K RAM test"}},
      {"3D is no size", "A.ZIP 16K Aa\r\nB.ZIP 20K Bb\r\nZED.ZIP 3D maze\r\n", {"3D maze"}},
      // A time after the date.
      {"time", "A.ZIP 1 07-19-91 12:34 Aa\r\nZED.ZIP 7571 07-19-91 23:59 Zed\r\n", {"Zed"}},
      {"time with a", "A.ZIP 1 07-19-91 12:34a Aa\r\nZED.ZIP 7571 07-19-91 1:05p Zed\r\n", {"Zed"}},
      {"time with seconds",
       "A.ZIP 1 07-19-91 12:34:56 Aa\r\nZED.ZIP 7571 07-19-91 00:00:01 Zed\r\n",
       {"Zed"}},
      {"time with pm",
       "A.ZIP 1 07-19-91 12:34pm Aa\r\nZED.ZIP 7571 1994-07-19 9:15AM [4] Zed\r\n",
       {"Zed"}},
      {"one time alone is the description's",
       "ZED.ZIP 7571 07-19-91 12:00 clock screensaver\r\n",
       {"12:00 clock screensaver"}},
      {"a time without a date stays",
       "A.ZIP 1 07-19-91 12:34 Aa\r\nB.ZIP 1 07-19-91 12:34 Bb\r\nZED.ZIP 12:00 clock\r\n",
       {"12:00 clock"}},
      {"no such time",
       "A.ZIP 1 07-19-91 12:34 Aa\r\nZED.ZIP 7571 07-19-91 24:00 Zed\r\n",
       {"24:00 Zed"}},
      // ISO and European dates.
      {"ISO date", "ZED.ZIP 7571 1994-07-19 Zed\r\n", {"Zed"}},
      {"ISO date, slashes", "ZED.ZIP 7571 1994/07/19 Zed\r\n", {"Zed"}},
      {"ISO date alone", "ZED.ZIP 1994-07-19\xFB Zed\r\n", {"Zed"}},
      {"European date", "ZED.ZIP 7.571 19.07.94 Zed\r\n", {"Zed"}},
      {"European four-digit year", "ZED.ZIP 7571 19.07.1994 Zed\r\n", {"Zed"}},
      {"a year is no date", "ZED.ZIP 1994 tax forms\r\n", {"1994 tax forms"}},
      {"no such ISO month", "ZED.ZIP 7571 1994-19-07 Zed\r\n", {"7571 1994-19-07 Zed"}},
      {"a version is no date", "ZED.ZIP 1.2.10 update\r\n", {"1.2.10 update"}},
      // Colours, macros and escapes of the boards.
      {"PCBoard colours",
       "@X0FZED.ZIP @X0E 7571 07-19-91@X07 Zed @x0b@X0Beditor@X07\r\n",
       {"Zed @x0beditor"}},
      {"PCBoard macros",
       "@CLS@\r\nZED.ZIP Zed @PAUSE@editor@POFF@\r\n@PON@      for DOS@MORE@\r\n",
       {"Zed editor", "for DOS"}},
      {"a macro that moves the cursor leaves a blank",
       "ZED.ZIP Zed@POS:40@editor@DELAY:5@\r\n",
       {"Zed editor"}},
      {"other words between two @ stay",
       "ZED.ZIP Mail sysop@zed.com, @USER@ or @CLS\r\n",
       {"Mail sysop@zed.com, @USER@ or @CLS"}},
      {"ANSI colours", "ZED.ZIP \x1B[1;33mZed\x1B[0m editor\x1B[2J\r\n", {"Zed editor"}},
      {"ANSI cut short", "ZED.ZIP Zed editor\x1B[1;3\r\n", {"Zed editor"}},
      {"a colour-only line is blank and ends the entry",
       "ZED.ZIP Zed\r\n\x1B[0m@X07\r\n   not Zed\r\n",
       {"Zed"}},
      // Download counters in the other forms.
      {"counter in parentheses", "ZED.ZIP (12) Zed\r\n", {"Zed"}},
      {"counter in angle brackets", "ZED.ZIP <12> Zed\r\n", {"Zed"}},
      {"counter in braces", "ZED.ZIP 7571 07-19-91 {12} Zed\r\n", {"Zed"}},
      {"Dl:", "ZED.ZIP 7571 07-19-91 Dl:12 Zed\r\n", {"Zed"}},
      {"DL: and a blank", "ZED.ZIP DL: 12 Zed\r\n", {"Zed"}},
      {"counter after the date", "ZED.ZIP 7571 07-19-91 (  3) Zed\r\n", {"Zed"}},
      {"(C) is no counter", "ZED.ZIP (C) 1994 Zed Inc\r\n", {"(C) 1994 Zed Inc"}},
      {"a count column",
       "A.ZIP 1 07-19-91 3 Aa\r\nZED.ZIP 7571 07-19-91 12 2 player tennis\r\nB.ZIP 1 "
       "07-19-91 0 Bb\r\n",
       {"2 player tennis"}},
      {"a count column after a time",
       "A.ZIP 1 07-19-91 12:34 3 Aa\r\nZED.ZIP 7571 07-19-91 1:05p 12 Zed\r\n",
       {"Zed"}},
      {"no count column, though two descriptions begin with a number",
       "A.ZIP 1 07-19-91 Aa\r\nB.ZIP 1 07-19-91 Bb\r\nC.ZIP 1 07-19-91 4 player golf\r\n"
       "ZED.ZIP 7571 07-19-91 2 player tennis\r\n",
       {"2 player tennis"}},
      {"one count alone is the description's",
       "ZED.ZIP 7571 07-19-91 1994 tax forms\r\n",
       {"1994 tax forms"}},
      {"a real list",
       "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
       "\xBA @X0EGAMES@X07 \xBA\r\n"
       "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"
       "Filename     Size  Date     Time   DLs Description\r\n"
       "------------ ----- -------- ------ --- -----------\r\n"
       "PONG.ZIP       12K 07-19-91 12:34   3  Pong\r\n"
       "ZED.ZIP      1.2M  07-19-91\xFB 1:05p 12  3D maze of Zed\r\n"
       "                                       | 2 player mode\r\n"
       "ZED.ZIP       340K 07-20-91 12:00   0  Zed again\r\n",
       {"3D maze of Zed", "2 player mode"}},
      // The header lines of FidoNet file-area tools: the description below.
      {"header line, Bytes",
       "ZED.ZIP  12/15/2010 06:34 PM  11258 Bytes\r\n    Zed editor\r\n    for DOS\r\n",
       {"Zed editor", "for DOS"}},
      {"header line, bytes, AM joined",
       "ZED.ZIP 12/15/2010 6:34AM 11258 bytes\r\n  Zed\r\n",
       {"Zed"}},
      {"header line, B", "ZED.ZIP 12/15/2010 06:34 PM 11,258 B\r\n  Zed\r\n", {"Zed"}},
      {"header line, KB", "ZED.ZIP 12-15-10 06:34 pm 11 KB\r\n  Zed\r\n", {"Zed"}},
      {"header lines with text after the size",
       "A.ZIP 12/15/2010 06:34 PM 1 Bytes Aa\r\nZED.ZIP 12/15/2010 06:34 PM 11258 Bytes Zed\r\n",
       {"Zed"}},
      {"one dated line whose text goes on after a size stays",
       "ZED.ZIP 12/15/2010 06:34 PM 11258 bytes of fun\r\n",
       {"06:34 PM 11258 bytes of fun"}},
      {"a size in words without a date stays",
       "ZED.ZIP 11258 Bytes free\r\n",
       {"11258 Bytes free"}},
      {"a count is no size",
       "ZED.ZIP 12/15/2010 06:34 PM 4 player golf\r\n",
       {"06:34 PM 4 player golf"}},
      // " - " between the name and the text.
      {"NAME - text", "ZED.ZIP - Zed editor\r\n", {"Zed editor"}},
      {"columns, then -", "ZED.ZIP 7571 07-19-91 - Zed editor\r\n", {"Zed editor"}},
      {"-5 dB is the text's", "ZED.ZIP -5 dB filter\r\n", {"-5 dB filter"}},
      {"-- is the text's", "ZED.ZIP -- Zed\r\n", {"-- Zed"}},
      // Rules inside a description.
      {"an indented rule with more below is the text's",
       "ZED.ZIP Zed\r\n    ----------\r\n    more\r\n",
       {"Zed", "----------", "more"}},
      {"an indented rule before the next entry is no text",
       "ZED.ZIP Zed\r\n    ----------\r\nNEXT.ZIP Next\r\n",
       {"Zed"}},
      {"an indented rule before a blank line is no text",
       "ZED.ZIP Zed\r\n    ====\r\n\r\n    not Zed\r\n",
       {"Zed"}},
      // A NUL right after the name ends it as a blank does.
      {"NUL after the name", Bytes("ZED.ZIP\0Zed editor\r\n"), {"Zed editor"}},
      {"NULs and blanks after the name", Bytes("ZED.ZIP\0\0 Zed\r\n"), {"Zed"}},
  };
  for (const auto& c : cases) {
    const auto d = ParseFilesBbs(c.content);
    EXPECT_EQ(Of(d, "ZED.ZIP"), c.expected) << c.dialect;
  }
  EXPECT_EQ(ParseFilesBbs(cases[21].content).duplicates, 1u);
  EXPECT_EQ(ParseFilesBbs(cases[24].content).by_name.size(), 1u) << "the banner is no entry";
}

TEST(MkcatFilesBbsTest, FindsTheTablesOfAWholeDiscIndex) {
  const std::string content =
      "\xEF\xBB\xBF"
      "Index of the disc\r\n"
      "README.TXT  Read me\r\n"
      "path: \\CPM\\UTILS\r\n"
      "DIRUTL.COM  1024  01-02-93  Directory lister\r\n"
      "Path: /games/\r\n"
      "ZED.ZIP  Zed\r\n";
  const auto sections = FindPathSections(content, Charset::kAuto);
  ASSERT_EQ(sections.by_folder.size(), 3u);
  const auto section = [&](const std::string& key) {
    const auto& range = sections.by_folder.at(key);
    return ParseDescriptionList(content.substr(range.offset, range.length), sections.encoding);
  };
  EXPECT_EQ(Of(section(""), "README.TXT"), Lines{"Read me"});
  EXPECT_EQ(Of(section("CPM/UTILS"), "DIRUTL.COM"), Lines{"Directory lister"});
  EXPECT_EQ(Of(section("CPM/UTILS"), "ZED.ZIP"), Lines{"<none>"});
  EXPECT_EQ(Of(section("GAMES"), "ZED.ZIP"), Lines{"Zed"});
  EXPECT_EQ(FolderKey("D:\\cpm\\Utils\\"), "CPM/UTILS");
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
  EXPECT_EQ(FirstDizLine("\x1B[0;1;33m@X0E\r\n\x1B[1mSuper\x1B[0m Tool\r\n"), "Super Tool")
      << "a line of colour codes alone has no text";
}

}  // namespace
}  // namespace vellum::mkcat
