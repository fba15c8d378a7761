// The terminal: one RAII session over ncursesw that sets the terminal up,
// presents the 80 x 25 screen model, reads raw input for the key source and
// restores the terminal when it ends.
//
// The session owns the translation from cells to what the terminal shows
// (terminal_look.hpp): every cell goes out as a glyph, so no byte of screen
// content ever reaches the terminal as a control code. The screen stands at
// the top-left of a larger terminal. No screen draws on the model's 25th row,
// so a terminal of 80 x 24 shows all of it (its bottom-right cell too, drawn
// without scrolling as curses can); a smaller one shows a notice to enlarge
// it instead, and gets a full redraw once it fits. No terminal can hold the
// session up: ncurses writes into a pipe, which platform::TerminalOutput
// passes on without ever blocking.
//
// Not here: turning input into keys (key_decoder.hpp) and the blocking key
// loop (terminal_key_source.hpp).
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/escape_delay.hpp"
#include "platform/terminal_output.hpp"
#include "screen/screen.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/terminal_look.hpp"

namespace vellum::terminal {

// The session could not start: TERM is unset, names a terminal type the
// system does not know, or names one without cursor addressing; or a setting
// of the terminal's has a value it does not take. what() is a
// message for the user, one line without a trailing newline. main reports it
// on stderr and exits with status 1; the terminal is untouched.
class TerminalUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TerminalOptions {
  std::FILE* output = nullptr;  // nullptr: stdout
  std::FILE* input = nullptr;   // nullptr: stdin
  std::string term_type;        // empty: $TERM
  // What the terminal speaks: cp437 or utf-8; empty: as the locale says.
  // nullopt: $VELLUMTRACKER_TERMINAL_CHARSET.
  std::optional<std::string> charset;
  // Seconds without a key after which the session ends; 0: no limit.
  // nullopt: $VELLUMTRACKER_IDLE_LIMIT (unset or empty: no limit; at most
  // kMaxIdleLimitS).
  std::optional<int> idle_limit_s;
  // A caller of a board (a telnet or drop-file session): the terminal's
  // signal and flow-control characters (Ctrl-C, Ctrl-\, Ctrl-Z, Ctrl-S,
  // Ctrl-Q) are keys, never signals, and the wait for the rest of an escape
  // sequence is long enough for the internet.
  bool door = false;
  // The caller's screen length as the board reported it (0: not known). Fewer
  // than 24 lines shows the notice to enlarge the terminal, with the size to
  // set, until the terminal reports a size of its own.
  int caller_rows = 0;
  // Seconds the caller has left (a board's drop file); nullopt: no limit.
  // A minute before the end a notice says so; at the end the session ends as
  // after Quit.
  std::optional<int> time_left_s;
  // In a door session, how long the terminal may take no output while keys
  // wait, before the session ends as hung up. A local terminal stopped with
  // Ctrl-S is waited for, however many keys wait.
  std::chrono::milliseconds stalled_output_limit = platform::kStalledOutputLimit;
};

// Whether this system's terminfo knows `term` as a terminal that can move the
// cursor. Reads nothing else and changes nothing.
bool TerminalTypeUsable(const std::string& term);

// The largest idle limit, in seconds: 366 days.
constexpr int kMaxIdleLimitS = 366 * 24 * 3600;

class TerminalSession {
 public:
  // Sets the locale and chooses the character set (terminal_charset.hpp), installs the program's
  // signal handlers, starts ncursesw in cbreak mode without echo, keypad on, cursor hidden, colours
  // as the terminal allows, and hands the crash handler a reset string. Throws TerminalUnavailable
  // (see above). At most one session exists at a time.
  explicit TerminalSession(const TerminalOptions& options = {});
  // Mouse reporting off, endwin: the terminal is as it was before.
  ~TerminalSession();

  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Copies every cell to the terminal and refreshes once. Does nothing when
  // this screen has not changed since the last call and no full redraw is due.
  // Returns once the terminal has taken it all; while the terminal takes
  // nothing, a stop signal throws platform::StopSignalReceived, a hang-up
  // (or, in a door session, no output taken for the stalled-output limit with
  // keys waiting) the same with SIGHUP, and `idle_deadline` passing
  // screen::IdleLimitReached.
  // After any of these, output is given up: later calls send nothing and
  // throw nothing, so that the way out is never held up.
  void Present(const screen::Screen& screen, std::chrono::steady_clock::time_point idle_deadline =
                                                 std::chrono::steady_clock::time_point::max());
  // Whether the terminal is too small and shows the notice to enlarge it
  // instead of the screen (as of the last Present).
  bool showing_enlarge_notice() const;
  // The next Present repaints the whole terminal (after a resize).
  void RedrawAll();

  // The next input, waiting at most `timeout_ms` (0: only what is there).
  std::optional<RawInput> Read(int timeout_ms);
  // Puts one input back: the next Read returns it first.
  void Unread(RawInput input);

  enum class InputWait { kReady, kStopSignal, kHangUp, kTimedOut };
  // Blocks without using CPU until input may be read (kReady; also after a
  // resize signal), a stop signal is pending (kStopSignal, also when it came
  // before the call), the terminal has hung up (kHangUp: POLLHUP or POLLERR,
  // also along with POLLIN), or `timeout_ms` has passed (kTimedOut; -1: no
  // limit).
  InputWait WaitForInput(int timeout_ms = -1);
  // Whether the terminal has gone away: a hang-up or error reported on its
  // input or its output, or input that is readable and empty (the end of
  // input). Never blocks.
  bool HungUp();

  // Every mouse event ncurses holds, newest first, as getmouse returns them.
  std::vector<MouseReport> DrainMouseEvents();
  // Left button press and release reporting. Off at the start.
  void SetMouseReporting(bool on);

  ColourDepth colour_depth() const;
  // True when ncurses is handed Unicode; false on an 8-bit terminal.
  bool unicode() const;
  // The terminal's character set: "UTF-8", "CP437", a locale's codeset, "ASCII".
  const std::string& charset_name() const;
  // How long a wait for a key may last, in milliseconds; -1: no limit.
  long long idle_limit_ms() const;
  // How long the rest of an escape sequence is waited for
  // (platform::EscapeDelayMs).
  int escape_delay_ms() const;
  // Milliseconds of the caller's time that are left; -1: no limit.
  int time_left_ms() const;

  // Shows `ascii_text` on the terminal's last row, with a bell, until the
  // screen next changes. Not while the enlarge notice shows.
  void ShowNotice(std::string_view ascii_text);

  // Whether the terminal has a printer controller (terminfo mc5 and mc4):
  // bytes between its on and off sequences go to the printer attached to the
  // caller's terminal program.
  bool can_print() const;
  // Sends `bytes` to that printer (ncurses' mcprint); false when the terminal
  // did not take them.
  bool PrintThrough(std::string_view bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vellum::terminal
