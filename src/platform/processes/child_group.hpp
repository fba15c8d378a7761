// A child process that leads a process group of its own (started with
// POSIX_SPAWN_SETPGROUP or POSIX_SPAWN_SETSID), with whatever it starts in
// turn: unzip, or a wrapper script in its place, and the printer command.
// The program waits for the leader; when it stops the child, it stops the
// whole group, so nothing of it goes on writing into the scratch directory or
// holding the terminal after the program has let it go.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vellum::platform {

// Asked while the program waits on something outside it (a printer, unzip),
// at least every kWaitSliceMs: true abandons what is waited for. It may also
// throw to end the wait at once (the viewer's throws StopSignalReceived with
// SIGHUP when the caller's terminal has gone away).
using AbandonCheck = std::function<bool()>;
inline constexpr int kWaitSliceMs = 100;

class ChildGroup {
 public:
  // `leader` is the child's pid, which is also its group's id (-1: none).
  // When the group is stopped, it has `grace` after SIGTERM to end before
  // SIGKILL; zero sends SIGKILL at once.
  ChildGroup(pid_t leader, std::chrono::milliseconds grace);
  // Stops the group, unless the leader has been reaped already.
  ~ChildGroup();
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  pid_t pid() const { return leader_; }

  // Whether the leader has ended (it is not reaped by the look).
  bool Ended() const;

  // Waits until the leader has ended: true. Each slice of the wait is
  // `slice(watch)`, where `watch` is a descriptor that becomes readable when
  // the leader ends (-1 on a kernel without pidfd: the slice is a pause);
  // a slice that returns false ends the wait early (false). A slice may throw.
  bool WaitUntilEnded(const std::function<bool(int watch)>& slice) const;

  // Reaps the leader, which has ended: its wait status, or nullopt when
  // there was none to reap.
  std::optional<int> Reap();

  // Stops every process of the group that is still there and reaps the
  // leader: SIGTERM to the group, up to the grace for the leader to end,
  // then SIGKILL to the group (what the leader started may outlive it).
  // After a leader that ended by itself, only what it left behind is
  // stopped. The leader's wait status, or nullopt when there was none.
  std::optional<int> StopAndReap();

 private:
  pid_t leader_;
  std::chrono::milliseconds grace_;
};

}  // namespace vellum::platform
