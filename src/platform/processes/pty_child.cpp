/*
 * Forks this process and puts the child on a new pseudo-terminal, where it runs a function. The
 * parent opens and sizes the master end, makes a pipe and forks. The child then moves itself onto
 * the slave end, and either closes the pipe and calls `body`, or writes one failure record and
 * exits. The parent blocks on the pipe until one or the other happens, then returns the pid and
 * master or throws.
 */
#include "platform/pty_child.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace vellum::platform {
namespace {

// What the child tells its parent when a step of its set-up fails: the
// step and its errno. Nothing (the end of the pipe) means it runs.
struct SetUpFailure {
  // A fixed array, not a pointer or a string, so the record can cross the pipe as plain bytes.
  char step[16];
  int error_no;
};

[[noreturn]] void Throw(const std::string& step, int error_no) {
  throw PtyChildError("cannot start the child's terminal: " + step + ": " +
                      std::strerror(error_no));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The child's side: from here on nothing returns into the parent's stack.
class ChildSide {
 public:
  ChildSide(int report_fd, const PtyChildOptions& options)
      : report_fd_(report_fd), options_(options) {}

  [[noreturn]] void Run(int master_fd, const char* slave_path, const std::function<int()>& body) {
    // This comes first because only a session leader without a controlling terminal can take one.
    // O_NOCTTY below leaves the taking to TIOCSCTTY, whose failure can be reported.
    if (setsid() < 0) Fail("setsid");
    const int slave = open(slave_path, O_RDWR | O_NOCTTY);
    if (slave < 0) Fail("open");
    if (ioctl(slave, TIOCSCTTY, 0) != 0) Fail("TIOCSCTTY");
    if (dup2(slave, STDIN_FILENO) < 0) Fail("dup2 stdin");
    if (dup2(slave, STDOUT_FILENO) < 0) Fail("dup2 stdout");
    if (options_.stderr_too && dup2(slave, STDERR_FILENO) < 0) Fail("dup2 stderr");
    // If the parent had a standard stream closed, `slave` may itself be 0 to 2 and must stay open.
    if (slave > STDERR_FILENO) close(slave);
    // A copy left open here would keep the terminal from hanging up when the parent closes its
    // own.
    close(master_fd);
    for (const int fd : options_.close_in_child)
      if (fd > STDERR_FILENO) close(fd);
    // This close is the success report. Close-on-exec does not help, as nothing is exec'd: left
    // open, the pipe would hold the parent until `body` ended.
    close(report_fd_);
    int status = 1;
    try {
      status = body();
    } catch (...) {
      status = 1;
    }
    // _exit does not flush stdio, so output still buffered by `body` would be lost.
    std::fflush(nullptr);
    _exit(status);
  }

 private:
  [[noreturn]] void Fail(const char* step) {
    SetUpFailure failure{};
    std::strncpy(failure.step, step, sizeof failure.step - 1);
    failure.error_no = errno;
    (void)!write(report_fd_, &failure, sizeof failure);
    _exit(127);
  }

  int report_fd_;
  const PtyChildOptions& options_;
};

// The child's word on its set-up: nothing when it succeeded.
void CheckChildSetUp(pid_t pid, int report_fd) {
  SetUpFailure failure{};
  ssize_t got = 0;
  do {
    got = read(report_fd, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return;
  int status = 0;
  // The child exits right after a failed step, so this wait is short and leaves no zombie behind
  // the throw.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof failure)) Throw("the child's report", EIO);
  failure.step[sizeof failure.step - 1] = '\0';
  Throw(failure.step, failure.error_no);
}

}  // namespace

PtyChild StartOnPty(const PtyChildOptions& options, const std::function<int()>& body) {
  Descriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0) Throw("posix_openpt", errno);
  if (grantpt(master.get()) != 0) Throw("grantpt", errno);
  if (unlockpt(master.get()) != 0) Throw("unlockpt", errno);
  char slave_path[128];
  if (const int error = ptsname_r(master.get(), slave_path, sizeof slave_path); error != 0)
    Throw("ptsname_r", error);
  const winsize size{options.rows, options.cols, 0, 0};
  if (ioctl(master.get(), TIOCSWINSZ, &size) != 0) Throw("TIOCSWINSZ", errno);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) Throw("pipe2", errno);
  Descriptor report_read(report[0]);
  Descriptor report_write(report[1]);
  // Whatever this process has buffered would otherwise go out twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) Throw("fork", errno);
  if (pid == 0) {
    close(report_read.release());
    ChildSide(report_write.release(), options).Run(master.release(), slave_path, body);
  }
  // While the parent holds a write end, its read below could never see the end of the pipe.
  close(report_write.release());
  CheckChildSetUp(pid, report_read.get());
  return {pid, master.release()};
}

}  // namespace vellum::platform
