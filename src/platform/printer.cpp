#include "platform/printer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/fatal_error.hpp"
#include "platform/signals.hpp"
#include "text/cp437.hpp"
#include "text/letter_case.hpp"

extern char** environ;

namespace vellum::platform {
namespace {

// Jobs are handed on in pieces of about this size. A spooler takes a whole
// job at once, so a command gets big pieces. A path is often a printer device
// that takes the bytes as fast as it prints: it gets a page or so at a time,
// so the job keeps pace with the paper and Esc is read while it prints, not
// only once everything has been made.
constexpr std::size_t kCommandFlushBytes = 64 * 1024;
constexpr std::size_t kPathFlushBytes = 4 * 1024;

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

struct Utf8Glyph {
  std::array<char, 4> bytes{};
  std::size_t length = 0;
};

std::array<Utf8Glyph, 256> BuildUtf8Table() {
  std::array<Utf8Glyph, 256> table;
  for (int b = 0; b < 256; ++b) {
    const std::string glyph = text::Cp437ToUtf8(std::string(1, static_cast<char>(b)));
    table[b].length = glyph.size();
    glyph.copy(table[b].bytes.data(), glyph.size());
  }
  return table;
}

// A signal that asks the program to stop must not be swallowed by a write or
// a wait that the printer holds up.
void StopIfAsked() {
  if (const int signal_no = PendingStopSignal(); signal_no != 0)
    throw platform::StopSignalReceived{signal_no};
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A printer that holds the bytes up (a full pipe, a busy device) is
    // waited for where a stop signal gets through; a signal that lands after
    // part of the bytes went out cuts the write short instead of failing it
    // with EINTR, so this is looked at before every write.
    if (const int signal_no = WaitForFdOrStopSignal(fd, POLLOUT); signal_no != 0)
      throw platform::StopSignalReceived{signal_no};
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw PrinterFault(PrinterFaultMessage(errno, PrinterFaultStep::kWrite));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// What both kinds of job share: the charset, the buffer and the descriptor
// the bytes go to.
class FdJob : public PrinterJob {
 public:
  FdJob(int fd, PrinterCharset charset, std::size_t flush_bytes)
      : fd_(fd), charset_(charset), flush_bytes_(flush_bytes) {
    buffer_.reserve(flush_bytes_ + 1024);
  }
  ~FdJob() override { CloseFd(); }
  FdJob(const FdJob&) = delete;
  FdJob& operator=(const FdJob&) = delete;

  void PrintLine(std::string_view cp437_text) override {
    AppendPrinterText(buffer_, cp437_text, charset_);
    buffer_ += "\r\n";
    if (buffer_.size() >= flush_bytes_) Flush();
  }

 protected:
  void Flush() {
    WriteAll(fd_, buffer_);
    buffer_.clear();
  }
  // Returns close's errno, or 0.
  int CloseFd() {
    if (fd_ < 0) return 0;
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
  PrinterCharset charset_;
  std::size_t flush_bytes_;
  std::string buffer_;
};

class PathJob final : public FdJob {
 public:
  using FdJob::FdJob;

  void End() override {
    Flush();
    if (const int error_no = CloseFd(); error_no != 0)
      throw PrinterFault(PrinterFaultMessage(error_no, PrinterFaultStep::kWrite));
  }
};

class CommandJob final : public FdJob {
 public:
  CommandJob(int pipe_fd, pid_t pid, PrinterCharset charset)
      : FdJob(pipe_fd, charset, kCommandFlushBytes), pid_(pid) {}

  // A job that did not end well is not handed on: the whole command, every
  // process it started included, is killed and reaped.
  ~CommandJob() override {
    CloseFd();
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  CommandJob(const CommandJob&) = delete;
  CommandJob& operator=(const CommandJob&) = delete;

  void End() override {
    Flush();
    CloseFd();
    WaitUntilEndedOrStopped();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        pid_ = -1;  // nothing left to wait for (ECHILD)
        throw PrinterFault(msg::kDeviceFault);
      }
      StopIfAsked();
    }
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw PrinterFault(msg::kDeviceFault);
  }

 private:
  // The command may take its time over the job; a stop signal meanwhile ends
  // the wait (the destructor then kills the command).
  void WaitUntilEndedOrStopped() {
    const int watch = OpenChildWatch(pid_);
    if (watch < 0) return;
    const int signal_no = WaitForFdOrStopSignal(watch, POLLIN);
    close(watch);
    if (signal_no != 0) throw platform::StopSignalReceived{signal_no};
  }

  pid_t pid_;
};

std::unique_ptr<PrinterJob> StartPathJob(const PrinterSettings& settings) {
  const int fd =
      open(settings.target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) throw PrinterFault(PrinterFaultMessage(errno, PrinterFaultStep::kOpen));
  return std::make_unique<PathJob>(fd, settings.charset, kPathFlushBytes);
}

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Starts /bin/sh -c `command` reading from `read_fd`; returns its pid, or -1.
pid_t SpawnCommand(const std::string& command, int read_fd) {
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, read_fd, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);

  // Its own process group, so that an abandoned job can be killed whole; and
  // the signals this program ignores or blocks back to normal for it.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, s);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setsigmask(&setup.attr, &no_mask);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string sh = "sh", dash_c = "-c", line = command;
  char* argv[] = {sh.data(), dash_c.data(), line.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", &setup.actions, &setup.attr, argv, environ) != 0) return -1;
  return pid;
}

std::unique_ptr<PrinterJob> StartCommandJob(const PrinterSettings& settings) {
  if (settings.target.find_first_not_of(" \t") == std::string::npos)
    throw PrinterFault(msg::kDeviceUnavailable);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw PrinterFault(msg::kDeviceFault);
  // Our end never blocks (the command's end does): a full pipe is waited for
  // in WriteAll, where a stop signal gets through.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  const pid_t pid = SpawnCommand(settings.target, fds[0]);
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    throw PrinterFault(msg::kDeviceFault);
  }
  return std::make_unique<CommandJob>(fds[1], pid, settings.charset);
}

}  // namespace

PrinterFault::PrinterFault(std::string_view message)
    : std::runtime_error(std::string(message)), message_(message) {}

std::string_view PrinterFaultMessage(int error_no, PrinterFaultStep step) {
  switch (error_no) {
    case EAGAIN:
    case ETIMEDOUT:
      return msg::kDeviceTimeout;
    case EBUSY:
      return step == PrinterFaultStep::kOpen ? msg::kDeviceTimeout : msg::kDeviceFault;
    case ENOSPC:
      return msg::kOutOfPaper;
    case EIO:
      return msg::kDeviceIoError;
    case ENXIO:
    case ENODEV:
      return msg::kDeviceUnavailable;
    default:
      return step == PrinterFaultStep::kOpen ? msg::kDeviceUnavailable : msg::kDeviceFault;
  }
}

PrinterSettings ParsePrinterSettings(const char* printer, const char* charset, const char* home) {
  PrinterSettings settings;
  const std::string_view destination = printer != nullptr ? printer : "";
  if (destination.starts_with('|')) {
    settings.target = destination.substr(1);
  } else if (!destination.empty()) {
    settings.is_command = false;
    settings.target = destination;
    if (destination.starts_with("~/") && home != nullptr && *home != '\0')
      settings.target = std::string(home) + std::string(destination.substr(1));
  }

  const std::string_view named = charset != nullptr ? charset : "";
  if (text::SameIgnoringCase(named, "cp437")) {
    settings.charset = PrinterCharset::kCp437;
  } else if (text::SameIgnoringCase(named, "utf-8") || text::SameIgnoringCase(named, "utf8")) {
    settings.charset = PrinterCharset::kUtf8;
  } else {
    settings.charset = settings.is_command ? PrinterCharset::kUtf8 : PrinterCharset::kCp437;
  }
  return settings;
}

PrinterSettings PrinterSettingsFromEnvironment() {
  return ParsePrinterSettings(std::getenv("VELLUMTRACKER_PRINTER"),
                              std::getenv("VELLUMTRACKER_PRINTER_CHARSET"), std::getenv("HOME"));
}

void AppendPrinterText(std::string& out, std::string_view cp437_text, PrinterCharset charset) {
  if (charset == PrinterCharset::kCp437) {
    const std::size_t start = out.size();
    out.resize(start + cp437_text.size());
    char* to = out.data() + start;
    for (char c : cp437_text) *to++ = IsControl(static_cast<unsigned char>(c)) ? ' ' : c;
    return;
  }
  static const std::array<Utf8Glyph, 256> kUtf8 = BuildUtf8Table();
  for (char c : cp437_text) {
    const Utf8Glyph& glyph = kUtf8[static_cast<unsigned char>(c)];
    out.append(glyph.bytes.data(), glyph.length);
  }
}

std::unique_ptr<PrinterJob> PrinterDestination::StartJob() {
  return settings_.is_command ? StartCommandJob(settings_) : StartPathJob(settings_);
}

}  // namespace vellum::platform
