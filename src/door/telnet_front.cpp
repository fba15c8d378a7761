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

#include <libtelnet.h>

#include "platform/child_group.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"

namespace vellum::door {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned char kOptBinary = TELNET_TELOPT_BINARY, kOptEcho = TELNET_TELOPT_ECHO,
                        kOptSga = TELNET_TELOPT_SGA, kOptTtype = TELNET_TELOPT_TTYPE,
                        kOptNaws = TELNET_TELOPT_NAWS;

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};

// Each direction holds at most this much: a caller who reads nothing stops
// the viewer's output there, and the viewer's unread input stops the
// caller's.
constexpr std::size_t kToCallerCap = 64 * 1024;
constexpr std::size_t kToViewerCap = 4 * 1024;
constexpr auto kNegotiationWait = std::chrono::milliseconds(1000);
// After the caller hangs up, the viewer has this long to end on its own.
constexpr auto kHangUpGrace = std::chrono::milliseconds(5000);
// After the viewer ends, what it wrote last gets this long to reach the caller.
constexpr auto kLastOutputWait = std::chrono::milliseconds(2000);
constexpr int kMaxTypeLength = 40;
constexpr unsigned short kDefaultRows = 25, kDefaultCols = 80;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string TakenType(const char* name) {
  std::string type;
  for (const char* p = name; *p != '\0'; ++p) {
    const char c = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p + 32) : *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
                    c == '-' || c == '_';
    if (!ok || type.size() == kMaxTypeLength) return {};
    type.push_back(c);
  }
  return type;
}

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

struct TelnetFront::Impl {
  int socket_fd = -1;
  int master_fd = -1;
  bool stderr_is_connection = false;
  telnet_t* telnet = nullptr;
  std::string to_caller;
  std::string to_viewer;
  bool last_was_cr = false;
  bool caller_gone = false;
  std::string caller_type;
  bool type_settled = false;
  bool size_settled = false;
  winsize window{kDefaultRows, kDefaultCols, 0, 0};

  static void OnEvent(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<Impl*>(self)->Handle(*event);
  }
  void Handle(const telnet_event_t& event);
  void TakeData(const char* bytes, std::size_t size);
  void TakeWindowSize(const char* bytes, std::size_t size);

  void ReadCaller();
  void WriteCaller();
  bool ReadViewer();
  void WriteViewer();
  void Negotiate();
  int Relay(platform::ChildGroup& viewer);
  void SendLastOutput();
  void CloseMaster() {
    if (master_fd >= 0) close(master_fd);
    master_fd = -1;
  }
};

void TelnetFront::Impl::Handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      TakeData(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SEND:
      to_caller.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == kOptTtype) telnet_ttype_send(telnet);
      break;
    case TELNET_EV_WONT:
      if (event.neg.telopt == kOptTtype) type_settled = true;
      if (event.neg.telopt == kOptNaws) size_settled = true;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == kOptNaws) TakeWindowSize(event.sub.buffer, event.sub.size);
      break;
    case TELNET_EV_TTYPE:
      if (event.ttype.cmd == TELNET_TTYPE_IS) {
        caller_type = TakenType(event.ttype.name);
        type_settled = true;
      }
      break;
    case TELNET_EV_ERROR:
      // The caller's side of the protocol is broken beyond repair: as a
      // hang-up.
      caller_gone = true;
      break;
    default:
      break;
  }
}

// A telnet client ends a line with CR LF or CR NUL (RFC 854), some send a
// lone CR: each is one CR, the viewer's Enter.
void TelnetFront::Impl::TakeData(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (last_was_cr && (c == '\n' || c == '\0')) {
      last_was_cr = false;
      continue;
    }
    last_was_cr = c == '\r';
    to_viewer.push_back(c);
  }
}

