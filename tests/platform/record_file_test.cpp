/*
 * Checks fixed-length record files and the helpers that find, read, replace and remove files by
 * name in an open directory. Everything goes through the fixture's directory descriptor and a bare
 * name, which is matched without regard to case. Records count from 1, and what lies beyond the
 * end of the file reads as NUL bytes. Failures are expected as a FatalError with an exact message,
 * which ExpectFatal compares. The test for unreadable files runs in a forked child, because it
 * gives up root for good.
 */
#include "platform/record_file.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fakes/archive_fixture.hpp"
#include "platform/fatal_error.hpp"

namespace vellum::platform {
namespace {

using ::testing::ElementsAre;
using testing::Entries;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr int kListingRecord = 82;  // the length the catalogue's listings use

class RecordFileTest : public ::testing::Test {
 protected:
  RecordFileTest() : dir_fd_(open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  // This body runs before the members are destroyed, so the descriptor is closed before the
  // directory is removed.
  ~RecordFileTest() override { close(dir_fd_); }

  // Catches FatalError alone; any other exception passes through and fails the test as unexpected.
  template <typename F>
  static void ExpectFatal(F action, std::string_view message) {
    try {
      action();
      ADD_FAILURE() << "expected " << message;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message(), message);
    }
  }

  // Must stay declared before the descriptor: members are initialised in this order, and the
  // descriptor is opened from this path.
  TempDir dir_;
  int dir_fd_;
};

TEST_F(RecordFileTest, BytesPastTheEndReadAsNul) {
  const std::string first(82, 'a');
  // 82 and 80 bytes make 162, so the second record is two bytes short and is filled up with two
  // NULs.
  WriteFile(dir_ / "01.CDR", first + std::string(80, 'b'));
  auto file = RecordFile::Open(dir_fd_, "01.CDR", kListingRecord);
  EXPECT_EQ(file.Length(), 162u);
  EXPECT_EQ((file.ReadRecord(1)), first);
  EXPECT_EQ((file.ReadRecord(2)), std::string(80, 'b') + std::string(2, '\0'));
  EXPECT_EQ((file.ReadRecord(3)), std::string(82, '\0'));
  // This record would start at byte 32766 * 82 = 2686812, far past the end, and still reads as
  // NULs without an error.
  EXPECT_EQ((file.ReadRecord(32767)), std::string(82, '\0'));
  ExpectFatal([&] { (void)file.ReadRecord(0); }, "Bad record number");
  ExpectFatal([&] { (void)file.ReadRecord(-1); }, "Bad record number");
}

TEST_F(RecordFileTest, ARunOfRecordsReadsAsEachOneWould) {
  // The third record has 40 of its 82 bytes. Runs of three starting at 1 to 4 therefore cover
  // whole records, a part record and records wholly past the end.
  WriteFile(dir_ / "01.CDR", std::string(82, 'a') + std::string(82, 'b') + std::string(40, 'c'));
  auto file = RecordFile::Open(dir_fd_, "01.CDR", kListingRecord);
  for (int first = 1; first <= 4; ++first) {
    std::string expected;
    for (int n = first; n < first + 3; ++n) expected += (file.ReadRecord(n));
    EXPECT_EQ(file.ReadRecords(first, 3), expected) << "from record " << first;
  }
  // A run is refused for its first number, just as a single record is.
  ExpectFatal([&] { (void)file.ReadRecords(0, 16); }, "Bad record number");
}

TEST_F(RecordFileTest, RecordsHaveTheLengthTheOpenerGives) {
  // Eleven bytes in records of five: "abcde", "fghij", and "k" with four NULs.
  WriteFile(dir_ / "SHORT.DAT", "abcdefghijk");
  RecordFile file = RecordFile::Open(dir_fd_, "SHORT.DAT", 5);
  EXPECT_EQ(file.ReadRecord(2), "fghij");
  // The record length has to move along with the open file, or the read below would cut in the
  // wrong places.
  const RecordFile moved = std::move(file);
  EXPECT_EQ(moved.ReadRecords(2, 2), std::string("fghijk") + std::string(4, '\0'));
}

TEST_F(RecordFileTest, NamesMatchWithoutRegardToCase) {
  WriteFile(dir_ / "index.cdr", "lower");
  // Two lookups in a row: the second must not start where the first ended.
  EXPECT_EQ(FindEntryIgnoringCase(dir_fd_, "INDEX.CDR"), "index.cdr");
  EXPECT_EQ(FindEntryIgnoringCase(dir_fd_, "Index.Cdr"), "index.cdr");
  EXPECT_EQ(ReadWholeFile(dir_fd_, "INDEX.CDR"), "lower");
  // A missing file gives nullopt, which keeps it apart from an empty one.
  EXPECT_EQ(ReadWholeFile(dir_fd_, "07.CDR"), std::nullopt);

  WriteFile(dir_ / "07.cdr", std::string(82, 'x'));
  EXPECT_EQ(RecordFile::Open(dir_fd_, "07.CDR", kListingRecord).Length(), 82u);
  // Opening "07.CDR" found the lower-case file and did not create a second one beside it.
  EXPECT_THAT(Entries(dir_.path()), ElementsAre("07.cdr", "index.cdr"));
}

TEST_F(RecordFileTest, MissingFileIsCreatedEmptyUnderItsGivenName) {
  auto file = RecordFile::Open(dir_fd_, "05.CDR", kListingRecord);
  EXPECT_EQ(file.Length(), 0u);
  EXPECT_THAT(Entries(dir_.path()), ElementsAre("05.CDR"));
  RecordFile moved = std::move(file);
  // The moved-from object must report itself closed, so that the file has one owner.
  EXPECT_FALSE(file.is_open());
  moved.Close();
  // Closing a second time must do nothing, since the descriptor number may already be in use for
  // another file.
  moved.Close();
}

TEST_F(RecordFileTest, OnlyRegularFilesAreOpened) {
  TempDir elsewhere;
  WriteFile(elsewhere / "target", "outside");
  // The link leads to a file that can be read, so only refusing links, and not a failed open,
  // gives the error.
  ASSERT_EQ(symlink((elsewhere / "target").c_str(), (dir_ / "07.CDR").c_str()), 0);
  // A plain open of a FIFO for reading waits for a writer, so opening it the ordinary way would
  // hang the test.
  ASSERT_EQ(mkfifo((dir_ / "08.CDR").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir_ / "09.CDR").c_str(), 0700), 0);
  // The link is asked for in lower case, so the refusal must also hold for a name found by
  // ignoring case.
  for (const char* name : {"07.cdr", "08.CDR", "09.CDR"}) {
    ExpectFatal([&] { (void)RecordFile::Open(dir_fd_, name, kListingRecord); },
                "Path/File access error");
    ExpectFatal([&] { (void)ReadWholeFile(dir_fd_, name); }, "Path/File access error");
    ExpectFatal([&] { ReplaceFile(dir_fd_, name, "new"); }, "Path/File access error");
  }
  // Shows that replacing did not write through the link.
  EXPECT_EQ(ReadFile(elsewhere / "target"), "outside");
}

// What RecordFile::Open and ReadWholeFile make of a file with mode 000 in a
// directory of our own: 0 when both read it. Run as a user who is not root,
// since root reads any file.
int OpenUnreadableMemberAsAUser() {
  // Exit code 2 stands for a failed set-up, which keeps it apart from 1, a member that could not
  // be read.
  if (geteuid() == 0 && setuid(65534) != 0) return 2;  // nobody
  char dir[] = "/tmp/vellum-mode000-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 2;
  const std::string file = std::string(dir) + "/01.CDR";
  const int dir_fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  const std::string record(82, 'r');
  if (dir_fd < 0 || fd < 0 || write(fd, record.data(), record.size()) != 82) return 2;
  close(fd);
  // Comes after the write, as mode 000 would keep this user from opening the file to fill it.
  chmod(file.c_str(), 0);
  // Stays 1 both when a call throws and when the bytes differ.
  int result = 1;
  try {
    RecordFile listing = RecordFile::Open(dir_fd, "01.cdr", kListingRecord);
    if (listing.ReadRecord(1) == record && ReadWholeFile(dir_fd, "01.CDR") == record) result = 0;
  } catch (const FatalError&) {
  }
  unlink(file.c_str());
  rmdir(dir);
  return result;
}

TEST(RecordFileModeTest, AMemberUnpackedWithMode000IsMadeReadable) {
  // A process of its own, because setuid cannot be undone and would leave the remaining tests
  // running as another user.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // _exit leaves without running the exit handlers or flushing the output buffers copied from the
  // parent.
  if (pid == 0) _exit(OpenUnreadableMemberAsAUser());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit code means something only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the member could not be read; 2: no set-up";
}

TEST_F(RecordFileTest, ReplaceFileReplacesWhicheverCaseIsOnDisk) {
  // Longer than the new text, so old bytes left behind by a mere overwrite would show.
  WriteFile(dir_ / "USER.LST", std::string(246, 'o'));
  ReplaceFile(dir_fd_, "User.lst", "new");
  // One entry, still in its old spelling: no second file and no temporary one is left.
  EXPECT_THAT(Entries(dir_.path()), ElementsAre("USER.LST"));
  EXPECT_EQ(ReadFile(dir_ / "USER.LST"), "new");
}

TEST_F(RecordFileTest, RemoveFileTakesEverySpellingAndReportsFailures) {
  WriteFile(dir_ / "07.CDR", "a");
  WriteFile(dir_ / "07.cdr", "b");
  // The name asked for matches neither file exactly, and both have to go.
  RemoveFile(dir_fd_, "07.Cdr");
  EXPECT_TRUE(Entries(dir_.path()).empty());
  ExpectFatal([&] { RemoveFile(dir_fd_, "07.CDR"); }, "File not found");
  ASSERT_EQ(mkdir((dir_ / "INDEX.CDR").c_str(), 0700), 0);
  // A directory is not removed but reported, with a different message from that for a missing
  // name.
  ExpectFatal([&] { RemoveFile(dir_fd_, "INDEX.CDR"); }, "Path/File access error");
}

}  // namespace
}  // namespace vellum::platform
