/*
 * Builds catalogues from disc trees made in a temporary folder and checks the archive's members,
 * the returned counts, the report file and the error texts. A test fills disc(), adjusts what
 * Options() returns, calls BuildCatalogue and reads members back with Unzip. INDEX.CDR names the
 * directories in order and is filled up to 99 lines; 01.CDR, 02.CDR and so on hold their listings
 * in records of 82 bytes, with the description from offset 33. Many checks are plain byte offsets
 * into those records, so a change of record layout moves them all.
 */
#include "mkcat/catalogue_builder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/build_error.hpp"
#include "format/listing_record.hpp"
#include "listing/listing_layout.hpp"
#include "mkcat_test_support.hpp"

namespace vellum::mkcat {
namespace {

using testing::Record;
using testing::SetDate;
using testing::Unzip;
using testing::WriteFile;
namespace fs = std::filesystem;

// The index has 99 lines however few directories there are, so a test expecting n names adds 99 -
// n empty lines: four directories go with EmptyIndexLines(95).
std::string EmptyIndexLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "\r\n";
  return lines;
}

// GoogleTest makes a new fixture object for each test, so root_ is not shared between tests. It
// does last through the loops inside one test, which is why several of them clear the disc folder
// before the next case.
class MkcatBuildTest : public ::testing::Test {
 protected:
  fs::path disc() const { return root_.path() / "disc"; }
  fs::path out() const { return root_.path() / "out"; }
  // Options() asks for disc 1 and the tests look for the archive under this name, so the two have
  // to change together.
  fs::path archive() const { return out() / "ROM1.DTA"; }

  BuildOptions Options() const {
    BuildOptions options;
    options.disc_root = disc();
    options.disc_number = 1;
    options.output_dir = out();
    return options;
  }

