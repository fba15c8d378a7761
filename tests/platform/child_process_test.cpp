#include "platform/child_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "fakes/archive_fixture.hpp"
#include "fakes/processes.hpp"
#include "platform/printer.hpp"
#include "platform/unzip_runner.hpp"

namespace vellum::platform {
namespace {

using ::testing::ElementsAre;
using testing::MakeZip;
using testing::TempDir;

constexpr std::string_view kArchiveOptions[] = {"UNZIP",      "UNZIPOPT", "ZIPINFO",
                                                "ZIPINFOOPT", "ZIP",      "ZIPOPT"};

// Sets a variable for the length of a test, and takes it away again.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedVariable() { unsetenv(name_.c_str()); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
};

// Row by row: each variable that changes what Info-ZIP does is taken from an
// archive tool's environment, and only from its; the user's printer command
// gets the user's environment whole. Names that merely start alike stay.
TEST(ChildEnvironmentTest, EachKindOfRunLosesItsVariablesAndKeepsTheRest) {
  struct Row {
    std::string entry;
    ChildKind kind;
    bool kept;
  };
  std::vector<Row> rows;
  for (const auto name : kArchiveOptions) {
    rows.push_back({std::string(name) + "=-T", ChildKind::kArchiveTool, false});
    rows.push_back({std::string(name) + "=", ChildKind::kArchiveTool, false});
    rows.push_back({std::string(name) + "=-T", ChildKind::kUserCommand, true});
    rows.push_back({std::string(name) + "X=1", ChildKind::kArchiveTool, true});
    rows.push_back({"X" + std::string(name) + "=1", ChildKind::kArchiveTool, true});
  }
  for (const auto kind : {ChildKind::kArchiveTool, ChildKind::kUserCommand}) {
    for (const char* entry : {"PATH=/usr/bin:/bin", "HOME=/home/ann", "LANG=C.UTF-8", "TZ=UTC"})
      rows.push_back({entry, kind, true});
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entry + (row.kind == ChildKind::kArchiveTool ? " (archive tool)" : " (user)"));
    const char* environment[] = {"A=1", row.entry.c_str(), "B=2", nullptr};
    const auto got = ChildEnvironment(row.kind, environment);
    if (row.kept) {
      EXPECT_THAT(got, ElementsAre("A=1", row.entry, "B=2"));
    } else {
      EXPECT_THAT(got, ElementsAre("A=1", "B=2"));
    }
  }
  EXPECT_THAT(ChildEnvironment(ChildKind::kArchiveTool, nullptr), ::testing::IsEmpty());
}

// The real unzip, with each of its option variables set as a user might
// have it: the listing, the members read through a pipe and the member
// unpacked all come out as the archive holds them.
TEST(ChildEnvironmentTest, UnzipOptionsInTheEnvironmentChangeNoRunOfUnzip) {
  TempDir dir;
  const std::string archive = dir / "ROM1.DTA";
  MakeZip(archive, {{"01.CDR", "one\r\ntwo\r\n"}});
  // -aa turns CR LF into LF; -qq drops the listing's header and rules; -T
  // changes zipinfo's dates.
  const std::pair<const char*, const char*> settings[] = {{"UNZIP", "-aa"},  {"UNZIPOPT", "-aa"},
                                                          {"UNZIP", "-qq"},  {"UNZIPOPT", "-qq"},
                                                          {"ZIPINFO", "-T"}, {"ZIPINFOOPT", "-T"}};
  for (const auto& [name, value] : settings) {
    SCOPED_TRACE(std::string(name) + "=" + value);
    const ScopedVariable set(name, value);
    UnzipRunner runner;
    const auto listing = runner.ListMembers(archive);
    ASSERT_EQ(listing.members.size(), 1u) << listing.problem;
    EXPECT_EQ(listing.members[0].name, "01.CDR");
    EXPECT_EQ(listing.members[0].size_bytes, 10u);
    struct Sink : ArchiveReader::MemberSink {
      void Take(std::size_t, MemberContents contents) override {
        bytes += contents.bytes.value_or("(" + contents.problem + ")");
      }
      std::string bytes;
    } sink;
    runner.ReadMembers(archive, {{listing.members[0], 10}}, sink);
    EXPECT_EQ(sink.bytes, "one\r\ntwo\r\n");
    TempDir scratch_parent;
    const ScratchDir scratch(scratch_parent.path());
    EXPECT_TRUE(runner.Unzip(dir.path().string(), "ROM1.DTA", "01.CDR", scratch).ok());
    EXPECT_EQ(testing::ReadFile(scratch.path() + "/01.CDR"), "one\r\ntwo\r\n");
  }
}

