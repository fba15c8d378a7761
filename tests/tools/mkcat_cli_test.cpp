/*
 * Runs the built command-line tool as a child process on small disc folders made in a temporary
 * directory, and checks its exit status, both output streams and the files it leaves. The ROMn.DTA
 * it writes is opened with Unzip, so the listings are judged by their bytes as well as by the
 * summary. Status 0 is a full result, 1 an error that stops the build, and 2 either wrong usage or
 * a catalogue made without something that could not be read. Tests of unreadable files close them
 * after filling the disc, then run the tool as an unprivileged user.
 */
#include <gtest/gtest.h>

#include "mkcat_test_support.hpp"

namespace vellum::mkcat {
namespace {

namespace fs = std::filesystem;

TEST(MkcatCliTest, ExitStatusSaysHowItWent) {
  testing::TempDir dir;
  // One empty folder is the whole disc, which is where "1 directory, 0 files" in the rows below
  // comes from.
  fs::create_directories(dir.path() / "disc" / "GAMES");
  fs::create_directories(dir.path() / "out");
  // A plain file where the row with -o a-file/sub needs a folder. Making a folder below it fails
  // for root too, which a closed mode would not ensure.
  testing::WriteFile(dir.path() / "a-file", "");
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    // Looked for as a part of the output, not compared with all of it. An empty text is found in
    // anything, so it checks nothing.
    std::string in_stdout;
    std::string in_stderr;
  } cases[] = {
      {{"--help"}, 0, "usage: vellumtracker-mkcat", ""},
      {{"--version"}, 0, "vellumtracker-mkcat ", ""},
      {{"-o", "out", "disc", "2"}, 0, "ROM2.DTA: 1 directory, 0 files", ""},
      {{}, 2, "", "usage:"},
      {{"disc"}, 2, "", "a disc folder or image and a disc number"},
      {{"--group", "--dirs", "areas.txt", "disc", "1"},
       2,
       "",
       "--group takes the top-level folders"},
      {{"disc", "10"}, 2, "", "1 to 9"},
      {{"--bogus", "disc", "1"}, 2, "", "unknown option --bogus"},
      {{"disc", "1", "--dirs"}, 2, "", "--dirs needs a value"},
      {{"--charset", "latin1", "disc", "1"}, 2, "", "cp437, utf-8 or auto, not \"latin1\""},
      {{"-j", "0", "disc", "1"}, 2, "", "--jobs must be 1 to 1000, not \"0\""},
      {{"--jobs=1001", "disc", "1"}, 2, "", "not \"1001\""},
      {{"--jobs", "4x", "disc", "1"}, 2, "", "not \"4x\""},
      {{"--jobs", "99999999999999999999", "disc", "1"}, 2, "", "1 to 1000"},
      {{"-j", "1000", "-o", "out", "disc", "2"}, 0, "ROM2.DTA: 1 directory, 0 files", ""},
      {{"--top-only", "--charset=utf-8", "--report", "out/left.txt", "-o", "out", "disc", "3"},
       0,
       "ROM3.DTA: 1 directory, 0 files\n0 files on the disc in 1 folder: 0 listed, 0 left out\n",
       ""},
      {{"--report", "no-such-dir/left.txt", "-o", "out", "disc", "1"},
       1,
       "",
       "cannot write no-such-dir/left.txt"},
      {{"no-such-disc", "1"}, 1, "", "no-such-disc"},
      // A missing output folder is made, parents and all, and said so.
      {{"--output=new/sub", "disc", "1"},
       0,
       "made the output folder new/sub\nnew/sub/ROM1.DTA: 1 directory",
       ""},
      {{"-o", "a-file/sub", "disc", "1"}, 1, "", "cannot make the output folder a-file/sub"},
      {{"-o", "never", "no-such-disc", "1"}, 1, "", "no-such-disc"},
  };
  // The rows run in order in one shared folder, and the checks after the loop look at what they
  // left there, so a row that writes to a new place can change what those checks mean.
  for (const auto& c : cases) {
    // The tool is started in the temporary folder, so that the relative paths in the rows, and in
    // the messages expected, are the same on each run.
    std::vector<std::string> argv{MKCAT_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = testing::Run(argv, dir.path());
    const std::string shown = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(result.exit_status, c.exit_status) << shown << "\n" << result.err;
    EXPECT_NE(result.out.find(c.in_stdout), std::string::npos) << shown << ": " << result.out;
    EXPECT_NE(result.err.find(c.in_stderr), std::string::npos) << shown << ": " << result.err;
    // Holds for a row with no expected error text as well: a failure must say something on
    // standard error.
    if (c.exit_status != 0) {
      EXPECT_FALSE(result.err.empty()) << shown;
    }
  }
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "ROM2.DTA"));
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "left.txt"));
  // Of the rows that write to "out", only the one with the report in no-such-dir has disc number
  // 1. A ROM1.DTA here would mean that its catalogue was left behind by a failed run.
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "ROM1.DTA")) << "a failed report fails the build";
  EXPECT_TRUE(fs::exists(dir.path() / "new" / "sub" / "ROM1.DTA"));
  // The folder new/sub was made by a row above. The output must begin with the catalogue's own
  // line, so a second "made the output folder" line before it fails the check.
  const auto again = testing::Run({MKCAT_BINARY, "-o", "new/sub", "disc", "4"}, dir.path());
  EXPECT_TRUE(again.out.starts_with("new/sub/ROM4.DTA: 1 directory")) << "a folder that is there";
  // The disc has to be looked at before the output folder is made; the other order would leave an
  // empty folder behind each mistyped disc name.
  EXPECT_FALSE(fs::exists(dir.path() / "never")) << "no folder made for a disc that is not there";
}

