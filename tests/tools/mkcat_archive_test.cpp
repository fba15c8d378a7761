/*
 * Tests how descriptions packed inside archives (FILE_ID.DIZ, DESC.SDI) are found, cleaned and put
 * into a catalogue. The first tests check the parts alone: DizLines on raw text, ArchiveFormatOf
 * on names and Unreduce on a hand-made bit stream. A fixture then makes archives with real packers
 * or the byte-written fixtures and reads them back through ArchiveDescriptionReader, with a search
 * path that decides which unpacking tools exist. On top of it a second fixture lays out a small
 * disc, runs BuildCatalogue and checks the listing text, the report's counts and the summary. The
 * tests need zip, arj, arc, 7z and gcab installed, besides the tools that the reader itself calls.
 */
#include "archives/archive_descriptions.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "archives/file_id_diz.hpp"
#include "archives/zip_reduce.hpp"
#include "catalogue/listing_search.hpp"
#include "discs/list_file.hpp"
#include "listing/listing_layout.hpp"
#include "mkcat/catalogue_builder.hpp"
#include "mkcat/summary.hpp"
#include "mkcat_archive_fixtures.hpp"
#include "mkcat_test_support.hpp"
#include "writer/archive_writer.hpp"

namespace vellum::mkcat {
namespace {

using Lines = std::vector<std::string>;
using Outcome = ArchiveDescription::Outcome;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// Handed to the reader as its tool search path where the real tools should be found; an empty path
// stands for a machine with none of them.
constexpr const char* kSystemPath = "/usr/local/bin:/usr/bin:/bin";

// Rows of the table give the raw bytes, the lines that must remain and whether the text counts as
// cut. Frame rows and blank lines go from the two ends only, so the same rows between lines of
// text must survive.
TEST(MkcatDizTest, KeepsTheTextWholeWithoutItsFrameBlankEndsAndCtrlZ) {
  std::string eleven;
  for (int i = 1; i <= 11; ++i) eleven += "line " + std::to_string(i) + "\r\n";
  // 30 lines is the limit, so both sides of it are tried: thirty_text has exactly 30 and is not
  // cut, thirty_one has one more and is. Both must give the same lines in `thirty`; only the cut
  // flag tells them apart.
  std::string thirty_one;
  std::string thirty_text;
  Lines thirty;
  for (int i = 1; i <= 31; ++i) {
    thirty_one += "row " + std::to_string(i) + "\n";
    if (i <= 30) thirty_text += "row " + std::to_string(i) + "\n";
    if (i <= 30) thirty.push_back("row " + std::to_string(i));
  }
  // 29 rows, a blank 30th and two more. Cutting at 30 leaves a blank line at the end, which must
  // go as well, so 29 lines are expected and the flag is still true: blank ends have to be dropped
  // after the cut, not just before it.
  std::string blank_30th;
  for (int i = 1; i <= 29; ++i) blank_30th += "row\r\n";
  blank_30th += "\r\nrow 31\r\nrow 32\r\n";
  Lines first_eleven;
  for (int i = 1; i <= 11; ++i) first_eleven.push_back("line " + std::to_string(i));
  struct Case {
    const char* what;
    std::string diz;
    Lines lines;
    bool cut;
  } cases[] = {
      {"plain, CR LF", "Super Tool v2.1\r\nsecond\r\n", {"Super Tool v2.1", "second"}, false},
      {"ASCII frame at both ends",
       "+---------------+\r\n| Super Tool    |\r\n+---------------+\r\n",
       {"| Super Tool    |"},
       false},
      {"CP437 double frame",
       "\xC9\xCD\xCD\xCD\xCD\xBB\r\n\xBA Tool \xBA\r\n\xC8\xCD\xCD\xCD\xCD\xBC\r\n",
       {"\xBA Tool \xBA"},
       false},
      {"rows of = and *, blank lines inside the frame",
       "==========\r\n\r\nTool\r\n\r\n**********\r\n",
       {"Tool"},
       false},
      {"a frame with a title stays",
       "+--- Tool v1 ---+\r\nText\r\n",
       {"+--- Tool v1 ---+", "Text"},
       false},
      {"inner rules and blank lines stay",
       "Tool\r\n------\r\n\r\nmore\r\n",
       {"Tool", "------", "", "more"},
       false},
      {"blank lines at both ends", "\r\n  \r\n\r\nTool\r\n\r\n\r\n", {"Tool"}, false},
      {"trailing Ctrl-Z", "Tool\r\n\x1A", {"Tool"}, false},
      {"what follows a Ctrl-Z", "Tool\r\n\x1AGARBAGE\r\n", {"Tool"}, false},
      {"trailing blanks, LF only", "Tool   \nnext\t\n", {"Tool", "next"}, false},
      {"ANSI colours", "\x1B[1;33mTool\x1B[0m\r\n", {"Tool"}, false},
      {"CP437 block art stays, a row of blocks first goes",
       "\xB0\xB1\xB2\xDB\xB2\xB1\xB0\r\n\xDB\xDB TOOL \xDB\xDB\r\n",
       {"\xDB\xDB TOOL \xDB\xDB"},
       false},
      {"11 lines: all kept", eleven, first_eleven, false},
      {"30 lines: all kept, not cut", thirty_text, thirty, false},
      {"31 lines: 30 kept, cut", thirty_one, thirty, true},
      {"cut just after a blank line: it goes too", blank_30th, Lines(29, "row"), true},
      {"empty", "", {}, false},
      {"only a frame", "+------+\r\n", {}, false},
      {"a frame line second ends nothing",
       "Super Tool\r\n+------+\r\n======\r\nfor DOS\r\n+------+\r\n",
       {"Super Tool", "+------+", "======", "for DOS"},
       false},
      {"a leading bar and plus are the text's",
       "| Super Tool\r\n+ fast\r\n| small\r\n",
       {"| Super Tool", "+ fast", "| small"},
       false},
  };
  // The text is handed over as CP437, so bytes such as 0xC9 and 0xCD count as frame drawing, and
  // the lines kept are compared in the same raw bytes.
  for (const auto& c : cases) {
    const auto diz = DizLines(c.diz, Encoding::kCp437);
    EXPECT_EQ(diz.lines, c.lines) << c.what;
    EXPECT_EQ(diz.cut, c.cut) << c.what;
  }
}

// A format is known by its name's suffix, in any letter case, ending a
// longer name; a format's second suffix is as good as its first.
TEST(MkcatArchiveFormatTest, ANameIsKnownByItsSuffix) {
  const struct {
    std::string_view name;
    std::string_view format;  // empty: no archive
  } cases[] = {
      {"TOOL.ZIP", "ZIP"}, {"tool.zip", "ZIP"},
      {"A.LZH", "LZH"},    {"a.Lha", "LZH"},
      {"A.ARJ", "ARJ"},    {"A.ARC", "ARC"},
      {"A.RAR", "RAR"},    {"A.7z", "7z"},
      {"A.CAB", "CAB"},    {".ZIP", ""},
      {"AZIP", ""},        {"A.ZIP.TXT", ""},
      {"A.LH", ""},        {"", ""},
  };
  // ArchiveFormatOf gives a null pointer for a name that is no archive's; it is turned into an
  // empty string here to compare with the table. A bare ".ZIP" must give null too, as nothing
  // stands before the suffix.
  for (const auto& c : cases) {
    const auto* format = ArchiveFormatOf(c.name);
    EXPECT_EQ(format != nullptr ? format->name : "", c.format) << c.name;
  }
}

// A folder to make archives in, and reading one back as the builder does.
class MkcatArchiveTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return dir_.path() / name; }

