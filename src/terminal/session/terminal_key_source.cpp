#include "terminal/terminal_key_source.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>

#include "platform/signals.hpp"

namespace vellum::terminal {
namespace {

// At most a day: a longer idle limit is waited for a day at a time.
int MsUntil(std::chrono::steady_clock::time_point deadline) {
  constexpr long long kMaxWaitMs = 24LL * 3600 * 1000;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, kMaxWaitMs));
}

// When a wait that starts at `now` ends the session as idle.
std::chrono::steady_clock::time_point IdleDeadline(long long limit_ms,
                                                   std::chrono::steady_clock::time_point now) {
  return limit_ms < 0 ? std::chrono::steady_clock::time_point::max()
                      : now + std::chrono::milliseconds(limit_ms);
}

void ThrowIfStopRequested() {
  if (const int signal_no = platform::PendingStopSignal(); signal_no != 0)
    throw platform::StopSignalReceived{signal_no};
}

// The rest of an escape sequence: what ncurses already holds comes at once;
// later bytes of a sequence split in transit get the escape delay.
class SequenceReader : public FollowingInput {
 public:
  explicit SequenceReader(TerminalSession& session) : session_(session) {}
  std::optional<RawInput> Next() override {
    const int timeout_ms = first_ ? 0 : session_.escape_delay_ms();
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

// A minute before the caller's time runs out, the notice; at the end the
// session ends.
void TerminalKeySource::CheckTimeLeft() {
  const int left_ms = session_.time_left_ms();
  if (left_ms < 0) return;
  if (left_ms == 0) throw screen::SessionTimeUp{};
  if (left_ms <= kTimeNoticeMs && !time_notice_shown_) {
    time_notice_shown_ = true;
    session_.Present(screen_);
    session_.ShowNotice(" Your time on the board is nearly up: the session ends in a minute.");
  }
}

int WaitSliceMs(int idle_ms, int time_left_ms, bool time_notice_shown) {
  int time_ms = time_left_ms;
  if (time_ms >= 0 && !time_notice_shown) time_ms = std::max(0, time_ms - kTimeNoticeMs);
  if (idle_ms < 0) return time_ms;
  if (time_ms < 0) return idle_ms;
  return std::min(idle_ms, time_ms);
}

screen::Key TerminalKeySource::Wait(bool mouse) {
  if (!mouse) mouse_keys_.clear();
  const long long limit_ms = session_.idle_limit_ms();
  const auto deadline = IdleDeadline(limit_ms, std::chrono::steady_clock::now());
  for (;;) {
    ThrowIfStopRequested();
    CheckTimeLeft();
    session_.Present(screen_, deadline);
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
    ThrowIfHungUp();
    const int idle_ms = limit_ms < 0 ? -1 : MsUntil(deadline);
    switch (
        session_.WaitForInput(WaitSliceMs(idle_ms, session_.time_left_ms(), time_notice_shown_))) {
      case TerminalSession::InputWait::kReady:
        break;
      case TerminalSession::InputWait::kStopSignal:
        ThrowIfStopRequested();
        break;
      case TerminalSession::InputWait::kHangUp:
        throw platform::StopSignalReceived{SIGHUP};
      case TerminalSession::InputWait::kTimedOut:
        if (limit_ms >= 0 && MsUntil(deadline) == 0)
          throw screen::IdleLimitReached{static_cast<int>(limit_ms / 1000)};
        break;
    }
  }
}

std::optional<screen::Key> TerminalKeySource::Poll() {
  mouse_keys_.clear();
  ThrowIfStopRequested();
  // A print job stops at its next line when the caller's time is up, as
  // after Esc; the wait that follows ends the session.
  if (session_.time_left_ms() == 0) return screen::Key::Char(screen::ch::kEsc);
  // A print job is not idle, but a terminal that takes no output meanwhile
  // is given the idle limit from now.
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = IdleDeadline(session_.idle_limit_ms(), now);
  session_.Present(screen_, deadline);
  session_.SetMouseReporting(false);
  while (auto input = session_.Read(0)) {
    if (auto key = Handle(*input, false)) return key;
    session_.Present(screen_, deadline);
  }
  ThrowIfStopRequested();
  // A print job reads keys only here, once a line: a caller who hangs up
  // mid-job ends it. A look every 50 ms is soon enough, and costs most lines
  // only a clock read.
  if (now >= next_hang_up_check_) {
    next_hang_up_check_ = now + kHangUpCheckInterval;
    ThrowIfHungUp();
  }
  return std::nullopt;
}

void TerminalKeySource::ThrowIfHungUp() {
  if (session_.HungUp()) throw platform::StopSignalReceived{SIGHUP};
}

std::optional<screen::Key> TerminalKeySource::Handle(RawInput input, bool mouse) {
  if (input.is_key_code && input.value == key_code::kResize) {
    session_.RedrawAll();
    return std::nullopt;
  }
  if (input.is_key_code && input.value == key_code::kMouse) {
    const auto reports = session_.DrainMouseEvents();
    if (mouse && !session_.showing_enlarge_notice())
      for (const screen::Key& key : DecodeMouse(reports)) mouse_keys_.push_back(key);
    return std::nullopt;
  }
  SequenceReader rest(session_);
  const std::optional<screen::Key> key = DecodeKey(input, rest);
  // Keys typed while the terminal is too small would act on a screen the
  // user cannot see.
  if (session_.showing_enlarge_notice()) return std::nullopt;
  return key;
}

}  // namespace vellum::terminal
