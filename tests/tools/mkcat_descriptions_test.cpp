/*
 * Feeds the parsers of description lists with short texts and checks which lines each file name
 * ends up with. ParseFilesBbs learns a list's columns from all of its entries, so a table row here
 * is a whole list, and its other entries are the evidence for how ZED's line is read. For a disc's
 * index, FindPathSections finds each folder's range, the encoding and the layout, and
 * ParseDescriptionList then reads one range with them. DESCRIPT.ION and FILE_ID.DIZ texts have
 * parsers of their own. One test reads real lists from disk and is skipped where there are none.
 */
#include "lists/descriptions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vellum::mkcat {
namespace {

using Lines = std::vector<std::string>;

// A literal's bytes, NULs included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the NUL that closes the literal, so N - 1 drops that one and keeps those inside. A
  // string made from the pointer alone would end at the first NUL, and "ZED.ZIP\0Zed editor" would
  // lose its text.
  return std::string(literal, N - 1);
}

Lines Of(const Descriptions& d, std::string_view name) {
  const auto* lines = d.Find(name);
  return lines ? *lines : Lines{"<none>"};
}

TEST(MkcatFilesBbsTest, ReadsTheCommonForms) {
  // Besides the forms of a name line, the list holds indented lines after a blank line and after a
  // rule. Neither has an entry to continue, so both must vanish.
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
  // Looked up in lower case though the list has capitals. The bar and the blanks around it are
  // gone from each continuation line.
  EXPECT_EQ(Of(d, "doom.zip"),
            (Lines{"Doom shareware v1.9", "Episode one of three", "Kill the demons", "and more"}));
  EXPECT_EQ(Of(d, "QUAKE.ZIP"), Lines{"Counted download"});
  EXPECT_EQ(Of(d, "PKZ204G.EXE"), Lines{"PKZIP 2.04g"});
  EXPECT_EQ(Of(d, "ORBIT.ZIP"), Lines{"Dated only"});
  EXPECT_EQ(Of(d, "2PLAYER.ZIP"), Lines{"2 player tennis"}) << "a number alone is not a size";
  EXPECT_EQ(Of(d, "EMPTY.ZIP"), Lines{});
  EXPECT_EQ(Of(d, "TAIL.TXT"), Lines{"after the end"});
  EXPECT_EQ(Of(d, "GHOST.ZIP"), Lines{"<none>"}) << "Ctrl-Z ends the file";
  // The seven are DOOM, QUAKE, PKZ204G, ORBIT, 2PLAYER, EMPTY and tail. One more would mean that a
  // stray line, the rule or the text after Ctrl-Z was taken for a name.
  EXPECT_EQ(d.by_name.size(), 7u) << "only name lines make entries";
}

// Each dialect of the lists found on discs and boards: what stands between
// the name and the description never reaches the description.
TEST(MkcatFilesBbsTest, ReadsEveryDialect) {
  // Many rows come in pairs that differ only in the evidence. "64K RAM test" keeps its 64K in a
  // list of one, while 340K goes where A.ZIP and B.ZIP have such a size too. A time after the date
  // stays on a single line and goes when a second entry has one. Numbers after the date are a
  // count column when all three entries have one, but not when only two of four do. A new row
  // therefore needs enough other entries to show the column it is about.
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
  // The content is parsed as a whole and only ZED.ZIP is compared; the other entries matter just
  // through what they show about the columns.
  for (const auto& c : cases) {
    const auto d = ParseFilesBbs(c.content);
    EXPECT_EQ(Of(d, "ZED.ZIP"), c.expected) << c.dialect;
  }
  // The indexes count rows from the top, starting at 0: 21 is "duplicate: the first wins" and 24
  // is "box banner ends the entry". A row put in above them moves both, so the numbers must move
  // with it.
  EXPECT_EQ(ParseFilesBbs(cases[21].content).duplicates, 1u);
  EXPECT_EQ(ParseFilesBbs(cases[24].content).by_name.size(), 1u) << "the banner is no entry";
}

