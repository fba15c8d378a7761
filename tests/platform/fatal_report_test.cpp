/*
 * Runs a small child program that ends in a fatal error and checks its report, its exit status and
 * how it treats the keyboard. One run captures the child's output streams; the others put it on a
 * pseudo-terminal, where this process plays the user through the master side. The terminal runs
 * share one order: fork, type keys while polling for the child's end, kill it if the deadline
 * passes, reap it, and only then judge the status.
 */
#include "platform/fatal_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "fakes/archive_fixture.hpp"

namespace vellum::platform {
namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;

TEST(FatalReportTest, TextForm) {
  const FatalError error(msg::kInputPastEnd);
  // MatchesRegex must match the whole text, so anything before the first line break or after the
  // last one fails too.
  EXPECT_THAT(FormatFatalReport(error),
              MatchesRegex("\r\nInput past end of file in module .{8} at address "
                           "[0-9A-F]{4}:[0-9A-F]{4}\r\n"));
}

TEST(FatalReportTest, ProgramEndsWithStatus1AndTheReportOnStandardError) {
  const auto result = testing::Run({VELLUM_FATAL_REPORT_CHILD});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_THAT(result.err, MatchesRegex("\r\nFile not found in module .{8} at address "
                                       "[0-9A-F]{4}:[0-9A-F]{4}\r\n"));
  // Not on a terminal: no wait for a key.
  EXPECT_THAT(result.out, IsEmpty());
}

// Reads what the child writes to the terminal until it closes or `give_up`.
std::string ReadTerminal(int master, std::chrono::steady_clock::time_point give_up,
                         std::string_view until = {}) {
  std::string seen;
  while (std::chrono::steady_clock::now() < give_up) {
    pollfd fd{master, POLLIN, 0};
    // Waiting in slices of 50 ms lets the loop look at the deadline even when the child writes
    // nothing.
    if (poll(&fd, 1, 50) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(master, buffer, sizeof buffer);
    // On Linux, reading the master fails once the child's side is closed, so an error counts as
    // the end of the output here.
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    // The search covers all the text so far, since the awaited words may arrive split over two
    // reads.
    if (!until.empty() && seen.find(until) != std::string::npos) break;
  }
  return seen;
}

// The status tells something only when `ended` is true; a failed fork or a child killed at the
// deadline leaves it false.
struct TerminalRun {
  bool ended = false;
  int status = 0;
  std::string before_key;  // what the terminal showed before the first key
  std::string after_key;
};

// Runs the report's child on a terminal and keeps typing `key` (one write)
// until the child has gone: keys typed during the pause are thrown away.
TerminalRun RunTypingKey(std::string_view key, const char* option = nullptr) {
  TerminalRun run;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    // A null `option` ends the argument list early, so the child then starts with no option at
    // all.
    execl(VELLUM_FATAL_REPORT_CHILD, VELLUM_FATAL_REPORT_CHILD, option,
          static_cast<char*>(nullptr));
    // Reached only if execl fails: it keeps the forked copy from running on as a second test
    // program, and 127 cannot pass for the expected status 1.
    _exit(127);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  run.before_key = ReadTerminal(master, give_up, "Hit any key to return to system");
  pid_t ended = 0;
  while (ended == 0 && std::chrono::steady_clock::now() < give_up) {
    if (write(master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) break;
    // This read also spaces the keys about 200 ms apart. With --left-over the child looks for
    // unread bytes for a tenth of a second, and a key typed sooner could be counted as left over.
    run.after_key +=
        ReadTerminal(master, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    ended = waitpid(pid, &run.status, WNOHANG);
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
  }
  // The child may have written its last lines just before it was seen to end, so what the terminal
  // still holds is collected before closing.
  run.after_key += ReadTerminal(master, std::chrono::steady_clock::now() + std::chrono::seconds(1));
  close(master);
  // After a kill `ended` is still 0, so a child that had to be stopped is not reported as ended.
  run.ended = ended == pid;
  return run;
}

TEST(FatalReportTest, OnATerminalWaitsForOneKey) {
  const TerminalRun run = RunTypingKey("k");
  EXPECT_THAT(run.before_key, ::testing::HasSubstr("File not found in module "));
  EXPECT_THAT(run.before_key, ::testing::EndsWith("Hit any key to return to system"));
  ASSERT_TRUE(run.ended) << "still waiting for a key";
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_NE(run.after_key.find('\n'), std::string::npos);
}

TEST(FatalReportTest, TheWholeOfAnArrowOrFunctionKeyIsReadNothingLeftForTheShell) {
  // Each key is several bytes sent in one write; a child that read just the first byte would
  // report the others as left over.
  for (std::string_view key : {"\x1b[A", "\x1b[15~", "\xc3\xa9"}) {
    const TerminalRun run = RunTypingKey(key, "--left-over");
    ASSERT_TRUE(run.ended) << "still waiting for a key";
    EXPECT_THAT(run.after_key, ::testing::HasSubstr("left over: 0"))
        << ::testing::PrintToString(key);
  }
}

TEST(FatalReportTest, ATerminalThatTakesNoOutputDoesNotHoldTheProgramUp) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(VELLUM_FATAL_REPORT_CHILD, VELLUM_FATAL_REPORT_CHILD, "--output-stopped",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Keys keep coming, as from a caller whose program stopped reading.
  int status = 0;
  pid_t ended = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ended == 0 && std::chrono::steady_clock::now() < give_up) {
    (void)write(master, "k", 1);
    // With no descriptors, poll is simply a pause of 100 ms between keys.
    poll(nullptr, 0, 100);
    ended = waitpid(pid, &status, WNOHANG);
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  ASSERT_EQ(ended, pid) << "still writing the report to a terminal that takes nothing";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace vellum::platform
