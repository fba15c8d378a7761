#include "platform/unzip_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include "fakes/archive_fixture.hpp"

namespace vellum::platform {
namespace {

using ::testing::ElementsAre;
using testing::Entries;
using ::testing::IsEmpty;
using testing::MakeZip;
using testing::ReadFile;
using testing::TempDir;

class UnzipRunnerTest : public ::testing::Test {
 protected:
  UnzipRunnerTest() : scratch_(scratch_parent_.path()) {}

  TempDir archive_dir_;
  TempDir scratch_parent_;
  ScratchDir scratch_;
  UnzipRunner runner_;
};

TEST_F(UnzipRunnerTest, ArgumentVector) {
  EXPECT_THAT(UnzipArgv("/cd/ROM1.DTA", "index.cdr", "/tmp/s"),
              ElementsAre("unzip", "-qq", "-o", "-C", "-j", "-P", "", "-d", "/tmp/s", "--",
                          "/cd/ROM1.DTA", "index.cdr"));
}

TEST_F(UnzipRunnerTest, ArchiveAndMemberMatchWithoutRegardToCase) {
  MakeZip(archive_dir_ / "rom1.dta", {{"07.cdr", "line\r\n"}});
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "07.CDR", scratch_);
  EXPECT_THAT(Entries(scratch_.path()), ElementsAre("07.cdr"));
}

TEST_F(UnzipRunnerTest, UnzipOptionsFromTheEnvironmentAreIgnored) {
  // -aa would unpack every member as text, turning CR LF into LF.
  ASSERT_EQ(setenv("UNZIP", "-aa", 1), 0);
  ASSERT_EQ(setenv("UNZIPOPT", "-aa", 1), 0);
  MakeZip(archive_dir_ / "ROM1.DTA", {{"01.CDR", "one\r\ntwo\r\n"}});
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "01.CDR", scratch_);
  unsetenv("UNZIP");
  unsetenv("UNZIPOPT");
  EXPECT_EQ(ReadFile(scratch_.path() + "/01.CDR"), "one\r\ntwo\r\n");
}

TEST_F(UnzipRunnerTest, MissingArchiveMemberOrProgramLeaveNothing) {
  MakeZip(archive_dir_ / "ROM1.DTA", {{"01.CDR", "x"}});
  runner_.Unzip(archive_dir_.path().string(), "ROM2.DTA", "01.CDR", scratch_);
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "02.CDR", scratch_);
  UnzipRunner missing("vellum-no-such-unzip");
  missing.Unzip(archive_dir_.path().string(), "ROM1.DTA", "01.CDR", scratch_);
  EXPECT_THAT(Entries(scratch_.path()), IsEmpty());
}

TEST_F(UnzipRunnerTest, HostileMemberNamesStayInsideTheScratchDirectory) {
  TempDir target;
  const std::string absolute = target / "07.CDR";
  testing::MakeZipWithPython(archive_dir_ / "ROM1.DTA", {{"../07.CDR", "up"},
                                                         {"../../07.CDR", "up twice"},
                                                         {absolute, "absolute"},
                                                         {"sub/07.CDR", "deeper"},
                                                         {"07.CDR", "the member"}});
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "07.CDR", scratch_);
  EXPECT_THAT(Entries(scratch_.path()), ElementsAre("07.CDR"));
  EXPECT_EQ(ReadFile(scratch_.path() + "/07.CDR"), "the member");
  EXPECT_THAT(Entries(scratch_parent_.path()),
              ElementsAre(::testing::StartsWith("vellumtracker-")));
  EXPECT_THAT(Entries(target.path()), IsEmpty());
  EXPECT_THAT(Entries(archive_dir_.path()), ElementsAre("ROM1.DTA"));
}

TEST_F(UnzipRunnerTest, EncryptedMemberIsSkippedWithoutAskingForAPassword) {
  MakeZip(archive_dir_ / "ROM1.DTA", {{"01.CDR", "secret"}}, {"-P", "pw"});
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "01.CDR", scratch_);
  EXPECT_THAT(Entries(scratch_.path()), IsEmpty());
}

TEST_F(UnzipRunnerTest, HugeMemberIsCutAtTheLimit) {
  rlimit before{}, after{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  testing::MakeHugeMemberZip(archive_dir_ / "ROM1.DTA", "01.CDR", 16);
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "01.CDR", scratch_);
  EXPECT_EQ(std::filesystem::file_size(scratch_.path() + "/01.CDR"),
            static_cast<std::uintmax_t>(kMaxMemberBytes));
  // The limit was the child's only.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
}

}  // namespace
}  // namespace vellum::platform