// The entry named ZED with any extension.
Lines ZedOf(const Descriptions& d) {
  // The rows use ZED.ARC, ZED.LHA, ZED.LZH and ZED.ZIP, so the name is searched for instead of
  // given. The dot in the prefix keeps out longer names that merely begin with ZED.
  for (const auto& name : d.names) {
    if (name.starts_with("ZED.")) return Of(d, name);
  }
  return {"<none>"};
}

// A list's columns are learned from all of its entries: each row is a
// whole list, ZED.ZIP one entry of it, and the columns the list was found
// to have, in the words of the summary.
TEST(MkcatFilesBbsTest, LearnsEachListsColumnsFromTheWholeList) {
  // The digits of the other entries settle how a date is read. In 25/12/93 the 25 cannot be a
  // month, so 01/02/93 in the same list is day first and the form is DD/MM/YY; 12-25-1993 settles
  // the opposite order. Once the order is settled it binds: 25-12-93 in a month-first list is no
  // date, and the whole "3 25-12-93 Zed" stays as text. A single-digit month, as in 1-02-1993,
  // gives M in place of MM.
  struct Case {
    const char* what;
    std::string content;
    Lines expected;
    // The columns in the order in which they stand, with the date's form spelled out. A list with
    // two sets of columns has them joined by "or", columns after the text begin with "at the
    // end:", and a list without columns gives an empty string.
    std::string columns;
  } cases[] = {
      // Dates in every form the lists write them.
      {"day, month's name, year, with blanks",
       "A.ARC  3 Oct 89  39731  Aa\r\nZED.ARC 12 Nov 89  1024  October '89 Articles\r\n"
       "B.ARC 30 Dec 90 77 Bb\r\n",
       {"October '89 Articles"},
       "date (D Mon YY), size"},
      {"month's name first, comma",
       "A.ZIP Oct 3, 1989 Aa\r\nZED.ZIP Nov 12, 1989 Zed\r\n",
       {"Zed"},
       "date (Mon D, YYYY)"},
      {"year-first, two digits, mark and counter",
       "A.LHA  1024 92-05-06* [0] Aa\r\nZED.LHA  21888 92-05-06* [0] Inst\xE4llningar\r\n"
       "B.LHA 7 93-12-31 [12] Bb\r\n",
       {"Inst\xE4llningar"},
       "size, date (YY-MM-DD), new-file mark, counter"},
      {"day-first, slashes",
       "A.ZIP 100 25/12/93 Aa\r\nZED.ZIP 200 01/02/93 Zed\r\n",
       {"Zed"},
       "size, date (DD/MM/YY)"},
      {"month-first, four-digit year",
       "A.ZIP 100 12-25-1993 Aa\r\nZED.ZIP 200 1-02-1993 Zed\r\n",
       {"Zed"},
       "size, date (M-DD-YYYY)"},
      {"dots, day first",
       "A.ZIP 1.024 19.07.1994 Aa\r\nZED.ZIP 2.048 01.02.1994 Zed\r\n",
       {"Zed"},
       "size, date (DD.MM.YYYY)"},
      {"year-first, four digits",
       "ZED.ZIP 7 1994/07/19 Zed\r\nA.ZIP 1 1994/07/20 Aa\r\n",
       {"Zed"},
       "size, date (YYYY/MM/DD)"},
      {"month's name between dashes",
       "ZED.ZIP 7571 19-Jul-91 [03] 1950's recipes\r\nA.ZIP 1 2-Aug-91 [1] Aa\r\n",
       {"1950's recipes"},
       "size, date (D-Mon-YY), counter"},
      {"compact, year first",
       "ZED.ZIP 930914 Zed\r\nA.ZIP 921031 Aa\r\n",
       {"Zed"},
       "date (YYMMDD)"},
      {"compact, month first",
       "ZED.ZIP 032593 Zed\r\nA.ZIP 091692 Aa\r\n",
       {"Zed"},
       "date (MMDDYY)"},
      // Sets of columns.
      {"date, time and size in words on a line of their own",
       "A.ZIP 12/15/2010 06:34 PM 11258 Bytes\r\n  Aa\r\n"
       "ZED.ZIP 12/16/2010 08:17 PM 6005 Bytes\r\n  Zed\r\n",
       {"Zed"},
       "date (MM/DD/YYYY), time, size"},
      {"sizes with units, nothing else",
       "A.ZIP 21k Aa\r\nZED.ZIP 3k 3 Bach Fugues\r\nB.ZIP 7k Bb\r\n",
       {"3 Bach Fugues"},
       "size"},
      {"two sets: some entries have a size and a date, others a date",
       "A.ZIP 032593 Aa\r\nB.ZIP 091692 Bb\r\nC.ZIP 032393 Cc\r\n"
       "ZED.LZH 98,161 03/04/93 | Zed list\r\nD.ARC 29,411 03/04/93 | Dd\r\n",
       {"Zed list"},
       "date (MMDDYY), or size, date (MM/DD/YY)"},
      {"columns at the end of the line",
       "A.ZIP Aa text 1024 01-02-93\r\nZED.ZIP Zed editor 1 of 2 2048 02-03-93\r\n"
       "B.ZIP Bb 7 03-04-93\r\n",
       {"Zed editor 1 of 2"},
       "at the end: size, date (MM-DD-YY)"},
      {"a size alone at the end is the text's",
       "A.ZIP Aa 1 of 2\r\nZED.ZIP Zed 2 of 2\r\n",
       {"Zed 2 of 2"},
       ""},
      // What is not the list's column stays text.
      {"a date where the list has its size",
       "A.ZIP 100 01-02-93 Aa\r\nB.ZIP 200 01-03-93 Bb\r\nZED.ZIP 12-25-93 Christmas\r\n",
       {"12-25-93 Christmas"},
       "size, date (MM-DD-YY)"},
      {"a number after the columns of a list without a count",
       "A.ZIP 1 01-02-93 Aa\r\nB.ZIP 2 01-02-93 Bb\r\nZED.ZIP 3 01-02-93 2 player tennis\r\n",
       {"2 player tennis"},
       "size, date (MM-DD-YY)"},
      {"a time after the columns of a list without one",
       "A.ZIP 1 01-02-93 Aa\r\nZED.ZIP 3 01-02-93 12:00 clock\r\n",
       {"12:00 clock"},
       "size, date (MM-DD-YY)"},
      {"a day-first date in a month-first list is no date",
       "A.ZIP 1 12-25-93 Aa\r\nB.ZIP 2 11-30-93 Bb\r\nZED.ZIP 3 25-12-93 Zed\r\n",
       {"3 25-12-93 Zed"},
       "size, date (MM-DD-YY)"},
      {"a version and a year are no dates",
       "A.ZIP 1.2.10 update\r\nZED.ZIP 1994 tax forms\r\n",
       {"1994 tax forms"},
       ""},
      {"a month's name in the text",
       "A.ZIP 21k Aa\r\nZED.ZIP 21k December, 1991 Austin list\r\n",
       {"December, 1991 Austin list"},
       "size"},
      // An entry with no text keeps none.
      {"columns only: no description",
       "A.ZIP 100 01-02-93 Aa\r\nZED.ZIP 200 01-02-93\r\nB.ZIP 300 01-02-93 Bb\r\n",
       {},
       "size, date (MM-DD-YY)"},
      {"columns only, in a list of one", "ZED.ZIP 200 01-02-93\r\n", {}, "size, date (MM-DD-YY)"},
  };
  for (const auto& c : cases) {
    const auto d = ParseFilesBbs(c.content);
    EXPECT_EQ(ZedOf(d), c.expected) << c.what;
    // Checked apart from the text, because the right text can come out of a wrong layout: 01/02/93
    // is removed just as well when it is taken for month first.
    EXPECT_EQ(d.columns, c.columns) << c.what;
  }
}

