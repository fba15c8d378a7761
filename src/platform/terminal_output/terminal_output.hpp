// The terminal's output, kept from ever blocking the program. A library that
// writes to the terminal itself (curses writes with plain blocking write()
// calls, and retries them for ever on EINTR and EAGAIN) is given a descriptor
// of its own, which points at a pipe of ours while the library draws (Route);
// Flush then passes what it wrote on to the terminal with writes that never
// block, and waits between them for the terminal to take more. That wait ends
// at once on a stop signal or a hang-up, at a deadline (the idle limit), and
// when the terminal has taken nothing for a long while with keys waiting to
// be read, where a stalled-output limit is given (a board's caller: one whose
// program stopped reading, a full window, but whose keys keep coming has
// gone, as a hang-up; a local terminal stopped with Ctrl-S is waited for).
//
// Not here: what is drawn (terminal/), reading keys.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/signals.hpp"

namespace vellum::platform {

// How long the terminal may take no output while keys wait before the
// session is taken as hung up. The longest stall of a working line: a slow
// modem line moves bytes every few milliseconds, and TCP's retransmissions
// of a lossy link back off 0.2, 0.4, ... 12.8 s, 25.4 s in all after seven.
constexpr std::chrono::milliseconds kStalledOutputLimit{30'000};

// The clock the output's waits read, and the wait itself: the real ones for
// the program (RealOutputClock), a clock of its own for a test, which then
// takes no time.
class OutputClock {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~OutputClock() = default;
  virtual Clock::time_point Now() = 0;
  // As WaitForFdsOrStopSignalFor, for at most `timeout_ms`.
  virtual FdWait Wait(pollfd* fds, nfds_t count, int timeout_ms) = 0;
};
OutputClock& RealOutputClock();

class TerminalOutput {
 public:
  using Clock = OutputClock::Clock;

  // `terminal_fd` is where output goes, `input_fd` the terminal's input,
  // watched for a hang-up and for keys waiting; neither is owned.
  // `stalled_limit`: how long the terminal may take nothing while keys wait
  // (nullopt: for as long as it takes). `clock` must outlive the output.
  // Throws std::system_error when no pipe or descriptor can be made.
  TerminalOutput(int terminal_fd, int input_fd,
                 std::optional<std::chrono::milliseconds> stalled_limit = kStalledOutputLimit,
                 OutputClock& clock = RealOutputClock());
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // The library's stream, owned here: a descriptor of the terminal of its
  // own (so the library's terminal-mode and size calls reach the terminal),
  // which points at the pipe while a Routed lives.
  std::FILE* library_stream() const { return library_stream_; }

  // While it lives, what the library writes goes into the pipe, which holds
  // far more than one screen's update (a few KB): the library never blocks.
  class [[nodiscard]] Routed {
   public:
    explicit Routed(TerminalOutput& output);
    ~Routed();
    Routed(const Routed&) = delete;
    Routed& operator=(const Routed&) = delete;

   private:
    TerminalOutput& output_;
  };

  enum class End {
    kSent,        // all of it reached the terminal (or was given up before)
    kStopSignal,  // a stop signal came while the terminal took nothing
    kHangUp,      // the line is gone, or stalled with keys waiting
    kDeadline,    // `deadline` passed while the terminal took nothing
  };
  // Sends what the pipe holds on to the terminal. When it ends otherwise than
  // kSent, the rest is dropped and so is all later output: the session is
  // over, and its last words (the terminal's reset) must not hold it up.
  End Flush(Clock::time_point deadline = Clock::time_point::max());

  // Whether output has been given up (see Flush).
  bool given_up() const { return given_up_; }

 private:
  bool Refill();
  bool PipeMayHoldMore() const;
  // nullopt: the terminal may take more now.
  std::optional<End> WaitToWrite(Clock::time_point deadline, Clock::time_point last_moved);
  End GiveUp(End why);

  int terminal_fd_;
  int input_fd_;
  std::optional<std::chrono::milliseconds> stalled_limit_;
  OutputClock& clock_;
  int terminal_flags_;
  // The terminal opened again for writes that never block, or -1: then
  // terminal_fd_ is made non-blocking for each flush.
  int own_writer_fd_;
  int pipe_read_ = -1;
  int pipe_write_ = -1;
  std::FILE* library_stream_ = nullptr;
  std::vector<char> buffer_;
  std::size_t pending_begin_ = 0;
  std::size_t pending_end_ = 0;
  bool given_up_ = false;
};

// Writes `bytes` to `fd` (a terminal, a file), waiting at most `limit` for a
// terminal that takes nothing; what does not go in that time is dropped. For
// a last message after the session, whatever state the terminal is in.
// False when not all of `bytes` went.
bool WriteWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit);

}  // namespace vellum::platform