  // Files named by `members` (name, bytes) in a work folder, then `argv`
  // run there with the archive's path last but the member names.
  fs::path Make(const std::string& archive, const std::vector<std::string>& argv,
                const std::vector<std::pair<std::string, std::string>>& members) {
    // Members are written to a folder apart from the archive's, and the packer runs inside it, so
    // that they are stored under their bare names and not under the temporary path. They are
    // passed in the order given, which the case with DESC.SDI ahead of FILE_ID.DIZ relies on.
    TempDir work;
    std::vector<std::string> command = argv;
    command.push_back(Path(archive).string());
    for (const auto& [name, bytes] : members) {
      WriteFile(work.path() / name, bytes);
      command.push_back(name);
    }
    // A packer that is missing or fails is reported here with its output, but the path is still
    // returned, so a reading failure may follow in the same test. ASSERT_EQ can't be used, since
    // it returns without a value.
    const auto result = testing::Run(command, work.path());
    EXPECT_EQ(result.exit_status, 0) << argv[0] << ": " << result.out << result.err;
    return Path(archive);
  }

  fs::path Write(const std::string& archive, const std::string& bytes) {
    WriteFile(Path(archive), bytes);
    return Path(archive);
  }

  // Makes a new reader for each call, so that nothing learnt about one archive or tool reaches the
  // next case. The reader gets an open descriptor and the bare file name, and that name's suffix
  // is what tells it the format.
  static ArchiveDescription Read(const fs::path& archive, const std::string& search_path,
                                 int tool_seconds = kToolSeconds) {
    ArchiveDescriptionReader reader(search_path, tool_seconds);
    const auto fd = OpenDiscFile(archive);
    return reader.Read(fd.get(), archive.filename().string());
  }

  // GoogleTest builds the fixture anew for each test, so archive names need to differ within one
  // test only.
  TempDir dir_;
};

// The CR LF ends matter: Read must give back the member's bytes as they are, and the splitting
// into lines is left to DizLines.
const std::string kDiz = "Super Tool v2.1\r\nline two\r\n";
// README.TXT comes first so that a reader which just takes the first member fails.
const std::vector<std::pair<std::string, std::string>> kMembers = {{"README.TXT", "read me\n"},
                                                                   {"FILE_ID.DIZ", kDiz}};