// "|" and "+" before a continuation line are marks where the list uses
// them so, and the text's own where they begin its text.
TEST(MkcatFilesBbsTest, TakesContinuationMarksWhereTheListUsesThem) {
  // With 31 blanks before it, a bar stands in column 32, to the left of where the text would
  // begin.
  const std::string indent(31, ' ');
  // With 33 blanks before it, the text begins in column 34. A bar or a plus that stands there
  // itself is part of the text.
  const std::string text_column(33, ' ');
  // Position decides. "+ for DOS" at the line's start loses its plus, while "+ macros" keeps it,
  // as it stands in the same column as the line "with" above it. For frames, the last row gives
  // six lines and expects four: the opening frame line goes, and so does the closing one that has
  // no text after it, while an equal line just before that stays.
  struct Case {
    const char* what;
    std::string content;
    Lines expected;
  } cases[] = {
      {"bars left of the text",
       "ZED.ZIP 1 01-02-93 Zed\r\n" + indent + "| for DOS\r\nA.ZIP 1 01-02-93 A\r\n" + indent +
           "| more\r\n",
       {"Zed", "for DOS"}},
      {"a frame's bar where the text begins",
       "ZED.ZIP 12/15/2010 06:34 PM 100 Bytes\r\n" + text_column + "Zed editor\r\n" + text_column +
           "| Fast |\r\n" + text_column + "for DOS\r\n",
       {"Zed editor", "| Fast |", "for DOS"}},
      {"a feature's plus where the text begins",
       "ZED.ZIP Zed editor\r\n   with\r\n   + macros\r\n   + undo\r\n   and more\r\n",
       {"Zed editor", "with", "+ macros", "+ undo", "and more"}},
      {"a plus at the line's start",
       "ZED.ZIP Zed editor\r\n+ for DOS\r\n",
       {"Zed editor", "for DOS"}},
      {"frame lines inside an entry stay, the first one goes",
       "ZED.ZIP 12/15/2010 06:34 PM 100 Bytes\r\n" + text_column + "+------+\r\n" + text_column +
           "| Zed  |\r\n" + text_column + "+------+\r\n" + text_column + "======\r\n" +
           text_column + "for DOS\r\n" + text_column + "------\r\nA.ZIP x\r\n",
       {"| Zed  |", "+------+", "======", "for DOS"}},
      {"frame lines in a row at the start: only the first goes",
       "ZED.ZIP 12/15/2010 06:34 PM 100 Bytes\r\n" + text_column + "+--------+\r\n" + text_column +
           "|  +--+  |\r\n" + text_column + "|  |  |  |\r\n" + text_column + "|  Zed   |\r\n" +
           text_column + "+--------+\r\n" + text_column + "+--------+\r\n",
       {"|  +--+  |", "|  |  |  |", "|  Zed   |", "+--------+"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Of(ParseFilesBbs(c.content), "ZED.ZIP"), c.expected) << c.what;
  }
}

// Real board and disc lists, where the shared corpus is beside the
// project: the lists with columns show them (all but a folder's FILES.BBS
// of names and text), and no entry's text begins with a date, a size and
// a date, or a counter.
TEST(MkcatFilesBbsTest, RealListsLoseTheirColumns) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(MKCAT_CORPUS_DIR) / "real-listings";
  // The lists are optional, so a checkout without them skips the test and does not fail it.
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no shared corpus at " << corpus;
  // Two things count as a column left behind: a date, with or without a size before it, and a
  // number in brackets. "16,189 07-19-91 Zed" and "[12] Zed" match. A number alone does not, since
  // "2 player tennis" is a proper description. After the date must come a character that is no
  // letter, digit or underscore, or the line's end.
  const std::regex column_left(
      R"(^(\(?[0-9][0-9,.]*[kKmM]?[bB]?\)?\s+)?([0-9]{1,4}[-/.][0-9]{1,2}[-/.][0-9]{2,4}|[0-9]{1,2}[- ][A-Za-z]{3}[- ][0-9]{2,4})(\W|$)|^[\[(<{]\s*[0-9]+\s*[\])>}])");
  std::size_t lists = 0;
  for (const auto& file : fs::recursive_directory_iterator(corpus)) {
    if (!file.is_regular_file() || file.path().filename() == "SOURCES.md" ||
        file.path().filename() == "DIRS.TXT")
      continue;
    // Binary mode hands over the bytes as they are on disk, as line ends and Ctrl-Z mean something
    // to the parser.
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto d = ParseFilesBbs(bytes.str());
    // Counts the lists in which columns were found, for the check after the loop.
    lists += d.columns.empty() ? 0 : 1;
    std::size_t left = 0;
    for (const auto& [key, lines] : d.by_name) {
      // Only the line beside the name can carry columns; a continuation line may well begin with a
      // date. The test for an empty entry comes first, because there is no front line to look at
      // without it.
      if (!lines.empty() && std::regex_search(lines.front(), column_left)) {
        ++left;
        // Records the failure and goes on, so one run names every entry in which something was
        // left.
        ADD_FAILURE() << file.path() << ": " << key << ": " << lines.front();
      }
    }
    EXPECT_EQ(left, 0u) << file.path();
  }
  // The number belongs to the lists in that folder and changes when lists are added there. It also
  // catches a parser that finds fewer layouts while no entry happens to trip the pattern above.
  EXPECT_EQ(lists, 6u) << "lists whose columns were found";
}

