// How long the bytes of one key's escape sequence may take to arrive after its
// ESC: the terminal reads Esc alone after it, and the fatal report drops what
// follows a key within it. The one home of the setting (ESCDELAY) and its
// defaults.
#pragma once

#include <optional>
#include <string>

namespace vellum::platform {

// A local terminal's bytes come together; a board's caller's cross the
// internet, so that a sequence split by up to 150 ms on its way is one key and
// a lone Esc still answers within about a quarter of a second.
inline constexpr int kEscDelayMs = 25;
inline constexpr int kDoorEscDelayMs = 200;
// The largest ESCDELAY taken, in milliseconds.
inline constexpr int kMaxEscDelayMs = 10000;

// ESCDELAY's value (milliseconds, decimal digits only, as other curses
// programs read it) when it is such a number up to kMaxEscDelayMs; otherwise
// (unset, empty, anything else: the variable belongs to every curses program
// of the user) the default, kEscDelayMs or kDoorEscDelayMs in a door session.
int EscapeDelayMs(const std::optional<std::string>& escdelay, bool door);

}  // namespace vellum::platform