// Archives are made by functions called in the loop below, not while the table is built, so a
// failure in making one shows up beside its own case. `one_line` is expected where the text comes
// from DESC.SDI and stays false for FILE_ID.DIZ.
TEST_F(MkcatArchiveTest, ReadsTheDescriptionOfEveryFormat) {
  struct Case {
    const char* what;
    std::function<fs::path()> make;
    std::string text;
    bool one_line = false;
  } cases[] = {
      {"zip, deflated",
       [&] {
         return Make("A.ZIP", {"zip", "-q", "-X"}, kMembers);
       },
       kDiz},
      {"zip, stored",
       [&] {
         return Make("B.zip", {"zip", "-q", "-X", "-0"}, kMembers);
       },
       kDiz},
      {"zip, name in lower case",
       [&] {
         return Make("C.ZIP", {"zip", "-q", "-X"}, {{"file_id.diz", kDiz}});
       },
       kDiz},
      {"zip, DESC.SDI only",
       [&] {
         return Make("D.ZIP", {"zip", "-q", "-X"}, {{"DESC.SDI", "Only the SDI\r\n"}});
       },
       "Only the SDI\r\n", true},
      {"zip, DIZ wins over the SDI that comes first",
       [&] {
         return Make("E.ZIP", {"zip", "-q", "-X"},
                     {{"DESC.SDI", "sdi\r\n"}, {"FILE_ID.DIZ", kDiz}});
       },
       kDiz},
      {"zip, shrunk",
       [&] {
         return Write("F.ZIP", testing::OldZip("FILE_ID.DIZ", kDiz, testing::ZipMethod::kShrink));
       },
       kDiz},
      {"zip, imploded",
       [&] {
         return Write("H.ZIP", testing::OldZip("FILE_ID.DIZ", kDiz, testing::ZipMethod::kImplode));
       },
       kDiz},
      {"zip, reduced",
       [&] {
         return Write("G.ZIP", testing::OldZip("FILE_ID.DIZ", kDiz, testing::ZipMethod::kReduce));
       },
       kDiz},
      {"zip, a DIZ in a sub-folder is not the archive's",
       [&] {
         return Make("I.ZIP", {"zip", "-q", "-X"}, {{"SUB/FILE_ID.DIZ", kDiz}});
       },
       ""},
      {"ARJ",
       [&] {
         return Make("J.ARJ", {"arj", "a", "-i", "-y"}, kMembers);
       },
       kDiz},
      {"ARJ, DESC.SDI",
       [&] {
         return Make("K.ARJ", {"arj", "a", "-i", "-y"}, {{"DESC.SDI", "sdi line\r\n"}});
       },
       "sdi line\r\n", true},
      {"ARC",
       [&] {
         return Make("L.ARC", {"arc", "a"}, kMembers);
       },
       kDiz},
      {"7z",
       [&] {
         return Make("M.7Z", {"7z", "a", "-bd", "-bso0"}, kMembers);
       },
       kDiz},
      {"CAB",
       [&] {
         return Make("N.CAB", {"gcab", "-c"}, kMembers);
       },
       kDiz},
      {"LZH",
       [&] {
         return Write("O.LZH", testing::Lha({{"README.TXT", "hi\r\n"}, {"FILE_ID.DIZ", kDiz}}));
       },
       kDiz},
      {"LHA, lower case",
       [&] {
         return Write("P.LHA", testing::Lha({{"file_id.diz", kDiz}}));
       },
       kDiz},
      {"RAR",
       [&] {
         return Write("Q.RAR", testing::Rar({{"README.TXT", "hi\r\n"}, {"FILE_ID.DIZ", kDiz}}));
       },
       kDiz},
      {"an archive without either",
       [&] {
         return Make("R.ZIP", {"zip", "-q", "-X"}, {{"README.TXT", "x"}});
       },
       ""},
  };
  // An empty `text` in the table means that no description is to be found, and the expected
  // outcome is derived from it: kNone without text, kFound with it.
  for (const auto& c : cases) {
    const auto read = Read(c.make(), kSystemPath);
    EXPECT_EQ(read.outcome, c.text.empty() ? Outcome::kNone : Outcome::kFound)
        << c.what << ": " << read.reason;
    EXPECT_EQ(read.text, c.text) << c.what;
    EXPECT_EQ(read.one_line, c.one_line) << c.what;
  }
}

// A tool on a search path of its own: a shell script standing for it.
fs::path FakeTool(const fs::path& dir, const std::string& name, const std::string& script) {
  // `exec` in the scripts given here puts the command in the shell's place, so the process that
  // the reader starts is the one that hangs or prints, with no child left behind it.
  WriteFile(dir / name, "#!/bin/sh\n" + script + "\n");
  ::chmod((dir / name).c_str(), 0755);
  // The folder is returned so that the call can stand directly as a case's search path.
  return dir;
}