// Each kind of run as the program makes it, with every option variable set:
// a stand-in program notes what it got (in a link's target, since a run
// through a pipe may write no file).
TEST(ChildEnvironmentTest, EveryRunOfTheProgramGetsTheEnvironmentOfItsKind) {
  TempDir dir;
  const std::string noted = dir / "noted";
  const std::string program = dir / "program";
  testing::WriteFile(program,
                     "#!/bin/sh\nln -s \"got: $(env | grep -E "
                     "'^(UNZIP|UNZIPOPT|ZIPINFO|ZIPINFOOPT|ZIP|ZIPOPT)=' | sort | "
                     "tr '\\n' ' ')\" " +
                         noted + "\ncat >/dev/null\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::vector<std::unique_ptr<ScopedVariable>> set;
  for (const auto name : kArchiveOptions)
    set.push_back(std::make_unique<ScopedVariable>(std::string(name), "-T"));
  MakeZip(dir / "ROM1.DTA", {{"01.CDR", "x"}});
  const std::string all = "got: UNZIP=-T UNZIPOPT=-T ZIP=-T ZIPINFO=-T ZIPINFOOPT=-T ZIPOPT=-T ";
  TempDir scratch_parent;
  const ScratchDir scratch(scratch_parent.path());
  UnzipRunner runner(program);
  struct NoSink : ArchiveReader::MemberSink {
    void Take(std::size_t, MemberContents) override {}
  } sink;
  struct Run {
    const char* what;
    std::function<void()> run;
    std::string expected;
  };
  const Run runs[] = {
      {"unzip unpacking a member",
       [&] { runner.Unzip(dir.path().string(), "ROM1.DTA", "01.CDR", scratch); }, "got: "},
      {"unzip listing the members", [&] { runner.ListMembers(dir / "ROM1.DTA"); }, "got: "},
      {"unzip reading members through a pipe",
       [&] {
         runner.ReadMembers(dir / "ROM1.DTA", {{{"01.CDR", 1}, 1}}, sink);
       },
       "got: "},
      {"the printer command",
       [&] {
         PrinterDestination printer(
             ParsePrinterSettings(("|" + program).c_str(), nullptr, nullptr));
         auto job = printer.StartJob({});
         job->PrintLine("x");
         job->End();
       },
       all},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove(noted);
    r.run();
    EXPECT_EQ(std::filesystem::read_symlink(noted).string(), r.expected);
  }
}

// What /proc says of a child: its pid, group and session, and which of the
// standard signals (1 to 31; the C library keeps some real-time ones for
// itself) it ignores and blocks.
struct ProcState {
  long pid = 0, group = 0, session = 0;
  unsigned long long ignored = ~0ull, blocked = ~0ull;
};
unsigned long long StandardSignals(const std::string& line) {
  return std::stoull(line.substr(7), nullptr, 16) & 0x7FFFFFFFull;
}
ProcState StateOf(const ChildCommand& command) {
  ChildCommand stat = command;
  stat.argv = {"sh", "-c", "exec cat /proc/self/stat /proc/self/status"};
  const auto run = RunChildReadingOutput(stat, 64 * 1024, std::chrono::milliseconds(250));
  std::istringstream in(run.output);
  ProcState state;
  std::string skip;
  in >> state.pid >> skip >> skip >> skip >> state.group >> state.session;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("SigIgn:")) state.ignored = StandardSignals(line);
    if (line.starts_with("SigBlk:")) state.blocked = StandardSignals(line);
  }
  return state;
}

// Whatever this program ignores or blocks, a child starts with every signal
// at its default and none blocked, as the leader of its own group, and of
// its own session when asked.
TEST(StartChildTest, SignalsAreResetAndTheChildLeadsItsOwnGroup) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved_pipe {
  }, saved_int{};
  sigaction(SIGPIPE, &ignore, &saved_pipe);
  sigaction(SIGINT, &ignore, &saved_int);
  sigset_t block, saved_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &block, &saved_mask);
  for (const auto grouping : {ChildGrouping::kOwnSession, ChildGrouping::kOwnProcessGroup}) {
    const bool session = grouping == ChildGrouping::kOwnSession;
    SCOPED_TRACE(session ? "own session" : "own process group");
    ChildCommand command;
    command.grouping = grouping;
    const ProcState state = StateOf(command);
    ASSERT_GT(state.pid, 0);
    EXPECT_EQ(state.group, state.pid);
    EXPECT_EQ(state.session, session ? state.pid : getsid(0));
    EXPECT_EQ(state.ignored, 0u);
    EXPECT_EQ(state.blocked, 0u);
  }
  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  sigaction(SIGPIPE, &saved_pipe, nullptr);
  sigaction(SIGINT, &saved_int, nullptr);
}

// At the cap the output is cut there, and the child is stopped with all that
// it started; a program that is not there is told apart.
TEST(StartChildTest, OutputIsCappedAndTheWholeGroupStopped) {
  TempDir dir;
  const std::string pid_file = dir / "pid";
  ChildCommand command;
  command.argv = {"sh", "-c", "sleep 600 & echo $! > " + pid_file + "; exec yes"};
  const auto run = RunChildReadingOutput(command, 100'000, std::chrono::milliseconds(250));
  EXPECT_TRUE(run.cut_short);
  EXPECT_EQ(run.output.size(), 100'000u);
  ASSERT_TRUE(run.wait_status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*run.wait_status));
  const pid_t sleeper = std::stoi(testing::ReadFile(pid_file));
  EXPECT_TRUE(testing::GoneWithin(sleeper, std::chrono::seconds(5)));

  command.argv = {"vellum-no-such-program"};
  const auto missing = RunChildReadingOutput(command, 10, std::chrono::milliseconds(250));
  EXPECT_EQ(missing.start.pid, -1);
  EXPECT_EQ(missing.start.error_no, ENOENT);
}

}  // namespace
}  // namespace vellum::platform
