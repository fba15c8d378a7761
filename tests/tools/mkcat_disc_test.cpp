// A small disc in the shape of a real shareware CD: nested folders, root
// files, FILES.BBS of several dialects with banners, a folder described only
// by its 00_INDEX.TXT, a whole-disc index with "path:" lines, duplicates, a
// file listed but absent, CP437 box art, a UTF-8 list, symbolic links.
#include <gtest/gtest.h>

#include "discs/disc_tree.hpp"
#include "images/disc_image.hpp"
#include "mkcat/catalogue_builder.hpp"
#include "mkcat/summary.hpp"
#include "mkcat_test_support.hpp"

namespace vellum::mkcat {
namespace {

using testing::Record;
using testing::SetDate;
using testing::Unzip;
using testing::WriteFile;
namespace fs = std::filesystem;

// Parentheses matter here: braces would make a string of two characters instead of 32 copies of
// byte CD, the double line of CP437.
const std::string kRule32(32, '\xCD');

// A heading record as the tool writes it, for a path that fits one record.
std::string Heading(const std::string& path) {
  // Fills the record to 80 columns before the CR LF: 32 rule bytes, two spaces, the path and the
  // rest. "/CPM/UTILS" has 10 bytes, so 36 more follow it. A path over 46 bytes would wrap the
  // unsigned subtraction and make the string constructor throw.
  return kRule32 + " " + path + " " + std::string(80 - 34 - path.size(), '\xCD') + "\r\n";
}

// The expected index has a fixed 99 lines, names first and blank lines after them: six names are
// followed by 93 empty lines. Leaving the blanks out would make the comparisons with INDEX.CDR and
// PATHS.CDR fail.
std::string IndexLines(const std::vector<std::string>& names) {
  std::string index;
  for (const auto& name : names) index += name + "\r\n";
  for (std::size_t i = names.size(); i < 99; ++i) index += "\r\n";
  return index;
}

// Disc, output folder and report sit side by side under one temporary root, so what a build writes
// never becomes part of the tree it catalogues and the file counts stay fixed. Tests take
// Options(), change what they need, call BuildCatalogue, then read the archive back with Unzip.
class MkcatDiscTest : public ::testing::Test {
 protected:
  fs::path disc() const { return root_.path() / "disc"; }
  fs::path out() const { return root_.path() / "out"; }
  fs::path archive() const { return out() / "ROM1.DTA"; }
  fs::path report_file() const { return root_.path() / "left-out.txt"; }

  // The date is set after the content because writing a file renews its modification time. Size
  // and date both show up in the listings, so they must be exact: 42 bytes on 1994-09-14 is listed
  // as "42  09-14-94".
  void File(const std::string& path, std::size_t size, int year, int month, int day) {
    WriteFile(disc() / path, std::string(size, 'x'));
    SetDate(disc() / path, year, month, day);
  }