// Reduce's follower sets (stored from 255 down to 0), the literal bit, and a
// copy of earlier output after DLE, by the factors' own length and distance
// rules.
TEST(UnreduceTest, FollowerSetsLiteralsAndCopies) {
  // Builds one stream with a variable copy in the middle: A, B, the copy, C, A, Z. Neither
  // argument may be 0x41, the code of 'A': that byte would become the context of the next one,
  // which would then need a literal bit that is not written here.
  const auto packed = [](unsigned length_byte, unsigned distance_byte) {
    testing::BitWriter bits;
    for (int set = 255; set >= 0; --set) {
      // A set's place in the stream says which byte it belongs to, so all 256 must be written,
      // empty ones too. A set is a 6-bit count and then its followers at 8 bits; only 'A' has one,
      // 'B'. That makes 256 * 6 + 8 = 1544 bits, or 193 bytes, before the first data bit.
      bits.Put(set == 'A' ? 1 : 0, 6);
      if (set == 'A') bits.Put('B', 8);
    }
    bits.Put('A', 8);  // no followers of 0: 8 bits
    bits.Put(0, 1);    // 'A' has one follower: index 0 of 1 bit
    bits.Put(0, 1);
    // The escape and its two arguments pass through the follower sets like other bytes. None of
    // them has followers, so each takes a plain 8 bits.
    bits.Put(0x90, 8);  // DLE
    bits.Put(length_byte, 8);
    bits.Put(distance_byte, 8);
    // No literal bit here, although the first copy ends in 'A': the context is the last byte read
    // from the stream, the distance byte, and not the last byte put out.
    bits.Put('C', 8);
    bits.Put('A', 8);
    bits.Put(1, 1);  // a literal although 'A' has followers
    bits.Put('Z', 8);
    return bits.bytes();
  };
  // Factor 1: length 0x02 & 0x7F + 3, distance (0x02 >> 7) * 256 + 1 + 1.
  EXPECT_EQ(Unreduce(packed(0x02, 0x01), 1, 10), "ABABABACAZ");
  // Factor 4: length 0x12 & 0x0F + 3 = 5, distance (0x12 >> 4) * 256 + 0 + 1:
  // from before the start, which is zeros.
  EXPECT_EQ(Unreduce(packed(0x12, 0x00), 4, 10), std::string("AB\0\0\0\0\0CAZ", 10));
  // Factor 1 takes seven bits of length: 0x42 copies 66 + 3 bytes.
  std::string long_copy = "AB";
  while (long_copy.size() < 2 + 69) long_copy += long_copy[long_copy.size() - 2];
  // 2 literals, 69 copied bytes and "CAZ" make 74. The distance is 2, so the copy overlaps its own
  // output and must go byte by byte; a block copy would read bytes not yet written.
  EXPECT_EQ(Unreduce(packed(0x42, 0x01), 1, 74), long_copy + "CAZ");
  // Size 4 ends inside the 5-byte copy, so the limit must hold within a copy as well as between
  // codes. Size 11 asks for one byte more than the stream has: after 'Z' only 5 padding bits are
  // left, fewer than the 8 that a byte needs, and the result is nullopt rather than a short text.
  EXPECT_EQ(Unreduce(packed(0x02, 0x01), 1, 4), "ABAB") << "cut at the size asked for";
  EXPECT_EQ(Unreduce(packed(0x02, 0x01), 1, 11), std::nullopt) << "the bits ran out";
  EXPECT_EQ(Unreduce("", 1, 1), std::nullopt);
}

