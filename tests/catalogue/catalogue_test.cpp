/*
 * Runs a Catalogue against zip archives and the real unzip in temporary folders, following a
 * member from the archive to a scratch file to what a reader gets. Extracting and reading are
 * separate steps: an extraction leaves a file in the scratch directory, and a missing archive, a
 * link or an oversized member shows up only when that file is loaded, opened or counted. The tests
 * therefore look at the returned text, the requests noted by the unzipper, the count of screen
 * clears and what remains on disk.
 */
#include "catalogue/catalogue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakes/archive_fixture.hpp"
#include "format/member_names.hpp"
#include "platform/fatal_error.hpp"

namespace vellum::catalogue {
namespace {

using ::testing::ElementsAre;
using testing::Entries;
using testing::IndexOfLines;
using ::testing::IsEmpty;
using testing::MakeZip;
using testing::ReadFile;
using testing::Record;
using testing::TempDir;
using testing::WriteFile;

// The real unzip, with every request written down.
class RecordingUnzipper : public platform::Unzipper {
 public:
  // Notes the request before passing it on, so it is on the list even when the unpacking fails.
  // The archive folder is left out because it is a temporary path that differs from run to run.
  platform::UnzipStatus Unzip(std::string_view archive_dir, std::string_view archive,
                              std::string_view member,
                              const platform::ScratchDir& scratch) override {
    requests.push_back({std::string(archive), std::string(member)});
    return real_.Unzip(archive_dir, archive, member, scratch);
  }
  std::vector<format::UnzipArguments> requests;

 private:
  platform::UnzipRunner real_;
};

// The user's folder with the archives, a scratch directory elsewhere, and a
// catalogue over them that counts screen clears.
class CatalogueTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared below, not the order written here. scratch_
  // needs the path of scratch_parent_, and catalogue_ is handed scratch_ and unzipper_, so
  // catalogue_ has to stay after them.
  CatalogueTest()
      : scratch_(scratch_parent_.path()),
        catalogue_(
            scratch_, unzipper_, [this] { ++screen_clears_; }, user_dir_.path()) {}

  std::string ArchivePath(std::string_view name) const { return user_dir_ / name; }

  // Expects `action` to end the program with `message`.
  template <typename F>
  static void ExpectFatal(F action, std::string_view message) {
    // Only FatalError is caught; another exception leaves the helper and fails the test through
    // GoogleTest. A missing error is reported without stopping the test, so the lines after the
    // call still run.
    try {
      action();
      ADD_FAILURE() << "expected " << message;
    } catch (const platform::FatalError& e) {
      EXPECT_EQ(e.message(), message);
    }
  }

