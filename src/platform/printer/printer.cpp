#include "platform/printer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/child_process.hpp"
#include "platform/fatal_error.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"
#include "text/charset.hpp"
#include "text/cp437.hpp"
#include "text/letter_case.hpp"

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

// One slice of a wait on `fd` (-1: a pause), then the stop signal and the
// job's abandon check.
void WaitSlice(int fd, short events, const AbandonCheck& abandon) {
  if (WaitForFdOrStopSignalFor(fd, events, kWaitSliceMs) == FdWait::kStopSignal) StopIfAsked();
  if (abandon && abandon()) throw PrintAbandoned{};
}

// The first line a command writes to its standard error, read as it comes
// so that the command never blocks on a full pipe; the rest is dropped.
class ErrorLine {
 public:
  static constexpr std::size_t kMaxBytes = 200;

  explicit ErrorLine(int read_fd) : fd_(read_fd) {}
  ~ErrorLine() { close(fd_); }
  ErrorLine(const ErrorLine&) = delete;
  ErrorLine& operator=(const ErrorLine&) = delete;

  // Takes what is there; true at end of file.
  bool Drain() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got == 0) return true;
      if (got < 0) return errno != EINTR && errno != EAGAIN;
      Keep(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
  }

  // Reads until the command's side closes, for at most a second (a process
  // it left behind may hold the pipe open).
  const std::string& ReadToEnd() {
    for (int slice = 0; slice < 1000 / kWaitSliceMs && !Drain(); ++slice)
      WaitForFdOrStopSignalFor(fd_, POLLIN, kWaitSliceMs);
    return line_;
  }

 private:
  void Keep(std::string_view bytes) {
    if (complete_) return;
    const std::size_t end = bytes.find('\n');
    line_.append(bytes.substr(0, std::min(end, kMaxBytes - line_.size())));
    complete_ = end != std::string_view::npos || line_.size() >= kMaxBytes;
    if (complete_ && line_.ends_with('\r')) line_.pop_back();
  }

  int fd_;
  std::string line_;
  bool complete_ = false;
};

// What both kinds of job share: the charset, the buffer, the descriptor the
// bytes go to and the abandon check of its waits.
class FdJob : public PrinterJob {
 public:
  FdJob(int fd, PrinterCharset charset, std::size_t flush_bytes, AbandonCheck abandon)
      : fd_(fd), charset_(charset), flush_bytes_(flush_bytes), abandon_(std::move(abandon)) {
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
    WriteAll(buffer_);
    buffer_.clear();
  }
  // Returns close's errno, or 0.
  int CloseFd() {
    if (fd_ < 0) return 0;
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 || errno == EINTR ? 0 : errno;
  }
  // One slice of waiting on `fd`; a command also reads its error output.
  virtual void Wait(int fd, short events) { WaitSlice(fd, events, abandon_); }

 private:
  // A descriptor that does not block (a pipe, a FIFO) is waited for in
  // slices; a device or file blocks in write, where a stop signal cuts the
  // write short, so the flag is looked at before every write.
  void WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      StopIfAsked();
      const ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          Wait(fd_, POLLOUT);
          continue;
        }
        throw PrinterFault(PrinterFaultMessage(errno, PrinterFaultStep::kWrite));
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  int fd_;
  PrinterCharset charset_;
  std::size_t flush_bytes_;
  AbandonCheck abandon_;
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
  CommandJob(int pipe_fd, int error_fd, pid_t pid, PrinterCharset charset, AbandonCheck abandon)
      : FdJob(pipe_fd, charset, kCommandFlushBytes, std::move(abandon)),
        error_line_(error_fd),
        // A job that did not end well is not handed on: the whole command,
        // every process it started included, is killed at once and reaped.
        command_(pid, std::chrono::milliseconds(0)) {}

  ~CommandJob() override { CloseFd(); }
  CommandJob(const CommandJob&) = delete;
  CommandJob& operator=(const CommandJob&) = delete;

  void PrintLine(std::string_view cp437_text) override {
    WithCommandsReason([&] { FdJob::PrintLine(cp437_text); });
  }

  void End() override {
    WithCommandsReason([&] { Flush(); });
    CloseFd();
    // The command may take its time over the job; it is waited for in
    // slices, so a stop signal or an abandoned job ends the wait (the
    // command is then killed).
    command_.WaitUntilEnded([this](int watch) {
      Wait(watch, POLLIN);
      return true;
    });
    const std::optional<int> status = command_.Reap();
    if (!status) throw PrinterFault(msg::kDeviceFault);  // nothing to wait for (ECHILD)
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
      throw PrinterFault(msg::kDeviceFault, error_line_.ReadToEnd());
  }

 protected:
  void Wait(int fd, short events) override {
    FdJob::Wait(fd, events);
    error_line_.Drain();
  }

 private:
  // A command that stops reading has usually failed and said why: a failed
  // write reports the command's own reason with it.
  template <typename Step>
  void WithCommandsReason(Step step) {
    try {
      step();
    } catch (const PrinterFault& fault) {
      if (!fault.detail().empty()) throw;
      throw PrinterFault(fault.message(), error_line_.ReadToEnd());
    }
  }

  ErrorLine error_line_;
  ChildGroup command_;
};