  // The tests count on exactly 17 non-folder entries, symbolic links included, and nine folders
  // below the root. Adding or removing anything here changes the totals and the left-out counts in
  // several tests.
  void SetUp() override {
    fs::create_directories(out());
    File("README.TXT", 42, 1994, 9, 14);
    // The size given for README.TXT, 1234, differs on purpose from the 42 bytes on the disc, and
    // the listing must show 42. After the "path:" line the entries describe another folder, so
    // CAKE.TXT gets its text from here although TEXT/RECIPES has no list of its own.
    WriteFile(disc() / "00-INDEX.TXT",
              "Index of the Walnut disc\r\n"
              "README.TXT     1234  09-14-94  Start here\r\n"
              "\r\n"
              "path: \\TEXT\\RECIPES\r\n"
              "Name        Size   Date      Description\r\n"
              "----------- ------ --------- -----------\r\n"
              "CAKE.TXT    7,571  19-Jul-91 [03] 1950's recipes\r\n"
              "                             | cakes and pies\r\n");
    File("TEXT/RECIPES/CAKE.TXT", 7571, 1991, 7, 19);

    // The boxed banner and the uploader's line must not become descriptions. DIRUTL.COM is given
    // as 16,189 bytes but has 100; its date is followed by the mark FB, its text runs on to a
    // second line, and its second entry must lose to the first.
    WriteFile(disc() / "CPM/FILES.BBS",
              "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
              "\xBA CP/M tools \xBA\r\n"
              "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"
              "   Uploaded by the sysop\r\n"
              "DIRUTL.COM  16,189  7-19-91\xFB  Directory lister\r\n"
              "                               | for CP/M 2.2\r\n"
              "DIRUTL.COM  The same file again\r\n"
              "GONE.ZIP    1024 01-01-90 Not on the disc\r\n");
    File("CPM/DIRUTL.COM", 100, 1991, 7, 19);
    // This list has a date as YYMMDD and no size, and its continuation starts with "+" where the
    // CPM list uses "|".
    WriteFile(disc() / "CPM/UTILS/00_INDEX.TXT",
              "SWEEP.COM    930914  Sweeps the disk\r\n"
              "+ and the directory\r\n");
    File("CPM/UTILS/SWEEP.COM", 10, 1993, 9, 14);
    // Here the bar stands on the entry's own line, between date and text, so it is a separator and
    // not a continuation.
    WriteFile(disc() / "CPM/UTILS/DISK/FILES.BBS", "FORMAT.COM   5  01-02-93 | Formats a disk\r\n");
    File("CPM/UTILS/DISK/FORMAT.COM", 5, 1993, 1, 2);

    // EMPTY still takes a place in the index, and both folders count among the nine, though
    // neither yields a listing line.
    fs::create_directories(disc() / "EMPTY/INNER");

    // Valid UTF-8 by accident: "═╗" spells U+037B.
    WriteFile(disc() / "GAMES/FILES.BBS", "ARCADE.ZIP  \xCD\xBB Arcade classics \xCD\xBB\r\n");
    File("GAMES/ARCADE.ZIP", 2048, 1992, 2, 29);
    WriteFile(disc() / "GAMES/.hidden", "");
    // Three kinds of link that must not be followed: one that points to itself, one to nothing,
    // and one to the disc's root, which would lead the scan round through GAMES again.
    fs::create_symlink("self", disc() / "GAMES/self");
    fs::create_symlink("nowhere", disc() / "GAMES/dangling");
    fs::create_directory_symlink("..", disc() / "GAMES/up");

    // É and é are two bytes each here and one byte each in CP437 (90 and 82), so both the file's
    // name and its description have to be converted.
    WriteFile(disc() / "UTF/FILES.BBS", "CAF\xC3\x89.TXT  Caf\xC3\xA9 menu\r\n");
    File("UTF/CAF\xC3\x89.TXT", 3, 2001, 12, 31);
  }

  // The area list, top_only and charset keep their defaults, so a test that changes one of them
  // tests that option alone.
  BuildOptions Options() const {
    BuildOptions options;
    options.disc_root = disc();
    options.output_dir = out();
    options.report_file = report_file();
    return options;
  }