  TempDir user_dir_;
  TempDir scratch_parent_;
  platform::ScratchDir scratch_;
  RecordingUnzipper unzipper_;
  Catalogue catalogue_;
  int screen_clears_ = 0;
};

TEST_F(CatalogueTest, LoadsTheIndexAndLeavesNoIndexBehind) {
  // The member is stored as INDEX.CDR and asked for as index.cdr.
  MakeZip(ArchivePath("ROM1.DTA"), {{"INDEX.CDR", " Games, \"DOS\" \r\n" + IndexOfLines(98)}});
  // Line n of the index lands in slot n, hence 100 strings for 99 lines. The Games line comes
  // first and shifts the others by one, so slot 99 holds "Directory 98".
  std::array<std::string, 100> table;
  catalogue_.ExtractIndex(1);
  EXPECT_THAT(unzipper_.requests, ElementsAre(format::UnzipArguments{"ROM1.DTA", "index.cdr"}));
  EXPECT_EQ(screen_clears_, 1);
  catalogue_.LoadDirectoryTable(table);
  // Blanks, comma and quotes come through unchanged: the line is taken whole, not split into
  // fields.
  EXPECT_EQ(table[1], " Games, \"DOS\" ");
  EXPECT_EQ(table[99], "Directory 98");
  EXPECT_THAT(Entries(scratch_.path()), IsEmpty());
}

TEST_F(CatalogueTest, ChangingDiscReplacesEverySlot) {
  MakeZip(ArchivePath("ROM1.DTA"), {{"index.cdr", IndexOfLines(99)}});
  // Archive name in another case, and an index of empty lines.
  MakeZip(ArchivePath("rom2.dta"), {{"index.cdr", std::string(99, '\r')}});
  std::array<std::string, 100> table;
  catalogue_.ExtractIndex(1);
  catalogue_.LoadDirectoryTable(table);
  catalogue_.ExtractIndex(2);
  catalogue_.LoadDirectoryTable(table);
  // The first disc put names in these slots, so an empty string proves that the slot was
  // overwritten and not skipped. A bare CR ends a line, which makes 99 of them 99 empty lines.
  for (int i = 1; i <= 99; ++i) EXPECT_EQ(table[i], "") << "slot " << i;
}

TEST_F(CatalogueTest, DiscWithoutArchiveHasNoIndex) {
  std::array<std::string, 100> table;
  // Extraction does not fail here; the error waits until the index is loaded.
  catalogue_.ExtractIndex(0);
  EXPECT_EQ(screen_clears_, 1);
  ExpectFatal([&] { catalogue_.LoadDirectoryTable(table); }, "File not found");
}

TEST_F(CatalogueTest, ShortIndexFailsAndStaysOnDisk) {
  MakeZip(ArchivePath("ROM1.DTA"), {{"INDEX.CDR", IndexOfLines(50) + "\x1A" + IndexOfLines(60)}});
  std::array<std::string, 100> table;
  table.fill("old");
  catalogue_.ExtractIndex(1);
  ExpectFatal([&] { catalogue_.LoadDirectoryTable(table); }, "Input past end of file");
  // A failed load leaves the table as it was, not a mixture of two discs.
  EXPECT_EQ(table[1], "old");
  EXPECT_THAT(Entries(scratch_.path()), ElementsAre("INDEX.CDR"));
}

TEST_F(CatalogueTest, ListingIsUnpackedReadAndDeleted) {
  // Stored in lower case; opened and deleted by the name ListingFileName makes.
  MakeZip(ArchivePath("ROM2.DTA"),
          {{"07.cdr", Record("FIRST.ZIP") + Record("SECOND.ZIP") + std::string(80, 'T')}});
  catalogue_.ExtractListing(2, 7);
  EXPECT_THAT(unzipper_.requests, ElementsAre(format::UnzipArguments{"ROM2.DTA", "07.CDR"}));
  {
    auto listing = catalogue_.OpenListing(format::ListingFileName(7));
    // Two records of 82 bytes and a last one of 80 make 244 bytes. The short one still counts, and
    // NULs fill it up to 82 when it is read.
    ASSERT_EQ(listing.RecordCount(), 3);
    EXPECT_EQ(listing.ReadRecord(1).AsString(), Record("FIRST.ZIP"));
    EXPECT_EQ(listing.ReadRecord(3).AsString(), std::string(80, 'T') + std::string(2, '\0'));
    ExpectFatal([&] { (void)listing.ReadRecord(0); }, "Bad record number");
    listing.Close();
    // Closing a listing that is already closed has to be accepted.
    listing.Close();
  }
  catalogue_.DeleteMember("07.CDR");
  EXPECT_THAT(Entries(scratch_.path()), IsEmpty());
  ExpectFatal([&] { catalogue_.DeleteMember("07.CDR"); }, "File not found");
}

TEST_F(CatalogueTest, MissingMemberShowsAsAnEmptyListing) {
  MakeZip(ArchivePath("ROM1.DTA"), {{"01.CDR", Record("ONLY.ZIP")}});
  catalogue_.ExtractListing(1, 5);
  // The archive has no 05.CDR, yet a file of that name exists after this line, or the DeleteMember
  // below would end in "File not found".
  EXPECT_EQ(catalogue_.OpenListing("05.CDR").RecordCount(), 0);
  catalogue_.DeleteMember("05.CDR");
  EXPECT_THAT(Entries(scratch_.path()), IsEmpty());
}

TEST_F(CatalogueTest, UserListHoldsTheTaggedRecordsInSlotOrder) {
  // Slot 4 stays empty and ends the list, which keeps slot 5 out of the file.
  std::array<std::string, 101> tagged;
  tagged[1] = Record("THREE");
  tagged[2] = Record("ONE");
  tagged[3] = Record("TWO");
  tagged[5] = Record("after the first empty slot");
  catalogue_.WriteUserList(tagged);
  EXPECT_EQ(ReadFile(scratch_.path() + "/User.lst"), tagged[1] + tagged[2] + tagged[3]);
  auto listing = catalogue_.OpenListing("USER.LST");
  EXPECT_EQ(listing.RecordCount(), 3);
  EXPECT_EQ(listing.ReadRecord(3).AsString(), Record("TWO"));
  listing.Close();

  // Rewriting replaces the file; a full list is 100 records.
  tagged.fill(Record("X"));
  // Slot 0 is filled as well, so a count of 100 rather than 101 shows that it is not written.
  catalogue_.WriteUserList(tagged);
  EXPECT_EQ(catalogue_.OpenListing("User.lst").RecordCount(), 100);
}

TEST_F(CatalogueTest, RecordCountOverflowsOnLengthAlone) {
  // Sparse files: the length decides, nothing is read.
  const std::string path = scratch_.path() + "/09.CDR";
  WriteFile(path, "");
  // 32767 records of 82 bytes are 2,686,894 bytes. A remainder of 40 bytes is dropped, but one of
  // 41 counts as record 32768, which is past the limit.
  ASSERT_EQ(truncate(path.c_str(), 2'686'934), 0);
  EXPECT_EQ(catalogue_.OpenListing("09.CDR").RecordCount(), 32767);
  ASSERT_EQ(truncate(path.c_str(), 2'686'935), 0);
  auto listing = catalogue_.OpenListing("09.CDR");
  ExpectFatal([&] { (void)listing.RecordCount(); }, "Overflow");
}

TEST_F(CatalogueTest, UsersFolderIsOnlyRead) {
  MakeZip(ArchivePath("ROM2.DTA"), {{"07.CDR", Record("FROM THE ARCHIVE")}});
  // These bear the names of the catalogue's own scratch files, so a read, write or delete in the
  // wrong folder would hit them.
  for (const char* name : {"07.CDR", "User.lst", "INDEX.CDR"}) WriteFile(user_dir_ / name, "mine");
  struct stat before {};
  ASSERT_EQ(stat((user_dir_ / "07.CDR").c_str(), &before), 0);
  const auto entries_before = Entries(user_dir_.path());

  catalogue_.ExtractListing(2, 7);
  auto listing = catalogue_.OpenListing("07.CDR");
  EXPECT_EQ(listing.ReadRecord(1).AsString(), Record("FROM THE ARCHIVE"));
  listing.Close();
  catalogue_.DeleteMember("07.CDR");
  std::array<std::string, 101> tagged;
  tagged[1] = Record("TAGGED");
  catalogue_.WriteUserList(tagged);
  catalogue_.DeleteMember("User.lst");

  EXPECT_EQ(Entries(user_dir_.path()), entries_before);
  for (const char* name : {"07.CDR", "User.lst", "INDEX.CDR"}) {
    EXPECT_EQ(ReadFile(user_dir_ / name), "mine") << name;
  }
  struct stat after {};
  ASSERT_EQ(stat((user_dir_ / "07.CDR").c_str(), &after), 0);
  // The modification time catches a file rewritten with the same bytes, which the comparison of
  // contents would miss.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(CatalogueTest, MemberStoredAsLinkIsNeverFollowed) {
  TempDir elsewhere;
  const std::string target = elsewhere / "private.txt";
  WriteFile(target, Record("SECRET"));
  testing::AddSymlinkMember(ArchivePath("ROM1.DTA"), "03.CDR", target);
  catalogue_.ExtractListing(1, 3);
  ExpectFatal([&] { (void)catalogue_.OpenListing("03.CDR"); }, "Path/File access error");
  EXPECT_EQ(ReadFile(target), Record("SECRET"));
}

TEST_F(CatalogueTest, HugeMemberEndsInOverflowWithoutFillingTheDisk) {
  testing::MakeHugeMemberZip(ArchivePath("ROM1.DTA"), "04.CDR", 8);
  catalogue_.ExtractListing(1, 4);
  struct stat info {};
  ASSERT_EQ(stat((scratch_.path() + "/04.CDR").c_str(), &info), 0);
  // What lies on disk stays within the cap, yet is over 2,686,934 bytes, as the overflow below
  // shows. The cap must not drop to that length or less, or a member cut short would pass for a
  // complete listing.
  EXPECT_LE(info.st_size, platform::kMaxMemberBytes);
  auto listing = catalogue_.OpenListing("04.CDR");
  ExpectFatal([&] { (void)listing.RecordCount(); }, "Overflow");
}

TEST_F(CatalogueTest, AnIndexLongerThanAnyListingStillLoads) {
  // The listings' file-size cap is not the index's.
  const std::string long_name(3'000'000, 'x');
  testing::MakeZip(ArchivePath("ROM1.DTA"),
                   {{"INDEX.CDR", long_name + "\r\n" + testing::IndexOfLines(98)}});
  catalogue_.ExtractIndex(1);
  std::array<std::string, 100> table;
  catalogue_.LoadDirectoryTable(table);
  EXPECT_EQ(table[1], long_name);
  EXPECT_EQ(table[99], "Directory 98");
}

TEST_F(CatalogueTest, AMemberThatCouldNotBeWrittenWholeIsDiskFull) {
  std::string listing;
  for (int i = 0; i < 1000; ++i) listing += Record("LINE " + std::to_string(i));
  // The archive is made before the limit is lowered, as the limit would apply to writing it too.
  testing::MakeZip(ArchivePath("ROM1.DTA"), {{"04.CDR", listing}});
  // As a full disk would, or the user's own file-size limit: unzip stops
  // part of the way through the member.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit lowered = before;
  // The member is 1000 records of 82 bytes, 82,000 in all, so about a quarter fits. Only the soft
  // limit changes; with the hard limit untouched, an ordinary user can raise it again.
  lowered.rlim_cur = 20'000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  ExpectFatal([&] { catalogue_.ExtractListing(1, 4); }, "Disk full");
  // The limit belongs to the whole process, so later tests would run into it if it were not put
  // back.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(screen_clears_, 1);  // the screen is cleared as after every unpack
}

}  // namespace
}  // namespace vellum::catalogue
