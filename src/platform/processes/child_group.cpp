#include "platform/child_group.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/signals.hpp"

namespace vellum::platform {

ChildGroup::ChildGroup(pid_t leader, std::chrono::milliseconds grace)
    : leader_(leader), grace_(grace) {}

ChildGroup::~ChildGroup() { StopAndReap(); }

bool ChildGroup::Ended() const {
  if (leader_ <= 0) return true;
  siginfo_t info{};
  // An error (ECHILD) leaves nothing to wait for either.
  return waitid(P_PID, static_cast<id_t>(leader_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid == leader_;
}

bool ChildGroup::WaitUntilEnded(const std::function<bool(int watch)>& slice) const {
  const int watch = leader_ > 0 ? OpenChildWatch(leader_) : -1;
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  } closer{watch};
  while (!Ended()) {
    if (!slice(watch)) return false;
  }
  return true;
}

std::optional<int> ChildGroup::Reap() {
  if (leader_ <= 0) return std::nullopt;
  int status = 0;
  pid_t reaped = -1;
  do {
    reaped = waitpid(leader_, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  leader_ = -1;
  if (reaped < 0) return std::nullopt;
  return status;
}

std::optional<int> ChildGroup::StopAndReap() {
  if (leader_ <= 0) return std::nullopt;
  // Until the leader is reaped its pid, the group's id, cannot be given to
  // another process, so these signals reach only the group.
  if (grace_.count() > 0) {
    kill(-leader_, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + grace_;
    while (!Ended() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(-leader_, SIGKILL);
  return Reap();
}

}  // namespace vellum::platform
