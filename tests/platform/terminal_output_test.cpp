// The terminal's output through the pipe, on a pseudo-terminal (opened again
// for writes of the program's own) and on a socket (which cannot be opened
// again, so its own descriptor is made non-blocking for each flush).
#include "platform/terminal_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace vellum::platform {
namespace {

using End = TerminalOutput::End;
using Clock = TerminalOutput::Clock;

// The line's two ends: the program writes to `near`, the test reads `far`.
struct Line {
  int near = -1;
  int far = -1;
  ~Line() {
    close(near);
    close(far);
  }
  std::string Drain() const {
    std::string out;
    char buffer[65536];
    for (ssize_t got; (got = read(far, buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<std::size_t>(got));
    return out;
  }
};

void OpenPty(Line& line) {
  ASSERT_EQ(openpty(&line.far, &line.near, nullptr, nullptr, nullptr), 0);
  fcntl(line.far, F_SETFL, O_NONBLOCK);
}

void OpenSocket(Line& line) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  line.near = ends[0];
  line.far = ends[1];
  fcntl(line.far, F_SETFL, O_NONBLOCK);
}

// What the library writes, as it would: to its stream's descriptor.
void LibraryWrites(TerminalOutput& output, const std::string& bytes) {
  TerminalOutput::Routed routed(output);
  ASSERT_EQ(write(fileno(output.library_stream()), bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

TEST(TerminalOutputTest, OutputGoesOutWholeAndALineThatTakesNothingIsGivenUp) {
  for (const auto open_line : {OpenPty, OpenSocket}) {
    Line line;
    open_line(line);
    const int flags = fcntl(line.near, F_GETFL);
    TerminalOutput output(line.near, line.near);
    // Outside a Routed, the library's descriptor is the line itself.
    ASSERT_EQ(write(fileno(output.library_stream()), "direct ", 7), 7);
    LibraryWrites(output, "through the pipe");
    EXPECT_EQ(output.Flush(), End::kSent);
    EXPECT_EQ(line.Drain(), "direct through the pipe");

    // Nobody reads: the line fills, and the deadline ends the wait.
    const std::string block(60000, 'x');
    End end = End::kSent;
    for (int i = 0; i < 50 && end == End::kSent; ++i) {
      LibraryWrites(output, block);
      end = output.Flush(TerminalOutput::Clock::now() + std::chrono::milliseconds(100));
    }
    EXPECT_EQ(end, End::kDeadline);
    EXPECT_TRUE(output.given_up());
    line.Drain();
    LibraryWrites(output, "after");
    EXPECT_EQ(output.Flush(), End::kSent);
    EXPECT_EQ(line.Drain(), "") << "output given up stays dropped";
    EXPECT_EQ(fcntl(line.near, F_GETFL), flags) << "the line's own flags are put back";
  }
}

// A clock that moves only when waited on: a wait that nothing ends takes its
// whole time at once, so that a limit of seconds is checked in no time.
class WaitedClock : public OutputClock {
 public:
  Clock::time_point Now() override { return now; }
  FdWait Wait(pollfd* fds, nfds_t count, int timeout_ms) override {
    if (poll(fds, count, 0) > 0) return FdWait::kReady;
    now += std::chrono::milliseconds(timeout_ms);
    return FdWait::kTimedOut;
  }
  Clock::time_point now{};
};

// A line that takes nothing while keys wait: after 30 s of it a board's caller
// has gone; without a limit (a local terminal stopped with Ctrl-S) the output
// waits until the deadline.
TEST(TerminalOutputTest, LineTakingNothingWithKeysWaitingIsGivenUpAfterThirtySecondsWithALimit) {
  using std::chrono::seconds;
  const struct {
    std::optional<std::chrono::milliseconds> limit;
    End end;
    seconds waited;
  } cases[] = {
      {kStalledOutputLimit, End::kHangUp, seconds(30)},
      {std::nullopt, End::kDeadline, seconds(3600)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit ? "limit" : "no limit");
    Line line;
    OpenPty(line);
    WaitedClock clock;
    TerminalOutput output(line.near, line.near, c.limit, clock);
    ASSERT_EQ(write(line.far, "q\n", 2), 2);  // a key waits (a line: the pty reads lines)
    const auto deadline = clock.now + seconds(3600);
    const std::string block(60000, 'x');
    End end = End::kSent;
    for (int i = 0; i < 50 && end == End::kSent; ++i) {
      LibraryWrites(output, block);
      end = output.Flush(deadline);
    }
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(clock.now - Clock::time_point{}, c.waited);
  }
}

}  // namespace
}  // namespace vellum::platform
