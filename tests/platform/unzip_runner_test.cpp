/*
 * Runs unzip, real or faked by a script, and checks what it leaves behind on disk and among the
 * processes. Unzip unpacks one member into a scratch directory; ListMembers and ReadMembers work
 * through a pipe and write no file. A listing supplies the members that ReadMembers is given, each
 * with a size limit, and a sink receives the bytes or the reason there are none. The process tests
 * share the stop signal and the file with the pids, so each case resets both.
 */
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

using testing::AddTinyMembers;
using ::testing::ElementsAre;
using testing::Entries;
using testing::GoneWithin;
using ::testing::IsEmpty;
using testing::MakeZip;
using testing::MakeZipWithLyingSizes;
using testing::Members;
using testing::ReadFile;
using testing::TempDir;

class UnzipRunnerTest : public ::testing::Test {
 protected:
  // The scratch directory is made inside its parent, so the parent has to be declared first. It is
  // then also destroyed last.
  UnzipRunnerTest() : scratch_(scratch_parent_.path()) {}

  TempDir archive_dir_;
  TempDir scratch_parent_;
  ScratchDir scratch_;
  UnzipRunner runner_;
};

TEST_F(UnzipRunnerTest, ArgumentVector) {
  // The "--" ends the options, so an archive path beginning with a dash is not taken for one. "-C"
  // ignores case in member names and "-j" drops the directories stored with them.
  EXPECT_THAT(UnzipArgv("/cd/ROM1.DTA", "index.cdr", "/tmp/s"),
              ElementsAre("unzip", "-qq", "-o", "-C", "-j", "-P", "", "-d", "/tmp/s", "--",
                          "/cd/ROM1.DTA", "index.cdr"));
}

TEST_F(UnzipRunnerTest, ArchiveAndMemberMatchWithoutRegardToCase) {
  // Archive and member are both stored in lower case and asked for in upper case. The unpacked
  // file keeps the spelling stored in the archive.
  MakeZip(archive_dir_ / "rom1.dta", {{"07.cdr", "line\r\n"}});
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "07.CDR", scratch_);
  EXPECT_THAT(Entries(scratch_.path()), ElementsAre("07.cdr"));
}

TEST_F(UnzipRunnerTest, UnzipOptionsFromTheEnvironmentAreIgnored) {
  // -aa would unpack every member as text, turning CR LF into LF.
  ASSERT_EQ(setenv("UNZIP", "-aa", 1), 0);
  // unzip takes default options from either variable, so both are set.
  ASSERT_EQ(setenv("UNZIPOPT", "-aa", 1), 0);
  MakeZip(archive_dir_ / "ROM1.DTA", {{"01.CDR", "one\r\ntwo\r\n"}});
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "01.CDR", scratch_);
  // The environment belongs to the whole process, and later tests run unzip too.
  unsetenv("UNZIP");
  unsetenv("UNZIPOPT");
  // With the options obeyed this would read "one\ntwo\n".
  EXPECT_EQ(ReadFile(scratch_.path() + "/01.CDR"), "one\r\ntwo\r\n");
}

TEST_F(UnzipRunnerTest, MissingArchiveMemberOrProgramLeaveNothing) {
  MakeZip(archive_dir_ / "ROM1.DTA", {{"01.CDR", "x"}});
  // None of these three calls may throw: a missing archive, member or program shows only in the
  // file that does not appear.
  runner_.Unzip(archive_dir_.path().string(), "ROM2.DTA", "01.CDR", scratch_);
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "02.CDR", scratch_);
  UnzipRunner missing("vellum-no-such-unzip");
  missing.Unzip(archive_dir_.path().string(), "ROM1.DTA", "01.CDR", scratch_);
  EXPECT_THAT(Entries(scratch_.path()), IsEmpty());
}

