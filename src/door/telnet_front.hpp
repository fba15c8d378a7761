// The door's own telnet front: a caller's telnet connection (a connected
// socket, handed over as boards hand one to a door, or on standard input from
// inetd, systemd or socat) relayed to and from a pseudo-terminal on which the
// viewer runs in a child process.
//
// The protocol is telnet_protocol.hpp's; the front only moves bytes between
// it, the socket and the pseudo-terminal, and hands the caller's window size
// and its changes (at most 255 x 255) to the pseudo-terminal, whose viewer
// then redraws; a caller whose client reports none gets 80 x 25.
//
// The relay never blocks: both ends are non-blocking, and each direction's
// buffer is bounded, so a caller who stops reading holds up only the viewer's
// output (and, past the replies to its requests, its own input), never the
// hang-up check. The caller hanging up (the end of the connection, an error
// on it, a protocol broken beyond repair) hangs up the pseudo-terminal, which
// ends the viewer as a hang-up; it is stopped if it has not ended within a
// few seconds. A stop signal to the front is passed on to the viewer.
//
// Not here: the protocol, the viewer itself, the choice of TERM (the caller's
// type is only reported), the drop file.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vellum::door {

// The front cannot start: the handle is not a connected stream socket, or no
// pseudo-terminal or child process could be made. what() is one line.
class TelnetFrontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The socket that systemd hands over (LISTEN_FDS=1 for this process: fd 3),
// else standard input.
int TelnetSocketFromEnvironment();

// Throws TelnetFrontError unless `fd` is a connected stream socket. Looks,
// changes nothing.
void RequireConnectedSocket(int fd);

class TelnetFront {
 public:
  // Takes `socket_fd` (closes it when done), which must be a connected
  // stream socket, and negotiates the options above, waiting at most about a
  // second for the caller's window size and terminal type. Where standard
  // error is the connection too (inetd, socat's stderr option), this
  // process's standard error becomes /dev/null: nothing but the protocol
  // goes to the caller. Throws TelnetFrontError.
  explicit TelnetFront(int socket_fd);
  ~TelnetFront();
  TelnetFront(const TelnetFront&) = delete;
  TelnetFront& operator=(const TelnetFront&) = delete;

  // The terminal type the caller's client reported, lower case, only letters,
  // digits and ".+-_" (anything else is not taken); "" when none came.
  const std::string& caller_type() const;
  // The window size the caller reported before the viewer starts (80 x 25
  // when none came), and whether it reported one.
  int rows() const;
  int cols() const;
  bool window_reported() const;

  // Starts `viewer` in a child process on a pseudo-terminal of its own (its
  // standard input and output; standard error too when the board gave the
  // connection as standard error), which ends when `viewer` returns, and
  // relays until it has ended. Returns the viewer's exit status (128 + a
  // signal that ended it); only this process returns. The child has none of
  // the front's descriptors, and its LINES and COLUMNS are unset: the
  // caller's window is the size. Throws TelnetFrontError.
  int Run(const std::function<int()>& viewer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vellum::door
