// The program's keyboard and mouse on a real terminal. Before it reads, it
// presents the screen model, so the screen is drawn exactly when the program
// is about to wait for the user.
//
// Wait blocks without using CPU; a stop signal (SIGINT, SIGTERM, SIGHUP ...) or a
// terminal that has gone away (hung up, end of input) ends the wait with
// platform::StopSignalReceived, as SIGHUP for the latter; Poll notices a terminal gone
// away too. A wait longer than the session's idle limit ends with
// screen::IdleLimitReached; the end of the caller's time (a drop file's time left) with
// screen::SessionTimeUp, after a notice a minute before. Keys typed while the terminal is too small
// for the screen are dropped. Mouse reporting is on while Wait(true) waits and is switched off
// again by the next Wait(false) or Poll, so elsewhere the terminal's own text selection works. A
// press and its release that arrive together come out one by one, press first.
#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "screen/key_source.hpp"
#include "screen/screen.hpp"
#include "terminal/terminal.hpp"

namespace vellum::terminal {

// How long before the end of the caller's time its notice shows.
inline constexpr int kTimeNoticeMs = 60 * 1000;

// How long one wait for a key may last before the idle limit or the caller's
// time needs a look: `idle_ms` until the idle limit, `time_left_ms` of the
// caller's time (each -1: no limit), so that the wait ends for the notice of
// the time left when it is due and not yet shown. -1: no limit.
int WaitSliceMs(int idle_ms, int time_left_ms, bool time_notice_shown);

class TerminalKeySource : public screen::KeySource {
 public:
  // Both must outlive the key source.
  TerminalKeySource(TerminalSession& session, const screen::Screen& screen);

  screen::Key Wait(bool mouse = false) override;
  std::optional<screen::Key> Poll() override;

  // Throws platform::StopSignalReceived with SIGHUP when the terminal has
  // gone away, as Wait and Poll do; reads no key. For the waits on other
  // processes (unzip), so that a caller who hangs up meanwhile ends the
  // session at once.
  void ThrowIfHungUp();

 private:
  std::optional<screen::Key> Handle(RawInput input, bool mouse);
  void CheckTimeLeft();
  bool time_notice_shown_ = false;

  TerminalSession& session_;
  const screen::Screen& screen_;
  std::deque<screen::Key> mouse_keys_;
  static constexpr auto kHangUpCheckInterval = std::chrono::milliseconds(50);
  std::chrono::steady_clock::time_point next_hang_up_check_{};
};

}  // namespace vellum::terminal
