/*
 * Turns the terminal session's raw input into screen keys, either blocking until one comes or
 * taking only what is already there. Both ways check for a stop signal and present the screen
 * before they read, then pass the input to one shared step, which may yield no key. Mouse reports
 * become queued keys that outlast a call, so one batch can serve several waits.
 */
#include "terminal/terminal_key_source.hpp"

#include <signal.h>

#include "platform/signals.hpp"

namespace vellum::platform {
namespace {

void ThrowIfStopRequested() {
  if (const int signal_no = PendingStopSignal(); signal_no != 0)
    throw platform::StopSignalReceived{signal_no};
}

// The rest of an escape sequence: what ncurses already holds comes at once;
// later bytes of a sequence split in transit get the escape delay.
class SequenceReader : public FollowingInput {
 public:
  explicit SequenceReader(TerminalSession& session) : session_(session) {}
  std::optional<RawInput> Next() override {
    const int timeout_ms = first_ ? 0 : kEscDelayMs;
    first_ = false;
    return session_.Read(timeout_ms);
  }
  void PutBack(RawInput input) override { session_.Unread(input); }

 private:
  TerminalSession& session_;
  bool first_ = true;
};

}  // namespace

TerminalKeySource::TerminalKeySource(TerminalSession& session, const screen::Screen& screen)
    : session_(session), screen_(screen) {}

screen::Key TerminalKeySource::Wait(bool mouse) {
  // Keys left from a wait with the mouse on are dropped, so a caller without it never gets one.
  if (!mouse) mouse_keys_.clear();
  for (;;) {
    ThrowIfStopRequested();
    session_.Present(screen_);
    if (!mouse_keys_.empty()) {
      const screen::Key key = mouse_keys_.front();
      mouse_keys_.pop_front();
      return key;
    }
    session_.SetMouseReporting(mouse);
    if (auto input = session_.Read(0)) {
      if (auto key = Handle(*input, mouse)) return *key;
      continue;
    }
    // Ready input is not taken here: the loop goes round and the read above takes it, after
    // another stop check and redraw.
    switch (session_.WaitForInput()) {
      case TerminalSession::InputWait::kReady:
        break;
      case TerminalSession::InputWait::kStopSignal:
        ThrowIfStopRequested();
        break;
      case TerminalSession::InputWait::kHangUp:
        throw platform::StopSignalReceived{SIGHUP};
    }
  }
}

std::optional<screen::Key> TerminalKeySource::Poll() {
  mouse_keys_.clear();
  ThrowIfStopRequested();
  session_.Present(screen_);
  session_.SetMouseReporting(false);
  while (auto input = session_.Read(0)) {
    if (auto key = Handle(*input, false)) return key;
    session_.Present(screen_);
  }
  // A signal that came while input was being drained is thrown now, instead of returning an empty
  // result.
  ThrowIfStopRequested();
  return std::nullopt;
}

std::optional<screen::Key> TerminalKeySource::Handle(RawInput input, bool mouse) {
  if (input.is_key_code && input.value == key_code::kResize) {
    session_.RedrawAll();
    return std::nullopt;
  }
  if (input.is_key_code && input.value == key_code::kMouse) {
    const auto reports = session_.DrainMouseEvents();
    // Without the mouse the reports are still drained, then dropped.
    if (mouse)
      for (const screen::Key& key : DecodeMouse(reports)) mouse_keys_.push_back(key);
    return std::nullopt;
  }
  SequenceReader rest(session_);
  return DecodeKey(input, rest);
}

}  // namespace vellum::platform
