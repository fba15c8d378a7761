// How long the bytes of one key's escape sequence may take to arrive after its
// ESC: the terminal reads Esc alone after it, and the fatal report drops what
// follows a key within it.
#pragma once

namespace vellum::platform {

inline constexpr int kEscDelayMs = 25;

}  // namespace vellum::platform
