// Running zip and unzip, as the viewer runs unzip (platform::StartChild): an
// argument vector, never a shell, so no name from the disc can change what
// runs; an environment without ZIPOPT, UNZIP and the other variables that
// would change what zip and unzip write; a session of its own (unzip asks
// for passwords on /dev/tty, not on stdin); default signal handling; and
// /dev/null for what it is not given. Whatever the child leaves running in
// its group is stopped when it ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellum::mkcat {

struct ChildOptions {
  std::optional<std::filesystem::path> working_dir;  // the child's current directory
  int fd3 = -1;                                      // when >= 0, given to the child as its fd 3
  std::size_t capture_limit = 0;  // bytes of stdout to keep; 0: stdout to /dev/null
  bool pass_stderr = false;       // the child's stderr is ours, else /dev/null
  // When > 0 and stdout is captured: the child's group is stopped once it
  // has run this long.
  int time_limit_seconds = 0;
  // Given by callers that run children from several threads: held over
  // each start.
  std::mutex* start_lock = nullptr;
  // When set and stdout is captured: asked while the child runs; true stops
  // its group and RunChild throws Interrupted.
  std::function<bool()> stop_requested;
};

struct ChildResult {
  int exit_status = -1;    // the exit status, or -1 when a signal ended the child
  bool cut_short = false;  // we stopped reading at capture_limit
  bool timed_out = false;  // stopped at time_limit_seconds
  std::string output;      // captured stdout, at most capture_limit bytes
};

// Runs `argv` (argv[0] found on PATH) and waits for it. Throws BuildError
// when the program cannot be started, Interrupted when it was stopped at
// `stop_requested`.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options);

}  // namespace vellum::mkcat
