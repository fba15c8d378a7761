/*
 * Runs another program to its end and hands back its exit status and, when asked, the start of its
 * standard output. RunChild queues the child's descriptors and folder as spawn actions and starts
 * it; ReadUpTo then collects the pipe under a byte and a time limit, and WaitFor reaps the child.
 * What stopped the reading early travels in ChildResult's flags.
 */
#include "mkcat/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "mkcat/build_error.hpp"
#include "mkcat/unique_fd.hpp"

namespace vellum::mkcat {
namespace {

// posix_spawn's two attribute objects, destroyed on every way out.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Blocked and ignored signals survive an exec, so the child gets an empty mask and default
// actions; RunChild counts on SIGPIPE ending a child whose reader is gone. The new session keeps a
// Ctrl-C at the terminal from reaching the child directly.
void SetAttributes(posix_spawnattr_t* attr) {
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(attr, &none);
  posix_spawnattr_setsigdefault(attr, &defaults);
  posix_spawnattr_setflags(attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Reads until the child closes its end, `limit` bytes have come, or the
// deadline (when there is one) has passed.
std::string ReadUpTo(int fd, std::size_t limit, int time_limit_seconds, ChildResult& result) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(time_limit_seconds);
  std::string out;
  char buffer[4096];
  while (out.size() < limit) {
    if (time_limit_seconds > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ready{fd, POLLIN, 0};
      // A negative timeout would make poll wait forever, so a passed deadline skips the call and
      // counts as 0, nothing ready.
      const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) {
        result.timed_out = true;
        return out;
      }
    }
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  // Set once `limit` bytes are in, without looking for more, so output of exactly `limit` bytes
  // counts as cut short too.
  result.cut_short = true;
  return out;
}

// The child's exit code, or -1 when a signal ended it, as after RunChild's SIGKILL, or when
// waitpid fails.
int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  SpawnSetup setup;
  SetAttributes(setup.attr());
  auto* actions = setup.actions();
  posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
  if (!options.pass_stderr) posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);

  UniqueFd read_end;
  UniqueFd write_end;
  if (options.capture_limit > 0) {
    int fds[2];
    // Close-on-exec leaves the child only the copy at 1; were it to keep the read end too, closing
    // ours would bring it no SIGPIPE.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      throw BuildError("cannot make a pipe for " + argv[0] + ": " + std::strerror(errno));
    }
    read_end.Reset(fds[0]);
    write_end.Reset(fds[1]);
    posix_spawn_file_actions_adddup2(actions, write_end.get(), 1);
  } else {
    posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // A descriptor of 3 itself would stay close-on-exec through dup2; move it
  // out of the way first.
  UniqueFd fd3;
  if (options.fd3 >= 0) {
    // 10 and up is clear of 0 to 3, which the child's actions fill in the order they are added.
    fd3.Reset(::fcntl(options.fd3, F_DUPFD_CLOEXEC, 10));
    if (!fd3.valid()) throw BuildError(std::string("cannot pass a file: ") + std::strerror(errno));
    posix_spawn_file_actions_adddup2(actions, fd3.get(), 3);
  }
  if (options.working_dir) {
    posix_spawn_file_actions_addchdir_np(actions, options.working_dir->c_str());
  }

  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  char* no_environment[] = {nullptr};

  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], actions, setup.attr(), args.data(), no_environment);
  if (rc != 0) throw BuildError("cannot run " + argv[0] + ": " + std::strerror(rc));
  // While this copy of the write end is open, ReadUpTo cannot see the end of the output, even
  // after the child has exited.
  write_end.Reset();
  fd3.Reset();

  ChildResult result;
  if (read_end.valid()) {
    result.output =
        ReadUpTo(read_end.get(), options.capture_limit, options.time_limit_seconds, result);
    read_end.Reset();  // a child still writing gets SIGPIPE and ends
    if (result.timed_out) ::kill(pid, SIGKILL);
  }
  result.exit_status = WaitFor(pid);
  return result;
}

}  // namespace vellum::mkcat
