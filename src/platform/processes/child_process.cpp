#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "platform/child_group.hpp"

extern char** environ;

namespace vellum::platform {
namespace {

// Info-ZIP's unzip and zipinfo (unzip -Z) read these, zip the last two.
constexpr std::array<std::string_view, 6> kArchiveToolOptions = {
    "UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT", "ZIP", "ZIPOPT"};

bool Names(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

// A copy of a descriptor, closed by its destructor.
struct FdCopy {
  explicit FdCopy(int copy) : fd(copy) {}
  FdCopy(FdCopy&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  FdCopy(const FdCopy&) = delete;
  FdCopy& operator=(const FdCopy&) = delete;
  FdCopy& operator=(FdCopy&&) = delete;
  ~FdCopy() {
    if (fd >= 0) close(fd);
  }
  int fd;
};

// NULL-terminated pointers into `strings`, which must outlive them.
std::vector<char*> PointerVector(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The limits the child inherits, set in this process for the moment of the
// start: no core file, and no file beyond `max_file_bytes` when given. Both
// are soft limits, given back afterwards.
class ChildLimits {
 public:
  explicit ChildLimits(std::optional<std::int64_t> max_file_bytes) {
    if (max_file_bytes) {
      Lower(RLIMIT_FSIZE, static_cast<rlim_t>(*max_file_bytes), file_size_, have_file_size_);
    }
    Lower(RLIMIT_CORE, 0, core_, have_core_);
  }
  ~ChildLimits() {
    if (have_file_size_) setrlimit(RLIMIT_FSIZE, &file_size_);
    if (have_core_) setrlimit(RLIMIT_CORE, &core_);
  }
  ChildLimits(const ChildLimits&) = delete;
  ChildLimits& operator=(const ChildLimits&) = delete;

 private:
  static void Lower(int resource, rlim_t limit, rlimit& saved, bool& have_saved) {
    have_saved = getrlimit(resource, &saved) == 0;
    if (!have_saved) return;
    rlimit lowered = saved;
    if (lowered.rlim_cur == RLIM_INFINITY || lowered.rlim_cur > limit) lowered.rlim_cur = limit;
    setrlimit(resource, &lowered);
  }

  rlimit file_size_{}, core_{};
  bool have_file_size_ = false, have_core_ = false;
};

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
 public:
  explicit SpawnSetup(const ChildCommand& command) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    SetStream(STDIN_FILENO, command.stdin_fd, O_RDONLY);
    SetStream(STDOUT_FILENO, command.stdout_fd, O_WRONLY);
    SetStream(STDERR_FILENO, command.stderr_fd, O_WRONLY);
    for (const auto& [ours, its] : command.passed_fds) {
      posix_spawn_file_actions_adddup2(&actions_, ours, its);
    }
    if (command.working_dir_fd >= 0) {
      posix_spawn_file_actions_addfchdir_np(&actions_, command.working_dir_fd);
    } else if (command.working_dir) {
      posix_spawn_file_actions_addchdir_np(&actions_, command.working_dir->c_str());
    }
    // A session of its own makes the child a process group of its own too
    // (POSIX_SPAWN_SETPGROUP would add nothing, and fails after setsid).
    const short grouping = command.grouping == ChildGrouping::kOwnSession
                               ? static_cast<short>(POSIX_SPAWN_SETSID)
                               : static_cast<short>(POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_, static_cast<short>(grouping | POSIX_SPAWN_SETSIGDEF |
                                                              POSIX_SPAWN_SETSIGMASK));
    sigset_t every;
    sigfillset(&every);
    posix_spawnattr_setsigdefault(&attributes_, &every);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  void SetStream(int stream, int fd, int mode) {
    if (fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions_, fd, stream);
    } else {
      posix_spawn_file_actions_addopen(&actions_, stream, "/dev/null", mode, 0);
    }
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Waits for the child to end, or until `abandon` says to stop waiting, then
// stops whatever is left running in its group: its wait status.
std::optional<int> WaitThenStopTheRest(ChildGroup& child, const std::function<bool()>& abandon,
                                       bool& abandoned) {
  abandoned = !child.WaitUntilEnded([&](int watch) {
    pollfd ready{watch, POLLIN, 0};
    if (watch < 0 || poll(&ready, 1, kWaitSliceMs) < 0) usleep(kWaitSliceMs * 1000);
    return !abandon || !abandon();
  });
  return child.StopAndReap();
}

}  // namespace

std::span<const std::string_view> RemovedVariables(ChildKind kind) {
  if (kind == ChildKind::kArchiveTool) return kArchiveToolOptions;
  return {};
}

std::vector<std::string> ChildEnvironment(ChildKind kind, const char* const* environment) {
  const auto removed = RemovedVariables(kind);
  std::vector<std::string> entries;
  for (auto entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const bool drop =
        std::any_of(removed.begin(), removed.end(), [&](auto name) { return Names(text, name); });
    if (!drop) entries.emplace_back(text);
  }
  return entries;
}

ChildStart StartChild(const ChildCommand& given) {
  if (given.argv.empty()) return {-1, EINVAL};
  // A descriptor passed under its own number would keep its close-on-exec
  // flag through dup2, and one among 0 to 2 could be overwritten first: each
  // goes through a copy above them.
  ChildCommand command = given;
  std::vector<FdCopy> copies;
  for (auto& [ours, its] : command.passed_fds) {
    copies.emplace_back(fcntl(ours, F_DUPFD_CLOEXEC, 10));
    if (copies.back().fd < 0) return {-1, errno};
    ours = copies.back().fd;
  }
  auto argv_strings = command.argv;
  auto environment = ChildEnvironment(command.kind, environ);
  auto argv = PointerVector(argv_strings);
  auto envp = PointerVector(environment);
  const std::string& program = command.program.empty() ? command.argv.front() : command.program;
  const SpawnSetup setup(command);
  ChildStart start;
  {
    std::unique_lock<std::mutex> starting;
    if (command.start_lock != nullptr) starting = std::unique_lock(*command.start_lock);
    const ChildLimits limits(command.max_file_bytes);
    start.error_no = posix_spawnp(&start.pid, program.c_str(), setup.actions(), setup.attributes(),
                                  argv.data(), envp.data());
  }
  if (start.error_no != 0) start.pid = -1;
  return start;
}

enum class Readable { kYes, kTimedOut, kAbandoned };

// Whether `fd` has something to read (or its end) before `deadline` (none:
// whenever), unless `abandon` says to stop waiting first.
Readable ReadableBefore(int fd, std::optional<std::chrono::steady_clock::time_point> deadline,
                        const std::function<bool()>& abandon) {
  for (;;) {
    if (abandon && abandon()) return Readable::kAbandoned;
    int wait_ms = abandon ? kWaitSliceMs : -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Readable::kTimedOut;
      if (wait_ms < 0 || left.count() < wait_ms) wait_ms = static_cast<int>(left.count());
    }
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, wait_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled != 0) return Readable::kYes;
  }
}

ChildRun RunChildReadingOutput(ChildCommand command, std::size_t output_cap,
                               std::chrono::milliseconds grace,
                               std::optional<std::chrono::milliseconds> time_limit,
                               const std::function<bool()>& abandon) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (time_limit) deadline = std::chrono::steady_clock::now() + *time_limit;
  ChildRun run;
  if (output_cap == 0) {
    run.start = StartChild(command);
    ChildGroup child(run.start.pid, grace);
    run.wait_status = WaitThenStopTheRest(child, abandon, run.abandoned);
    return run;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    run.start.error_no = errno;
    return run;
  }
  command.stdout_fd = ends[1];
  run.start = StartChild(command);
  close(ends[1]);
  ChildGroup child(run.start.pid, grace);
  std::array<char, 4096> buffer;
  while (run.start.pid > 0 && run.output.size() < output_cap) {
    if (deadline || abandon) {
      const auto readable = ReadableBefore(ends[0], deadline, abandon);
      run.timed_out = readable == Readable::kTimedOut;
      run.abandoned = readable == Readable::kAbandoned;
      if (readable != Readable::kYes) break;
    }
    const auto room = std::min(buffer.size(), output_cap - run.output.size());
    const ssize_t got = read(ends[0], buffer.data(), room);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.output.append(buffer.data(), static_cast<std::size_t>(got));
  }
  run.cut_short = run.output.size() >= output_cap && output_cap > 0;
  // Closing our end first: a child still writing gets EPIPE, never blocks.
  close(ends[0]);
  run.wait_status = run.cut_short || run.timed_out || run.abandoned
                        ? child.StopAndReap()
                        : WaitThenStopTheRest(child, abandon, run.abandoned);
  return run;
}

}  // namespace vellum::platform
