#include "door/telnet_front.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "door/telnet_protocol.hpp"
#include "platform/child_group.hpp"
#include "platform/pty_child.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"

namespace vellum::door {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kNegotiationWait = std::chrono::milliseconds(1000);
// After the caller hangs up, the viewer has this long to end on its own.
constexpr auto kHangUpGrace = std::chrono::milliseconds(5000);
// After the viewer ends, what it wrote last gets this long to reach the caller.
constexpr auto kLastOutputWait = std::chrono::milliseconds(2000);

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

int TelnetSocketFromEnvironment() {
  const auto pid = platform::Setting(platform::kListenPidVariable);
  const auto fds = platform::Setting(platform::kListenFdsVariable);
  if (pid && fds && *fds == "1" && *pid == std::to_string(getpid())) return 3;
  return 0;
}

void RequireConnectedSocket(int fd) {
  struct stat info {};
  int type = 0;
  socklen_t length = sizeof type;
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) ||
      getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
    throw TelnetFrontError("the connection's handle " + std::to_string(fd) +
                           " is not a connected socket");
}

struct TelnetFront::Impl {
  int socket_fd = -1;
  int master_fd = -1;
  bool stderr_is_connection = false;
  TelnetProtocol protocol;
  bool caller_gone = false;

  short CallerEvents() const;
  short ViewerEvents() const;
  void ReadCaller();
  void WriteCaller();
  bool ReadViewer();
  void WriteViewer();
  void PassWindowChange();
  void Negotiate();
  int Relay(platform::ChildGroup& viewer);
  void SendLastOutput();
  void CloseMaster() {
    if (master_fd >= 0) close(master_fd);
    master_fd = -1;
  }
};

// What the socket is polled for. Its end shows without a read too: a caller
// who is not read for the moment may still hang up.
short TelnetFront::Impl::CallerEvents() const {
  return static_cast<short>(POLLRDHUP | (protocol.CallerRoom() > 0 ? POLLIN : 0) |
                            (protocol.ToCaller().empty() ? 0 : POLLOUT));
}

short TelnetFront::Impl::ViewerEvents() const {
  return static_cast<short>((protocol.ViewerRoom() > 0 ? POLLIN : 0) |
                            (protocol.ToViewer().empty() ? 0 : POLLOUT));
}

void TelnetFront::Impl::ReadCaller() {
  char buffer[4096];
  const std::size_t room = protocol.CallerRoom();
  // A read of no bytes would come back as 0, which is the caller's hang-up.
  if (room == 0) return;
  const ssize_t got = recv(socket_fd, buffer, std::min(room, sizeof buffer), 0);
  if (got > 0) {
    protocol.FromCaller({buffer, static_cast<std::size_t>(got)});
    if (protocol.broken()) caller_gone = true;
    PassWindowChange();
  } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
    caller_gone = true;
  }
}

void TelnetFront::Impl::WriteCaller() {
  const std::string_view pending = protocol.ToCaller();
  if (pending.empty()) return;
  const ssize_t sent = send(socket_fd, pending.data(), pending.size(), MSG_NOSIGNAL);
  if (sent > 0)
    protocol.CallerTook(static_cast<std::size_t>(sent));
  else if (sent < 0 && errno != EAGAIN && errno != EINTR)
    caller_gone = true;
}

// False once the viewer's side is closed (every descriptor of the
// pseudo-terminal's other end is gone).
bool TelnetFront::Impl::ReadViewer() {
  char buffer[4096];
  const std::size_t room = protocol.ViewerRoom();
  if (room == 0) return true;
  const ssize_t got = read(master_fd, buffer, std::min(room, sizeof buffer));
  if (got > 0) {
    protocol.FromViewer({buffer, static_cast<std::size_t>(got)});
    return true;
  }
  return got < 0 && (errno == EAGAIN || errno == EINTR);
}

void TelnetFront::Impl::WriteViewer() {
  const std::string_view pending = protocol.ToViewer();
  if (pending.empty()) return;
  const ssize_t written = write(master_fd, pending.data(), pending.size());
  if (written > 0) protocol.ViewerTook(static_cast<std::size_t>(written));
}

void TelnetFront::Impl::PassWindowChange() {
  const auto change = protocol.TakeWindowChange();
  if (!change || master_fd < 0) return;
  const winsize size{static_cast<unsigned short>(change->rows),
                     static_cast<unsigned short>(change->cols), 0, 0};
  ioctl(master_fd, TIOCSWINSZ, &size);
}

void TelnetFront::Impl::Negotiate() {
  protocol.Offer();
  // A client that speaks no telnet (a raw connection) answers nothing: the
  // wait is bounded, and what it types meanwhile is kept for the viewer.
  const auto deadline = Clock::now() + kNegotiationWait;
  while (!caller_gone && !protocol.settled() && MsUntil(deadline) > 0) {
    pollfd end{socket_fd, CallerEvents(), 0};
    if (platform::PendingStopSignal() != 0) break;
    if (poll(&end, 1, MsUntil(deadline)) <= 0) continue;
    if (end.revents & POLLOUT) WriteCaller();
    if (end.revents & (POLLIN | POLLHUP | POLLERR)) ReadCaller();
    if ((end.revents & POLLRDHUP) && protocol.CallerRoom() == 0) caller_gone = true;
  }
}