// The lines before the first path line belong to the root, whose key is the empty string. The two
// path lines are written differently, in capitals and not, with backslashes and with slashes, and
// must both be known as such.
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
  // The root, CPM/UTILS and GAMES.
  ASSERT_EQ(sections.by_folder.size(), 3u);
  // Cuts one folder's table out of the same text that was searched, as the offsets count from its
  // first byte, the byte-order mark included. The encoding comes from the whole index. A key that
  // is missing makes at() throw, which fails the test.
  const auto section = [&](const std::string& key) {
    const auto& range = sections.by_folder.at(key);
    return ParseDescriptionList(content.substr(range.offset, range.length), sections.encoding);
  };
  EXPECT_EQ(Of(section(""), "README.TXT"), Lines{"Read me"});
  EXPECT_EQ(Of(section("CPM/UTILS"), "DIRUTL.COM"), Lines{"Directory lister"});
  // ZED.ZIP stands below the next path line, so it must not run over into this folder's table.
  EXPECT_EQ(Of(section("CPM/UTILS"), "ZED.ZIP"), Lines{"<none>"});
  EXPECT_EQ(Of(section("GAMES"), "ZED.ZIP"), Lines{"Zed"});
  // The drive, the slash at the start and the one at the end go, backslashes become slashes, and
  // letters become capitals. This is why "Path: /games/" above is found under GAMES.
  EXPECT_EQ(FolderKey("D:\\cpm\\Utils\\"), "CPM/UTILS");
}

