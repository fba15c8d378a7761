/*
 * Parses an escape delay in milliseconds, using a default chosen by `door` when the text is
 * unusable.
 */
#include "platform/escape_delay.hpp"

namespace vellum::platform {

int EscapeDelayMs(const std::optional<std::string>& escdelay, bool door) {
  const int fallback = door ? kDoorEscDelayMs : kEscDelayMs;
  // Five digits give at most 99999, so `ms` cannot overflow.
  if (!escdelay || escdelay->empty() || escdelay->size() > 5) return fallback;
  int ms = 0;
  for (const char c : *escdelay) {
    if (c < '0' || c > '9') return fallback;
    ms = ms * 10 + (c - '0');
  }
  return ms <= kMaxEscDelayMs ? ms : fallback;
}

}  // namespace vellum::platform