TEST_F(UnzipRunnerTest, HostileMemberNamesStayInsideTheScratchDirectory) {
  TempDir target;
  const std::string absolute = target / "07.CDR";
  // All five members end in 07.CDR, but each has its own text, so the content tells which one was
  // unpacked.
  testing::MakeZipWithPython(archive_dir_ / "ROM1.DTA", {{"../07.CDR", "up"},
                                                         {"../../07.CDR", "up twice"},
                                                         {absolute, "absolute"},
                                                         {"sub/07.CDR", "deeper"},
                                                         {"07.CDR", "the member"}});
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "07.CDR", scratch_);
  EXPECT_THAT(Entries(scratch_.path()), ElementsAre("07.CDR"));
  EXPECT_EQ(ReadFile(scratch_.path() + "/07.CDR"), "the member");
  // A member that climbed one level would appear here, beside the scratch directory.
  EXPECT_THAT(Entries(scratch_parent_.path()),
              ElementsAre(::testing::StartsWith("vellumtracker-")));
  // The member with the absolute name would have landed here.
  EXPECT_THAT(Entries(target.path()), IsEmpty());
  EXPECT_THAT(Entries(archive_dir_.path()), ElementsAre("ROM1.DTA"));
}

TEST_F(UnzipRunnerTest, EncryptedMemberIsSkippedWithoutAskingForAPassword) {
  MakeZip(archive_dir_ / "ROM1.DTA", {{"01.CDR", "secret"}}, {"-P", "pw"});
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "01.CDR", scratch_);
  // Not even an empty file may remain, since it could pass for an unpacked member.
  EXPECT_THAT(Entries(scratch_.path()), IsEmpty());
}