int TelnetFront::Impl::Relay(platform::ChildGroup& viewer) {
  const int watch = platform::OpenChildWatch(viewer.pid());
  sigset_t stops, previous;
  sigemptyset(&stops);
  platform::AddStopSignals(stops);
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  int passed_on = 0;
  bool viewer_open = true;
  bool viewer_ended = false;
  while (viewer_open && !caller_gone && !viewer_ended) {
    if (const int signal_no = platform::PendingStopSignal(); signal_no != 0 && !passed_on) {
      passed_on = signal_no;
      kill(viewer.pid(), signal_no);
    }
    pollfd ends[3] = {
        {socket_fd, CallerEvents(), 0},
        {master_fd, ViewerEvents(), 0},
        {watch, POLLIN, 0},
    };
    // Without a child watch, the viewer's end shows on the pseudo-terminal.
    const timespec slice{0, 100 * 1000 * 1000};
    const int ready = ppoll(ends, watch >= 0 ? 3 : 2, watch >= 0 ? nullptr : &slice, &previous);
    // The child watch says when the viewer has ended: no look at every turn.
    if (watch < 0 ? ready == 0 : (ends[2].revents & POLLIN) != 0) viewer_ended = viewer.Ended();
    if (ready <= 0) continue;
    // What is read goes on at once: a poll for room first would cost a
    // round of system calls for every key and every screen update.
    if (ends[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadCaller();
    if ((ends[0].revents & POLLRDHUP) && protocol.CallerRoom() == 0) caller_gone = true;
    if (ends[1].revents & (POLLIN | POLLHUP | POLLERR)) viewer_open = ReadViewer();
    if (!protocol.ToViewer().empty()) WriteViewer();
    if (!protocol.ToCaller().empty() && !caller_gone) WriteCaller();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (caller_gone) {
    // The pseudo-terminal's hang-up reaches the viewer as a modem's would.
    CloseMaster();
    const auto deadline = Clock::now() + kHangUpGrace;
    viewer.WaitUntilEnded([&](int fd) {
      pollfd end{fd, POLLIN, 0};
      poll(&end, fd >= 0 ? 1 : 0, std::min(100, MsUntil(deadline)));
      return MsUntil(deadline) > 0;
    });
  } else {
    SendLastOutput();
  }
  if (watch >= 0) close(watch);
  const std::optional<int> status = viewer.StopAndReap();
  if (!status) return 1;
  if (WIFEXITED(*status)) return WEXITSTATUS(*status);
  if (WIFSIGNALED(*status)) return 128 + WTERMSIG(*status);
  return 1;
}

// The viewer has ended: what it wrote last (the cleared screen, a closing
// message) still goes to the caller, for a bounded time.
void TelnetFront::Impl::SendLastOutput() {
  const auto deadline = Clock::now() + kLastOutputWait;
  while (master_fd >= 0 && !caller_gone && protocol.ViewerRoom() > 0 && ReadViewer()) {
  }
  while (!protocol.ToCaller().empty() && !caller_gone && MsUntil(deadline) > 0) {
    pollfd end{socket_fd, POLLOUT, 0};
    if (poll(&end, 1, MsUntil(deadline)) > 0) WriteCaller();
  }
}

TelnetFront::TelnetFront(int socket_fd) : impl_(std::make_unique<Impl>()) {
  RequireConnectedSocket(socket_fd);
  struct stat info {
  }, error_info{};
  fstat(socket_fd, &info);
  impl_->stderr_is_connection = fstat(STDERR_FILENO, &error_info) == 0 &&
                                error_info.st_dev == info.st_dev &&
                                error_info.st_ino == info.st_ino;
  // The viewer's messages then go to its own terminal; the front's own would
  // land in the middle of the protocol, and go nowhere.
  if (impl_->stderr_is_connection) {
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, STDERR_FILENO);
      close(null_fd);
    }
  }
  impl_->socket_fd = socket_fd;
  fcntl(socket_fd, F_SETFD, FD_CLOEXEC);
  SetNonBlocking(socket_fd);
  impl_->Negotiate();
}

TelnetFront::~TelnetFront() {
  impl_->CloseMaster();
  if (impl_->socket_fd >= 0) close(impl_->socket_fd);
}

const std::string& TelnetFront::caller_type() const { return impl_->protocol.caller_type(); }
int TelnetFront::rows() const { return impl_->protocol.window().rows; }
int TelnetFront::cols() const { return impl_->protocol.window().cols; }
bool TelnetFront::window_reported() const { return impl_->protocol.window_reported(); }

int TelnetFront::Run(const std::function<int()>& viewer) {
  Impl& s = *impl_;
  platform::PtyChildOptions options;
  options.rows = static_cast<unsigned short>(rows());
  options.cols = static_cast<unsigned short>(cols());
  options.stderr_too = s.stderr_is_connection;
  options.close_in_child = {s.socket_fd};
  platform::PtyChild child;
  try {
    child = platform::StartOnPty(options, [&viewer] {
      // The caller's client reports the window's size, and its changes, to
      // the pseudo-terminal; a size fixed in the environment would hide them.
      platform::ChangeSetting(platform::kLinesVariable, std::nullopt);
      platform::ChangeSetting(platform::kColumnsVariable, std::nullopt);
      return viewer();
    });
  } catch (const platform::PtyChildError& e) {
    throw TelnetFrontError(e.what());
  }
  s.master_fd = child.master_fd;
  platform::ChildGroup group(child.pid, std::chrono::milliseconds(1000));
  SetNonBlocking(s.master_fd);
  // A size reported while the viewer was being started.
  s.PassWindowChange();
  return s.Relay(group);
}

}  // namespace vellum::door
