#include "platform/unzip_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/fatal_error.hpp"
#include "platform/record_file.hpp"
#include "platform/signals.hpp"

extern char** environ;

namespace vellum::platform {
namespace {

// Info-ZIP reads default options from these; UNZIP=-aa would turn the
// listings' CR LF into LF.
constexpr std::string_view kOptionVariables[] = {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"};

bool IsOptionVariable(std::string_view entry) {
  return std::any_of(std::begin(kOptionVariables), std::end(kOptionVariables), [&](auto name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
  });
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!IsOptionVariable(*entry)) entries.emplace_back(*entry);
  }
  return entries;
}

// NULL-terminated pointers into `strings`, which must outlive them.
std::vector<char*> PointerVector(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

std::optional<std::string> AbsoluteDirectory(std::string_view dir) {
  if (dir.starts_with('/')) return std::string(dir);
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) return std::nullopt;
  return std::string(cwd.get()) + "/" + std::string(dir);
}

// The limits the child inherits, set in this process for the moment of the
// spawn: no member beyond kMaxMemberBytes (unzip is stopped at that length)
// and no core file. Both are soft limits, given back afterwards.
class ChildLimits {
 public:
  ChildLimits() {
    Lower(RLIMIT_FSIZE, static_cast<rlim_t>(kMaxMemberBytes), file_size_, have_file_size_);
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

class SpawnSetup {
 public:
  explicit SpawnSetup(int scratch_fd) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    // Anything unzip might leave in its working directory lands in scratch.
    posix_spawn_file_actions_addfchdir_np(&actions_, scratch_fd);

    posix_spawnattr_init(&attributes_);
    // A session of its own has no controlling terminal, so unzip cannot
    // ask for a password on /dev/tty.
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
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
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Errors that mean the unzip program is not there (or not runnable), which
// like any other failure of unzip leaves the member missing.
bool IsMissingProgram(int error_no) {
  return error_no == ENOENT || error_no == EACCES || error_no == ENOEXEC || error_no == ENOTDIR ||
         error_no == ELOOP || error_no == ENAMETOOLONG;
}

// Waits for the child by its pid. A stop signal asks it to end at once, so
// that quitting never waits on a long unpack. The flag is also looked at
// before the first wait: a signal that came while the child was being
// started interrupts no wait.
// A stop signal asks unzip to stop too, and the program waits for it to go.
// The wait lets stop signals in only inside itself (WaitForFdOrStopSignal),
// so one that comes while unzip runs is never missed. Without pidfd (kernels
// before 5.3) it falls back to a plain waitpid loop.
void WaitForChild(pid_t pid) {
  const int watch = OpenChildWatch(pid);
  if (watch >= 0 && WaitForFdOrStopSignal(watch, POLLIN) != 0) kill(pid, SIGTERM);
  if (watch >= 0) close(watch);
  bool asked_to_stop = false;
  int status = 0;
  for (;;) {
    if (PendingStopSignal() != 0 && !asked_to_stop) {
      kill(pid, SIGTERM);
      asked_to_stop = true;
    }
    if (waitpid(pid, &status, 0) >= 0 || errno != EINTR) return;
  }
}

}  // namespace

// A FIFO or device is refused: unzip would hang on it.
std::optional<std::string> FindArchive(std::string_view archive_dir, std::string_view archive) {
  const std::string dir_path(archive_dir.empty() ? "." : archive_dir);
  FdCloser dir{open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return std::nullopt;
  const auto name = FindEntryIgnoringCase(dir.fd, archive);
  if (!name) return std::nullopt;
  struct stat info {};
  if (fstatat(dir.fd, name->c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto absolute_dir = AbsoluteDirectory(dir_path);
  if (!absolute_dir) return std::nullopt;
  return *absolute_dir + "/" + *name;
}

std::vector<std::string> UnzipArgv(std::string_view archive_path, std::string_view member,
                                   std::string_view scratch_path) {
  return {"unzip",
          "-qq",
          "-o",
          "-C",
          "-j",
          "-P",
          "",
          "-d",
          std::string(scratch_path),
          "--",
          std::string(archive_path),
          std::string(member)};
}

std::vector<std::string> UnzipMembersArgv(std::string_view archive_path,
                                          const std::vector<std::string>& members,
                                          std::string_view scratch_path) {
  auto argv = UnzipArgv(archive_path, "", scratch_path);
  argv.pop_back();
  argv.insert(argv.end(), members.begin(), members.end());
  return argv;
}

void UnzipRunner::Unzip(std::string_view archive_dir, std::string_view archive,
                        std::string_view member, const ScratchDir& scratch) {
  UnzipMembers(archive_dir, archive, {std::string(member)}, scratch);
}

void UnzipRunner::UnzipMembers(std::string_view archive_dir, std::string_view archive,
                               const std::vector<std::string>& members, const ScratchDir& scratch) {
  // Without members unzip would unpack the whole archive.
  if (members.empty()) return;
  // Without the archive unzip would go looking for ARCHIVE.zip instead.
  const auto archive_path = FindArchive(archive_dir, archive);
  if (!archive_path) return;

  auto args = UnzipMembersArgv(*archive_path, members, scratch.path());
  auto environment = ChildEnvironment();
  auto argv = PointerVector(args);
  auto envp = PointerVector(environment);
  const SpawnSetup setup(scratch.fd());

  pid_t pid = -1;
  int error_no = 0;
  {
    const ChildLimits limits;
    error_no = posix_spawnp(&pid, program_.c_str(), setup.actions(), setup.attributes(),
                            argv.data(), envp.data());
  }
  if (error_no == 0) {
    WaitForChild(pid);
  } else if (error_no == ENOMEM || error_no == EAGAIN) {
    throw FatalError(msg::kOutOfMemory);
  } else if (!IsMissingProgram(error_no)) {
    throw FatalError(msg::kIllegalFunctionCall);
  }
}

}  // namespace vellum::platform