// A whole disc's index is one list: each folder's table has the columns the
// index has, though it may be too short to show them.
TEST(MkcatFilesBbsTest, EachTableOfADiscIndexHasTheIndexsColumns) {
  // Folder A shows the time twice, and folder B has a single entry whose text could begin with
  // 12:00. Only the layout of the whole index can tell that it is a time column there as well.
  const std::string content =
      "path: \\A\r\n"
      "A1.ZIP  100  01-02-93  10:00  One\r\n"
      "A2.ZIP  200  01-03-93  11:00  Two\r\n"
      "path: \\B\r\n"
      "CLOCK.ZIP  300  01-04-93  12:00  clock\r\n";
  const auto sections = FindPathSections(content, Charset::kAuto);
  EXPECT_EQ(sections.layout.Describe(), "size, date (MM-DD-YY), time");
  const auto& range = sections.by_folder.at("B");
  // The layout is handed over in place of one learned from this one-line table.
  const auto b = ParseDescriptionList(content.substr(range.offset, range.length), sections.encoding,
                                      &sections.layout);
  EXPECT_EQ(Of(b, "CLOCK.ZIP"), Lines{"clock"});
  // The same table without the index's layout. Its size and date are still recognized, but the
  // single time stays, along with the two blanks after it.
  EXPECT_EQ(Of(ParseFilesBbs(content.substr(range.offset, range.length)), "CLOCK.ZIP"),
            Lines{"12:00  clock"})
      << "on its own, one time is the text's";
}