// Covers damaged, encrypted and oversized input, and tools that are missing or misbehave. Each
// case must end with a definite outcome, and text is expected only with kFound; an unreadable
// archive gives none, not even the part that was unpacked.
TEST_F(MkcatArchiveTest, HostileAndDamagedArchivesAreNamedAndCannotRunAway) {
  const auto whole = Make("WHOLE.ZIP", {"zip", "-q", "-X"}, kMembers);
  const auto zip_bytes = ReadFile(whole);
  const auto arj_bytes = ReadFile(Make("WHOLE.ARJ", {"arj", "a", "-i", "-y"}, kMembers));
  TempDir tools;
  struct Case {
    const char* what;
    std::function<fs::path()> make;
    std::string search_path;
    Outcome outcome;
    std::size_t text_size = 0;
    // Left empty where the wording is not checked; the loop then compares just the outcome and the
    // text's size.
    std::string reason;
  } cases[] = {
      {"zip cut short", [&] { return Write("CUT.ZIP", zip_bytes.substr(0, zip_bytes.size() / 2)); },
       kSystemPath, Outcome::kUnreadable, 0, ""},
      {"ARJ cut short",
       [&] { return Write("CUT.ARJ", arj_bytes.substr(0, arj_bytes.size() - 40)); }, kSystemPath,
       Outcome::kUnreadable, 0, ""},
      {"ARC damaged",
       [&] {
         // Two bytes, a name field of 13 and then 0xFF where the sizes and data belong. The
         // literal is split after \x08 because the F of FILE_ID would otherwise be read as another
         // hex digit, and the length 15 is given because the name ends in zeros.
         return Write("BAD.ARC", std::string("\x1A\x08"
                                             "FILE_ID.DIZ\0\0",
                                             15) +
                                     std::string(40, '\xFF'));
       },
       kSystemPath, Outcome::kUnreadable, 0, ""},
      {"7z cut short",
       [&] {
         const auto bytes = ReadFile(Make("WHOLE.7Z", {"7z", "a", "-bd", "-bso0"}, kMembers));
         return Write("CUT.7Z", bytes.substr(0, bytes.size() - 20));
       },
       kSystemPath, Outcome::kUnreadable, 0, ""},
      {"zip, reduced, its CRC-32 wrong",
       [&] {
         // The CRC is changed in the local and the central header by the same bit, so the two
         // still agree with each other and only the comparison with the unpacked text can fail.
         auto bytes = testing::OldZip("FILE_ID.DIZ", kDiz, testing::ZipMethod::kReduce);
         bytes[14] = static_cast<char>(bytes[14] ^ 1);  // the local header's CRC-32
         const auto central = bytes.find(std::string_view("PK\x01\x02", 4));
         // The central header has a 2-byte "made by" field that the local one lacks, so its CRC
         // lies at 16 instead of 14.
         bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 1);
         return Write("REDUCED.ZIP", bytes);
       },
       kSystemPath, Outcome::kUnreadable, 0, "its reduced member is damaged"},
      {"7z whose table of contents says it is 28 GiB",
       [&] {
         // Bytes 20 to 27 are the size of the table of contents, lowest byte first: a 7 in the
         // fifth byte is 7 * 2^32, or 28 GiB. The size must be changed before the CRC is taken,
         // since that covers the 20 bytes from 12 on, the size among them.
         auto bytes = ReadFile(Make("BIG.7Z", {"7z", "a", "-bd", "-bso0"}, kMembers));
         bytes.replace(20, 8, std::string("\0\0\0\0\x07\0\0\0", 8));
         std::string crc;
         testing::Put32(crc, testing::Crc32(std::string_view(bytes).substr(12, 20)));
         bytes.replace(8, 4, crc);  // the start header's own CRC, so that it reads as whole
         return Write("BIG.7Z", bytes);
       },
       kSystemPath, Outcome::kUnreadable, 0, "7z table of contents lies past the end of the file"},
      {"no archive behind the name", [&] { return Write("TEXT.ZIP", "just some text"); },
       kSystemPath, Outcome::kNone, 0, ""},
      {"encrypted DIZ",
       [&] {
         return Make("LOCKED.ZIP", {"zip", "-q", "-X", "-P", "secret"}, kMembers);
       },
       kSystemPath, Outcome::kUnreadable, 0, "encrypted"},
      {"a DIZ that unpacks to 20 MB: read to the cap",
       [&] {
         // 20 << 20 is 20,971,520 equal bytes, which deflate to a very small file. The outcome is
         // still kFound, with the text ending at exactly kMaxMemberBytes.
         return Make("BOMB.ZIP", {"zip", "-q", "-X"},
                     {{"FILE_ID.DIZ", std::string(20 << 20, 'A')}});
       },
       kSystemPath, Outcome::kFound, kMaxMemberBytes, ""},
      {"arj not installed", [&] { return Write("MISS.ARJ", arj_bytes); }, "", Outcome::kToolMissing,
       0, "arj"},
      {"nomarch not installed",
       [&] {
         // A sound archive made by arc; only the empty search path keeps it from being read, and
         // the reason must name the missing tool, not the archive.
         return Make("MISS.ARC", {"arc", "a"}, kMembers);
       },
       "", Outcome::kToolMissing, 0, "nomarch"},
      {"a tool that never stops: killed", [&] { return Write("HANG.ARJ", arj_bytes); },
       FakeTool(tools.path(), "arj", "exec sleep 60").string(), Outcome::kUnreadable, 0,
       "arj took too long"},
      {"a tool that prints for ever: cut at the cap",
       [&] {
         // The archive's content does not matter, as the script prints without end whatever it is
         // given. Reaching the cap counts as success here, unlike running out of time.
         return Write("LOUD.ARC", ReadFile(Make("L.ARC", {"arc", "a"}, kMembers)));
       },
       FakeTool(tools.path(), "nomarch", "exec yes").string(), Outcome::kFound, kMaxMemberBytes,
       ""},
  };
  for (const auto& c : cases) {
    // Tools get 2 seconds instead of the default, so the script that sleeps for 60 is stopped soon
    // and the test stays short.
    const auto read = Read(c.make(), c.search_path, 2);
    EXPECT_EQ(read.outcome, c.outcome) << c.what << ": " << read.reason;
    EXPECT_EQ(read.text.size(), c.text_size) << c.what;
    if (!c.reason.empty()) {
      EXPECT_EQ(read.reason, c.reason) << c.what;
    }
  }
}

