// Where a door session's log lines go: never onto the caller's screen or
// connection, on standard error where it is someone else's, in the sysop's
// file where one is named.
#include "platform/session_log.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/settings.hpp"

namespace vellum::platform {
namespace {

// Both tests take their descriptors from here: the pipe stands for redirected standard error, the
// socket pair for the caller's connection, the pseudo-terminal for a door's screen. The
// constructor uses EXPECT because gtest's ASSERT macros do not compile in one.
struct Fds {
  int pipe_read = -1, pipe_write = -1;
  int caller = -1, caller_far = -1;  // the caller's connection
  int pty_master = -1, pty = -1;
  Fds() {
    int p[2];
    // O_NONBLOCK matters to DrainPipe: the write end stays open in this process, so a blocking
    // read of the emptied pipe would hang instead of failing with EAGAIN and ending the loop.
    EXPECT_EQ(pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
    pipe_read = p[0];
    pipe_write = p[1];
    int s[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
    caller = s[0];
    caller_far = s[1];
    EXPECT_EQ(openpty(&pty_master, &pty, nullptr, nullptr, nullptr), 0);
  }
  ~Fds() {
    for (int fd : {pipe_read, pipe_write, caller, caller_far, pty_master, pty}) close(fd);
  }
  std::string DrainPipe() const {
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe_read, buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<std::size_t>(got));
    return out;
  }
};

TEST(SessionLogTest, LinesGoWhereTheCallerCannotSeeThem) {
  Fds fds;
  // The copy has its own number for the same socket, so comparing descriptor numbers would not
  // show that standard error is the caller's connection. Fds does not own it, hence the close at
  // the end.
  const int caller_copy = dup(fds.caller);  // inetd: the connection on 0, 1 and 2
  const struct {
    const char* what;
    int error_fd;
    // -1 means no separate connection, so a terminal on error_fd counts as the caller's screen:
    // fds.pty gives kSyslog with -1 but kStandardError with a socket here.
    int caller_fd;
    std::optional<std::string> log_path;
    LogSink sink;
  } cases[] = {
      {"standard error to a pipe, the caller on a socket", fds.pipe_write, fds.caller, std::nullopt,
       LogSink::kStandardError},
      {"standard error the caller's own connection", caller_copy, fds.caller, std::nullopt,
       LogSink::kSyslog},
      {"a door on the caller's terminal, standard error on it", fds.pty, -1, std::nullopt,
       LogSink::kSyslog},
      {"a door on a terminal, standard error to a pipe", fds.pipe_write, -1, std::nullopt,
       LogSink::kStandardError},
      // The sysop's own terminal behind socat: the caller is on the socket.
      {"standard error a terminal, the caller on a socket", fds.pty, fds.caller, std::nullopt,
       LogSink::kStandardError},
      {"a file named", caller_copy, fds.caller, "/var/log/door.log", LogSink::kFile},
      {"an empty name is none", fds.pty, -1, "", LogSink::kSyslog},
  };
  for (const auto& c : cases) {
    const LogPlace place = ChooseLogPlace(c.error_fd, c.caller_fd, c.log_path);
    EXPECT_EQ(place.sink, c.sink) << c.what;
    if (c.sink == LogSink::kFile) {
      EXPECT_EQ(place.path, *c.log_path) << c.what;
    }
  }
  close(caller_copy);
}

TEST(SessionLogTest, ALineOnStandardErrorOrInTheSysopsFile) {
  Fds fds;
  // A value inherited from the environment would send the first line to a file and leave the pipe
  // empty.
  unsetenv(kLogVariable);
  {
    const SessionLog log(fds.caller, fds.pipe_write);
    ASSERT_EQ(log.place().sink, LogSink::kStandardError);
    log.Line("node 3: Ann: the session starts");
  }
  EXPECT_EQ(fds.DrainPipe(), "vellumtracker: node 3: Ann: the session starts\n");

  const auto path = std::filesystem::temp_directory_path() /
                    ("vellum-session-log-" + std::to_string(getpid()) + ".log");
  // The text is matched whole below, so nothing may remain from an earlier process that had the
  // same id.
  std::filesystem::remove(path);
  setenv(kLogVariable, path.c_str(), 1);
  {
    const SessionLog log(fds.caller, fds.pipe_write);
    log.Line("node 3: Ann: the session starts");
    log.Line("node 3: Ann: the session ends, status 0");
  }
  unsetenv(kLogVariable);
  // The earlier drain took the first line out, so an empty pipe shows that lines sent to the file
  // are not repeated on standard error.
  EXPECT_EQ(fds.DrainPipe(), "");
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const std::regex two_lines(
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ vellumtracker\\[\\d+\\]: node 3: Ann: the "
      "session starts\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ vellumtracker\\[\\d+\\]: node 3: Ann: the "
      "session ends, status 0\n");
  EXPECT_TRUE(std::regex_match(text.str(), two_lines)) << text.str();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace vellum::platform