void TelnetFront::Impl::TakeWindowSize(const char* bytes, std::size_t size) {
  if (size != 4) return;
  const auto byte = [bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned cols = byte(0) * 256u + byte(1), rows = byte(2) * 256u + byte(3);
  size_settled = true;
  // 0 means "not known" (RFC 1073); beyond a few thousand is no screen.
  if (cols == 0 || rows == 0 || cols > 4000 || rows > 4000) return;
  window.ws_row = static_cast<unsigned short>(rows);
  window.ws_col = static_cast<unsigned short>(cols);
  if (master_fd >= 0) ioctl(master_fd, TIOCSWINSZ, &window);
}

void TelnetFront::Impl::ReadCaller() {
  char buffer[4096];
  const std::size_t room = kToViewerCap - std::min(kToViewerCap, to_viewer.size());
  // A read of no bytes would come back as 0, which is the caller's hang-up.
  if (room == 0) return;
  const ssize_t got = recv(socket_fd, buffer, std::min(room, sizeof buffer), 0);
  if (got > 0) {
    telnet_recv(telnet, buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
    caller_gone = true;
  }
}

void TelnetFront::Impl::WriteCaller() {
  if (to_caller.empty()) return;
  const ssize_t sent = send(socket_fd, to_caller.data(), to_caller.size(), MSG_NOSIGNAL);
  if (sent > 0)
    to_caller.erase(0, static_cast<std::size_t>(sent));
  else if (sent < 0 && errno != EAGAIN && errno != EINTR)
    caller_gone = true;
}

// False once the viewer's side is closed (every descriptor of the
// pseudo-terminal's other end is gone).
bool TelnetFront::Impl::ReadViewer() {
  char buffer[4096];
  const std::size_t room = kToCallerCap - std::min(kToCallerCap, to_caller.size());
  if (room == 0) return true;
  const ssize_t got = read(master_fd, buffer, std::min(room, sizeof buffer));
  if (got > 0) {
    telnet_send(telnet, buffer, static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && (errno == EAGAIN || errno == EINTR);
}

void TelnetFront::Impl::WriteViewer() {
  if (to_viewer.empty()) return;
  const ssize_t written = write(master_fd, to_viewer.data(), to_viewer.size());
  if (written > 0) to_viewer.erase(0, static_cast<std::size_t>(written));
}

void TelnetFront::Impl::Negotiate() {
  telnet_negotiate(telnet, TELNET_WILL, kOptEcho);
  telnet_negotiate(telnet, TELNET_WILL, kOptSga);
  telnet_negotiate(telnet, TELNET_DO, kOptSga);
  telnet_negotiate(telnet, TELNET_WILL, kOptBinary);
  telnet_negotiate(telnet, TELNET_DO, kOptBinary);
  telnet_negotiate(telnet, TELNET_DO, kOptNaws);
  telnet_negotiate(telnet, TELNET_DO, kOptTtype);
  // A client that speaks no telnet (a raw connection) answers nothing: the
  // wait is bounded, and what it types meanwhile is kept for the viewer.
  const auto deadline = Clock::now() + kNegotiationWait;
  while (!caller_gone && !(type_settled && size_settled) && MsUntil(deadline) > 0) {
    pollfd end{socket_fd,
               static_cast<short>((to_viewer.size() < kToViewerCap ? POLLIN : 0) |
                                  (to_caller.empty() ? 0 : POLLOUT)),
               0};
    if (platform::PendingStopSignal() != 0) break;
    if (poll(&end, 1, MsUntil(deadline)) <= 0) continue;
    if (end.revents & POLLOUT) WriteCaller();
    if (end.revents & (POLLIN | POLLHUP | POLLERR)) ReadCaller();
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
        {socket_fd,
         static_cast<short>((to_viewer.size() < kToViewerCap ? POLLIN : 0) |
                            (to_caller.empty() ? 0 : POLLOUT)),
         0},
        {master_fd,
         static_cast<short>((to_caller.size() < kToCallerCap ? POLLIN : 0) |
                            (to_viewer.empty() ? 0 : POLLOUT)),
         0},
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
    if (ends[1].revents & (POLLIN | POLLHUP | POLLERR)) viewer_open = ReadViewer();
    if (!to_viewer.empty()) WriteViewer();
    if (!to_caller.empty() && !caller_gone) WriteCaller();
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
  while (master_fd >= 0 && !caller_gone && ReadViewer() && to_caller.size() < kToCallerCap) {
  }
  while (!to_caller.empty() && !caller_gone && MsUntil(deadline) > 0) {
    pollfd end{socket_fd, POLLOUT, 0};
    if (poll(&end, 1, MsUntil(deadline)) > 0) WriteCaller();
  }
}

TelnetFront::TelnetFront(int socket_fd) : impl_(std::make_unique<Impl>()) {
  struct stat info {};
  int type = 0;
  socklen_t length = sizeof type;
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  if (fstat(socket_fd, &info) != 0 || !S_ISSOCK(info.st_mode) ||
      getsockopt(socket_fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM ||
      getpeername(socket_fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
    throw TelnetFrontError("the connection's handle " + std::to_string(socket_fd) +
                           " is not a connected socket");
  struct stat error_info {};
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
  impl_->telnet = telnet_init(kOptions, &Impl::OnEvent, 0, impl_.get());
  if (impl_->telnet == nullptr) throw TelnetFrontError("out of memory for the telnet protocol");
  impl_->Negotiate();
}

TelnetFront::~TelnetFront() {
  impl_->CloseMaster();
  if (impl_->telnet) telnet_free(impl_->telnet);
  if (impl_->socket_fd >= 0) close(impl_->socket_fd);
}

const std::string& TelnetFront::caller_type() const { return impl_->caller_type; }
int TelnetFront::rows() const { return impl_->window.ws_row; }
int TelnetFront::cols() const { return impl_->window.ws_col; }

int TelnetFront::Run(const std::function<int()>& viewer, bool& in_child) {
  Impl& s = *impl_;
  in_child = false;
  s.master_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s.master_fd < 0 || grantpt(s.master_fd) != 0 || unlockpt(s.master_fd) != 0)
    throw TelnetFrontError(std::string("no pseudo-terminal for the viewer: ") +
                           std::strerror(errno));
  const char* slave_name = ptsname(s.master_fd);
  if (slave_name == nullptr) throw TelnetFrontError("no pseudo-terminal for the viewer");
  const std::string slave_path = slave_name;
  ioctl(s.master_fd, TIOCSWINSZ, &s.window);
  const pid_t pid = fork();
  if (pid < 0)
    throw TelnetFrontError(std::string("cannot start the viewer: ") + std::strerror(errno));
  if (pid == 0) {
    in_child = true;
    setsid();
    const int slave = open(slave_path.c_str(), O_RDWR);
    s.CloseMaster();
    close(s.socket_fd);
    s.socket_fd = -1;
    if (slave < 0) return 1;
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    if (s.stderr_is_connection) dup2(slave, STDERR_FILENO);
    if (slave > STDERR_FILENO) close(slave);
    // The caller's client reports the window's size, and its changes, to the
    // pseudo-terminal; a size fixed in the environment would hide them.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    return viewer();
  }
  platform::ChildGroup group(pid, std::chrono::milliseconds(1000));
  SetNonBlocking(s.master_fd);
  return s.Relay(group);
}

}  // namespace vellum::door