// Whole builds: where a file's description comes from, and what the summary
// says about it.
class MkcatDescriptionBuildTest : public MkcatArchiveTest {
 protected:
  fs::path disc() const { return Path("disc"); }

  // Makes the output folder as well, though the method is const; the disc itself is filled by each
  // test.
  BuildOptions Options() const {
    BuildOptions options;
    options.disc_root = disc();
    options.output_dir = Path("out");
    fs::create_directories(options.output_dir);
    return options;
  }

  // ROM1.DTA is a zip, and each top folder of the disc has a numbered member in it, counted from
  // 1. Folders below a top folder are in the same member under headings of their own.
  std::string Listing(int number) const {
    return testing::Unzip(Path("out") / "ROM1.DTA",
                          ListingMemberName(static_cast<std::size_t>(number)));
  }

  // An archive made in the disc's folder A.
  void Archive(const std::string& name, const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& members) {
    // The folder must exist before the rename. Make leaves the archive in the fixture's temporary
    // folder, which also holds the disc, so the rename does not cross file systems.
    fs::create_directories(disc() / "A");
    fs::rename(Make(name, argv, members), disc() / "A" / name);
  }

  // Compares whole lines, so a summary line with one wrong count or word is not found.
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// A record without a file name: 33 blanks, then text in the description column. Wrapped
// descriptions and the descriptions of folders both take this form.
std::string Blank(const std::string& text) { return testing::Record(std::string(33, ' ') + text); }

// Five archives, each with its own fate: LISTED.ZIP is described by the list, TOOL.ZIP and
// LONG.ARJ by their own text, OLD.ARC lacks its tool and CUT.ZIP is damaged.
TEST_F(MkcatDescriptionBuildTest, ArchivesDescribeWhatNoListDoesAndTheSummarySaysWhatFailed) {
  WriteFile(disc() / "A" / "FILES.BBS", "LISTED.ZIP The list's words\r\n");
  Archive("LISTED.ZIP", {"zip", "-q", "-X"}, {{"FILE_ID.DIZ", "The archive's words\r\n"}});
  Archive("TOOL.ZIP", {"zip", "-q", "-X"},
          {{"FILE_ID.DIZ",
            "+----------+\r\nSuper Tool v2.1\r\n"
            "A line far wider than the description column of the listing\r\n+----------+\r\n"}});
  std::string long_diz;
  for (int i = 1; i <= 31; ++i) long_diz += "line " + std::to_string(i) + "\r\n";
  Archive("LONG.ARJ", {"arj", "a", "-i", "-y"}, {{"FILE_ID.DIZ", long_diz}});
  Archive("OLD.ARC", {"arc", "a"}, {{"FILE_ID.DIZ", "Old\r\n"}});
  // The signature of a zip member and then zeros. With the signature there it counts as a damaged
  // zip; plain text under a .ZIP name gives kNone and would not be reported.
  WriteFile(disc() / "A" / "CUT.ZIP", std::string("PK\x03\x04", 4) + std::string(30, '\0'));
  // A search path with unzip and arj but no nomarch.
  fs::create_directories(Path("bin"));
  fs::create_symlink("/usr/bin/unzip", Path("bin") / "unzip");
  fs::create_symlink("/usr/bin/arj", Path("bin") / "arj");
  auto options = Options();
  // Without this the result would depend on whether the machine running the test has nomarch.
  options.tool_search_path = Path("bin").string();

  const auto report = BuildCatalogue(options);
  const auto listing = Listing(1);
  EXPECT_NE(listing.find("The list's words"), std::string::npos);
  EXPECT_EQ(listing.find("The archive's words"), std::string::npos) << "the list wins";
  // The first part is 47 characters long, which with the 33 blanks fills the 80 columns, so the
  // wrap must fall before "the listing".
  EXPECT_NE(
      listing.find(Blank("A line far wider than the description column of") + Blank("the listing")),
      std::string::npos)
      << listing;
  EXPECT_NE(listing.find(Blank("line 30")), std::string::npos);
  EXPECT_EQ(listing.find("line 31"), std::string::npos);
  // TOOL.ZIP and LONG.ARJ. LISTED.ZIP does not count, since its description came from the list;
  // the one that was cut is LONG.ARJ with its 31 lines.
  EXPECT_EQ(report.archive_descriptions, 2u);
  EXPECT_EQ(report.cut_descriptions, 1u);
  const auto summary = SummaryLines(report);
  EXPECT_TRUE(Has(summary,
                  "ARC archives: 1 archive listed without descriptions; install the "
                  "package nomarch to read them"))
      << ::testing::PrintToString(summary);
  EXPECT_TRUE(Has(summary,
                  "descriptions: 2 files described by their archives' FILE_ID.DIZ or "
                  "DESC.SDI, 1 description cut at 30 lines or 60 records"))
      << ::testing::PrintToString(summary);
  // ASSERT, because the next line reads element 0 and would go past the end of an empty list.
  ASSERT_EQ(report.unreadable_archives.size(), 1u);
  EXPECT_EQ(report.unreadable_archives[0].path, "A/CUT.ZIP");
  EXPECT_FALSE(report.Partial()) << "a damaged archive is listed whole";

  // Builds the same disc again into the same output folder. With the option off, the damaged zip
  // and the missing tool must go unreported too, which shows that the archives are not even tried.
  options.archive_descriptions = false;
  const auto without = BuildCatalogue(options);
  EXPECT_EQ(Listing(1).find("Super Tool"), std::string::npos);
  EXPECT_EQ(without.archive_descriptions, 0u);
  EXPECT_TRUE(without.unreadable_archives.empty());
  EXPECT_TRUE(without.missing_tools.empty());
}

// Lists may name folders as well as files. Such a line must end up under the folder's heading and
// must not be counted as a file that is described but absent.
TEST_F(MkcatDescriptionBuildTest, FolderDescriptionsGoUnderTheirHeadingsAndAreNoMissingFiles) {
  WriteFile(disc() / "A" / "FILES.BBS",
            "README.TXT Read me\r\nDOCS  Documentation in Russian\r\nDOCS.OLD - Old docs\r\n");
  WriteFile(disc() / "A" / "DESCRIPT.ION", "parser Parser sources\r\n");
  // The root's list describes the directory's own folder.
  WriteFile(disc() / "FILES.BBS", "A  The A area\r\n");
  WriteFile(disc() / "A" / "README.TXT", "");
  WriteFile(disc() / "A" / "DOCS" / "R.TXT", "");
  WriteFile(disc() / "A" / "DOCS.OLD" / "X.TXT", "");
  // Left empty on purpose: a folder without files still needs its heading for the description to
  // go under.
  fs::create_directories(disc() / "A" / "parser");
  const auto report = BuildCatalogue(Options());
  const auto listing = Listing(1);
  EXPECT_TRUE(listing.starts_with(FormatHeading("/A")[0] + "\r\n" + Blank("The A area")))
      << listing;
  for (const auto& [heading, description] :
       std::vector<std::pair<std::string, std::string>>{{"/A/DOCS", "Documentation in Russian"},
                                                        {"/A/DOCS.OLD", "Old docs"},
                                                        {"/A/parser", "Parser sources"}}) {
    const auto record = FormatHeading(heading)[0] + "\r\n" + Blank(description);
    EXPECT_NE(listing.find(record), std::string::npos) << heading << "\n" << listing;
  }
  // A, DOCS, DOCS.OLD and parser; README.TXT is a file and does not count.
  EXPECT_EQ(report.folder_descriptions, 4u);
  EXPECT_EQ(report.described_missing, 0u);
  // find takes a heading and its description as one entry.
  const auto texts = catalogue::ListingRecordTexts(listing);
  const auto entries = catalogue::SplitEntries(texts);
  // A heading with its one description record makes an entry of 2 records. Were the description
  // split off, the heading would count 1 and the match would fail.
  EXPECT_EQ(
      std::count_if(entries.begin(), entries.end(),
                    [](const auto& entry) { return !entry.is_file() && entry.record_count == 2; }),
      4);
}

// A file manager's DESCRIPT.ION describes its own folder as "..": on the
// folder's heading, where its parent's lists give it none.
TEST_F(MkcatDescriptionBuildTest, AFoldersOwnDescriptIonDescribesItOnItsHeading) {
  WriteFile(disc() / "A" / "DESCRIPT.ION", "..  The A area\r\nREADME.TXT Read me\r\n");
  WriteFile(disc() / "A" / "README.TXT", "");
  WriteFile(disc() / "A" / "SUB" / "DESCRIPT.ION", ".. Below A\r\n");
  WriteFile(disc() / "A" / "SUB" / "X.TXT", "");
  WriteFile(disc() / "A" / "LISTED" / "DESCRIPT.ION", ".. Its own words\r\n");
  WriteFile(disc() / "A" / "LISTED" / "Y.TXT", "");
  // Gives LISTED a second description, from its parent's folder, to compete with its own ".."
  // line.
  WriteFile(disc() / "A" / "FILES.BBS", "LISTED  The parent's words\r\n");
  const auto report = BuildCatalogue(Options());
  const auto listing = Listing(1);
  EXPECT_TRUE(listing.starts_with(FormatHeading("/A")[0] + "\r\n" + Blank("The A area")))
      << listing;
  EXPECT_NE(listing.find(FormatHeading("/A/SUB")[0] + "\r\n" + Blank("Below A")), std::string::npos)
      << listing;
  EXPECT_NE(listing.find(FormatHeading("/A/LISTED")[0] + "\r\n" + Blank("The parent's words")),
            std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("Its own words"), std::string::npos) << "the parent's list wins";
  // A, SUB and LISTED; the last counts once although two lists describe it.
  EXPECT_EQ(report.folder_descriptions, 3u);
}

// The name alone does not make a file an index. DIRS.TXT and INDEX each come twice: once with a
// line that names ZED.ZIP, and once with text that names no file of the folder, which must be left
// as an ordinary file.
TEST_F(MkcatDescriptionBuildTest, IndexFilesAreReadByEveryNameTheyGoBy) {
  struct Case {
    std::string name;
    std::string content;
    bool read;
  } cases[] = {
      {"00Index", "ZED.ZIP - Zed editor\n", true},
      {"00index.txt", "ZED.ZIP  930914  Zed editor\n", true},
      {"00-INDEX", "ZED.ZIP Zed editor\n", true},
      {"INDEX", "ZED.ZIP Zed editor\n", true},
      {"Index", "ZED.ZIP - Zed editor\n", true},
      {"00_index", "ZED.ZIP Zed editor\n", true},
      {"INDEX.TXT", "ZED.ZIP Zed editor\n", true},
      {"DIRS.TXT", "ZED.ZIP Zed editor\n", true},
      {"DIRS.TXT", "GAMES  The games area\nUTILS  Utilities\n", false},
      {"INDEX", "A word list of the manual\nnot.here on any line\n", false},
  };
  for (const auto& c : cases) {
    // Clears the previous case's index, which would otherwise describe ZED.ZIP in this one too.
    fs::remove_all(disc());
    WriteFile(disc() / "A" / c.name, c.content);
    WriteFile(disc() / "A" / "ZED.ZIP", "");
    const auto report = BuildCatalogue(Options());
    const auto listing = Listing(1);
    EXPECT_EQ(listing.find("Zed editor") != std::string::npos, c.read) << c.name;
    EXPECT_EQ(report.LeftOut(LeftOutReason::kDescriptionFile), c.read ? 1u : 0u) << c.name;
    // An index that was read is left out of the listing, so ZED.ZIP alone remains; one that was
    // not read is listed as a file itself, which makes 2.
    EXPECT_EQ(report.files, c.read ? 1u : 2u) << c.name;
    EXPECT_EQ(report.described_missing, 0u) << c.name;
  }
}

TEST_F(MkcatDescriptionBuildTest, AHugeListOrLineCostsItsDescriptionsNotItsFiles) {
  WriteFile(disc() / "HUGE" / "ZED.ZIP", "");
  WriteFile(disc() / "HUGE" / "FILES.BBS", "ZED.ZIP Zed editor\r\n");
  // Lengthens the list far past the 32 MiB limit without using the disk space. The LL is needed
  // because 3 << 30 does not fit a 32-bit int. ASSERT, since a list left at its short length would
  // be read and the checks below would mean nothing.
  ASSERT_EQ(::truncate((disc() / "HUGE" / "FILES.BBS").c_str(), 3LL << 30), 0);  // 3 GB, sparse
  // A single line of 10 MiB: its list stays under the 32 MiB limit and is read, so the cut must
  // come from the limit on one description, and the line after it must still be used.
  std::string line = "LONG.TXT";
  while (line.size() < (10 << 20)) line += " word";
  WriteFile(disc() / "LONG" / "FILES.BBS", line + "\r\nNEXT.TXT Next one\r\n");
  WriteFile(disc() / "LONG" / "LONG.TXT", "");
  WriteFile(disc() / "LONG" / "NEXT.TXT", "");

  const auto report = BuildCatalogue(Options());
  // ZED.ZIP, LONG.TXT and NEXT.TXT; the list that was too large to read is not counted as a file
  // either.
  EXPECT_EQ(report.files, 3u);
  EXPECT_EQ(report.LeftOut(LeftOutReason::kListingFull), 0u);
  EXPECT_EQ(report.lists_too_large, std::vector<std::string>{"HUGE/FILES.BBS"});
  // A record takes 82 bytes, so this size means one record and no description. In the second
  // listing LONG.TXT fills kMaxDescriptionRecords records and NEXT.TXT adds one.
  EXPECT_EQ(Listing(1).size(), 82u) << "ZED.ZIP, without a description";
  EXPECT_EQ(Listing(2).size(), (kMaxDescriptionRecords + 1) * 82) << "LONG.TXT cut, then NEXT.TXT";
  EXPECT_EQ(report.cut_descriptions, 1u);
  // Unlike a damaged archive, which is still listed as a file, a list left unread makes the build
  // partial.
  EXPECT_TRUE(report.Partial()) << "a list that was not read";
  EXPECT_TRUE(Has(UnreadLines(report),
                  "too large to read (over 32 MiB), its folder listed without it: HUGE/FILES.BBS"));
  EXPECT_FALSE(Has(SummaryLines(report),
                   "too large to read (over 32 MiB), its folder listed without it: HUGE/FILES.BBS"))
      << "on standard error, not in the summary";
}

}  // namespace
}  // namespace vellum::mkcat