  testing::TempDir root_;
};

TEST_F(MkcatDiscTest, EveryFileIsListedOnceUnderItsFolderOrNamed) {
  const auto report = BuildCatalogue(Options());

  // The root's own files come first as a directory of their own, which sets the numbers of the
  // listings: 01.CDR is the root, 02.CDR is CPM, 03.CDR is EMPTY and so on.
  EXPECT_EQ(Unzip(archive(), "INDEX.CDR"),
            IndexLines({"(root folder)", "CPM", "EMPTY", "GAMES", "TEXT", "UTF"}));
  // Each directory's folder on the disc, for the web site's links to files.
  EXPECT_EQ(Unzip(archive(), "PATHS.CDR"),
            IndexLines({"/", "/CPM", "/EMPTY", "/GAMES", "/TEXT", "/UTF"}));
  // Name and size fill 21 columns, then come two spaces, eight for the date and two more, so a
  // description starts after 33 columns. That is why continuation lines are indented by 33 spaces.
  EXPECT_EQ(Unzip(archive(), "01.CDR"), Record("README.TXT         42  09-14-94  Start here"));
  // A folder's own files come before its sub-folders, which follow in the same listing under
  // headings with their full paths. CPM itself gets no heading, as the index already names it.
  EXPECT_EQ(Unzip(archive(), "02.CDR"),
            Record("DIRUTL.COM        100  07-19-91  Directory lister") +
                Record(std::string(33, ' ') + "for CP/M 2.2") + Heading("/CPM/UTILS") +
                Record("SWEEP.COM          10  09-14-93  Sweeps the disk") +
                Record(std::string(33, ' ') + "and the directory") + Heading("/CPM/UTILS/DISK") +
                Record("FORMAT.COM          5  01-02-93  Formats a disk"));
  EXPECT_EQ(Unzip(archive(), "03.CDR"), "") << "empty folders get no heading";
  EXPECT_EQ(Unzip(archive(), "04.CDR"),
            Record("ARCADE.ZIP       2048  02-29-92  \xCD\xBB Arcade classics \xCD\xBB"));
  // TEXT holds no files itself, so its listing opens with the sub-folder's heading. The "[03]"
  // before the description is gone.
  EXPECT_EQ(Unzip(archive(), "05.CDR"),
            Heading("/TEXT/RECIPES") + Record("CAKE.TXT         7571  07-19-91  1950's recipes") +
                Record(std::string(33, ' ') + "cakes and pies"));
  EXPECT_EQ(Unzip(archive(), "06.CDR"), Record("CAF\x90.TXT            3  12-31-01  Caf\x82 menu"));

  // Six directories are the root and the five top folders; the nine folders leave out the root but
  // count the nested ones and the empty ones.
  EXPECT_EQ(report.directories, 6u);
  EXPECT_EQ(report.folders, 9u);
  EXPECT_EQ(report.files, 7u);
  // The totals must balance: 7 listed, 6 description files, 1 hidden and 3 links make 17. GONE.ZIP
  // is not among them, as it exists only in a list.
  EXPECT_EQ(report.files_on_disc, 17u);
  EXPECT_EQ(report.LeftOut(LeftOutReason::kDescriptionFile), 6u);
  EXPECT_EQ(report.LeftOut(LeftOutReason::kHidden), 1u);
  EXPECT_EQ(report.LeftOut(LeftOutReason::kSymbolicLink), 3u);
  EXPECT_EQ(report.duplicates, 1u);
  EXPECT_EQ(report.described_missing, 1u);
  EXPECT_EQ(report.replaced_characters, 0u);
  // GAMES/FILES.BBS is valid UTF-8 too, yet must be missing here: its bytes CD BB were meant as
  // box art.
  EXPECT_EQ(report.utf8_files, std::vector<std::string>{"UTF/FILES.BBS"});

  const auto lines = SummaryLines(report);
  // An ASSERT, because the checks below index up to lines[6] and would read past the end of a
  // shorter vector.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1],
            "17 files on the disc in 9 folders: 7 listed, 10 left out (6 description files, "
            "1 hidden, 3 symbolic links)");
  EXPECT_EQ(lines[2],
            "description lists: 1 name listed twice (the first entry kept), 1 file described "
            "but not on the disc");
  // Each list whose columns were taken off, with what they were.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 6),
            (std::vector<std::string>{
                "columns taken off: FILES.BBS in CPM: size, date (M-DD-YY), new-file mark",
                "columns taken off: 00_INDEX.TXT in CPM/UTILS: date (YYMMDD)",
                "columns taken off: FILES.BBS in CPM/UTILS/DISK: size, date (MM-DD-YY)"}));
  EXPECT_EQ(lines[6], "read as UTF-8: UTF/FILES.BBS");

  // Lines are searched for one by one, so this test does not fix their order. GONE.ZIP is named
  // here although it is no file on the disc.
  auto left_out = testing::ReadFile(report_file());
  for (const auto* line : {"00-INDEX.TXT\tdescription file\n", "CPM/FILES.BBS\tdescription file\n",
                           "CPM/GONE.ZIP\tdescribed in a list, not on the disc\n",
                           "CPM/UTILS/00_INDEX.TXT\tdescription file\n", "GAMES/.hidden\thidden\n",
                           "GAMES/self\tsymbolic link\n", "GAMES/dangling\tsymbolic link\n",
                           "GAMES/up\tsymbolic link\n"}) {
    EXPECT_NE(left_out.find(line), std::string::npos) << line << "in\n" << left_out;
  }
}

