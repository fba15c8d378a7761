/*
 * Checks an in-process zip reader against archives written by zip, with unzip's own listing as the
 * reference. The fixture writes a two-member archive and returns its bytes; a test either opens
 * that file directly or patches the bytes at offsets taken from Layout, writes them back and has
 * ReadBack sort the result into an Outcome. The rule under test is that the reader delivers a
 * member's exact bytes or declines, either for the whole archive at Open or for one member at
 * Read.
 */
#include "platform/zip_archive.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "fakes/archive_fixture.hpp"

namespace vellum::platform {
namespace {

using testing::MakeZip;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A listing-like member that deflates well, and one too small to.
const std::string kLong = [] {
  std::string text;
  for (int i = 0; i < 400; ++i) text += testing::Record("F" + std::to_string(i) + ".ZIP  a modem");
  return text;
}();
const std::string kShort = "x";

// Zip fields are little-endian, so the loop runs from the highest byte down: 34 12 with width 2
// gives 0x1234. Without the cast to uint8_t, a byte of 0x80 or more could sign-extend and
// overwrite the bits above it.
std::uint32_t Get(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Inverse of Get: 0x12345678 with width 4 is stored as 78 56 34 12. It overwrites in place, so the
// archive keeps its length and all other offsets hold.
void Put(std::string& bytes, std::size_t at, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i) {
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
  }
}

// Where things are in an archive of zip's: the end record is its last 22
// bytes (no comment), the first member's local header is at 0.
struct Layout {
  explicit Layout(const std::string& bytes)
      : end(bytes.size() - 22), directory(Get(bytes, end + 16, 4)) {}
  // Must stay declared before directory: members are initialised in declaration order, and
  // directory's initialiser uses end to find the offset field, 16 bytes into the end record.
  std::size_t end;
  std::size_t directory;  // the first member's directory entry
  std::size_t second_entry(const std::string& bytes) const {
    return directory + 46 + Get(bytes, directory + 28, 2) + Get(bytes, directory + 30, 2) +
           Get(bytes, directory + 32, 2);
  }
};

class ZipArchiveTest : public ::testing::Test {
 protected:
  std::string Archive(const std::vector<std::string>& zip_options = {}) {
    MakeZip(path(), {{"01.CDR", kLong}, {"02.CDR", kShort}}, zip_options);
    return ReadFile(path());
  }
  std::string path() const { return dir_ / "ROM1.DTA"; }

  TempDir dir_;
};

TEST_F(ZipArchiveTest, ReadsStoredAndDeflatedMembersAsUnzipListsThem) {
  for (const auto& options : {std::vector<std::string>{}, std::vector<std::string>{"-0"}}) {
    SCOPED_TRACE(options.empty() ? "deflated" : "stored");
    Archive(options);
    const auto archive = ZipArchive::Open(path());
    ASSERT_TRUE(archive);
    UnzipRunner unzip;
    std::vector<ArchiveMember> listed;
    for (const auto& entry : archive->entries()) listed.push_back(entry.listed);
    EXPECT_EQ(listed, unzip.ListMembers(path()).members);
    ASSERT_EQ(archive->entries().size(), 2U);
    EXPECT_EQ(archive->entries()[0].method, options.empty() ? kZipDeflated : kZipStored);
    const auto first = archive->Read(archive->entries()[0], kLong.size());
    // The limit is a ceiling, not an expected size: one byte is read here under the limit meant
    // for kLong, while the first member meets its limit exactly.
    const auto second = archive->Read(archive->entries()[1], kLong.size());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bytes, kLong);
    EXPECT_EQ(second->bytes, kShort);
  }
}

TEST_F(ZipArchiveTest, AMemberPastItsLimitIsTooLargeAndOnlyInflatedSoFar) {
  Archive();
  const auto archive = ZipArchive::Open(path());
  ASSERT_TRUE(archive);
  // One byte under the real size. The result itself is present, with too_large set and no bytes,
  // which tells this case from a member the reader cannot read, where Read returns nothing.
  const auto read = archive->Read(archive->entries()[0], kLong.size() - 1);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->too_large);
  EXPECT_FALSE(read->bytes);
}

// What the reader makes of an archive changed by a case.
enum class Outcome {
  kNoArchive,     // Open refuses it: unzip lists it and names the fault
  kFirstNotRead,  // the first member is left to unzip
  kBothRead,      // read in process all the same
};

Outcome ReadBack(const std::string& path) {
  const auto archive = ZipArchive::Open(path);
  if (!archive) return Outcome::kNoArchive;
  EXPECT_EQ(archive->entries().size(), 2U);
  // Returns early because the indexing below needs both entries; the EXPECT above has already
  // failed the test.
  if (archive->entries().size() != 2U) return Outcome::kNoArchive;
  const auto first = archive->Read(archive->entries()[0], kLong.size());
  const auto second = archive->Read(archive->entries()[1], kLong.size());
  // Holds for every archive that opens: a fault in the first member must not cost the second.
  EXPECT_TRUE(second && second->bytes == kShort);
  if (!first) return Outcome::kFirstNotRead;
  EXPECT_EQ(first->bytes, kLong);  // never other bytes
  return Outcome::kBothRead;
}

