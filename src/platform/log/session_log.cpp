/*
 * Picks one destination for a session's log lines at construction and sends each later line there.
 * A non-empty log path setting wins; otherwise the choice turns on whether the error descriptor is
 * the caller's own stream. Syslog is both a destination and the fallback for a file, so the
 * constructor opens it in both cases.
 */
#include "platform/session_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>

#include <ctime>

#include "platform/settings.hpp"

namespace vellum::platform {
namespace {

constexpr const char* kIdent = "vellumtracker";

// Device and inode identify the open file, so a duplicate of the caller's descriptor matches even
// though its number differs.
bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool IsCallersStream(int error_fd, int caller_fd) {
  if (caller_fd >= 0) return SameFile(error_fd, caller_fd);
  return isatty(error_fd) == 1;
}

// Written with one write, so that the lines of callers logging at once into
// one file (opened for appending) never mix.
bool WriteWhole(int fd, const std::string& line) {
  // A short write counts as failure too, so a file can keep part of a line that syslog then gets
  // whole.
  const ssize_t written = write(fd, line.data(), line.size());
  return written == static_cast<ssize_t>(line.size());
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

bool AppendToFile(const std::string& path, std::string_view text) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
  if (fd < 0) return false;
  const std::string line =
      UtcNow() + " " + kIdent + "[" + std::to_string(getpid()) + "]: " + std::string(text) + "\n";
  const bool done = WriteWhole(fd, line);
  close(fd);
  return done;
}

void ToSyslog(std::string_view text) {
  // The text is an argument, not the format, so a percent sign in it is logged as it stands; the
  // precision is needed because a string_view need not end in NUL.
  syslog(LOG_INFO, "%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace

LogPlace ChooseLogPlace(int error_fd, int caller_fd, const std::optional<std::string>& log_path) {
  if (log_path && !log_path->empty()) return {LogSink::kFile, *log_path};
  if (!IsCallersStream(error_fd, caller_fd)) return {LogSink::kStandardError, {}};
  return {LogSink::kSyslog, {}};
}

SessionLog::SessionLog(int caller_fd, int error_fd)
    : place_(ChooseLogPlace(error_fd, caller_fd, Setting(kLogVariable))), error_fd_(error_fd) {
  if (place_.sink != LogSink::kStandardError) openlog(kIdent, LOG_PID, LOG_USER);
}

SessionLog::~SessionLog() {
  if (place_.sink != LogSink::kStandardError) closelog();
}

void SessionLog::Line(std::string_view text) const {
  switch (place_.sink) {
    case LogSink::kStandardError:
      (void)WriteWhole(error_fd_, std::string(kIdent) + ": " + std::string(text) + "\n");
      return;
    case LogSink::kFile:
      if (AppendToFile(place_.path, text)) return;
      ToSyslog(text);
      return;
    case LogSink::kSyslog:
      ToSyslog(text);
      return;
  }
}

}  // namespace vellum::platform