TEST_F(MkcatDiscTest, AnAreaListNamesTheDirectoriesInTheDiscsOwnForm) {
  // The list begins with a UTF-8 byte order mark and ends with 1A, the DOS end-of-file character;
  // neither may show up in a name. Paths come in other capitals than the disc's, with either
  // slash, and the last has no description.
  WriteFile(root_.path() / "areas.txt",
            "\xEF\xBB\xBF\\cpm\\utils                       CP/M utilities\r\n"
            "/Games/   Games of the month\r\n"
            "\\CPM\\UTILS\\DISK\r\n\x1A");
  auto options = Options();
  options.dirs_file = root_.path() / "areas.txt";
  const auto report = BuildCatalogue(options);

  // Directories are numbered in the order of the area list, and one without a description is shown
  // by its path as written there.
  EXPECT_EQ(Unzip(archive(), "INDEX.CDR"),
            IndexLines({"CP/M utilities", "Games of the month", "\\CPM\\UTILS\\DISK"}));
  // A directory shown by an area's name has its path in a heading first.
  EXPECT_EQ(Unzip(archive(), "01.CDR"),
            Heading("/CPM/UTILS") + Record("SWEEP.COM          10  09-14-93  Sweeps the disk") +
                Record(std::string(33, ' ') + "and the directory"))
      << "DISK is a directory of its own, not listed twice";
  EXPECT_EQ(Unzip(archive(), "02.CDR"),
            Heading("/GAMES") +
                Record("ARCADE.ZIP       2048  02-29-92  \xCD\xBB Arcade classics \xCD\xBB"));
  // No heading here, unlike the two above: the index already shows this directory by its path.
  EXPECT_EQ(Unzip(archive(), "03.CDR"), Record("FORMAT.COM          5  01-02-93  Formats a disk"));
  EXPECT_EQ(report.files, 3u);
  EXPECT_EQ(report.files_on_disc, 17u);
  // The root, CPM, TEXT and UTF are in no area: their files and lists (the
  // whole-disc index is a description file all the same).
  EXPECT_EQ(report.LeftOut(LeftOutReason::kNotListed), 6u);
  const auto left_out = testing::ReadFile(report_file());
  EXPECT_NE(left_out.find("CPM/DIRUTL.COM\tin no folder of the area list\n"), std::string::npos);
  EXPECT_NE(left_out.find("README.TXT\tin no folder of the area list\n"), std::string::npos);
}

TEST_F(MkcatDiscTest, TopOnlyListsEachFoldersOwnFilesAndNamesTheRest) {
  auto options = Options();
  options.top_only = true;
  const auto report = BuildCatalogue(options);
  // The headings and files of UTILS and DISK are gone from this listing, while the continuation
  // line of DIRUTL.COM stays.
  EXPECT_EQ(Unzip(archive(), "02.CDR"),
            Record("DIRUTL.COM        100  07-19-91  Directory lister") +
                Record(std::string(33, ' ') + "for CP/M 2.2"));
  // TEXT has files only in a sub-folder, so its listing is empty, but it keeps its number and UTF
  // stays 06.CDR.
  EXPECT_EQ(Unzip(archive(), "05.CDR"), "");
  EXPECT_EQ(report.files, 4u);
  EXPECT_EQ(report.files_on_disc, 17u);
  // SWEEP.COM, 00_INDEX.TXT, FORMAT.COM, its FILES.BBS, CAKE.TXT.
  EXPECT_EQ(report.LeftOut(LeftOutReason::kTopOnly), 5u);
}