// Lets the unprivileged user that the tool runs as here read the test's
// folder and write its "out" folder.
void OpenToNobody(const fs::path& folder) {
  fs::create_directories(folder / "out");
  // This replaces the folder's mode: other users may enter and list it, but not write. Files and
  // folders below keep the modes they were made with, so a test closes single ones by itself.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::others_read);
  fs::permissions(folder / "out", fs::perms::all);
}

// A description list that cannot be read costs its descriptions only: it is
// named with why, and its folder's files are listed without them.
TEST(MkcatCliTest, ArchiveDescriptionsAreCountedAndCanBeTurnedOff) {
  testing::TempDir dir;
  // The text lies outside the disc and gets onto it only inside TOOL.ARJ, so "Super Tool" in the
  // listing must have come out of the archive.
  testing::WriteFile(dir.path() / "work" / "FILE_ID.DIZ", "Super Tool v2.1\r\n");
  fs::create_directories(dir.path() / "disc" / "GAMES");
  // The archiver runs in "work" so that FILE_ID.DIZ is stored without a folder before its name.
  // Nothing below means anything without the archive, so a failure here ends the test.
  ASSERT_EQ(testing::Run({"arj", "a", "-i", "-y",
                          (dir.path() / "disc" / "GAMES" / "TOOL.ARJ").string(), "FILE_ID.DIZ"},
                         dir.path() / "work")
                .exit_status,
            0);
  fs::create_directories(dir.path() / "out");
  const std::string counted = "descriptions: 1 file described by its archive's FILE_ID.DIZ";
  // Both runs write the same ROM1.DTA, so each one is checked before the next replaces it.
  for (const bool off : {false, true}) {
    std::vector<std::string> argv{MKCAT_BINARY, "-o", "out", "disc", "1"};
    if (off) argv.insert(argv.begin() + 1, "--no-archive-descriptions");
    const auto result = testing::Run(argv, dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // Comparing with "off" covers both directions: without the option the count must be there
    // (false equals false), with it the count must be gone (true equals true).
    EXPECT_EQ(result.out.find(counted) == std::string::npos, off) << result.out;
    EXPECT_EQ(testing::Unzip(dir.path() / "out" / "ROM1.DTA", "01.CDR").find("Super Tool") ==
                  std::string::npos,
              off);
  }
}

// Two folders have a list each and only one list is closed, so the test shows that the loss stays
// in its own folder: DOOM.ZIP loses its text, A.TXT keeps it.
TEST(MkcatCliTest, DescriptionListsThatCannotBeReadAreNamedAndTheirFilesListed) {
  testing::TempDir dir;
  const auto disc = dir.path() / "disc";
  testing::WriteFile(disc / "GAMES" / "DOOM.ZIP", "doom");
  testing::WriteFile(disc / "GAMES" / "FILES.BBS", "DOOM.ZIP  Doom\r\n");
  testing::WriteFile(disc / "UTILS" / "A.TXT", "a");
  testing::WriteFile(disc / "UTILS" / "DESCRIPT.ION", "A.TXT Letter A\r\n");
  OpenToNobody(dir.path());
  // Only the list is closed, not its folder, so the tool still sees the file and can count and
  // name it. Root would read it in spite of the mode, hence the run as another user.
  fs::permissions(disc / "GAMES" / "FILES.BBS", fs::perms::none);

  const auto result = testing::RunAsNobody(
      {MKCAT_BINARY, "--report", "out/left.txt", "-o", "out", "disc", "1"}, dir.path());
  if (!result.skipped.empty()) GTEST_SKIP() << result.skipped;
  EXPECT_EQ(result.exit_status, 2) << "a partial result" << result.err;
  // The four files are DOOM.ZIP, A.TXT and the two lists. A list counts as a description file left
  // out whether or not it could be read.
  EXPECT_EQ(result.out,
            "out/ROM1.DTA: 2 directories, 2 files\n"
            "4 files on the disc in 2 folders: 2 listed, 2 left out (2 description files); "
            "1 description list could not be read\n");
  // What could not be read is on standard error, where a summary sent away
  // does not take it along.
  EXPECT_EQ(result.err, "vellumtracker-mkcat: cannot read GAMES/FILES.BBS: Permission denied\n");
  EXPECT_NE(testing::ReadFile(dir.path() / "out" / "left.txt")
                .find("GAMES/FILES.BBS\tcannot read: Permission denied\n"),
            std::string::npos);
  const auto games = testing::Unzip(dir.path() / "out" / "ROM1.DTA", "01.CDR");
  // A listing starts with its first file's name, here eight characters. The search for "Doom"
  // minds case, so the name DOOM.ZIP does not satisfy it and only the description would.
  EXPECT_EQ(games.substr(0, 8), "DOOM.ZIP");
  EXPECT_EQ(games.find("Doom"), std::string::npos);
  EXPECT_NE(testing::Unzip(dir.path() / "out" / "ROM1.DTA", "02.CDR").find("Letter A"),
            std::string::npos);
  fs::permissions(disc / "GAMES" / "FILES.BBS", fs::perms::owner_all);

  // A disc's own index that cannot be read describes nothing: it is named,
  // and listed with the root's files.
  testing::WriteFile(disc / "00-INDEX.TXT", "path: \\GAMES\r\nDOOM.ZIP Doom\r\n");
  fs::permissions(disc / "00-INDEX.TXT", fs::perms::none);
  const auto indexed = testing::RunAsNobody({MKCAT_BINARY, "-o", "out", "disc", "2"}, dir.path());
  EXPECT_EQ(indexed.exit_status, 2) << indexed.err;
  EXPECT_NE(indexed.err.find("cannot read 00-INDEX.TXT: Permission denied\n"), std::string::npos)
      << indexed.err;
  // The reason belongs on standard error alone; the summary must not repeat it.
  EXPECT_EQ(indexed.out.find("cannot read"), std::string::npos) << indexed.out;
  // The root now has a file of its own, so 01.CDR is the root's listing here, where it was that of
  // GAMES in the run before.
  EXPECT_EQ(testing::Unzip(dir.path() / "out" / "ROM2.DTA", "01.CDR").substr(0, 12),
            "00-INDEX.TXT");
  fs::permissions(disc / "00-INDEX.TXT", fs::perms::owner_all);
}

// A folder that cannot be read is named with why; the rest of the disc is
// catalogued, and the build succeeds as one with files left out does.
TEST(MkcatCliTest, FoldersThatCannotBeReadAreNamedAndTheRestCatalogued) {
  testing::TempDir dir;
  const auto disc = dir.path() / "disc";
  testing::WriteFile(disc / "GAMES" / "DOOM.ZIP", "doom");
  testing::WriteFile(disc / "GAMES" / "FILES.BBS", "DOOM.ZIP  Doom\r\n");
  testing::WriteFile(disc / "GAMES" / "LOCKED" / "SECRET.ZIP", "");
  testing::WriteFile(disc / "GAMES" / "NOSEARCH" / "X.TXT", "");
  fs::create_directories(disc / "LOCKED2");
  testing::WriteFile(disc / "UTILS" / "A.TXT", "a");
  OpenToNobody(dir.path());
  const auto locked = fs::perms::none;
  // Reading without searching lets a folder's names be listed but none of its entries be looked
  // up. It is a second way to fail, apart from a folder that cannot be opened.
  const auto listable_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(disc / "GAMES" / "LOCKED", locked);
  fs::permissions(disc / "GAMES" / "NOSEARCH", listable_only);
  fs::permissions(disc / "LOCKED2", locked);

  const std::string denied = "Permission denied";
  struct Case {
    std::string option;
    std::vector<std::string> unreadable;  // in the order the walk meets them
  } cases[] = {
      {"--charset=auto", {"GAMES/LOCKED", "GAMES/NOSEARCH", "LOCKED2"}},
      // Below a --top-only folder, the walk for what is left out meets them.
      {"--top-only", {"LOCKED2", "GAMES/LOCKED", "GAMES/NOSEARCH"}},
  };
  // Both options must give the same counts and listings. Only the order of the unreadable folders
  // differs, so the expected errors and report are put together from the row.
  for (const auto& c : cases) {
    const auto result = testing::RunAsNobody(
        {MKCAT_BINARY, c.option, "--report", "out/left.txt", "-o", "out", "disc", "1"}, dir.path());
    if (!result.skipped.empty()) GTEST_SKIP() << result.skipped;
    // The three files are DOOM.ZIP, FILES.BBS and A.TXT; what lies in a closed folder is not
    // counted. The five folders do include the three closed ones, and LOCKED2 is one of the three
    // directories listed.
    std::string summary =
        "out/ROM1.DTA: 3 directories, 2 files\n"
        "3 files on the disc in 5 folders: 2 listed, 1 left out (1 description file); "
        "3 folders could not be read\n";
    std::string report = "GAMES/FILES.BBS\tdescription file\n";
    std::string unread;
    for (const auto& folder : c.unreadable) {
      unread += "vellumtracker-mkcat: cannot read " + folder + ": " + denied + "\n";
      report += folder + "\tcannot read: " + denied + "\n";
    }
    EXPECT_EQ(result.exit_status, 2) << c.option << "\n" << result.err;
    EXPECT_EQ(result.out, summary) << c.option;
    EXPECT_EQ(result.err, unread) << c.option;
    EXPECT_EQ(testing::ReadFile(dir.path() / "out" / "left.txt"), report) << c.option;
    // The 23 bytes are 7 for GAMES, 9 for LOCKED2 and 7 for UTILS, line ends included. LOCKED2
    // keeps its place though it could not be read, which is why UTILS is 03.CDR below.
    EXPECT_EQ(testing::Unzip(dir.path() / "out" / "ROM1.DTA", "INDEX.CDR").substr(0, 23),
              "GAMES\r\nLOCKED2\r\nUTILS\r\n")
        << c.option;
    EXPECT_EQ(testing::Unzip(dir.path() / "out" / "ROM1.DTA", "03.CDR").substr(0, 5), "A.TXT")
        << c.option;
  }
  // A folder that an area list names beyond one that cannot be read cannot
  // be found: an error naming the line.
  testing::WriteFile(dir.path() / "areas.txt", "GAMES\n\\GAMES\\LOCKED\\INNER  Inner\n");
  const auto result = testing::RunAsNobody(
      {MKCAT_BINARY, "--dirs", "areas.txt", "-o", "out", "disc", "2"}, dir.path());
  // Status 1, not 2: a folder asked for by name cannot be passed over, so the build stops and
  // writes no catalogue.
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(
      result.err.find("areas.txt line 2: cannot read the folder disc/GAMES/LOCKED: " + denied),
      std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "ROM2.DTA"));

  // Root removes any mode; another user must open the folders again first.
  fs::permissions(disc / "GAMES" / "LOCKED", fs::perms::owner_all);
  fs::permissions(disc / "GAMES" / "NOSEARCH", fs::perms::owner_all);
  fs::permissions(disc / "LOCKED2", fs::perms::owner_all);
}