TEST_F(UnzipRunnerTest, HugeMemberIsCutAtTheLimit) {
  // Taken before the run, to show afterwards that this process did not get the limit itself.
  rlimit before{}, after{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  testing::MakeHugeMemberZip(archive_dir_ / "ROM1.DTA", "01.CDR", 16);
  runner_.Unzip(archive_dir_.path().string(), "ROM1.DTA", "01.CDR", scratch_);
  // The part up to the limit stays on disk, and its size is exactly the limit.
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
  // A signal ignored by the shell stays ignored in the programs it starts, so with this head
  // SIGTERM ends neither process and something stronger is needed.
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
    // The link is also the sign that the script has started, so one left from the case before
    // would set off the signal too early.
    std::filesystem::remove(pids);
    // "exit 0" ends the script while its sleep runs on; "wait" keeps both alive until they are
    // stopped.
    const std::string end = c.ending == Ending::kUnzipEnds ? "exit 0" : "wait";
    // The pids in a link's target: the search's unzip may write no file.
    testing::WriteFile(script, "#!/bin/sh\n" + c.script_head + "sleep 600 &\nln -s \"$$ $!\" " +
                                   pids + "\n" + end + "\n");
    // Makes the script executable, since the runner starts it in the place of unzip.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The link appears with both pids in its target at once, so there is no half-written state.
    // Its target names no file, hence a test for the link itself.
    const auto started = [&] { return std::filesystem::is_symlink(pids); };
    // Does nothing until the script has written its pids; stopping sooner would leave no processes
    // to look for.
    const AbandonCheck check = [&] {
      // SIGHUP and not SIGTERM, so that the result tells the check's exception from the stop
      // signal's.
      if (started() && c.ending == Ending::kCheckThrows) throw StopSignalReceived{SIGHUP};
      return started() && c.ending == Ending::kCheckSaysStop;
    };
    UnzipRunner runner(script, check);
    std::atomic<bool> done{false};
    // The thread id is captured here, in the thread that runs unzip; pthread_self inside the body
    // would name the signaller.
    std::thread signaller([&, main_thread = pthread_self()] {
      while (!done && !started()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Sent once, and not at all if the run is already over.
      if (!done && c.ending == Ending::kStopSignal) pthread_kill(main_thread, SIGTERM);
    });
    // Stays 0 when the run returns without an exception.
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
    // Joined before the pending signal is cleared, so no late one can arrive after that.
    signaller.join();
    // Needed most after reading through a pipe, which returns with the signal still pending; the
    // next case would stop at once.
    ClearPendingStopSignal();
    // The viewer's unpack throws on a stop signal; the search's reading
    // returns, and its caller looks at the signal.
    const bool throws_signal = c.ending == Ending::kStopSignal && !c.through_a_pipe;
    // A check that throws gives SIGHUP and a stop signal while unpacking gives SIGTERM. unzip
    // ending by itself, a check that says stop, and a signal during a listing all give 0.
    EXPECT_EQ(stopped_by, c.ending == Ending::kCheckThrows ? SIGHUP : throws_signal ? SIGTERM : 0);
    std::istringstream line(std::filesystem::read_symlink(pids).string());
    pid_t shell = 0, sleeper = 0;
    line >> shell >> sleeper;
    // Without this, a pid of 0 would be passed on to the checks and to kill, where it means the
    // whole process group.
    ASSERT_GT(sleeper, 0) << "the fake unzip did not start";
    EXPECT_TRUE(GoneWithin(shell, std::chrono::seconds(5))) << "unzip is left running";
    EXPECT_TRUE(GoneWithin(sleeper, std::chrono::seconds(5))) << "unzip's child is left running";
    kill(sleeper, SIGKILL);
  }
}

TEST(MemberListingTest, ReadsTheMembersOfUnzipsVerboseListing) {
  // The archive's comment comes before the header and may look like a member.
  const std::string listing =
      "Archive:  /cd/ROM1.DTA\n"
      "      13  Stored       13   0% 2026-12-25 09:57 38e6c41a  01.CDR\n"
      " Length   Method    Size  Cmpr    Date    Time   CRC-32   Name\n"
      "--------  ------  ------- ---- ---------- ----- --------  ----\n"
      "      99  Defl:N       40  60% 2026-12-24 02:30 0badf00d  INDEX.CDR\n"
      " 2686934  Shrunk     2000  99% 1993-03-14 10:00 FFFFFFFF  07.cdr\n"
      "       5  Stored        5   0% 2026-12-24 02:30 00000001  a name  with blanks\n"
      "       0  Stored        0   0% 2026-12-24 02:30 00000000  sub/\n"
      "--------          -------  ---                            -------\n"
      " 2687038             2045  99%                            4 files\n";
  // Members count only between the two dashed lines, so the 01.CDR in the comment is left out. The
  // size is the first column, 99 and not the packed 40; the checksum is hexadecimal in either
  // case, and blanks inside a name are kept.
  EXPECT_THAT(ParseMemberListing(listing),
              ElementsAre(ArchiveMember{"INDEX.CDR", 99, 0x0badf00d},
                          ArchiveMember{"07.cdr", 2686934, 0xffffffff},
                          ArchiveMember{"a name  with blanks", 5, 1}, ArchiveMember{"sub/", 0, 0}));
}

// Writes down what it is handed, in order.
struct RecordingSink : ArchiveReader::MemberSink {
  // Puts a problem in brackets, so that a member that could not be read looks different from an
  // empty one.
  void Take(std::size_t index, MemberContents contents) override {
    taken.push_back(std::to_string(index) + " " + contents.name + " " +
                    (contents.bytes ? *contents.bytes : "(" + contents.problem + ")"));
  }
  std::vector<std::string> taken;
};

// Keeps the listing's order, because the sink is handed each member's index and the tests compare
// it with that order.
std::vector<MemberToRead> ToRead(const std::vector<ArchiveMember>& listed,
                                 std::uint64_t max_bytes = 1000) {
  std::vector<MemberToRead> members;
  for (const auto& member : listed) members.push_back({member, max_bytes});
  return members;
}

TEST_F(UnzipRunnerTest, ReadsMembersThroughAPipeAndNamesWhatItCannot) {
  MakeZip(archive_dir_ / "ROM1.DTA", {{"INDEX.CDR", "index"}, {"01.CDR", "one"}});
  // Adds to the archive made above, which puts two encrypted members between readable ones. They
  // must not stop the reading of 04.CDR.
  MakeZip(archive_dir_ / "ROM1.DTA", {{"02.CDR", "secret"}, {"03.CDR", "three"}}, {"-P", "pw"});
  MakeZip(archive_dir_ / "ROM1.DTA", {{"04.CDR", "four"}});
  const auto path = archive_dir_ / "ROM1.DTA";
  const auto listing = runner_.ListMembers(path);
  ASSERT_EQ(listing.problem, "");
  ASSERT_EQ(listing.members.size(), 5U);
  // The size and checksum come from the listing alone, before any member is read.
  EXPECT_EQ(listing.members[1], (ArchiveMember{"01.CDR", 3, Crc32("one")}));
  RecordingSink sink;
  runner_.ReadMembers(path, ToRead(listing.members), sink);
  // What the one run gave whole and checked comes at once; the rest, each
  // read on its own, after.
  EXPECT_THAT(sink.taken, ElementsAre("0 INDEX.CDR index", "1 01.CDR one", "2 02.CDR (encrypted)",
                                      "3 03.CDR (encrypted)", "4 04.CDR four"));
  EXPECT_THAT(Entries(scratch_.path()), IsEmpty());
  // An archive that is not there is reported in the problem text and not by an exception.
  EXPECT_EQ(runner_.ListMembers(archive_dir_ / "none").problem, "No such file or directory");
}

TEST_F(UnzipRunnerTest, NoMemberIsGivenAnotherMembersBytesWhateverSizesTheArchiveDeclares) {
  const Members members = {
      {"INDEX.CDR", "index"}, {"01.CDR", "one one one"}, {"02.CDR", "two two two"},
      {"03.CDR", "three"},    {"04.CDR", "four four"},
  };
  const struct {
    const char* what;
    // Added to the size declared for the member in the same position; members beyond the end of
    // the list keep their true size.
    std::vector<int> shifts;
    std::uint64_t max_bytes;
    // In the order of arrival: members whose bytes could not be trusted in the common run come
    // later, after being read on their own. With +4 and -4, 01.CDR claims 15 bytes and 02.CDR 7
    // where both have 11. The total still fits, so only these two are put off.
    std::vector<std::string> taken;
  } cases[] = {
      {"sizes moved by opposite amounts",
       {0, +4, -4},
       1000,
       {"0 INDEX.CDR index", "3 03.CDR three", "4 04.CDR four four", "1 01.CDR one one one",
        "2 02.CDR two two two"}},
      {"a total that no longer adds up",
       {0, 0, 0, -2},
       1000,
       {"0 INDEX.CDR index", "1 01.CDR one one one", "2 02.CDR two two two", "3 03.CDR three",
        "4 04.CDR four four"}},
      {"a size past the limit that lies",
       {0, +1000},
       100,
       {"0 INDEX.CDR index", "2 02.CDR two two two", "3 03.CDR three", "4 04.CDR four four",
        "1 01.CDR one one one"}},
      {"a member larger than it may be",
       {0, -8},
       10,
       {"0 INDEX.CDR index", "1 01.CDR (larger than 10 bytes)", "2 02.CDR (larger than 10 bytes)",
        "3 03.CDR three", "4 04.CDR four four"}},
  };
  // The limit applies to the real size, not the declared one. 01.CDR declared as 1011 bytes is
  // still given under a limit of 100, as it has 11. Declared as 3 under a limit of 10, it is
  // refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = archive_dir_ / "ROM1.DTA";
    std::filesystem::remove(path);
    MakeZipWithLyingSizes(path, members, c.shifts);
    // unzip's own test passes these archives, so its exit status cannot be what reveals a wrong
    // size.
    ASSERT_EQ(testing::Run({"unzip", "-qq", "-t", path}).exit_status, 0) << "unzip sees the lie";
    const auto listing = runner_.ListMembers(path);
    ASSERT_EQ(listing.problem, "");
    RecordingSink sink;
    runner_.ReadMembers(path, ToRead(listing.members, c.max_bytes), sink);
    EXPECT_THAT(sink.taken,
                ElementsAre(c.taken[0], c.taken[1], c.taken[2], c.taken[3], c.taken[4]));
  }
}

TEST_F(UnzipRunnerTest, AListingLongerThanTheCapIsRefusedNotCut) {
  const std::string path = archive_dir_ / "ROM1.DTA";
  MakeZip(path, {{"INDEX.CDR", "index"}});
  // With INDEX.CDR this makes 201 members, whose listing does not fit into 8192 bytes.
  AddTinyMembers(path, 200);
  UnzipRunner runner("unzip", {}, 8 * 1024);
  const auto cut = runner.ListMembers(path);
  // No part of the list is handed over, since a shortened one would look like a complete, smaller
  // archive.
  EXPECT_THAT(cut.members, IsEmpty());
  EXPECT_EQ(cut.problem, "its list of members is longer than 8192 bytes; the archive is not read");
  // The same archive under a larger cap lists in full, so it was the cap that refused it.
  EXPECT_EQ(UnzipRunner("unzip", {}, 64 * 1024).ListMembers(path).members.size(), 201U);
}

}  // namespace
}  // namespace vellum::platform
