#include "app/find_command.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "fakes/archive_fixture.hpp"

namespace vellum::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using vellum::testing::Entries;
using vellum::testing::MakeZip;
using vellum::testing::Record;
using vellum::testing::TempDir;

// One disc's archive: directory names by number (the rest are "Dir <n>"),
// and listing bytes by directory number.
struct Disc {
  std::map<int, std::string> names{};
  // A number without an entry here gets no .CDR member at all, although the index still names its
  // directory.
  std::map<int, std::string> listings{};
  // False leaves INDEX.CDR out, which a search reports as trouble with that archive.
  bool with_index = true;
};

// Builds the members in memory and hands them to MakeZip in one go. The zip_options go along with
// them, such as "-0" to store without compression. When the archive exists already, members of the
// same name are replaced and the others stay, so a test that rewrites ROM1.DTA still has the older
// listings in it.
void MakeDiscArchive(const std::string& path, const Disc& disc,
                     const std::vector<std::string>& zip_options = {}) {
  vellum::testing::Members members;
  if (disc.with_index) {
    std::string index;
    for (int n = 1; n <= 99; ++n) {
      const auto name = disc.names.find(n);
      index += (name != disc.names.end() ? name->second : "Dir " + std::to_string(n)) + "\r\n";
    }
    members.emplace_back("INDEX.CDR", index);
  }
  // The map runs in ascending order, so listings enter a new archive by number, right after the
  // index.
  for (const auto& [n, bytes] : disc.listings) {
    // Member names carry two digits: 3 becomes "03.CDR" and 12 becomes "12.CDR".
    members.emplace_back((n < 10 ? "0" : "") + std::to_string(n) + ".CDR", bytes);
  }
  MakeZip(path, members, zip_options);
}

// Two discs with a few listings; "modem" is on both.
const Disc kDisc1{.names = {{3, "Utilities"}, {7, "Communications"}},
                  .listings = {{3, Record("PKZ204G.EXE  Zip tool") + Record("QMODEM.ZIP  Qmodem")},
                               {7, Record("TELIX.ZIP  Telix") + Record("LIST.TXT  Nothing") +
                                       Record("MODEM.DOC  Modem info")}}};
// The blanks after "Modems" are on purpose: the expected output reads "12 Modems:", so a search
// has to trim the name.
const Disc kDisc2{.names = {{12, "Modems   "}}, .listings = {{12, Record("USR.TXT  USR modem")}}};

// A listing laid out as the catalogue builder lays it out: a heading, a file
// whose description runs over three records, and one of one record.
std::string Continuation(std::string_view text) {
  // A description starts in column 34, so 33 leading blanks mark a record as carrying on the entry
  // above it.
  return Record(std::string(33, ' ') + std::string(text));
}
// Three entries in five records. The heading has rule characters (0xC4, shown as U+2500) and no
// file name; TELIX35.ZIP takes three records; QMODEM.ZIP takes one. The tests below depend on
// exactly these column positions.
const std::string kWrapped =
    Record("\xC4\xC4 \\COMMS\\TERMINAL \xC4") +
    Record("TELIX35.ZIP    312482  03-14-93  Telix, a terminal for all sorts of") +
    Continuation("services: BBS, fax and") + Continuation("zmodem transfers") +
    Record("QMODEM.ZIP      21000  01-02-94  Qmodem");
const Disc kWrappedDisc{.names = {{5, "Comms"}}, .listings = {{5, kWrapped}}};

// Calls FindCommand directly, with the real unzip and string streams in place of stdout and
// stderr, so that status, output and errors can each be compared exactly.
class FindTest : public ::testing::Test {
 protected:
  void MakeDiscs(const Disc& disc1, const Disc& disc2) {
    MakeDiscArchive(archives_ / "ROM1.DTA", disc1);
    MakeDiscArchive(archives_ / "ROM2.DTA", disc2);
  }

  // Clears both streams first, so each call's output stands alone and a test may search several
  // times. No character set is passed, which leaves the default one; a test that needs another
  // calls FindCommand itself.
  int Find(FindOptions options) {
    out_.str("");
    err_.str("");
    return FindCommand(options, {reader_, archives_.path(), out_, err_});
  }
  int Find(std::string_view text) { return Find(FindOptions{.text = std::string(text)}); }