TEST(MkcatFilesBbsTest, MatchesNamesAcrossEncodings) {
  // A CP437 FILES.BBS describes a file whose name on the disc is UTF-8.
  const auto d = ParseFilesBbs("CAF\x82.ZIP  Cafe\r\n");
  // The byte 82 cannot stand alone in UTF-8, so the list is read as CP437, where it is an e with
  // an acute accent.
  EXPECT_EQ(d.encoding, Encoding::kCp437);
  // The bytes C3 A9 are that same letter in UTF-8. The lookup succeeds only if the list's name and
  // the name asked for are brought to one encoding and one case before they are compared.
  EXPECT_EQ(Of(d, "caf\xC3\xA9.zip"), Lines{"Cafe"});
}

TEST(MkcatFilesBbsTest, TakesTheEncodingOfTheWholeFile) {
  // One encoding holds for the whole file. In the second row the first line alone would pass as
  // UTF-8, but in CD CD the second byte cannot follow the first, so both lines are CP437. In the
  // last row FF FE would rule out UTF-8 too, yet they stand after Ctrl-Z, where the list has
  // ended.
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
  // Row 2 is the one with the byte-order mark. The mark must not become part of the first name, or
  // A.ZIP would not be found.
  EXPECT_EQ(Of(ParseFilesBbs(cases[2].content), "A.ZIP"), Lines{"\xC3\xA9"});
}

TEST(MkcatDescriptIonTest, ReadsPlainQuotedAndMultiLineEntries) {
  // What follows Ctrl-D decides how a backslash and an n are read. With the byte C2 after it, as
  // for notes.txt, they break the line; with other bytes, as for tc.txt, they stay two characters
  // of the text. In both cases the bytes from Ctrl-D on are no part of the description.
  const auto d = ParseDescriptIon(
      "readme.txt Read me first, caf\xC3\xA9\n"
      "\"Long File Name.doc\"  The long one\r\n"
      "notes.txt first\\nsecond\x04\xC2\n"
      "tc.txt literal \\n stays\x04\x01\x02junk\n"
      "\"unclosed.txt nothing\n");
  // The lone C2 before the line end is not valid UTF-8. If it counted, the file would be taken for
  // CP437 and the accented letter of the first entry would be read as two others.
  EXPECT_EQ(d.encoding, Encoding::kUtf8) << "the bytes after Ctrl-D do not count";
  EXPECT_EQ(Of(d, "README.TXT"), Lines{"Read me first, caf\xC3\xA9"});
  // The quotes let a name contain blanks and are not part of it. The extra blanks before the text
  // are dropped.
  EXPECT_EQ(Of(d, "long file name.doc"), Lines{"The long one"});
  EXPECT_EQ(Of(d, "notes.txt"), (Lines{"first", "second"}));
  EXPECT_EQ(Of(d, "tc.txt"), Lines{"literal \\n stays"});
  // The line whose quote is never closed makes no entry, as there is no telling where its name
  // ends.
  EXPECT_EQ(d.by_name.size(), 4u);
}

TEST(MkcatFileIdDizTest, TakesTheFirstLineWithText) {
  // Empty lines and lines of blanks are passed over, the line found is trimmed at both ends, and
  // later lines are ignored.
  EXPECT_EQ(FirstDizLine("\r\n   \r\n  Super Tool v2.1  \r\nsecond\r\n"), "Super Tool v2.1");
  // The literal is in two parts because a hex escape takes all the hex digits that follow: the
  // "af" of "after" would otherwise join the 1A. Ctrl-Z at the very start leaves no text, so the
  // result is empty.
  EXPECT_EQ(FirstDizLine("\x1A"
                         "after eof"),
            "");
  // No content at all gives the same empty result as content without text.
  EXPECT_EQ(FirstDizLine(""), "");
  // Colour codes do not count as text, so the search goes on to the second line, and the codes
  // around "Super" are removed from the result as well.
  EXPECT_EQ(FirstDizLine("\x1B[0;1;33m@X0E\r\n\x1B[1mSuper\x1B[0m Tool\r\n"), "Super Tool")
      << "a line of colour codes alone has no text";
}

}  // namespace
}  // namespace vellum::mkcat
