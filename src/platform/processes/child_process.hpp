// Starting another program: the one way the viewer, its commands and the
// catalogue builder do it (unzip, zip, the printer command).
//  - An argument vector, never a shell of ours: no name from a disc or a
//    catalogue can change what runs. (The printer command is the user's own
//    command line, which the user's shell reads: its vector is sh -c LINE.)
//  - The environment cleaned by the kind of run (ChildEnvironment).
//  - Every signal back to its default and none blocked, whatever this
//    program ignores or blocks.
//  - A session of its own (no controlling terminal, so nothing can ask for a
//    password on /dev/tty) or a process group of its own; either way the
//    group's id is the child's pid, and ChildGroup stops the whole group.
//  - Standard input, output and error /dev/null unless given; no core file;
//    no file written past a cap, when one is set.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellum::platform {

enum class ChildKind {
  // unzip and zip: Info-ZIP reads default options from the environment
  // (UNZIP=-aa turns a listing's CR LF into LF, ZIPINFO=-T changes the dates
  // of the member listing), so those variables are taken out.
  kArchiveTool,
  // The user's own printer command: the user's environment whole (PRINTER,
  // CUPS_SERVER, PATH ...).
  kUserCommand,
};

// The variables a run of `kind` never gets.
std::span<const std::string_view> RemovedVariables(ChildKind kind);

// `environment` (NAME=value entries, as environ holds them; may be null) as
// a child of `kind` gets it, in the same order.
std::vector<std::string> ChildEnvironment(ChildKind kind, const char* const* environment);

enum class ChildGrouping {
  kOwnSession,       // setsid: no controlling terminal
  kOwnProcessGroup,  // setpgid: the terminal's signals do not reach it
};

struct ChildCommand {
  std::vector<std::string> argv;  // argv[0] is the program, looked up on PATH
  std::string program;            // what is run instead of argv[0], when not empty
  ChildKind kind = ChildKind::kArchiveTool;
  ChildGrouping grouping = ChildGrouping::kOwnSession;
  int stdin_fd = -1;                       // -1: /dev/null
  int stdout_fd = -1;                      // -1: /dev/null
  int stderr_fd = -1;                      // -1: /dev/null
  int working_dir_fd = -1;                 // where it starts, when >= 0
  std::optional<std::string> working_dir;  // or this folder; else ours
  // Descriptors of ours given to the child under other numbers (ours, its).
  std::vector<std::pair<int, int>> passed_fds;
  // No file the child writes grows past this (it gets SIGXFSZ or EFBIG).
  std::optional<std::int64_t> max_file_bytes;
  // Held over the start by callers that start children from several
  // threads (see StartChild).
  std::mutex* start_lock = nullptr;
};

// The child's pid, or -1 and the error that kept it from starting (ENOENT:
// no such program on PATH).
struct ChildStart {
  pid_t pid = -1;
  int error_no = 0;
};

// Starts the child. The file-size and core limits are this process's own
// for the moment of the start, given back at once: callers that start
// children from several threads give them all one `start_lock`.
ChildStart StartChild(const ChildCommand& command);

// A whole run with its standard output read, up to `output_cap` bytes: at
// the cap, or once it has run `time_limit` (when given), the child's group
// is stopped (given `grace` after SIGTERM); so it is when `abandon`, asked
// at least every kWaitSliceMs, says so.
struct ChildRun {
  ChildStart start;
  std::optional<int> wait_status;  // as waitpid gives it; nullopt: not reaped
  std::string output;
  bool cut_short = false;  // the output reached the cap
  bool timed_out = false;  // stopped at the time limit
  bool abandoned = false;  // stopped because `abandon` said so
};
ChildRun RunChildReadingOutput(ChildCommand command, std::size_t output_cap,
                               std::chrono::milliseconds grace,
                               std::optional<std::chrono::milliseconds> time_limit = {},
                               const std::function<bool()>& abandon = {});

}  // namespace vellum::platform
