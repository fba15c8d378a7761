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
    if (poll(&fd, 1, 50) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (!until.empty() && seen.find(until) != std::string::npos) break;
  }
  return seen;
}

TEST(FatalReportTest, OnATerminalWaitsForOneKey) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(VELLUM_FATAL_REPORT_CHILD, VELLUM_FATAL_REPORT_CHILD, static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const std::string prompt = "Hit any key to return to system";
  const std::string before = ReadTerminal(master, give_up, prompt);
  EXPECT_THAT(before, ::testing::HasSubstr("File not found in module "));
  EXPECT_THAT(before, ::testing::EndsWith(prompt));

  // Keys typed during the pause are thrown away, so keep pressing one until
  // the program has gone.
  int status = 0;
  pid_t ended = 0;
  std::string after;
  while (ended == 0 && std::chrono::steady_clock::now() < give_up) {
    ASSERT_EQ(write(master, "k", 1), 1);
    after +=
        ReadTerminal(master, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    ended = waitpid(pid, &status, WNOHANG);
  }
  if (ended == 0) kill(pid, SIGKILL);
  ASSERT_EQ(ended, pid) << "still waiting for a key";
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(after.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vellum::platform
