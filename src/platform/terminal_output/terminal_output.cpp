#include "platform/terminal_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "platform/signals.hpp"

namespace vellum::platform {
namespace {

// Room for many screens' updates (a full redraw is a few KB, at worst some
// 50 KB): the library's writes into the pipe always fit, so they never wait.
constexpr int kPipeBytes = 256 * 1024;
constexpr std::size_t kChunkBytes = 64 * 1024;
// How often a stalled terminal is looked at again for keys waiting, once the
// stalled-output limit has passed without any.
constexpr std::chrono::milliseconds kStalledRecheck{1000};

[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// O_NONBLOCK on a descriptor for one burst of writes. The flag belongs to
// the open terminal that the program may share with its shell, so it is
// put back at once.
class NonBlocking {
 public:
  NonBlocking(int fd, int flags) : fd_(fd), flags_(flags) {
    if (!(flags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
  }
  ~NonBlocking() {
    if (!(flags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags_);
  }
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;

 private:
  int fd_;
  int flags_;
};

int MsUntil(TerminalOutput::Clock::time_point when, TerminalOutput::Clock::time_point now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

bool KeysWaiting(int input_fd) {
  int pending = 0;
  return ioctl(input_fd, FIONREAD, &pending) == 0 && pending > 0;
}

bool Gone(const pollfd& end) { return (end.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

// The terminal opened once more, non-blocking: an open terminal of the
// program's own, whose flag nobody else sees, so that no write needs the
// flag set and cleared around it. -1 where it cannot be opened again (a
// terminal of another user's, a socket).
int OpenNonBlockingWriter(int terminal_fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(terminal_fd);
  return open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

class SteadyOutputClock : public OutputClock {
 public:
  Clock::time_point Now() override { return Clock::now(); }
  FdWait Wait(pollfd* fds, nfds_t count, int timeout_ms) override {
    return WaitForFdsOrStopSignalFor(fds, count, timeout_ms);
  }
};

}  // namespace

OutputClock& RealOutputClock() {
  static SteadyOutputClock clock;  // holds no state
  return clock;
}

TerminalOutput::TerminalOutput(int terminal_fd, int input_fd,
                               std::optional<std::chrono::milliseconds> stalled_limit,
                               OutputClock& clock)
    : terminal_fd_(terminal_fd),
      input_fd_(input_fd),
      stalled_limit_(stalled_limit),
      clock_(clock),
      terminal_flags_(fcntl(terminal_fd, F_GETFL)),
      own_writer_fd_(OpenNonBlockingWriter(terminal_fd)),
      buffer_(kChunkBytes) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ThrowSystemError("pipe2");
  pipe_read_ = ends[0];
  pipe_write_ = ends[1];
  fcntl(pipe_write_, F_SETPIPE_SZ, kPipeBytes);  // the default 64 KB holds a redraw too
  const int library_fd = fcntl(terminal_fd, F_DUPFD_CLOEXEC, 3);
  if (library_fd < 0 || (library_stream_ = fdopen(library_fd, "w")) == nullptr) {
    const int error = errno;
    if (library_fd >= 0) close(library_fd);
    if (own_writer_fd_ >= 0) close(own_writer_fd_);
    close(pipe_read_);
    close(pipe_write_);
    errno = error;
    ThrowSystemError("terminal output");
  }
}

TerminalOutput::~TerminalOutput() {
  std::fclose(library_stream_);
  if (own_writer_fd_ >= 0) close(own_writer_fd_);
  close(pipe_read_);
  close(pipe_write_);
}

TerminalOutput::Routed::Routed(TerminalOutput& output) : output_(output) {
  dup3(output_.pipe_write_, fileno(output_.library_stream_), O_CLOEXEC);
}

TerminalOutput::Routed::~Routed() {
  dup3(output_.terminal_fd_, fileno(output_.library_stream_), O_CLOEXEC);
}

bool TerminalOutput::Refill() {
  const ssize_t got = read(pipe_read_, buffer_.data(), buffer_.size());
  pending_begin_ = 0;
  pending_end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  return got > 0;
}

// Nothing writes into the pipe while it is flushed: a read that did not fill
// the buffer emptied it.
bool TerminalOutput::PipeMayHoldMore() const { return pending_end_ == buffer_.size(); }

TerminalOutput::End TerminalOutput::Flush(Clock::time_point deadline) {
  if (given_up_) {
    while (Refill()) {
    }
    return End::kSent;
  }
  if (!Refill()) return End::kSent;
  std::optional<NonBlocking> non_blocking;
  if (own_writer_fd_ < 0) non_blocking.emplace(terminal_fd_, terminal_flags_);
  const int writer_fd = own_writer_fd_ >= 0 ? own_writer_fd_ : terminal_fd_;
  bool moved = true;
  Clock::time_point last_moved;
  for (;;) {
    if (pending_begin_ == pending_end_ && (!PipeMayHoldMore() || !Refill())) return End::kSent;
    const ssize_t written =
        write(writer_fd, buffer_.data() + pending_begin_, pending_end_ - pending_begin_);
    if (written > 0) {
      pending_begin_ += static_cast<std::size_t>(written);
      moved = true;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;  // a stop signal is seen by the wait
    if (written < 0 && errno != EAGAIN) return GiveUp(End::kHangUp);  // EIO: the line is gone
    // The clock is read only once the terminal stops taking output.
    if (moved) {
      last_moved = clock_.Now();
      moved = false;
    }
    if (const std::optional<End> end = WaitToWrite(deadline, last_moved)) return GiveUp(*end);
  }
}

std::optional<TerminalOutput::End> TerminalOutput::WaitToWrite(Clock::time_point deadline,
                                                               Clock::time_point last_moved) {
  const Clock::time_point now = clock_.Now();
  if (now >= deadline) return End::kDeadline;
  Clock::time_point wake = deadline;
  if (stalled_limit_) {
    const Clock::time_point stalled_at = last_moved + *stalled_limit_;
    if (now >= stalled_at && KeysWaiting(input_fd_)) return End::kHangUp;
    wake = std::min(deadline, now < stalled_at ? stalled_at : now + kStalledRecheck);
  }
  // No POLLIN: keys that wait stay readable, and would end every wait at
  // once. A hang-up is reported whatever is asked for.
  pollfd ends[2] = {{terminal_fd_, POLLOUT, 0}, {input_fd_, 0, 0}};
  const nfds_t count = input_fd_ == terminal_fd_ ? 1 : 2;
  const FdWait waited = clock_.Wait(ends, count, MsUntil(wake, now));
  if (waited == FdWait::kStopSignal) return End::kStopSignal;
  if (Gone(ends[0]) || (count == 2 && Gone(ends[1]))) return End::kHangUp;
  return std::nullopt;
}

TerminalOutput::End TerminalOutput::GiveUp(End why) {
  given_up_ = true;
  pending_begin_ = pending_end_ = 0;
  while (Refill()) {
  }
  return why;
}

bool WriteWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit) {
  const auto deadline = TerminalOutput::Clock::now() + limit;
  NonBlocking non_blocking(fd, fcntl(fd, F_GETFL));
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return false;
    const auto now = TerminalOutput::Clock::now();
    if (now >= deadline) return false;
    pollfd end{fd, POLLOUT, 0};
    if (poll(&end, 1, MsUntil(deadline, now)) <= 0 || Gone(end)) return false;
  }
  return true;
}

}  // namespace vellum::platform
