// The character set a caller's terminal speaks, found out before the first
// screen (VELLUMTRACKER_TERMINAL_CHARSET=auto): from its terminal type where
// that says, else from a probe the terminal program answers. The probe writes
// one UTF-8 character at the start of the line, asks where the cursor went
// (CSI 6n) and erases what it wrote: a UTF-8 terminal moved one column, an
// 8-bit one (a PC ANSI terminal, CP437) two. It waits a bounded time; a
// terminal that answers nothing is taken for CP437, as the PC programs that
// answer nothing are. An answer that comes after the wait is an unknown
// escape sequence to the key decoder, dropped whole, never keys.
//
// Not here: the tables of each set (terminal_charset.hpp), the session.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "text/charset.hpp"

namespace vellum::terminal {

// How long the probe waits for the terminal's answer, in all: with the writes
// around it, the first screen comes at most 300 ms later than without.
inline constexpr std::chrono::milliseconds kCharsetProbeLimit{250};

// What the probe writes, and what it writes once answered or given up.
inline constexpr std::string_view kCharsetProbe = "\r\xC3\xA9\033[6n";
inline constexpr std::string_view kCharsetProbeErase = "\r\033[K";

// kCp437 or kUtf8 for a terminal type that names its set (ansi-bbs, syncterm,
// pcansi*; xterm*, putty*, tmux*, screen* and the like); nullopt for one that
// says nothing (ansi, vt100, an empty one).
std::optional<text::CharsetName> CharsetOfTerminalType(std::string_view term);

// What a cursor-position report among `bytes` says of the probe: kUtf8 for
// column 2, kCp437 for column 3; nullopt when there is no whole report or it
// names another column.
struct ProbeAnswer {
  std::optional<text::CharsetName> charset;
  bool answered = false;  // a whole report came
  std::string typed;      // the bytes around it: keys typed meanwhile
};
ProbeAnswer ReadProbeAnswer(std::string_view bytes);

// Probes the terminal on `input_fd` (its modes already without echo and
// canonical input) and `output_fd` for at most `limit`.
ProbeAnswer ProbeTerminalCharset(int input_fd, int output_fd,
                                 std::chrono::milliseconds limit = kCharsetProbeLimit);

}  // namespace vellum::terminal
