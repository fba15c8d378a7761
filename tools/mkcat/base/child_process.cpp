/*
 * Translates ChildOptions into a platform::ChildCommand, has the platform layer run it and collect
 * its output, and turns the outcome into a ChildResult or an exception. A failed start and a
 * requested stop throw; a time limit or a full capture is reported in the result's flags.
 */
#include "base/child_process.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "base/build_error.hpp"
#include "platform/child_process.hpp"

namespace vellum::mkcat {
namespace {

// What zip or unzip has, once its output is read or it was stopped, to end
// after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds kStopGrace{250};

// The descriptor the child gets as its fd 3.
constexpr int kPassedFd = 3;

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  platform::ChildCommand command;
  command.argv = argv;
  command.kind = platform::ChildKind::kArchiveTool;
  command.grouping = platform::ChildGrouping::kOwnSession;
  if (options.pass_stderr) command.stderr_fd = STDERR_FILENO;
  if (options.working_dir) command.working_dir = options.working_dir->string();
  if (options.fd3 >= 0) command.passed_fds.emplace_back(options.fd3, kPassedFd);
  command.start_lock = options.start_lock;
  std::optional<std::chrono::milliseconds> time_limit;
  // Zero or less leaves the limit unset.
  if (options.time_limit_seconds > 0) time_limit = std::chrono::seconds(options.time_limit_seconds);
  const auto run = platform::RunChildReadingOutput(command, options.capture_limit, kStopGrace,
                                                   time_limit, options.stop_requested);
  // Looked at first, since a child that did not start has no outcome to report.
  if (run.start.pid < 0) {
    throw BuildError("cannot run " + argv[0] + ": " + std::strerror(run.start.error_no));
  }
  if (run.abandoned) throw Interrupted();
  ChildResult result;
  result.output = run.output;
  result.cut_short = run.cut_short;
  result.timed_out = run.timed_out;
  // Without a normal exit, exit_status keeps its -1, so 0 always means that the program itself
  // ended with 0.
  if (run.wait_status && WIFEXITED(*run.wait_status)) {
    result.exit_status = WEXITSTATUS(*run.wait_status);
  }
  return result;
}

}  // namespace vellum::mkcat
