// A child process on a pseudo-terminal of its own, as a terminal's server
// starts a login: the child leads a new session whose controlling terminal
// is the pseudo-terminal's other end, on its standard input and output (and
// error, when asked), and runs a function of this program, not another
// program. The door's telnet front runs the viewer this way.
//
// Every step of the set-up is checked, the child's included: a step that
// fails there is reported back to the parent, which throws. The child never
// returns into its parent's stack: it ends with _exit once the function has
// returned, so only the parent comes back from StartOnPty.
//
// Not here: relaying the pseudo-terminal (the caller does it), waiting for
// the child (ChildGroup: its session's id is its pid).
#pragma once

#include <sys/types.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace vellum::platform {

// The pseudo-terminal or the child could not be made. what() is one line
// naming the call that failed and why.
class PtyChildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PtyChildOptions {
  unsigned short rows = 25;
  unsigned short cols = 80;
  bool stderr_too = false;  // the child's standard error on the terminal too
  // Descriptors of the parent's that the child closes before `body` runs.
  std::vector<int> close_in_child;
};

// The child, as the parent sees it. The parent owns `master_fd` (close it to
// hang the child's terminal up); the descriptor does not survive an exec.
struct PtyChild {
  pid_t pid = -1;
  int master_fd = -1;
};

// Makes the pseudo-terminal at the given size and starts the child, which
// runs `body` on it and ends with _exit(what `body` returned; 1 when it
// throws), its standard output flushed. Returns only in the parent, once the
// child's set-up has succeeded. Throws PtyChildError (the child, if one was
// started, is reaped).
PtyChild StartOnPty(const PtyChildOptions& options, const std::function<int()>& body);

}  // namespace vellum::platform
