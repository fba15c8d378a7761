#include "platform/unzip_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "fakes/archive_fixture.hpp"
#include "fakes/processes.hpp"
#include "platform/signals.hpp"

namespace vellum::platform {
namespace {

using ::testing::ElementsAre;
using testing::Entries;
using testing::GoneWithin;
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

// What ends a run of an unzip that starts a long-lived child of its own.
enum class Ending { kUnzipEnds, kStopSignal, kCheckThrows, kCheckSaysStop };

TEST_F(UnzipRunnerTest, NothingThatUnzipStartedOutlivesItsRun) {
  const std::string pids = archive_dir_ / "pids";
  const std::string script = archive_dir_ / "unzip";
  MakeZip(archive_dir_ / "ROM1.DTA", {{"01.CDR", "x"}});
  const std::string obeys = "", ignores = "trap '' TERM\n";  // sleep ignores it too
  struct Case {
    const char* what;
    std::string script_head;
    Ending ending;
    bool through_a_pipe;  // ListMembers, as the search reads
  };
  const Case cases[] = {
      {"unzip ends, its child not", obeys, Ending::kUnzipEnds, false},
      {"a stop signal", obeys, Ending::kStopSignal, false},
      {"a stop signal, SIGTERM ignored", ignores, Ending::kStopSignal, false},
      {"the caller hangs up", obeys, Ending::kCheckThrows, false},
      {"the caller hangs up, SIGTERM ignored", ignores, Ending::kCheckThrows, false},
      {"the check says stop", ignores, Ending::kCheckSaysStop, false},
      {"a stop signal through a pipe, SIGTERM ignored", ignores, Ending::kStopSignal, true},
      {"the caller hangs up through a pipe", obeys, Ending::kCheckThrows, true},
  };
  InstallSignalHandlers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(pids);
    const std::string end = c.ending == Ending::kUnzipEnds ? "exit 0" : "wait";
    // The pids in a link's target: the search's unzip may write no file.
    testing::WriteFile(script, "#!/bin/sh\n" + c.script_head + "sleep 600 &\nln -s \"$$ $!\" " +
                                   pids + "\n" + end + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto started = [&] { return std::filesystem::is_symlink(pids); };
    const AbandonCheck check = [&] {
      if (started() && c.ending == Ending::kCheckThrows) throw StopSignalReceived{SIGHUP};
      return started() && c.ending == Ending::kCheckSaysStop;
    };
    UnzipRunner runner(script, check);
    std::atomic<bool> done{false};
    std::thread signaller([&, main_thread = pthread_self()] {
      while (!done && !started()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done && c.ending == Ending::kStopSignal) pthread_kill(main_thread, SIGTERM);
    });
    int stopped_by = 0;
    try {
      if (c.through_a_pipe) {
        runner.ListMembers(archive_dir_ / "ROM1.DTA");
      } else {
        runner.Unzip(archive_dir_.path().string(), "ROM1.DTA", "01.CDR", scratch_);
      }
    } catch (const StopSignalReceived& stop) {
      stopped_by = stop.signal_no;
    }
    done = true;
    signaller.join();
    ClearPendingStopSignal();
    // The viewer's unpack throws on a stop signal; the search's reading
    // returns, and its caller looks at the signal.
    const bool throws_signal = c.ending == Ending::kStopSignal && !c.through_a_pipe;
    EXPECT_EQ(stopped_by, c.ending == Ending::kCheckThrows ? SIGHUP : throws_signal ? SIGTERM : 0);
    std::istringstream line(std::filesystem::read_symlink(pids).string());
    pid_t shell = 0, sleeper = 0;
    line >> shell >> sleeper;
    ASSERT_GT(sleeper, 0) << "the fake unzip did not start";
    EXPECT_TRUE(GoneWithin(shell, std::chrono::seconds(5))) << "unzip is left running";
    EXPECT_TRUE(GoneWithin(sleeper, std::chrono::seconds(5))) << "unzip's child is left running";
    kill(sleeper, SIGKILL);
  }
}

TEST(MemberListingTest, ReadsTheMembersOfZipinfosShortForm) {
  const std::string listing =
      "Archive:  /cd/ROM1.DTA\n"
      "Zip file size: 319 bytes, number of entries: 4\n"
      "-rw-r--r--  3.0 unx       99 tx     defN 26-Dec-24 02:30 INDEX.CDR\n"
      "-rw-a--     2.0 fat  2686934 b-     shrk 93-Mar-14 10:00 07.cdr\n"
      "-rw-r--r--  3.0 unx        5 tx     stor 26-Dec-24 02:30 a name  with blanks\n"
      "drwxr-xr-x  3.0 unx        0 bx     stor 26-Dec-24 02:30 sub/\n"
      "4 files, 2687038 bytes uncompressed, 2000 bytes compressed:  99.9%\n";
  EXPECT_THAT(ParseMemberListing(listing),
              ElementsAre(ArchiveMember{"INDEX.CDR", 99}, ArchiveMember{"07.cdr", 2686934},
                          ArchiveMember{"a name  with blanks", 5}, ArchiveMember{"sub/", 0}));
}

TEST_F(UnzipRunnerTest, ReadsMembersThroughAPipeAndNamesWhatItCannot) {
  MakeZip(archive_dir_ / "ROM1.DTA", {{"INDEX.CDR", "index"}, {"01.CDR", "one"}});
  MakeZip(archive_dir_ / "ROM1.DTA", {{"02.CDR", "secret"}}, {"-P", "pw"});
  const auto path = archive_dir_ / "ROM1.DTA";
  const auto listing = runner_.ListMembers(path);
  ASSERT_EQ(listing.problem, "");
  ASSERT_THAT(listing.members, ElementsAre(ArchiveMember{"INDEX.CDR", 5},
                                           ArchiveMember{"01.CDR", 3}, ArchiveMember{"02.CDR", 6}));
  struct Sink : ArchiveReader::MemberSink {
    void Take(std::size_t index, MemberContents contents) override {
      taken.push_back(std::to_string(index) + " " + contents.name + " " +
                      (contents.bytes ? *contents.bytes : "(" + contents.problem + ")"));
    }
    void Restart() override { taken.push_back("restart"); }
    std::vector<std::string> taken;
  } sink;
  runner_.ReadMembers(path, listing.members, sink);
  // The one run fails on the encrypted member, so each is read on its own.
  EXPECT_THAT(sink.taken, ElementsAre("0 INDEX.CDR index", "1 01.CDR one", "restart",
                                      "0 INDEX.CDR index", "1 01.CDR one", "2 02.CDR (encrypted)"));
  EXPECT_THAT(Entries(scratch_.path()), IsEmpty());
  EXPECT_EQ(runner_.ListMembers(archive_dir_ / "none").problem, "No such file or directory");
}

}  // namespace
}  // namespace vellum::platform