TEST_F(ZipArchiveTest, HostileArchivesAreRefusedNeverMisread) {
  using Change = std::function<void(std::string & bytes, const Layout& at)>;
  const struct {
    const char* what;
    Change change;
    Outcome outcome;
  } cases[] = {
      {"as zip wrote it", [](std::string&, const Layout&) {}, Outcome::kBothRead},
      {"bytes after the end record", [](std::string& b, const Layout&) { b += "junk"; },
       Outcome::kNoArchive},
      {"bytes before the first member (a self-extractor)",
       [](std::string& b, const Layout&) { b.insert(0, "MZ"); }, Outcome::kNoArchive},
      {"the directory's offset one byte on",
       [](std::string& b, const Layout& at) { Put(b, at.end + 16, 4, Get(b, at.end + 16, 4) + 1); },
       Outcome::kNoArchive},
      {"the directory's size one byte short",
       [](std::string& b, const Layout& at) { Put(b, at.end + 12, 4, Get(b, at.end + 12, 4) - 1); },
       Outcome::kNoArchive},
      {"an entry more than the directory holds",
       [](std::string& b, const Layout& at) {
         // Both counts, for this disk and in total, are raised to 3 so that they agree with each
         // other and only the directory, with its two entries, contradicts them.
         Put(b, at.end + 8, 2, 3);
         Put(b, at.end + 10, 2, 3);
       },
       Outcome::kNoArchive},
      {"an entry fewer, leaving bytes in the directory",
       [](std::string& b, const Layout& at) {
         Put(b, at.end + 8, 2, 1);
         Put(b, at.end + 10, 2, 1);
       },
       Outcome::kNoArchive},
      {"a name longer than the directory",
       [](std::string& b, const Layout& at) { Put(b, at.directory + 28, 2, 0xFFFF); },
       Outcome::kNoArchive},
      {"zip64 markers", [](std::string& b, const Layout& at) { Put(b, at.end + 10, 2, 0xFFFF); },
       Outcome::kNoArchive},
      {"a local header inside the directory",
       [](std::string& b, const Layout& at) {
         // The directory's start can hold no member, so Open itself refuses. The next case's
         // offset of 1 still lies before the directory, and only the first member is lost.
         Put(b, at.directory + 42, 4, static_cast<std::uint32_t>(at.directory));
       },
       Outcome::kNoArchive},
      {"a local header offset one byte on",
       [](std::string& b, const Layout& at) { Put(b, at.directory + 42, 4, 1); },
       Outcome::kFirstNotRead},
      {"a local name running past the data",
       [](std::string& b, const Layout&) { Put(b, 26, 2, 0xFFFF); }, Outcome::kFirstNotRead},
      {"a local header of another name", [](std::string& b, const Layout&) { b[31] = '9'; },
       Outcome::kFirstNotRead},
      {"a local header of another method", [](std::string& b, const Layout&) { Put(b, 8, 2, 0); },
       Outcome::kFirstNotRead},
      {"a wrong CRC-32",
       [](std::string& b, const Layout& at) { Put(b, at.directory + 16, 4, 0x12345678); },
       Outcome::kFirstNotRead},
      {"damaged data", [](std::string& b, const Layout&) { b[40] ^= 0x55; },
       Outcome::kFirstNotRead},
      {"an encrypted member",
       [](std::string& b, const Layout& at) { Put(b, at.directory + 8, 2, 1); },
       Outcome::kFirstNotRead},
      {"a method only unzip reads (implode)",
       [](std::string& b, const Layout& at) {
         // The method is changed in the local header and the directory alike, so the refusal comes
         // from the method and not from a mismatch between the two.
         Put(b, 8, 2, 6);
         Put(b, at.directory + 10, 2, 6);
       },
       Outcome::kFirstNotRead},
      {"sizes that lie (the CRC-32 still holds)",
       [](std::string& b, const Layout& at) {
         // The directory now claims 7 bytes packed and 9 unpacked, yet ReadBack still demands all
         // of kLong: the claimed sizes must not cut the output short.
         Put(b, at.directory + 20, 4, 7);
         Put(b, at.directory + 24, 4, 9);
       },
       Outcome::kBothRead},
  };
  const auto original = Archive();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = original;
    // Offsets come from the untouched original, and each case patches a fresh copy, so changes
    // never add up.
    c.change(bytes, Layout(original));
    WriteFile(path(), bytes);
    EXPECT_EQ(ReadBack(path()), c.outcome);
  }
}

TEST_F(ZipArchiveTest, AnArchiveCutShortAnywhereIsRefused) {
  const auto bytes = Archive();
  // Runs from the empty file to one byte short of the whole, so each size lacks at least the end
  // record's last byte.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    WriteFile(path(), bytes.substr(0, size));
    ASSERT_FALSE(ZipArchive::Open(path())) << size;
  }
}

TEST_F(ZipArchiveTest, AMethodOnlyUnzipReadsIsLeftToIt) {
  Archive({"-Z", "bzip2"});
  const auto archive = ZipArchive::Open(path());
  ASSERT_TRUE(archive);
  // Open accepts the archive, since its directory is sound; only reading the bzip2 member is
  // declined.
  EXPECT_FALSE(archive->Read(archive->entries()[0], kLong.size()));
}

TEST_F(ZipArchiveTest, WhatIsNotARegularFileIsNotOpened) {
  // On POSIX systems a directory can be opened for reading, so a successful open alone would not
  // rule it out.
  EXPECT_FALSE(ZipArchive::Open(dir_.path().string()));
  EXPECT_FALSE(ZipArchive::Open(dir_ / "missing"));
}

}  // namespace
}  // namespace vellum::platform