TEST_F(MkcatDiscTest, CharsetOptionOverridesTheGuess) {
  auto options = Options();
  options.charset = Charset::kCp437;
  auto report = BuildCatalogue(options);
  EXPECT_TRUE(report.utf8_files.empty());
  // Ten bytes cover the name and one space: É stays as its two bytes C3 89 instead of becoming 90.
  EXPECT_EQ(Unzip(archive(), "06.CDR").substr(0, 10), "CAF\xC3\x89.TXT ") << "bytes kept as CP437";

  options.charset = Charset::kUtf8;
  report = BuildCatalogue(options);
  // Column 33 is where the description starts. The two bytes CD BB are read as one character, so a
  // single "?" stands before the space and the "A".
  EXPECT_EQ(Unzip(archive(), "04.CDR").substr(33, 3), "? A") << "U+037B has no CP437 form";
  EXPECT_GT(report.replaced_characters, 0u);
}

// A folder's files and sub-folders go by their names in capitals (CP437's
// too, compared as unsigned bytes), a shorter name before a longer one it
// begins, and names the same in capitals by their bytes.
TEST(MkcatFolderOrderTest, NamesGoByTheirCapitalsThenByTheirBytes) {
  testing::TempDir dir;
  // Both lists are written in the expected order and compared as they stand. Byte 81 has the
  // capital 9A, so "\x9Ay" precedes "\x81z" by y before z, and both follow "~x" (7E) only if bytes
  // compare as unsigned. The names need a file system that keeps "A" and "a" apart.
  const std::vector<std::string> files = {"A",          "a",  "AB",     "ab",
                                          "Ab.zip",     "b",  "README", "readme",
                                          "Readme.txt", "~x", "\x9Ay",  "\x81z"};
  const std::vector<std::string> folders = {"SUB", "Sub", "sub2", "SUB\x81", "Sub\x9A"};
  // Created in reverse, so a scan that kept the order of creation would fail.
  for (auto it = files.rbegin(); it != files.rend(); ++it) WriteFile(dir.path() / *it, "");
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    fs::create_directory(dir.path() / *it);
  const auto disc = OpenDisc(dir.path());
  const auto contents = ScanFolder(disc->Root());
  std::vector<std::string> listed;
  for (const auto& file : contents.files) listed.push_back(file.name);
  EXPECT_EQ(listed, files);
  EXPECT_EQ(contents.sub_folders, folders);
}

TEST(MkcatListedNameTest, IsoVersionsAndTheDotOfNoExtensionAreNotShown) {
  // A version is a semicolon and one to five digits at the end: 32767 goes, 123456 stays. In
  // "README.;1" the version goes first and then the dot it uncovers. ";1" and ".." stay whole.
  const std::pair<std::string, std::string> cases[] = {
      {"XWING.ZIP;1", "XWING.ZIP"},
      {"README.;1", "README"},
      {"DOCS.", "DOCS"},
      {"A.TXT;32767", "A.TXT"},
      {"NOTES;2", "NOTES"},
      {"A;B", "A;B"},
      {"X.TXT;123456", "X.TXT;123456"},
      {";1", ";1"},
      {"..", ".."},
      {"GAMES", "GAMES"},
  };
  for (const auto& [disc_name, listed] : cases)
    EXPECT_EQ(ListedName(disc_name), listed) << disc_name;
  // The rule applies to each part of a path, so the folder "DOCS." loses its dot as well.
  EXPECT_EQ(ListedPath("GAMES/DOCS./OLD.;1"), "GAMES/DOCS/OLD");
}

// A disc mounted with mount -o map=off (or a copy of one): every file has
// its ISO 9660 version, a name without extension ends in ".;1", and a folder
// may end in ".".
class MkcatIsoNamesTest : public MkcatDiscTest {
 protected:
  // Replaces the base class's SetUp without calling it, so none of the 17 entries exist here and
  // the output folder has to be made again.
  void SetUp() override {
    fs::create_directories(out());
    File("README.;1", 10, 1994, 9, 14);
    WriteFile(disc() / "GAMES/FILES.BBS;1",
              "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
              "\xBA Games of the month \xBA\r\n"
              "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"
              "   Uploaded by the sysop\r\n"
              "XWING.ZIP   16,189  07-19-91  \xB0\xB1\xB2 X-Wing demo \xB2\xB1\xB0\r\n"
              "README      The area's notes\r\n"
              "A.TXT       Two versions on the disc\r\n");
    File("GAMES/XWING.ZIP;1", 100, 1991, 7, 19);
    File("GAMES/README.;1", 5, 1993, 1, 2);
    // The two versions differ in size and date, so the listing shows which was kept: 2 bytes of
    // 01-02-90 means version 2.
    File("GAMES/A.TXT;1", 1, 1990, 1, 1);
    File("GAMES/A.TXT;2", 2, 1990, 1, 2);
    WriteFile(disc() / "GAMES/ARCADE/FILES.BBS;1", "PONG.COM  Pong\r\n");
    File("GAMES/ARCADE/PONG.COM;1", 3, 1992, 2, 29);
    File("GAMES/DOCS./MANUAL.TXT;1", 4, 1995, 5, 5);
  }
};

