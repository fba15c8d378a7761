// A door session's log lines (the session's start and end, the caller's
// terminal type), kept off the caller's screen: on a board, standard error
// may well be the caller's own terminal or connection.
#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

namespace vellum::platform {

enum class LogSink { kStandardError, kSyslog, kFile };

struct LogPlace {
  LogSink sink = LogSink::kStandardError;
  std::string path;  // for kFile
};

// Where the lines go: the file `log_path` names (VELLUMTRACKER_LOG); else
// standard error (`error_fd`) when it is not the caller's (`caller_fd`, the
// caller's connection; -1 for a session on the terminal it was started on,
// whose caller's screen any terminal on standard error is); else syslog.
LogPlace ChooseLogPlace(int error_fd, int caller_fd, const std::optional<std::string>& log_path);

class SessionLog {
 public:
  explicit SessionLog(int caller_fd, int error_fd = STDERR_FILENO);
  ~SessionLog();
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  // One line: "vellumtracker: TEXT" on standard error; with the time and the
  // process id in a file; through syslog(3) as the program's own. A file
  // that cannot be written to sends the line to syslog.
  void Line(std::string_view text) const;

  const LogPlace& place() const { return place_; }

 private:
  LogPlace place_;
  int error_fd_;
};

}  // namespace vellum::platform