  // What the output folder holds besides a finished archive: staging left over.
  std::vector<std::string> OutputEntries() const {
    std::vector<std::string> names;
    // The iterator throws if the folder is missing, and its order is unspecified. Comparing the
    // result with a list is reliable for no entry or one; more names would need sorting first.
    for (const auto& entry : fs::directory_iterator(out())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  void SetUp() override {
    fs::create_directories(disc());
    fs::create_directories(out());
  }

  testing::TempDir root_;
};

TEST_F(MkcatBuildTest, RoundTripThroughZipAndUnzip) {
  const auto games = disc() / "GAMES";
  WriteFile(games / "DOOM.ZIP", std::string(12345, 'x'));
  WriteFile(games / "QUAKE.ZIP", "");
  // The mixed-case name must still be recognised as a description list. Its second line, blanks
  // and then a bar, continues DOOM.ZIP's description. For QUAKE.ZIP the "[3]" and the escape
  // sequence must both be gone from the listing.
  WriteFile(games / "Files.Bbs",
            "DOOM.ZIP  Doom shareware v1.9, the first episode of the game, all nine levels\r\n"
            "                             | Needs a 386\r\n"
            "QUAKE.ZIP [3] Clears\x1B[2J the screen? Not any more\r\n");
  // Dates are set after the contents, because writing a file again would renew its modification
  // time.
  SetDate(games / "DOOM.ZIP", 1994, 10, 3);
  SetDate(games / "QUAKE.ZIP", 1996, 6, 22);

  const auto utils = disc() / "utils";
  WriteFile(utils / "long name.txt", "12");
  WriteFile(utils / "DESCRIPT.ION", "\"long name.txt\" A long name\r\n");
  WriteFile(utils / "FILES.BBS", "PKZ204G.ZIP\r\n");  // no text: the DIZ still counts
  // The blank line that opens the DIZ must not take a record: the listing starts with the PKZIP
  // line. ASSERT stops the test here if the zip could not be made, since file_size below would
  // throw.
  ASSERT_TRUE(testing::MakeZipWithDiz(utils / "PKZ204G.ZIP",
                                      "\r\nPKZIP 2.04g  The zip program\r\nline two\r\n"));
  SetDate(utils / "long name.txt", 2000, 1, 1);
  SetDate(utils / "PKZ204G.ZIP", 1993, 2, 1);
  const auto zip_size = std::to_string(fs::file_size(utils / "PKZ204G.ZIP"));

  // An empty folder still gets a directory, with an empty listing, while .hidden gets none. That
  // makes four: the root, EMPTY, GAMES and utils.
  fs::create_directories(disc() / "EMPTY");
  fs::create_directories(disc() / ".hidden");
  WriteFile(disc() / "ROOT.TXT", "files at the top have a directory of their own");
  SetDate(disc() / "ROOT.TXT", 1995, 5, 5);

  const auto report = BuildCatalogue(Options());
  EXPECT_EQ(report.directories, 4u);
  // DOOM.ZIP, QUAKE.ZIP, long name.txt, PKZ204G.ZIP and ROOT.TXT. The three description lists that
  // were read are not counted as listed files.
  EXPECT_EQ(report.files, 5u);
  EXPECT_EQ(report.replaced_characters, 0u);
  EXPECT_EQ(OutputEntries(), std::vector<std::string>{"ROM1.DTA"});

  EXPECT_EQ(Unzip(archive(), "INDEX.CDR"),
            "(root folder)\r\nEMPTY\r\nGAMES\r\nutils\r\n" + EmptyIndexLines(95));
  EXPECT_EQ(Unzip(archive(), "01.CDR"), Record("ROOT.TXT           46  05-05-95"));
  EXPECT_EQ(Unzip(archive(), "02.CDR"), "");
  const std::string games_listing = Unzip(archive(), "03.CDR");
  // Text wraps at a word: "Doom shareware v1.9, the first episode of the" is 45 characters, and "
  // game," would make it 51, more than the 47 columns from offset 33 to 80. Continued lines leave
  // the name, size and date columns blank.
  EXPECT_EQ(
      games_listing,
      Record("DOOM.ZIP        12345  10-03-94  Doom shareware v1.9, the first episode of the") +
          Record("                                 game, all nine levels") +
          Record("                                 Needs a 386") +
          Record("QUAKE.ZIP           0  06-22-96  Clears the screen? Not any more"));
  // The zip's size depends on the tool that made it, so it is read from the disc and right-aligned
  // here. Name and size together end at offset 21: 11 characters of name plus a field of 10, so a
  // size of three digits gets seven spaces before it.
  EXPECT_EQ(Unzip(archive(), "04.CDR"),
            Record("long name.txt       2  01-01-00  A long name") +
                Record("PKZ204G.ZIP" + std::string(10 - zip_size.size(), ' ') + zip_size +
                       "  02-01-93  PKZIP 2.04g  The zip program") +
                Record("                                 line two"));

  // Shown without its columns 23 and 32, the line stands under the heading.
  const std::string heading = "File Name        Size   Date   D e s c r i p t i o n";
  const std::string shown = format::DisplayForm(games_listing.substr(0, 80));
  // Both strings are 52 characters long. The size ends at offset 20, under the last letter of
  // "Size", and the description starts at offset 31, under the "D".
  EXPECT_EQ(shown.substr(0, heading.size()),
            /*       */ "DOOM.ZIP        12345 10-03-94 Doom shareware v1.9, ");
}

TEST_F(MkcatBuildTest, NamesTheListingShowsShortAreKeptWholeInTheTableOfNames) {
  WriteFile(disc() / "D" / "hacker style text reader maker.zip", "1");
  WriteFile(disc() / "D" / "hacker style text reader other.zip", "2");
  WriteFile(disc() / "D" / "My File.txt", "3");
  WriteFile(disc() / "D" / "PLAIN.TXT", "4");
  WriteFile(disc() / "E" / "ONLY.TXT", "5");
  BuildCatalogue(Options());
  const auto listing = Unzip(archive(), "01.CDR");
  // ASSERT rather than EXPECT, because substr throws when its start lies past the end; a listing
  // that is too short should fail here with its size shown.
  ASSERT_EQ(listing.size(), 4u * 82);
  // Files in the folder's name order, letter case aside.
  EXPECT_EQ(listing.substr(0, 19), "hacker style#1.zip ");
  EXPECT_EQ(listing.substr(82, 19), "hacker style#2.zip ");
  EXPECT_EQ(listing.substr(164, 12), "My File.txt ");
  EXPECT_EQ(listing.substr(246, 10), "PLAIN.TXT ");
  // A line holds the directory's number, the record's number within that listing and the full
  // name. "My File.txt" is in the table although its record shows it whole; PLAIN.TXT and the
  // second directory's ONLY.TXT are not.
  EXPECT_EQ(Unzip(archive(), "NAMES.CDR"),
            "01 00001 hacker style text reader maker.zip\r\n"
            "01 00002 hacker style text reader other.zip\r\n"
            "01 00003 My File.txt\r\n");
}

TEST_F(MkcatBuildTest, ADiscWhoseNamesAllShowWholeHasNoTableOfNames) {
  WriteFile(disc() / "D" / "PLAIN.TXT", "4");
  BuildCatalogue(Options());
  EXPECT_EQ(Unzip(archive(), "NAMES.CDR"), "");
}

TEST_F(MkcatBuildTest, ZipNamesAreNotPatterns) {
  // unzip would read "a1.zip" for the pattern "a[1].zip".
  ASSERT_TRUE(testing::MakeZipWithDiz(disc() / "D" / "a[1].zip", "Bracketed\r\n"));
  ASSERT_TRUE(testing::MakeZipWithDiz(disc() / "D" / "a1.zip", "Plain\r\n"));
  // A name starting with a dash could be taken for an option when it is handed to a command-line
  // tool, so its DIZ must be found as well.
  ASSERT_TRUE(testing::MakeZipWithDiz(disc() / "D" / "-v.zip", "Dash\r\n"));
  BuildCatalogue(Options());
  const auto listing = Unzip(archive(), "01.CDR");
  ASSERT_EQ(listing.size(), 3u * 82);
  // In name order "-v.zip" comes first, and "a1.zip" comes before "a[1].zip" because '1' sorts
  // before '['. If brackets were read as a pattern, the third record would say "Plain".
  EXPECT_EQ(listing.substr(33, 4), "Dash");
  EXPECT_EQ(listing.substr(82 + 33, 5), "Plain");
  EXPECT_EQ(listing.substr(164 + 33, 9), "Bracketed");
}

TEST_F(MkcatBuildTest, DirsFileChoosesOrderAndShownNames) {
  fs::create_directories(disc() / "B");
  fs::create_directories(disc() / "A" / "inner");
  WriteFile(disc() / "A" / "inner" / "X.TXT", "");
  WriteFile(disc() / "ROOT.TXT", "");
  // A tab or a run of spaces ends the folder, and the rest of the line is the name to show, with
  // its quotes and trailing space kept. The blank line is skipped and a lone backslash stands for
  // the root, which here comes last because the list puts it there.
  WriteFile(root_.path() / "dirs.txt",
            "B\r\n\nA/inner\tInner \xE2\x82\xAC stuff, \"quoted\" \r\n\\     The root\r\n");
  auto options = Options();
  options.dirs_file = root_.path() / "dirs.txt";
  const auto report = BuildCatalogue(options);
  EXPECT_EQ(report.replaced_characters, 1u) << "the euro sign has no CP437 form";
  EXPECT_EQ(Unzip(archive(), "INDEX.CDR"),
            "B\r\nInner ? stuff, \"quoted\" \r\nThe root\r\n" + EmptyIndexLines(96));
  EXPECT_EQ(Unzip(archive(), "02.CDR").substr(82, 5), "X.TXT") << "after the heading /A/inner";
  EXPECT_EQ(Unzip(archive(), "03.CDR").substr(0, 8), "ROOT.TXT") << "the root needs no heading";
}

TEST_F(MkcatBuildTest, DirsFileMayNotLeaveTheDisc) {
  fs::create_directories(disc() / "A");
  for (const std::string_view line : {"../out", "/etc", "MISSING", "A/../../out", "\\a"}) {
    WriteFile(root_.path() / "dirs.txt", "A\n" + std::string(line) + "\n");
    auto options = Options();
    options.dirs_file = root_.path() / "dirs.txt";
    try {
      BuildCatalogue(options);
      // ADD_FAILURE records the failure and carries on, so the remaining lines are still tried. An
      // exception of another type is not caught here and fails the test.
      ADD_FAILURE() << line << " was accepted";
    } catch (const BuildError& e) {
      EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(OutputEntries().empty());
}

TEST_F(MkcatBuildTest, AnAreaListPastTheListCapIsRefusedWithoutReadingItWhole) {
  fs::create_directories(disc() / "A");
  const auto list = root_.path() / "dirs.txt";
  WriteFile(list, "A\n");
  // The ULL matters: 3 << 30 does not fit in a 32-bit int.
  fs::resize_file(list, 3ULL << 30);  // sparse: takes no disc space
  auto options = Options();
  options.dirs_file = list;
  try {
    BuildCatalogue(options);
    ADD_FAILURE() << "a 3 GiB area list was accepted";
  } catch (const BuildError& e) {
    EXPECT_NE(std::string(e.what()).find("too large to read"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(OutputEntries().empty());
}

TEST_F(MkcatBuildTest, NamesWithoutCp437FormBecomeQuestionMarksAndAreCounted) {
  // The folder's name is two characters without a CP437 form and the file's name has one, which
  // gives the three replacements expected below; the folder's name is counted once although three
  // files lie in it.
  WriteFile(disc() / "\xE6\x97\xA5\xE6\x9C\xAC" / "\xF0\x9F\x98\x80.txt", "");
  WriteFile(disc() / "\xE6\x97\xA5\xE6\x9C\xAC" / "caf\xC3\xA9.txt", "");
  // The lone byte 82 is not valid UTF-8, so this name is taken as CP437 already and passes
  // unchanged. The name above it reaches the same byte by conversion from UTF-8.
  WriteFile(disc() / "\xE6\x97\xA5\xE6\x9C\xAC" / "DOS\x82.TXT", "");
  const auto report = BuildCatalogue(Options());
  EXPECT_EQ(report.replaced_characters, 3u);
  EXPECT_EQ(Unzip(archive(), "INDEX.CDR").substr(0, 4), "??\r\n");
  const auto listing = Unzip(archive(), "01.CDR");
  ASSERT_EQ(listing.size(), 3u * 82);
  EXPECT_EQ(listing.substr(0, 9), "caf\x82.txt ");
  EXPECT_EQ(listing.substr(82, 8), "DOS\x82.TXT") << "CP437 bytes are kept";
  EXPECT_EQ(listing.substr(164, 6), "?.txt ");
}

TEST_F(MkcatBuildTest, OfTwoListsOfOneKindInAFolderOneIsReadTheOtherListed) {
  WriteFile(disc() / "A" / "ZED.ZIP", "");
  WriteFile(disc() / "A" / "INDEX.TXT", "ZED.ZIP  From INDEX.TXT\r\n");
  WriteFile(disc() / "A" / "00_INDEX.TXT", "ZED.ZIP  From 00_INDEX.TXT\r\n");
  WriteFile(disc() / "B" / "ZED.ZIP", "");
  // Two names that differ in letter case alone need a case-sensitive file system; elsewhere the
  // second write would replace the first file.
  WriteFile(disc() / "B" / "files.bbs", "ZED.ZIP  From files.bbs\r\n");
  WriteFile(disc() / "B" / "FILES.BBS", "ZED.ZIP  From FILES.BBS\r\n");
  const auto report = BuildCatalogue(Options());
  const auto a = Unzip(archive(), "01.CDR");
  ASSERT_EQ(a.size(), 2u * 82);
  EXPECT_EQ(a.substr(0, 9), "INDEX.TXT");
  EXPECT_EQ(a.substr(82 + 33, 18), "From 00_INDEX.TXT ") << "00_INDEX.TXT goes before INDEX.TXT";
  const auto b = Unzip(archive(), "02.CDR");
  ASSERT_EQ(b.size(), 2u * 82);
  EXPECT_EQ(b.substr(0, 9), "files.bbs");
  EXPECT_EQ(b.substr(82 + 33, 15), "From FILES.BBS ") << "the first in name order";
  EXPECT_EQ(report.files, 4u);
  // The four listed files plus the two lists that were read, one in each folder.
  EXPECT_EQ(report.files_on_disc, 6u) << "every file listed or named";
}

TEST_F(MkcatBuildTest, MoreThan99DirectoriesNeedFirst99AndTheErrorSaysWhy) {
  struct Case {
    const char* what;
    int folders;
    bool root_file;
    bool area_list;
    std::string error;
    // It starts with a line break so that a whole line is matched. With 99 directories there are
    // no empty lines after it, so the last name ends the index.
    std::string index_end;  // of the index kept with --first-99
  } cases[] = {
      {"100 folders", 100, false, false,
       "100 top-level folders, but a disc's index holds at most 99", "\r\nF1099\r\n"},
      {"99 folders and the root's files", 99, true, false,
       "the files at the disc's root take directory 1 \"(root folder)\", which leaves 98 of the "
       "index's 99 directories for the disc's 99 top-level folders",
       "\r\nF1098\r\n"},
      {"an area list of 100", 100, true, true, "the area list names 100 folders", "\r\nF1099\r\n"},
  };
  for (const auto& c : cases) {
    fs::remove_all(disc());
    // The case before left its archive here, and the check after the refusal needs an empty
    // folder.
    fs::remove_all(out());
    fs::create_directories(out());
    std::string areas;
    for (int i = 1; i <= c.folders; ++i) {
      // Counting from 1001 keeps the names equally long, so name order is also number order and
      // the last folder kept can be worked out: F1099, or F1098 when the root takes a directory.
      const auto name = "F" + std::to_string(1000 + i);
      fs::create_directories(disc() / name);
      areas += name + "\n";
    }
    if (c.root_file) WriteFile(disc() / "ROOT.TXT", "");
    WriteFile(root_.path() / "areas.txt", areas);
    auto options = Options();
    if (c.area_list) options.dirs_file = root_.path() / "areas.txt";
    try {
      BuildCatalogue(options);
      ADD_FAILURE() << c.what << " were accepted";
    } catch (const BuildError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.what << ": " << e.what();
      const bool names_group = std::string(e.what()).find("--group") != std::string::npos;
      // The message points to --group when the folders come from the disc, but not when an area
      // list chose them.
      EXPECT_EQ(names_group, !c.area_list) << c.what << ": " << e.what();
    }
    EXPECT_TRUE(OutputEntries().empty()) << c.what;

    options.first_99 = true;
    EXPECT_EQ(BuildCatalogue(options).directories, 99u) << c.what;
    const auto index = Unzip(archive(), "INDEX.CDR");
    EXPECT_TRUE(index.ends_with(c.index_end)) << c.what << ": the last folders are left out";
    // With an area list the root gets a directory if the list names it; its files alone do not add
    // one.
    EXPECT_EQ(index.starts_with("(root folder)\r\n"), c.root_file && !c.area_list) << c.what;
  }
}

TEST_F(MkcatBuildTest, GroupPutsRunsOfFoldersIntoAtMost99Directories) {
  struct Case {
    const char* what;
    int folders;
    bool root_file;
    std::vector<std::string> index;  // the lines shown, from the first
    std::string last;                // the index's last line with a name
    // Folders in the first listing, where the larger groups come first. The listing is checked
    // when this is above 1; it is 0 where 01.CDR belongs to the root.
    std::size_t first_listing_folders;
  } cases[] = {
      // 250 = 52 x 3 + 47 x 2
      {"250 folders", 250, false, {"F1001 - F1003", "F1004 - F1006"}, "F1249 - F1250", 3},
      // 98 left by the root: 250 = 54 x 3 + 44 x 2
      {"250 folders and the root's files",
       250,
       true,
       {"(root folder)", "F1001 - F1003"},
       "F1249 - F1250",
       0},
      {"2121 folders", 2121, false, {"F1001 - F1022"}, "F3101 - F3121", 22},
      {"99 folders, which need no group", 99, false, {"F1001", "F1002"}, "F1099", 1},
  };
  for (const auto& c : cases) {
    // The output folder is not cleared, so from the second case on the build has to replace an
    // archive that is already there.
    fs::remove_all(disc());
    for (int i = 1; i <= c.folders; ++i) {
      const auto name = "F" + std::to_string(1000 + i);
      WriteFile(disc() / name / (name + ".TXT"), "");
    }
    if (c.root_file) WriteFile(disc() / "ROOT.TXT", "");
    auto options = Options();
    options.group = true;
    const auto report = BuildCatalogue(options);
    EXPECT_EQ(report.files, static_cast<std::size_t>(c.folders + (c.root_file ? 1 : 0)))
        << c.what << ": every file listed";
    const auto index = Unzip(archive(), "INDEX.CDR");
    std::string start;
    for (const auto& line : c.index) start += line + "\r\n";
    EXPECT_TRUE(index.starts_with(start)) << c.what << ":\n" << index.substr(0, 80);
    EXPECT_NE(index.find("\r\n" + c.last + "\r\n"), std::string::npos) << c.what;
    EXPECT_EQ(report.directories, std::min<std::size_t>(99, c.folders + (c.root_file ? 1 : 0)))
        << c.what;
    if (c.first_listing_folders > 1) {
      // A heading and a file for each folder, in order.
      const auto first = Unzip(archive(), "01.CDR");
      EXPECT_EQ(first.size(), c.first_listing_folders * 2 * 82) << c.what;
      // A folder takes two records, 164 bytes. The second condition keeps substr from throwing
      // when the listing is shorter than the size check above expected.
      for (std::size_t i = 0; i < c.first_listing_folders && i * 164 < first.size(); ++i) {
        const auto name = "F" + std::to_string(1001 + i);
        EXPECT_NE(first.substr(i * 164, 80).find(" /" + name + " "), std::string::npos) << c.what;
        EXPECT_TRUE(first.substr(i * 164 + 82).starts_with(name + ".TXT")) << c.what;
      }
    }
  }
}

TEST_F(MkcatBuildTest, ARootHoldingOnlyADescriptionListHasItReadAndNamedAsOne) {
  struct Case {
    std::string name;
    std::string content;
    std::string report;  // besides A's own lines
    std::size_t described_missing;
  } cases[] = {
      {"FILES.BBS", "GONE.ZIP  Not on the disc\r\nGAMES  the area of games\r\n",
       "FILES.BBS\tdescription file\nGONE.ZIP\tdescribed in a list, not on the disc\n", 1},
      {"descript.ion", "GONE.ZIP Not on the disc\r\n", "descript.ion\tdescription file\n", 0},
      {"00-INDEX.TXT", "path: \\A\r\nX.TXT  1  01-01-90  From the disc's index\r\npath: \\B\r\n",
       "00-INDEX.TXT\tdescription file\n", 0},
  };
  for (const auto& c : cases) {
    fs::remove_all(disc());
    WriteFile(disc() / c.name, c.content);
    WriteFile(disc() / "A" / "X.TXT", "");
    auto options = Options();
    options.report_file = root_.path() / "report.txt";
    const auto report = BuildCatalogue(options);
    // A list alone does not give the root a directory, so A is number 1. The list still counts as
    // a file on the disc, left out as a description file and not as one that nothing lists.
    EXPECT_EQ(Unzip(archive(), "INDEX.CDR"), "A\r\n" + EmptyIndexLines(98)) << c.name;
    EXPECT_EQ(report.files, 1u) << c.name;
    EXPECT_EQ(report.files_on_disc, 2u) << c.name;
    EXPECT_EQ(report.LeftOut(LeftOutReason::kDescriptionFile), 1u) << c.name;
    EXPECT_EQ(report.LeftOut(LeftOutReason::kNotListed), 0u) << c.name;
    EXPECT_EQ(report.described_missing, c.described_missing) << c.name;
    EXPECT_EQ(testing::ReadFile(root_.path() / "report.txt"), c.report) << c.name;
  }
}

TEST_F(MkcatBuildTest, FilesPastTheViewersRecordCountAreLeftOutAndNamed) {
  // The folder's files, 30 records each and one of 7, fill the listing to the
  // last record the viewer can count; the sub-folder's file would need a
  // heading and a record more.
  std::string bbs;
  // With the present limits this is 32767 / 30 = 1092, leaving 7 records, so the loop makes 1093
  // files. The remainder must not be 0: the last file takes a record for its first line in any
  // case, and the total would then be one too many.
  const std::size_t full_files = kMaxListingRecords / kMaxDescriptionLines;
  for (std::size_t i = 0; i <= full_files; ++i) {
    const auto name = "F" + std::to_string(10000 + i) + ".TXT";
    WriteFile(disc() / "BIG" / name, "");
    bbs += name + " first line\r\n";
    const auto lines =
        i < full_files ? kMaxDescriptionLines : kMaxListingRecords % kMaxDescriptionLines;
    for (std::size_t line = 1; line < lines; ++line) bbs += " | more\r\n";
  }
  WriteFile(disc() / "BIG" / "FILES.BBS", bbs);
  WriteFile(disc() / "BIG" / "SUB" / "TWO.TXT", "");
  auto options = Options();
  options.report_file = root_.path() / "report.txt";
  const auto report = BuildCatalogue(options);
  EXPECT_EQ(Unzip(archive(), "01.CDR").size(), kMaxListingRecords * 82);
  EXPECT_EQ(report.files, full_files + 1);
  EXPECT_EQ(report.LeftOut(LeftOutReason::kListingFull), 1u);
  EXPECT_EQ(testing::ReadFile(root_.path() / "report.txt"),
            "BIG/FILES.BBS\tdescription file\n"
            "BIG/SUB/TWO.TXT\tlisting full (32767 records)\n");
}

TEST_F(MkcatBuildTest, UnwritableOutputIsAnErrorNamingIt) {
  fs::create_directories(disc() / "A");
  WriteFile(root_.path() / "plain-file", "");
  // A folder below a plain file, a plain file in the folder's place, and /proc, which takes no new
  // files even from root. Removing write permission would not stop a test run as root.
  for (const fs::path& output :
       {root_.path() / "plain-file" / "sub", root_.path() / "plain-file", fs::path("/proc")}) {
    auto options = Options();
    options.output_dir = output;
    try {
      BuildCatalogue(options);
      ADD_FAILURE() << output << " was written";
    } catch (const BuildError& e) {
      EXPECT_NE(std::string(e.what()).find(output.string()), std::string::npos) << e.what();
    }
  }
}

TEST_F(MkcatBuildTest, StopRequestLeavesNothingBehind) {
  // One file: the first question comes while listing it, the second on the
  // walk for what no directory lists (from the root, which has no files), the
  // third after zip has written the archive, before the rename.
  fs::create_directories(disc() / "A");
  WriteFile(disc() / "C" / "X.TXT", "");
  for (int stop_at : {1, 2, 3}) {
    auto options = Options();
    // The report is put in the output folder so that the one check below covers it as well as the
    // archive and its staging.
    options.report_file = out() / "left-out.txt";
    int asked = 0;
    // Answers yes to exactly one question. The count compared below shows that the build got that
    // far and did not ask again after the yes; a question added to the builder shifts the three
    // places.
    options.stop_requested = [&] { return ++asked == stop_at; };
    EXPECT_THROW(BuildCatalogue(options), Interrupted) << stop_at;
    EXPECT_EQ(asked, stop_at);
    EXPECT_TRUE(OutputEntries().empty()) << stop_at << ": no archive, no report";
  }
}

}  // namespace
}  // namespace vellum::mkcat