bool IsFifo(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Opening never blocks: a FIFO without a reader refuses a writer that will
// not wait (ENXIO), and is asked again until kOpenTimeoutMs have passed.
int OpenPath(const std::string& path, const AbandonCheck& abandon) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  for (int waited_ms = 0;; waited_ms += kWaitSliceMs) {
    const int fd = open(path.c_str(), kFlags, 0644);
    if (fd >= 0) return fd;
    if (errno != ENXIO || !IsFifo(path))
      throw PrinterFault(PrinterFaultMessage(errno, PrinterFaultStep::kOpen));
    if (waited_ms >= kOpenTimeoutMs) throw PrinterFault(msg::kDeviceTimeout);
    WaitSlice(-1, 0, abandon);
  }
}

std::unique_ptr<PrinterJob> StartPathJob(const PrinterSettings& settings, AbandonCheck abandon) {
  const int fd = OpenPath(settings.target, abandon);
  // A pipe or FIFO is waited for in slices; a device blocks in write as it
  // prints (not every driver can be polled).
  struct stat info {};
  if (fstat(fd, &info) != 0 || (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)))
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PathJob>(fd, settings.charset, kPathFlushBytes, std::move(abandon));
}

// Starts the user's command line `command` with their shell, in a process
// group of its own (an abandoned job is stopped whole), reading from
// `read_fd`, its error output to `error_fd`; returns its pid, or -1.
pid_t SpawnCommand(const std::string& command, int read_fd, int error_fd) {
  ChildCommand child;
  child.argv = {"sh", "-c", command};
  child.program = "/bin/sh";
  child.kind = ChildKind::kUserCommand;
  child.grouping = ChildGrouping::kOwnProcessGroup;
  child.stdin_fd = read_fd;
  child.stderr_fd = error_fd;
  return StartChild(child).pid;
}

std::unique_ptr<PrinterJob> StartCommandJob(const PrinterSettings& settings, AbandonCheck abandon) {
  if (settings.target.find_first_not_of(" \t") == std::string::npos)
    throw PrinterFault(msg::kDeviceUnavailable);
  int fds[2], error_fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw PrinterFault(msg::kDeviceFault);
  if (pipe2(error_fds, O_CLOEXEC) != 0) {
    close(fds[0]);
    close(fds[1]);
    throw PrinterFault(msg::kDeviceFault);
  }
  // Our ends never block (the command's do): a full pipe is waited for in
  // slices, where a stop signal and Esc get through.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  fcntl(error_fds[0], F_SETFL, fcntl(error_fds[0], F_GETFL) | O_NONBLOCK);
  const pid_t pid = SpawnCommand(settings.target, fds[0], error_fds[1]);
  close(fds[0]);
  close(error_fds[1]);
  if (pid < 0) {
    close(fds[1]);
    close(error_fds[0]);
    throw PrinterFault(msg::kDeviceFault);
  }
  return std::make_unique<CommandJob>(fds[1], error_fds[0], pid, settings.charset,
                                      std::move(abandon));
}

}  // namespace

PrinterFault::PrinterFault(std::string_view message, std::string detail)
    : std::runtime_error(std::string(message)), message_(message), detail_(std::move(detail)) {}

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

  const auto named = text::ParseCharsetName(charset != nullptr ? charset : "");
  if (named == text::CharsetName::kCp437) {
    settings.charset = PrinterCharset::kCp437;
  } else if (named == text::CharsetName::kUtf8) {
    settings.charset = PrinterCharset::kUtf8;
  } else {
    settings.charset = settings.is_command ? PrinterCharset::kUtf8 : PrinterCharset::kCp437;
  }
  return settings;
}

PrinterSettings PrinterSettingsFromEnvironment() {
  const auto printer = Setting(kPrinterVariable);
  const auto charset = Setting(kPrinterCharsetVariable);
  const auto home = Setting(kHomeVariable);
  return ParsePrinterSettings(printer ? printer->c_str() : nullptr,
                              charset ? charset->c_str() : nullptr, home ? home->c_str() : nullptr);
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

std::unique_ptr<PrinterJob> PrinterDestination::StartJob(AbandonCheck abandon) {
  return settings_.is_command ? StartCommandJob(settings_, std::move(abandon))
                              : StartPathJob(settings_, std::move(abandon));
}

}  // namespace vellum::platform
