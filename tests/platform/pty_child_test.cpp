#include "platform/pty_child.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace vellum::platform {
namespace {

// What the child wrote on its terminal, up to the terminal's hang-up (the
// child has ended), and the child's wait status.
struct Ended {
  std::string output;
  int status = -1;
};

Ended ReadUntilEnded(const PtyChild& child) {
  Ended ended;
  char buffer[512];
  for (;;) {
    const ssize_t got = read(child.master_fd, buffer, sizeof buffer);
    if (got > 0) {
      ended.output.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: every descriptor of the other end is closed
    }
  }
  close(child.master_fd);
  while (waitpid(child.pid, &ended.status, 0) < 0 && errno == EINTR) {
  }
  return ended;
}

TEST(PtyChildTest, ChildLeadsASessionOnTheTerminalAndItsStatusIsWhatItsBodyReturned) {
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  PtyChildOptions options;
  options.rows = 43;
  options.cols = 132;
  options.close_in_child = {held[1]};
  const pid_t parent = getpid();
  const PtyChild child = StartOnPty(options, [&] {
    winsize size{};
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    const bool session_leader = getsid(0) == getpid();
    const bool controlling = tcgetpgrp(STDIN_FILENO) == getpid();
    const bool closed = fcntl(held[1], F_GETFD) < 0;
    std::printf("[%d %d %d %d %d %d]", isatty(STDIN_FILENO), isatty(STDOUT_FILENO), session_leader,
                controlling, closed, size.ws_col * 1000 + size.ws_row);
    return 7;  // stdout is flushed before _exit
  });
  ASSERT_EQ(getpid(), parent);  // only the parent comes back
  close(held[1]);
  const Ended ended = ReadUntilEnded(child);
  EXPECT_EQ(ended.output, "[1 1 1 1 1 132043]");
  ASSERT_TRUE(WIFEXITED(ended.status));
  EXPECT_EQ(WEXITSTATUS(ended.status), 7);
  // The child held no copy of the write end: the pipe has ended.
  char byte = 0;
  EXPECT_EQ(read(held[0], &byte, 1), 0);
  close(held[0]);
}

TEST(PtyChildTest, BodyThatThrowsEndsTheChildWithStatus1) {
  const PtyChild child = StartOnPty({}, []() -> int { throw std::runtime_error("lost"); });
  const Ended ended = ReadUntilEnded(child);
  ASSERT_TRUE(WIFEXITED(ended.status));
  EXPECT_EQ(WEXITSTATUS(ended.status), 1);
}

TEST(PtyChildTest, StandardErrorOnTheTerminalOnlyWhenAsked) {
  for (const bool stderr_too : {false, true}) {
    PtyChildOptions options;
    options.stderr_too = stderr_too;
    const PtyChild child = StartOnPty(options, [] { return isatty(STDERR_FILENO) ? 1 : 0; });
    const Ended ended = ReadUntilEnded(child);
    ASSERT_TRUE(WIFEXITED(ended.status));
    // Under ctest standard error is a pipe or a file, not a terminal.
    EXPECT_EQ(WEXITSTATUS(ended.status) == 1, stderr_too || isatty(STDERR_FILENO));
  }
}

}  // namespace
}  // namespace vellum::platform