// One board's FILES.BBS, put together from the lists of several boards,
// through the tool: the listing shows each file's own size and date and the
// description alone, whatever columns and codes the list carries.
TEST(MkcatCliTest, AFilesBbsOfMixedDialectsGivesDescriptionsAlone) {
  testing::TempDir dir;
  const auto games = dir.path() / "disc" / "GAMES";
  // The CP437 double line between the corners of the banner's box, the same length above and below
  // the title.
  const std::string box(12, '\xCD');
  testing::WriteFile(games / "FILES.BBS",
                     "@CLS@\r\n"
                     "\xC9" +
                         box +
                         "\xBB\r\n"
                         "\xBA @X0EGames@X07 \xBA\r\n"
                         "\xC8" +
                         box +
                         "\xBC\r\n"
                         "DOOM.ZIP   1.2M 07-19-94 12:34 [5] @X0FDoom@X07 shareware v1.9\r\n"
                         "                                   | 3 episodes@PAUSE@\r\n"
                         "PONG.ZIP   16,189 1994-07-19 1:05p Dl:3 2 player tennis\r\n"
                         "TETRIS.ZIP (16K) 19.07.94 23:59:59 \x1B[1;33mTetris\x1B[0m clone\r\n"
                         "MAZE.ZIP   3D maze\r\n"
                         "TAX.ZIP    <12> 1994 tax forms\r\n"
                         "CLOCK.ZIP  12:00 clock screensaver\r\n"
                         "DOOM.ZIP   Doom again\r\n"
                         "\x1A");
  const std::vector<std::string> names{"CLOCK.ZIP", "DOOM.ZIP", "MAZE.ZIP",
                                       "PONG.ZIP",  "TAX.ZIP",  "TETRIS.ZIP"};
  // File i gets i + 1 bytes and the date January i + 1, so CLOCK.ZIP has 1 byte and 01-01-95.
  // These differ from what the list claims, so a size or date taken from the list would show.
  for (std::size_t i = 0; i < names.size(); ++i) {
    testing::WriteFile(games / names[i], std::string(i + 1, 'x'));
    testing::SetDate(games / names[i], 1995, 1, static_cast<int>(i + 1));
  }
  fs::create_directories(dir.path() / "out");

  const auto result = testing::Run({MKCAT_BINARY, "-o", "out", "disc", "1"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // Name, blanks and size fill 21 columns: CLOCK.ZIP is 9, 11 blanks and 1 digit. Two blanks, the
  // 8 of the date and two more make 33, the indent of the continuation record below. One digit
  // serves as size and day, so this works for sizes 1 to 9.
  const auto entry = [](const std::string& name, int size, const std::string& text) {
    const auto size_text = std::to_string(size);
    return testing::Record(name + std::string(21 - name.size() - size_text.size(), ' ') +
                           size_text + "  01-0" + std::to_string(size) + "-95  " + text);
  };
  EXPECT_EQ(testing::Unzip(dir.path() / "out" / "ROM1.DTA", "01.CDR"),
            entry("CLOCK.ZIP", 1, "12:00 clock screensaver") +
                entry("DOOM.ZIP", 2, "Doom shareware v1.9") +
                testing::Record(std::string(33, ' ') + "3 episodes") +
                entry("MAZE.ZIP", 3, "3D maze") + entry("PONG.ZIP", 4, "2 player tennis") +
                entry("TAX.ZIP", 5, "1994 tax forms") + entry("TETRIS.ZIP", 6, "Tetris clone"));
  // DOOM.ZIP stands in the list twice. The first entry's text is shown above, and the second is
  // only counted.
  EXPECT_NE(result.out.find("1 name listed twice"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace vellum::mkcat