// A listing record of a file: name, size to column 21, date, description.
std::string Entry(const std::string& name, const std::string& size, const std::string& date,
                  const std::string& description) {
  // Pads between name and size so that the size ends at column 21: "PONG.COM" and "3" take 9,
  // leaving 12 spaces. Together they must not exceed 21, or the unsigned count wraps.
  const auto line = name + std::string(21 - name.size() - size.size(), ' ') + size + "  " + date;
  return Record(description.empty() ? line : line + "  " + description);
}

TEST_F(MkcatIsoNamesTest, NamesAreShownAndDescribedWithoutTheirVersion) {
  const auto report = BuildCatalogue(Options());
  EXPECT_EQ(Unzip(archive(), "INDEX.CDR"), IndexLines({"(root folder)", "GAMES"}));
  EXPECT_EQ(Unzip(archive(), "01.CDR"), Entry("README", "10", "09-14-94", ""));
  EXPECT_EQ(Unzip(archive(), "02.CDR"),
            Entry("A.TXT", "2", "01-02-90", "Two versions on the disc") +
                Entry("README", "5", "01-02-93", "The area's notes") +
                Entry("XWING.ZIP", "100", "07-19-91", "\xB0\xB1\xB2 X-Wing demo \xB2\xB1\xB0") +
                Heading("/GAMES/ARCADE") + Entry("PONG.COM", "3", "02-29-92", "Pong") +
                Heading("/GAMES/DOCS") + Entry("MANUAL.TXT", "4", "05-05-95", ""));
  EXPECT_EQ(report.files, 6u);
  EXPECT_EQ(report.files_on_disc, 9u);
  EXPECT_EQ(report.LeftOut(LeftOutReason::kOlderVersion), 1u);
  EXPECT_EQ(report.LeftOut(LeftOutReason::kDescriptionFile), 2u);
  // The lists name files without versions, so zero shows that XWING.ZIP, README, A.TXT and
  // PONG.COM were all matched by their shown names.
  EXPECT_EQ(report.described_missing, 0u);
  EXPECT_EQ(SummaryLines(report)[1],
            "9 files on the disc in 3 folders: 6 listed, 3 left out (2 description files, "
            "1 older version)");
  // The report names what is on the disc, as the disc names it.
  EXPECT_EQ(testing::ReadFile(report_file()),
            "GAMES/A.TXT;1\tolder version; the highest is kept\n"
            "GAMES/FILES.BBS;1\tdescription file\n"
            "GAMES/ARCADE/FILES.BBS;1\tdescription file\n");
}

TEST_F(MkcatIsoNamesTest, AnAreaListFindsAFolderByItsShownName) {
  // Neither the small letters nor the missing dot of "DOCS." may keep the area from being found.
  WriteFile(root_.path() / "areas.txt", "\\games\\docs   Manuals\r\n");
  auto options = Options();
  options.dirs_file = root_.path() / "areas.txt";
  BuildCatalogue(options);
  EXPECT_EQ(Unzip(archive(), "INDEX.CDR"), IndexLines({"Manuals"}));
  EXPECT_EQ(Unzip(archive(), "01.CDR"),
            Heading("/GAMES/DOCS") + Entry("MANUAL.TXT", "4", "05-05-95", ""));
}

}  // namespace
}  // namespace vellum::mkcat
