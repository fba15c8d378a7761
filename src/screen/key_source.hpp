// Where keys come from. The terminal's key source (terminal/) presents the
// screen before it blocks, and throws when a stop signal ends the wait; tests
// use a scripted source that fails when it runs dry instead of blocking.
#pragma once

#include <optional>

#include "screen/key.hpp"

namespace vellum::screen {

// Thrown out of Wait when no key has come for the session's idle limit (a
// caller who walked away). The top of main ends the program as after a
// confirmed Quit: the terminal restored, the scratch files removed, status 0.
struct IdleLimitReached {
  int limit_s;
};

// Thrown out of Wait when the caller's time on the board (its drop file's
// time left) has run out. The top of main ends the program as after a
// confirmed Quit, status 0.
struct SessionTimeUp {};

class KeySource {
 public:
  virtual ~KeySource() = default;

  // Blocks until a key arrives; uses no CPU meanwhile. `mouse` asks for mouse
  // events while waiting: only kit menus and pick lists pass true, so that
  // elsewhere the terminal's own text selection keeps working.
  virtual Key Wait(bool mouse = false) = 0;

  // The key that is waiting, if any; never blocks. Presents the screen first
  // when it has changed since the last present.
  virtual std::optional<Key> Poll() = 0;
};

}  // namespace vellum::screen
