// A plain zip's description read with zlib alone is what libarchive reads
// from it; anything not plain is left to libarchive.
#include "archives/plain_zip.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "archives/libarchive_reader.hpp"
#include "discs/list_file.hpp"
#include "mkcat_archive_fixtures.hpp"
#include "mkcat_test_support.hpp"

namespace vellum::mkcat {
namespace {

using Outcome = ArchiveDescription::Outcome;
using Members = std::vector<std::pair<std::string, std::string>>;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

const std::string kDiz = "Super Tool v2.1\r\nline two\r\n";

// Each test gets its own temporary folder, which holds both the archive being made and the copy
// under test.
class PlainZipTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return dir_.path() / name; }

  // The bytes of a zip made by the real zip with `options`, of `members`.
  std::string Zip(const std::vector<std::string>& options, const Members& members) {
    // The members go in a folder of their own and zip runs there, so the names stored are exactly
    // the relative ones given.
    TempDir work;
    const auto archive = Path("made.zip");
    // zip adds to an archive that already exists, so without this the members of an earlier case
    // would stay in the next one.
    fs::remove(archive);
    std::vector<std::string> argv{"zip", "-q", "-X"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(archive.string());
    // The order of the arguments is the order of the members in the archive, which the cases with
    // two descriptions depend on.
    for (const auto& [name, bytes] : members) {
      WriteFile(work.path() / name, bytes);
      argv.push_back(name);
    }
    const auto result = testing::Run(argv, work.path());
    // A fatal ASSERT needs a function returning void, so a failed zip is only recorded here and
    // the caller goes on.
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return ReadFile(archive);
  }

  TempDir dir_;
};

// The bytes with `from` replaced by `to` wherever it is.
std::string Replaced(std::string bytes, const std::string& from, const std::string& to) {
  // The search goes on after the bytes just put in, so a `to` that contains `from` is not replaced
  // again. `from` must not be empty, as it would match everywhere.
  for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
  return bytes;
}

// Each case builds one archive, which both readers then read. `plain` says whether ReadPlainZip
// must give a result or decline with none; where it gives one, every field must equal
// libarchive's.
TEST_F(PlainZipTest, ReadsWhatLibarchiveReadsAndLeavesItTheRest) {
  const Members with_diz = {{"README.TXT", "read me\r\n"}, {"FILE_ID.DIZ", kDiz}};
  std::string big_diz;
  for (int i = 0; big_diz.size() < 200'000; ++i) big_diz += "line " + std::to_string(i) + "\r\n";
  const auto mid_diz = big_diz.substr(0, 20'000);  // read whole: its CRC-32 is checked
  struct Case {
    const char* what;
    // Called only in the loop below, so each archive is built just before it is read.
    std::function<std::string()> make;
    bool plain;  // read without libarchive
  } cases[] = {
      {"deflated", [&] { return Zip({}, with_diz); }, true},
      {"stored", [&] { return Zip({"-0"}, with_diz); }, true},
      {"a DESC.SDI alone",
       [&] {
         return Zip({}, {{"DESC.SDI", "One line\r\n"}});
       },
       true},
      {"a DESC.SDI first, then a FILE_ID.DIZ",
       [&] {
         return Zip({}, {{"DESC.SDI", "One line\r\n"}, {"FILE_ID.DIZ", kDiz}});
       },
       true},
      {"a FILE_ID.DIZ, then a DESC.SDI",
       [&] {
         return Zip({}, {{"FILE_ID.DIZ", kDiz}, {"DESC.SDI", "One line\r\n"}});
       },
       true},
      {"two of them: the first",
       [&] {
         return Zip({}, {{"FILE_ID.DIZ", kDiz}, {"file_id.diz", "The other\r\n"}});
       },
       true},
      {"in lower case",
       [&] {
         return Zip({}, {{"file_id.diz", kDiz}});
       },
       true},
      {"no description",
       [&] {
         return Zip({}, {{"README.TXT", "read me\r\n"}});
       },
       true},
      {"a FILE_ID.DIZ below a folder",
       [&] {
         return Zip({}, {{"DOC/FILE_ID.DIZ", kDiz}});
       },
       true},
      {"an archive comment",
       [&] {
         // zip -z reads the comment from stdin, which is /dev/null here: an
         // empty one; the comment is written by hand instead.
         auto bytes = Zip({}, with_diz);
         // With no comment, a zip ends in the two-byte comment length of its end record, low byte
         // first. It becomes 7, the length of "comment"; the explicit 2 keeps the NUL byte in the
         // string.
         bytes.replace(bytes.size() - 2, 2, std::string("\x07\x00", 2));
         return bytes + "comment";
       },
       true},
      {"a DIZ of 200 kB: cut at the cap",
       [&] {
         return Zip({}, {{"FILE_ID.DIZ", big_diz}});
       },
       true},
      {"its CRC-32 wrong in both headers",
       [&] {
         auto bytes = Zip({"-0"}, {{"FILE_ID.DIZ", kDiz}});
         // The CRC-32 is at offset 14 of the local header. Replacing it wherever it occurs changes
         // the central directory's copy too, so the headers still agree and only the data
         // contradicts them.
         const auto crc = bytes.substr(14, 4);
         auto wrong = crc;
         wrong[0] = static_cast<char>(wrong[0] ^ 1);
         return Replaced(bytes, crc, wrong);
       },
       false},
      {"its deflated data damaged",
       [&] {
         auto bytes = Zip({}, {{"FILE_ID.DIZ", mid_diz}});
         // The data starts at 41, after 30 bytes of fixed header and the 11 of "FILE_ID.DIZ", so
         // byte 200 is well inside the deflated stream.
         bytes[200] = static_cast<char>(bytes[200] ^ 0x55);
         return bytes;
       },
       false},
      {"the local header's name not the central one's",
       [&] {
         auto bytes = Zip({}, {{"FILE_ID.DIZ", kDiz}});
         // The name follows the 30 fixed bytes, so this makes it "XILE_ID.DIZ" while the central
         // directory keeps "FILE_ID.DIZ".
         bytes[30] = 'X';  // the local header's name
         return bytes;
       },
       false},
      {"encrypted",
       [&] {
         return Zip({"-P", "secret"}, with_diz);
       },
       false},
      {"cut short",
       [&] {
         const auto bytes = Zip({}, with_diz);
         // The end record is 22 bytes, so this removes all of it and the last 8 bytes of the
         // central directory.
         return bytes.substr(0, bytes.size() - 30);
       },
       false},
      {"a program in front (self-extracting)",
       [&] { return std::string(1000, 'M') + Zip({}, with_diz); }, false},
      {"zip64", [&] { return Zip({"-fz"}, with_diz); }, false},
      {"data descriptors", [&] { return Zip({"-fd"}, with_diz); }, false},
      {"a member shrunk, as PKZIP 1 did",
       [&] { return testing::OldZip("FILE_ID.DIZ", kDiz, testing::ZipMethod::kShrink); }, false},
  };
  for (const auto& c : cases) {
    const auto path = Path("case.zip");
    WriteFile(path, c.make());
    FdFileReader file(OpenDiscFile(path), fs::file_size(path));
    const auto plain = ReadPlainZip(file);
    // Read for the declined cases too, so that a wrong `plain` is reported with libarchive's
    // reason.
    const auto theirs = ReadZipWithLibarchive(file);
    EXPECT_EQ(plain.has_value(), c.plain) << c.what << ": " << theirs.reason;
    // A declined archive has nothing to compare; libarchive's own result for it is not checked.
    if (!plain) continue;
    EXPECT_EQ(plain->outcome, theirs.outcome) << c.what;
    EXPECT_EQ(plain->one_line, theirs.one_line) << c.what;
    EXPECT_EQ(plain->text, theirs.text) << c.what;
    EXPECT_EQ(plain->reason, theirs.reason) << c.what;
  }
}

}  // namespace
}  // namespace vellum::mkcat