  TempDir archives_;
  platform::UnzipRunner reader_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// Hits come by disc, then by directory number. TELIX.ZIP and LIST.TXT do not contain the word and
// must be absent from the output.
TEST_F(FindTest, PrintsHitsOfBothDiscsInOrderAfterDiscDirectoryAndName) {
  MakeDiscs(kDisc1, kDisc2);
  EXPECT_EQ(Find("modem"), kFindMatched);
  EXPECT_EQ(out_.str(),
            "CD-ROM-1 03 Utilities: QMODEM.ZIP  Qmodem\n"
            "CD-ROM-1 07 Communications: MODEM.DOC  Modem info\n"
            "CD-ROM-2 12 Modems: USR.TXT  USR modem\n");
  EXPECT_EQ(err_.str(), "");
  // The archives' folder was only read.
  EXPECT_THAT(Entries(archives_.path()), ElementsAre("ROM1.DTA", "ROM2.DTA"));
}

// A search works on whole entries, not on single records: an entry's records are joined by one
// blank and their indent is dropped. "sorts of" at the end of one record and "services" at the
// start of the next therefore match "sorts of services", while "fax and  zmodem" with two blanks
// does not. A hit prints every record of its entry, wherever in it the match lies.
TEST_F(FindTest, SearchesEntries) {
  MakeDiscs(kWrappedDisc, kDisc2);
  // The indent of 50 is the caption's width plus the shown blanks: "CD-ROM-1 05 Comms: " is 19
  // characters, and of the record's 33 blanks two fall in columns that are not shown, which leaves
  // 31.
  const std::string telix =
      "CD-ROM-1 05 Comms: TELIX35.ZIP    312482 03-14-93 Telix, a terminal for all sorts of\n" +
      // Under the first record's description, as the viewer shows them.
      std::string(50, ' ') + "services: BBS, fax and\n" + std::string(50, ' ') +
      "zmodem transfers\n";
  // One row for each search. The same two archives serve them all, since a search does not change
  // them.
  const struct {
    const char* what;
    FindOptions options;
    int status;
    std::string out;
  } cases[] = {
      {"a first line", {.text = "TELIX35"}, kFindMatched, telix},
      {"a continuation only", {.text = "FAX"}, kFindMatched, telix},
      {"across a line break", {.text = "sorts of services"}, kFindMatched, telix},
      {"across two breaks", {.text = "of services: bbs, fax and zmodem"}, kFindMatched, telix},
      {"a heading",
       {.text = "comms\\terminal"},
       kFindMatched,
       "CD-ROM-1 05 Comms: \u2500\u2500 \\COMMS\\TERMINAL \u2500\n"},
      {"a miss", {.text = "fax and  zmodem"}, kFindNoMatch, ""},
      {"both discs",
       {.text = "modem"},
       kFindMatched,
       telix + "CD-ROM-1 05 Comms: QMODEM.ZIP      21000 01-02-94 Qmodem\n"
               "CD-ROM-2 12 Modems: USR.TXT  USR modem\n"},
      {"one disc",
       {.text = "modem", .only_disc = 2},
       kFindMatched,
       "CD-ROM-2 12 Modems: USR.TXT  USR modem\n"},
      {"file names",
       {.text = "modem", .files_only = true},
       kFindMatched,
       "CD-ROM-1 05 Comms: TELIX35.ZIP\nCD-ROM-1 05 Comms: QMODEM.ZIP\n"
       "CD-ROM-2 12 Modems: USR.TXT\n"},
      {"a heading names no file",
       {.text = "terminal", .files_only = true},
       kFindMatched,
       "CD-ROM-1 05 Comms: TELIX35.ZIP\n"},
      {"a count", {.text = "modem", .count_only = true}, kFindMatched, "3\n"},
      {"a count of none", {.text = "zzz", .count_only = true}, kFindNoMatch, "0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Find(c.options), c.status);
    EXPECT_EQ(out_.str(), c.out);
    EXPECT_EQ(err_.str(), "");
  }
}

// The literals are split after each hex escape because C++ takes as many hex digits as follow:
// "\x90COLE" would read the C as part of the number.
TEST_F(FindTest, LetterCaseDoesNotMatterForAsciiAndAccentedLetters) {
  // 0x90 0x82 are É é, 0xA5 0xA4 are Ñ ñ, 0x80 0x87 are Ç ç.
  MakeDiscs({.listings = {{1, Record("\x90"
                                     "COLE.TXT  Ma\xA5"
                                     "ana \x87"
                                     "a")}}},
            kDisc2);
  const struct {
    std::string_view text;
    int status;
  } cases[] = {
      {"école", kFindMatched},  {"ÉCOLE", kFindMatched}, {"mañana", kFindMatched},
      {"MAÑANA", kFindMatched}, {"ÇA", kFindMatched},    {"cole.TXT", kFindMatched},
      {"ecole", kFindNoMatch},  // accents are kept apart: only case is folded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Find(c.text), c.status);
  }
}

// Bytes that a terminal would obey are shown as their CP437 glyphs instead, in the directory name
// as well as in the record. 0x1B becomes an arrow, 0x07 a bullet and 0x7F a house, while CR, LF
// and NUL become blanks.
TEST_F(FindTest, ControlBytesOfTheCatalogueComeOutAsGlyphs) {
  // The length of 10 covers X through 0x7F. The NUL is added as a separate string because a plain
  // literal would end at it.
  const std::string hostile =
      std::string("X\x1B[2J\x07\x08\r\n\x7F", 10) + std::string(1, '\0') + "Y";
  MakeDiscs({.names = {{1,
                        "Ctl\x01"
                        "Dir"}},
             .listings = {{1, Record(hostile)}}},
            kDisc2);
  EXPECT_EQ(Find("[2j"), kFindMatched);
  // CR and LF show as blanks, as in the viewer.
  EXPECT_EQ(out_.str(), "CD-ROM-1 01 Ctl☺Dir: X←[2J•◘  ⌂ Y\n");
  // The glyph as typed finds the byte it stands for.
  EXPECT_EQ(Find("←[2J"), kFindMatched);
}

// Columns are counted from 1. The 22 letters A to V put the first bar in column 23, and the eight
// characters from W to d put the second in column 32. With both gone the letters close up, so a
// search text may run straight across the gaps.
TEST_F(FindTest, MatchesAndPrintsTheLineAsTheViewerShowsIt) {
  // Columns 23 and 32 are not shown, so they are neither matched nor printed.
  MakeDiscs({.listings = {{1, Record("ABCDEFGHIJKLMNOPQRSTUV|WXYZabcd|efgh")}}}, kDisc2);
  EXPECT_EQ(Find("|"), kFindNoMatch);
  EXPECT_EQ(Find("vwxyzABCDefgh"), kFindMatched);
  EXPECT_EQ(out_.str(), "CD-ROM-1 01 Dir 1: ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh\n");
}

TEST_F(FindTest, RecordsCountAsInTheViewer) {
  // A last part record of 42 bytes or more is a record; one of 40 is not.
  const std::string long_tail = Record("kept") + std::string("long tail").append(41, ' ');
  // The length is rounded to whole records of 82 bytes. Here 82 + 40 = 122 is 1.49 records and
  // counts as one, so this tail is dropped; the long one gives 82 + 50 = 132, or 1.61, and counts
  // as two.
  const std::string short_tail = Record("kept") + std::string("short tail").append(30, ' ');
  MakeDiscs({.listings = {{1, long_tail}, {2, short_tail}}}, kDisc2);
  EXPECT_EQ(Find("tail"), kFindMatched);
  EXPECT_EQ(out_.str(), "CD-ROM-1 01 Dir 1: long tail\n");
}

// One missing archive is reported on stderr but does not change the status, as long as the other
// can be searched. With both missing the status is kFindTrouble, as the next test shows.
TEST_F(FindTest, AMissingArchiveIsNamedAndTheOtherSearched) {
  MakeDiscArchive(archives_ / "rom2.dta", kDisc2);  // found in any letter case
  EXPECT_EQ(Find("modem"), kFindMatched);
  EXPECT_EQ(out_.str(), "CD-ROM-2 12 Modems: USR.TXT  USR modem\n");
  EXPECT_EQ(err_.str(), "vellumtracker find: ROM1.DTA not found\n");
}

TEST_F(FindTest, TroubleGivesTwo) {
  const struct {
    const char* what;
    void (*make_archives)(const std::string& dir);
    std::string_view text;
    const char* message;
  } cases[] = {
      {"no archive at all", [](const std::string&) {}, "modem", "no catalogue in"},
      {"an archive without its index",
       [](const std::string& dir) {
         MakeDiscArchive(dir + "/ROM1.DTA", {.listings = {{1, Record("x")}}, .with_index = false});
       },
       "modem", "ROM1.DTA: no index.cdr in the archive"},
      {"malformed UTF-8",
       [](const std::string& dir) { MakeDiscArchive(dir + "/ROM1.DTA", kDisc1); }, "\xE9t\xE9",
       "not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir archives;
    c.make_archives(archives.path());
    std::ostringstream out, err;
    EXPECT_EQ(FindCommand({.text = std::string(c.text)}, {reader_, archives.path(), out, err}),
              kFindTrouble);
    EXPECT_EQ(out.str(), "");
    EXPECT_THAT(err.str(), HasSubstr(c.message));
  }
}

// The euro sign is valid UTF-8 but has no CP437 byte, so no record can contain it. That is an
// ordinary miss, unlike malformed UTF-8, which is trouble.
TEST_F(FindTest, ATextCp437CannotHoldMatchesNothing) {
  MakeDiscs(kDisc1, kDisc2);
  EXPECT_EQ(Find("modem €"), kFindNoMatch);
}

// Rewrites the four-byte field at `local_at` in `member`'s local header and
// at `central_at` in its central directory entry to `value`.
void SetField(const std::string& archive, const std::string& member, int local_at, int central_at,
              std::uint32_t value) {
  vellum::testing::RunOrThrow(
      {"python3", "-c",
       "import struct, sys\n"
       "path, name, local_at, central_at, value = sys.argv[1], sys.argv[2].encode(), "
       "*map(int, sys.argv[3:])\n"
       "data = bytearray(open(path, 'rb').read())\n"
       "for signature, field_at, name_at in ((b'PK\\x03\\x04', local_at, 30), "
       "(b'PK\\x01\\x02', central_at, 46)):\n"
       "    at = data.find(signature)\n"
       "    while at >= 0:\n"
       "        if data[at + name_at:at + name_at + len(name)] == name:\n"
       "            struct.pack_into('<I', data, at + field_at, value)\n"
       "        at = data.find(signature, at + 4)\n"
       "open(path, 'wb').write(data)\n",
       archive, member, std::to_string(local_at), std::to_string(central_at),
       std::to_string(value)});
}

// Rewrites the archive so that it gives `member` a size of `size_bytes`, in
// its local header and in the central directory, whatever the data holds.
void LieAboutSize(const std::string& archive, const std::string& member, int size_bytes) {
  SetField(archive, member, 22, 24, static_cast<std::uint32_t>(size_bytes));
}

// Gives `member` a CRC-32 its bytes do not have, in both headers.
void LieAboutCrc(const std::string& archive, const std::string& member) {
  SetField(archive, member, 14, 16, 0x12345678);
}

// Replaces the first `from` in the file with `to` (as long): damage to a
// member stored without compression.
void Damage(const std::string& path, std::string_view from, std::string_view to) {
  // The replacement has to be as long as the original, since a zip refers to its parts by byte
  // offset and a shift would break more than the one member. If `from` does not occur, replace
  // throws std::out_of_range, so a test cannot go on with an undamaged archive.
  auto bytes = vellum::testing::ReadFile(path);
  bytes.replace(bytes.find(from), to.size(), to);
  vellum::testing::WriteFile(path, bytes);
}

TEST_F(FindTest, WhatCouldNotBeReadIsNamedAndTheRestSearched) {
  const Disc with_big_listing{
      .listings = {{5, std::string(2'686'935, ' ')}, {6, Record("ZMODEM.DOC  Zmodem")}}};
  const struct {
    const char* what;
    std::function<void(const std::string& rom1)> make_rom1;
    std::string out;      // what is still found
    const char* message;  // on stderr
  } cases[] = {
      {"not a zip archive", [](const std::string& p) { vellum::testing::WriteFile(p, "text"); }, "",
       "ROM1.DTA: not a zip archive, or cut short"},
      {"an empty file", [](const std::string& p) { vellum::testing::WriteFile(p, ""); }, "",
       "ROM1.DTA: not a zip archive, or cut short"},
      {"an archive cut short",
       [](const std::string& p) {
         MakeDiscArchive(p, kDisc1);
         vellum::testing::WriteFile(p, vellum::testing::ReadFile(p).substr(0, 400));
       },
       "", "ROM1.DTA: not a zip archive, or cut short"},
      {"an encrypted catalogue",
       [](const std::string& p) {
         MakeDiscArchive(p, kDisc1, {"-P", "pw"});
       },
       "", "ROM1.DTA: INDEX.CDR: encrypted"},
      {"a listing over 32767 records",
       [&](const std::string& p) { MakeDiscArchive(p, with_big_listing); },
       "CD-ROM-1 06 Dir 6: ZMODEM.DOC  Zmodem\n",
       "ROM1.DTA: 05.CDR: Overflow (more than 32767 records)"},
      {"a member that cannot be unpacked",
       [](const std::string& p) {
         MakeDiscArchive(p, kDisc1, {"-0"});
         Damage(p, "Qmodem", "Qmoden");  // its CRC no longer holds
       },
       "CD-ROM-1 07 Communications: MODEM.DOC  Modem info\n",
       "ROM1.DTA: 03.CDR: damaged (bad data, a bad CRC, or not a valid zip archive)"},
      {"the first listing (whose hits go out as they are found) with a CRC-32 that does not hold",
       [](const std::string& p) {
         // Long enough to be searched in several runs.
         std::string first;
         for (int n = 0; n < 2000; ++n) first += Record("ONE.TXT  modem one");
         MakeDiscArchive(p, {.listings = {{1, first}, {3, Record("QMODEM.ZIP  Qmodem")}}});
         LieAboutCrc(p, "01.CDR");
       },
       "CD-ROM-1 03 Dir 3: QMODEM.ZIP  Qmodem\n",
       "ROM1.DTA: 01.CDR: damaged (bad data, a bad CRC, or not a valid zip archive)"},
      {"a deflated member whose CRC-32 does not hold",
       [](const std::string& p) {
         MakeDiscArchive(p, kDisc1);
         LieAboutCrc(p, "07.CDR");
       },
       "CD-ROM-1 03 Utilities: QMODEM.ZIP  Qmodem\n",
       "ROM1.DTA: 07.CDR: damaged (bad data, a bad CRC, or not a valid zip archive)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir archives;
    c.make_rom1(archives / "ROM1.DTA");
    MakeDiscArchive(archives / "ROM2.DTA", kDisc2);
    std::ostringstream out, err;
    EXPECT_EQ(FindCommand({.text = "modem"}, {reader_, archives.path(), out, err}), kFindTrouble);
    // Disc 2 is searched all the same.
    EXPECT_EQ(out.str(), c.out + "CD-ROM-2 12 Modems: USR.TXT  USR modem\n");
    EXPECT_EQ(err.str(), std::string("vellumtracker find: ") + c.message + "\n");
  }
}

TEST_F(FindTest, EveryRecordStaysWithItsListingWhateverSizesTheArchiveDeclares) {
  // Sizes moved by two whole records, one up and one down: split by them,
  // the stream would give 03's last records to 04 with nothing amiss.
  const std::string three = Record("ONE.TXT  one") + Record("TWO.TXT  two") +
                            Record("MODEM1.TXT  modem one") + Record("MODEM2.TXT  modem two");
  const std::string four = Record("FOUR.TXT  four") + Record("FIVE.TXT  five");
  MakeDiscArchive(archives_ / "ROM1.DTA", {.listings = {{3, three}, {4, four}}});
  // Listing 03 really has four records (328 bytes) and now claims two (164); 04 has two and now
  // claims four. The total is 492 bytes either way, so a check of the sum alone would notice
  // nothing.
  LieAboutSize(archives_ / "ROM1.DTA", "03.CDR", 2 * 82);
  LieAboutSize(archives_ / "ROM1.DTA", "04.CDR", 4 * 82);
  // Restricted to disc 1, as no ROM2.DTA exists here and its absence would otherwise be reported
  // in err_.
  EXPECT_EQ(Find({.text = "modem", .only_disc = 1}), kFindMatched);
  EXPECT_EQ(out_.str(),
            "CD-ROM-1 03 Dir 3: MODEM1.TXT  modem one\n"
            "CD-ROM-1 03 Dir 3: MODEM2.TXT  modem two\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(FindTest, EveryMethodGivesTheSameHits) {
  // Deflated and stored members are read in process, the rest by unzip.
  for (const auto& method : {"-6", "-0", "bzip2"}) {
    SCOPED_TRACE(method);
    TempDir archives;
    const std::vector<std::string> options = method == std::string_view("bzip2")
                                                 ? std::vector<std::string>{"-Z", "bzip2"}
                                                 : std::vector<std::string>{method};
    MakeDiscArchive(archives / "ROM1.DTA", kDisc1, options);
    MakeDiscArchive(archives / "ROM2.DTA", kDisc2, options);
    std::ostringstream out, err;
    EXPECT_EQ(FindCommand({.text = "modem"}, {reader_, archives.path(), out, err}), kFindMatched);
    EXPECT_EQ(out.str(),
              "CD-ROM-1 03 Utilities: QMODEM.ZIP  Qmodem\n"
              "CD-ROM-1 07 Communications: MODEM.DOC  Modem info\n"
              "CD-ROM-2 12 Modems: USR.TXT  USR modem\n");
    EXPECT_EQ(err.str(), "");
  }
}

// 100,000 members are more than the 65,535 that the 16-bit count of a plain zip can hold, so the
// listing of members has to cope with the larger form.
TEST_F(FindTest, AnArchiveOfManyMembersIsListedWhole) {
  MakeDiscArchive(archives_ / "ROM1.DTA", kDisc1);
  vellum::testing::AddTinyMembers(archives_ / "ROM1.DTA", 100'000);
  // The listings come after all the others.
  MakeZip(archives_ / "ROM1.DTA", {{"09.CDR", Record("LAST.TXT  the end")}});
  EXPECT_EQ(Find({.text = "the end", .only_disc = 1}), kFindMatched);
  EXPECT_EQ(out_.str(), "CD-ROM-1 09 Dir 9: LAST.TXT  the end\n");
  EXPECT_EQ(err_.str(), "");
}

// The same search in each form of output. A heading is a hit in full output and in JSON, where its
// file is null, but naming files leaves it out: the plain count is 3 and the count of files is 2.
TEST_F(FindTest, TheFormsOfOutputAreEachAPrinterOfTheSameHits) {
  // A heading and two files hold "modem"; one file's description wraps.
  MakeDiscArchive(
      archives_ / "ROM1.DTA",
      {.names = {{7, "Comms \"7\"\\"}},
       .listings = {{7, Record("\xCD\xCD MODEM TOOLS \xCD\xCD") +
                            Record("TELIX.ZIP      312482  03-14-93  Telix, a modem") +
                            Record(std::string(33, ' ') + "program \x01 modem") +
                            Record("LIST.TXT  Nothing") + Record("QMODEM.ZIP  Qmodem")}}});
  // Continuations keep their leading blanks, after an indent as wide as
  // the caption.
  const std::string continuation = std::string(31, ' ') + "program \xE2\x98\xBA modem";
  // Spans are half-open character ranges into "text", not byte ranges. The first record has 45
  // characters and ends in "modem", giving [40,45]. After the joining blank, "program " fills 46
  // to 53, the smiley is the single character 54 although it takes three bytes in UTF-8, and the
  // second "modem" is at [56,61].
  const struct {
    FindOptions options;
    std::string out;
  } cases[] = {
      {{.text = "modem", .only_disc = 1},
       "CD-ROM-1 07 Comms \"7\"\\: \xE2\x95\x90\xE2\x95\x90 MODEM TOOLS "
       "\xE2\x95\x90\xE2\x95\x90\n"
       "CD-ROM-1 07 Comms \"7\"\\: TELIX.ZIP      312482 03-14-93 Telix, a modem\n" +
           std::string(24, ' ') + continuation + "\n" +
           "CD-ROM-1 07 Comms \"7\"\\: QMODEM.ZIP  Qmodem\n"},
      {{.text = "modem", .files_only = true, .only_disc = 1},
       "CD-ROM-1 07 Comms \"7\"\\: TELIX.ZIP\n"
       "CD-ROM-1 07 Comms \"7\"\\: QMODEM.ZIP\n"},
      {{.text = "modem", .count_only = true, .only_disc = 1}, "3\n"},
      {{.text = "modem", .files_only = true, .count_only = true, .only_disc = 1}, "2\n"},
      {{.text = "modem", .files_only = true, .json = true, .only_disc = 1},
       "{\"disc\":1,\"directory\":7,\"directory_name\":\"Comms \\\"7\\\"\\\\\","
       "\"file\":\"TELIX.ZIP\",\"records\":[\"TELIX.ZIP      312482 03-14-93 Telix, a modem\",\"" +
           continuation +
           "\"],\"text\":\"TELIX.ZIP      312482 03-14-93 Telix, a modem "
           "program \xE2\x98\xBA modem\",\"spans\":[[40,45],[56,61]]}\n"
           "{\"disc\":1,\"directory\":7,\"directory_name\":\"Comms \\\"7\\\"\\\\\","
           "\"file\":\"QMODEM.ZIP\",\"records\":[\"QMODEM.ZIP  Qmodem\"],"
           "\"text\":\"QMODEM.ZIP  Qmodem\",\"spans\":[[1,6],[13,18]]}\n"},
      {{.text = "tools", .json = true, .only_disc = 1},
       "{\"disc\":1,\"directory\":7,\"directory_name\":\"Comms \\\"7\\\"\\\\\",\"file\":null,"
       "\"records\":[\"\xE2\x95\x90\xE2\x95\x90 MODEM TOOLS \xE2\x95\x90\xE2\x95\x90\"],"
       "\"text\":\"\xE2\x95\x90\xE2\x95\x90 MODEM TOOLS \xE2\x95\x90\xE2\x95\x90\","
       "\"spans\":[[9,14]]}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(Find(c.options), kFindMatched);
    EXPECT_EQ(out_.str(), c.out);
  }
  // In a set without those glyphs, JSON stays ASCII.
  out_.str("");
  EXPECT_EQ(FindCommand({.text = "tools", .json = true, .only_disc = 1},
                        {reader_, archives_.path(), out_, err_, text::AsciiCharset()}),
            kFindMatched);
  EXPECT_THAT(out_.str(), HasSubstr("\"records\":[\"\\u2550\\u2550 MODEM TOOLS \\u2550\\u2550\"]"));
}

TEST_F(FindTest, ALongListingsJsonLinesAreEachAsTheEntryAlonePrintsThem) {
  // Many times the same entry, far more output than is written at once: in
  // directory 1, whose hits go out as they are found, and in directory 7,
  // whose hits wait for their turn, every line is the one entry's line.
  const std::string entry = Record("TELIX.ZIP      312482  03-14-93  Telix, a \"modem\"") +
                            Continuation("program, \\ modem") + Continuation("   and more");
  const auto lines_of = [&](int copies, int directory) {
    std::string listing;
    for (int i = 0; i < copies; ++i) listing += entry;
    std::filesystem::remove(archives_ / "ROM1.DTA");  // else zip adds to it
    MakeZip(archives_ / "ROM1.DTA",
            {{"INDEX.CDR", vellum::testing::IndexOfLines(99)},
             {(directory < 10 ? "0" : "") + std::to_string(directory) + ".CDR", listing}});
    EXPECT_EQ(Find({.text = "modem", .json = true, .only_disc = 1}), kFindMatched);
    return out_.str();
  };
  constexpr int kCopies = 3000;
  for (const int directory : {1, 7}) {
    SCOPED_TRACE(directory);
    const auto one = lines_of(1, directory);
    ASSERT_THAT(one, HasSubstr("\"text\":\"TELIX.ZIP      312482 03-14-93 Telix, a \\\"modem\\\" "
                               "program, \\\\ modem and more\""));
    std::string all;
    for (int i = 0; i < kCopies; ++i) all += one;
    // (Not EXPECT_EQ: its report of a difference this long would take minutes.)
    const auto lines = lines_of(kCopies, directory);
    EXPECT_TRUE(lines == all)
        << "the lines differ from byte "
        << std::mismatch(lines.begin(), lines.end(), all.begin(), all.end()).first - lines.begin()
        << ": " << lines.substr(0, 600);
  }
}

TEST_F(FindTest, FilesAreNamedByTheirWholeNamesWhereTheDiscHasThem) {
  // Record 2 shows a cut name, record 3 a name with a blank, and record 4 a
  // name that no listing's reader takes for one, with a continuation;
  // NAMES.CDR gives them whole. Record 1 has no line there and keeps its own.
  vellum::testing::Members members{{"INDEX.CDR", vellum::testing::IndexOfLines(99)}};
  members.emplace_back("07.CDR", Record("TELIX.ZIP         312  03-14-93  Telix modem") +
                                     Record("hacker styl#1.zip  31  03-14-93  modem reader") +
                                     Record("My File.txt        44  03-14-93  modem notes") +
                                     Record("What?.txt          55  03-14-93  modem puzzle") +
                                     Continuation("second modem line"));
  members.emplace_back("NAMES.CDR",
                       "07 00002 hacker style text reader maker.zip\r\n07 00003 My File.txt\r\n"
                       "07 00004 What?.txt\r\n");
  MakeZip(archives_ / "ROM1.DTA", members);
  const struct {
    FindOptions options;
    std::vector<std::string> lines;  // what each printed line starts with or holds
  } cases[] = {
      {{.text = "modem", .files_only = true, .only_disc = 1},
       {"CD-ROM-1 07 Directory 7: TELIX.ZIP\n"
        "CD-ROM-1 07 Directory 7: hacker style text reader maker.zip\n"
        "CD-ROM-1 07 Directory 7: My File.txt\n"
        "CD-ROM-1 07 Directory 7: What?.txt\n"}},
      {{.text = "modem", .json = true, .only_disc = 1},
       {"\"file\":\"TELIX.ZIP\"", "\"file\":\"hacker style text reader maker.zip\"",
        "\"file\":\"My File.txt\"", "\"file\":\"What?.txt\""}},
      // The entries themselves are the records as the viewer shows them.
      {{.text = "reader", .only_disc = 1},
       {"CD-ROM-1 07 Directory 7: hacker styl#1.zip  31 03-14-93 modem reader\n"}},
      // A named file takes its continuations like any other.
      {{.text = "puzzle second", .only_disc = 1},
       {"CD-ROM-1 07 Directory 7: What?.txt          55 03-14-93 modem puzzle\n"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Find(c.options), kFindMatched);
    for (const auto& line : c.lines) EXPECT_THAT(out_.str(), HasSubstr(line));
  }
}

TEST_F(FindTest, WholeNamesHoldFarDownALongListing) {
  // A listing searched piece by piece as it is read: the names of records
  // 3001 and 3003 still go with them.
  std::string listing;
  for (int i = 0; i < 3000; ++i) listing += Record("FILLER.TXT  filler");
  listing += Record("What?.txt   55  03-14-93  modem puzzle") + Record("PLAIN.TXT  modem plain") +
             Record("Cut#1.txt   66  03-14-93  modem cut");
  MakeZip(archives_ / "ROM1.DTA",
          {{"INDEX.CDR", vellum::testing::IndexOfLines(99)},
           {"07.CDR", listing},
           {"NAMES.CDR", "07 03001 What?.txt\r\n07 03003 Cut name.txt\r\n"}});
  EXPECT_EQ(Find({.text = "modem", .files_only = true, .only_disc = 1}), kFindMatched);
  EXPECT_EQ(out_.str(),
            "CD-ROM-1 07 Directory 7: What?.txt\n"
            "CD-ROM-1 07 Directory 7: PLAIN.TXT\n"
            "CD-ROM-1 07 Directory 7: Cut name.txt\n");
}

// The index is refused for its size and the whole disc goes with it, since its directories cannot
// be named; disc 2 is searched as usual.
TEST_F(FindTest, AHugeIndexIsNamedWithoutFillingMemoryOrDisk) {
  vellum::testing::MakeHugeMemberZip(archives_ / "ROM1.DTA", "INDEX.CDR", 80);
  MakeDiscArchive(archives_ / "ROM2.DTA", kDisc2);
  EXPECT_EQ(Find("modem"), kFindTrouble);
  EXPECT_EQ(out_.str(), "CD-ROM-2 12 Modems: USR.TXT  USR modem\n");
  EXPECT_EQ(err_.str(), "vellumtracker find: ROM1.DTA: INDEX.CDR: Index too large\n");
}

// The real program, run as the user would run it.
class FindProgramTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test may alter or extend the archives without affecting the next.
  FindProgramTest() {
    MakeDiscArchive(archives_ / "ROM1.DTA", kDisc1);
    MakeDiscArchive(archives_ / "ROM2.DTA", kDisc2);
  }

  // `vellumtracker ARGS` in the archives' folder, with TMPDIR our own.
  std::vector<std::string> Command(const std::vector<std::string>& args,
                                   const std::string& path_first = "") const {
    // env takes its options first, then assignments, then the program. The folder and TMPDIR fill
    // places 0 to 3, so further assignments belong at index 4, ahead of the binary. Code that
    // inserts into this list relies on that.
    std::vector<std::string> argv = {"env", "-C", archives_.path().string(),
                                     "TMPDIR=" + tmpdir_.path().string()};
    if (!path_first.empty()) argv.push_back("PATH=" + path_first + ":" + getenv("PATH"));
    argv.push_back(VELLUMTRACKER_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  TempDir archives_;
  TempDir tmpdir_;
};

TEST_F(FindProgramTest, CommandLine) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
  } cases[] = {
      {{"find", "MODEM"}, 0, "CD-ROM-1 03 Utilities: QMODEM.ZIP  Qmodem\n"},
      {{"find", "--", "-free"}, 1, ""},
      {{"find"}, 2, ""},
      {{"find", "a", "b"}, 2, ""},
      {{"find", "-i"}, 2, ""},
      {{"--help"}, 0, "find [-l | --files] [-c | --count] [--json] [--disc N]"},
      {{"find", "-l", "--disc", "2", "modem"}, 0, "CD-ROM-2 12 Modems: USR.TXT\n"},
      {{"find", "--disc", "3", "modem"}, 2, ""},
      {{"find", "-l", "--disc=2", "modem"}, 0, "CD-ROM-2 12 Modems: USR.TXT\n"},
      {{"find", "--disc=", "modem"}, 2, ""},
      {{"find", "--json", "--disc", "2", "usr"},
       0,
       "\"directory_name\":\"Modems\",\"file\":\"USR.TXT\""},
      {{"find", "--charset", "latin1", "modem"}, 2, ""},
      {{"find", "--charset=auto", "modem"}, 2, ""},
      {{"find", "--charset"}, 2, ""},
      // Options after TEXT, as grep takes them; "--" still ends them.
      {{"find", "modem", "--disc", "2", "-l"}, 0, "CD-ROM-2 12 Modems: USR.TXT\n"},
      {{"find", "-l", "modem", "--disc=2"}, 0, "CD-ROM-2 12 Modems: USR.TXT\n"},
      {{"find", "modem", "--disc"}, 2, ""},
      {{"find", "modem", "-x"}, 2, ""},
      {{"find", "--", "--disc", "2"}, 2, ""},
      {{"find", "modem", "--", "--disc"}, 2, ""},
      {{"find", "-c", "--", "--disc"}, 1, "0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto result = vellum::testing::Run(Command(c.args));
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_THAT(result.out, HasSubstr(c.out));
    if (c.status == 2) {
      EXPECT_THAT(result.err, HasSubstr("Usage:"));
    }
    EXPECT_THAT(Entries(tmpdir_.path()), IsEmpty());
  }
}

TEST_F(FindProgramTest, ASmallFileSizeLimitLosesNothing) {
  // Members come through a pipe: no file is written that a limit could cut.
  std::string long_listing;
  // 41 records of 82 bytes make 3,362 bytes, above the limit of 2,000. The hit is in the last
  // record, so a listing cut at the limit would lose it.
  for (int i = 0; i < 40; ++i) long_listing += Record("FILLER.TXT  Filler");
  // This adds to the archive made by the constructor: 03.CDR stays and is still searched, but the
  // new index no longer names it, hence "Dir 3" in the output.
  MakeDiscArchive(archives_ / "ROM1.DTA",
                  {.names = {{7, "Communications"}},
                   .listings = {{7, long_listing + Record("MODEM.DOC  Modem info")}}});
  auto argv = Command({"find", "modem"});
  // The last three arguments are the binary, "find" and "modem", so prlimit goes in just before
  // the binary and its limit passes to the program and to the unzip it starts.
  argv.insert(argv.end() - 3, {"prlimit", "--fsize=2000", "--"});
  const auto result = vellum::testing::Run(argv);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out,
            "CD-ROM-1 03 Dir 3: QMODEM.ZIP  Qmodem\n"
            "CD-ROM-1 07 Communications: MODEM.DOC  Modem info\n"
            "CD-ROM-2 12 Modems: USR.TXT  USR modem\n");
  EXPECT_THAT(Entries(tmpdir_.path()), IsEmpty());
}

// Starts `argv` with stdin on /dev/null, stdout on `out_fd`, stderr on
// `err_fd`. Returns the child's pid.
pid_t Start(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  // Inside namespace vellum, plain `testing` is vellum::testing, which is found before
  // GoogleTest's; that one needs the leading `::`.
  const pid_t pid = testing::Spawn(argv, out_fd, err_fd);
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

int WaitForStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1. The tests that expect 128 plus a signal number thus also
  // check that the program caught the event and exited by itself.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FindProgramTest, AStopSignalDuringUnzipEndsTheRunAndLeavesNothing) {
  // Members packed with bzip2 are unzip's to read; an unzip that says it
  // has started, then hangs.
  fs::remove(archives_ / "ROM1.DTA");
  MakeDiscArchive(archives_ / "ROM1.DTA", kDisc1, {"-Z", "bzip2"});
  TempDir bin;
  const std::string started = tmpdir_.path().string() + "-started";
  vellum::testing::WriteFile(bin / "unzip", "#!/bin/sh\n: > '" + started + "'\nexec sleep 60\n");
  fs::permissions(bin / "unzip", fs::perms::owner_all);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = Start(Command({"find", "modem"}, bin.path()), null_fd, null_fd);
  close(null_fd);
  for (int i = 0; i < 1000 && !fs::exists(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(started));
  kill(pid, SIGINT);
  EXPECT_EQ(WaitForStatus(pid), 128 + SIGINT);
  fs::remove(started);
  EXPECT_THAT(Entries(tmpdir_.path()), IsEmpty());
}

TEST_F(FindProgramTest, AReaderThatHasGoneEndsTheRunQuietly) {
  int out_pipe[2];
  ASSERT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
  // The read end is closed before the program starts, so its very first write finds no reader and
  // the result does not depend on timing.
  close(out_pipe[0]);  // as `| head` does once it has enough
  TempDir capture;
  // Captured in a folder of its own: stderr must stay empty, and a file in TMPDIR would upset the
  // last check.
  const int err_fd = open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const pid_t pid = Start(Command({"find", "modem"}), out_pipe[1], err_fd);
  // The child has its own copies by now; the parent's are no longer needed.
  close(out_pipe[1]);
  close(err_fd);
  EXPECT_EQ(WaitForStatus(pid), 128 + SIGPIPE);
  EXPECT_EQ(vellum::testing::ReadFile(capture / "err"), "");
  EXPECT_THAT(Entries(tmpdir_.path()), IsEmpty());
}

// find in locales of 8-bit sets, made for the test with localedef in a
// folder of its own, which LOCPATH points the C library at.
class FindCharsetTest : public FindProgramTest {
 protected:
  // The locales are built once and shared by all tests of the suite, hence the static member. Each
  // entry gives localedef its source, its character map and the name under which LC_ALL asks for
  // it.
  static void SetUpTestSuite() {
    locales_ = std::make_unique<TempDir>();
    for (const char* made : {"en_US ISO-8859-1 en_US.ISO-8859-1", "ru_RU KOI8-R ru_RU.KOI8-R",
                             "en_US IBM437 en_US.IBM437"}) {
      std::istringstream words(made);
      std::string source, charmap, name;
      words >> source >> charmap >> name;
      vellum::testing::RunOrThrow({"localedef", "-i", source, "-f", charmap, *locales_ / name});
    }
  }
  static void TearDownTestSuite() { locales_.reset(); }

  // `vellumtracker find ARGS` with these settings first.
  vellum::testing::RunResult RunWith(const std::vector<std::string>& settings,
                                     const std::vector<std::string>& args) const {
    auto argv = Command(args);
    // Index 4 is right after TMPDIR, still among env's assignments. Later assignments win, so the
    // case's settings go in last and can override the terminal character set given just before
    // them.
    argv.insert(argv.begin() + 4, "LOCPATH=" + locales_->path().string());
    argv.insert(argv.begin() + 5, "VELLUMTRACKER_TERMINAL_CHARSET=");
    argv.insert(argv.begin() + 6, settings.begin(), settings.end());
    return vellum::testing::Run(argv);
  }

  static inline std::unique_ptr<TempDir> locales_;
};

// Whether `out` holds a control code for a terminal of `set`: C0 but the
// line ends, DEL, and C1 (as bytes in an 8-bit set but CP437, as characters
// in UTF-8).
bool HoldsAControl(std::string_view out, std::string_view set) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
    if (set == "8-bit" && byte >= 0x80 && byte < 0xA0) return true;
    // In UTF-8 the C1 codes U+0080 to U+009F are 0xC2 followed by 0x80 to 0x9F. From 0xA0 on, the
    // pair is a printable character such as é's neighbours in Latin-1, so it passes.
    if (set == "UTF-8" && byte == 0xC2 && i + 1 < out.size() &&
        static_cast<unsigned char>(out[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

TEST_F(FindCharsetTest, NoCatalogueByteComesOutAsAControlInAnySet) {
  // Every byte but CR, LF and the index's end mark in the directory's name, every byte in its
  // records (46 a record, in the columns a description shows in), and the
  // record that an ISO-8859-1 terminal took for OSC ... ST in UTF-8.
  std::string name, listing = Record(
                        "HOSTILE.TXT  \xBC"
                        "0;PWNED\x9A");
  for (int b = 1; b < 256; ++b) {
    if (b != '\r' && b != '\n' && b != 0x1A) name.push_back(static_cast<char>(b));
  }
  // 33 blanks plus 46 bytes reach column 79. Six records cover all 256 values, the last one
  // holding the 26 from 230 up.
  for (int from = 0; from < 256; from += 46) {
    std::string bytes;
    for (int b = from; b < std::min(from + 46, 256); ++b) bytes.push_back(static_cast<char>(b));
    listing += Record(std::string(33, ' ') + bytes);
  }
  MakeDiscArchive(archives_ / "ROM1.DTA", {.names = {{5, name}}, .listings = {{5, listing}}});
  const struct {
    std::vector<std::string> settings;
    std::vector<std::string> options;
    const char* set;
  } cases[] = {
      {{"LC_ALL=en_US.ISO-8859-1"}, {}, "8-bit"},
      {{"LC_ALL=ru_RU.KOI8-R"}, {}, "8-bit"},
      {{"LC_ALL=ru_RU.KOI8-R"}, {"--json"}, "8-bit"},
      {{"LC_ALL=C"}, {}, "UTF-8"},
      {{"LC_ALL=C.UTF-8"}, {"--json"}, "UTF-8"},
      {{"LC_ALL=en_US.ISO-8859-1"}, {"--charset", "utf-8"}, "UTF-8"},
      {{"LC_ALL=en_US.IBM437"}, {}, "CP437"},
      {{"LC_ALL=C.UTF-8"}, {"--charset=IBM437"}, "CP437"},
      {{"LC_ALL=C.UTF-8", "VELLUMTRACKER_TERMINAL_CHARSET=cp437"}, {}, "CP437"},
  };
  for (const auto& c : cases) {
    auto args = c.options;
    args.insert(args.begin(), "find");
    args.insert(args.end(), {"--disc", "1", ""});
    SCOPED_TRACE(c.settings.back() + " " + ::testing::PrintToString(c.options));
    const auto result = RunWith(c.settings, args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("PWNED"));
    EXPECT_FALSE(HoldsAControl(result.out, c.set)) << result.out;
  }
}

// The locale governs both how the typed text is read and how results are written. É is 0xC9 in
// ISO-8859-1 and 0x90 in CP437, yet either finds the same record. A character the set lacks is
// replaced by a near one: the double rule becomes "=" in ISO-8859-1, and é becomes a plain e in
// KOI8-R.
TEST_F(FindCharsetTest, TextAndResultsAreInTheSetOfTheLocale) {
  // CAF\x90 CAF\x82 in CP437 are CAFÉ café.
  MakeDiscArchive(archives_ / "ROM1.DTA", {.names = {{5, "Caf\x82s \xCD"}},
                                           .listings = {{5, Record("CAF\x90.TXT  caf\x82")}}});
  const struct {
    std::string locale;
    std::string text;
    std::string out;
  } cases[] = {
      {"LC_ALL=en_US.ISO-8859-1", "CAF\xC9", "CD-ROM-1 05 Caf\xE9s =: CAF\xC9.TXT  caf\xE9\n"},
      {"LC_ALL=ru_RU.KOI8-R", "CAF\xC9", ""},  // \xC9 is И in KOI8-R
      {"LC_ALL=ru_RU.KOI8-R", "CAF", "CD-ROM-1 05 Cafes \xA0: CAFE.TXT  cafe\n"},
      {"LC_ALL=en_US.IBM437", "caf\x82", "CD-ROM-1 05 Caf\x82s \xCD: CAF\x90.TXT  caf\x82\n"},
      {"LC_ALL=C.UTF-8", "café",
       "CD-ROM-1 05 Caf\xC3\xA9s \xE2\x95\x90: CAF\xC3\x89.TXT  caf\xC3\xA9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale + " " + c.text);
    const auto result = RunWith({c.locale}, {"find", "--disc", "1", c.text});
    EXPECT_EQ(result.out, c.out) << result.err;
    EXPECT_EQ(result.exit_status, c.out.empty() ? 1 : 0) << result.err;
  }
}

}  // namespace
}  // namespace vellum::app
