// One character cell of the text screen: a CP437 byte and a DOS attribute
// (foreground + 16 x background, +128 for blink). The screen model, the window
// kit's save areas and the presenter all speak in these cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vellum::screen {

inline constexpr std::uint8_t kAttrNormal = 7;  // light grey on black
inline constexpr std::uint8_t kIntensityBit = 8;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kAttrNormal;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A caller-owned area the window kit saves covered cells into. Its size is
// fixed; the kit refuses a window that would not fit.
template <std::size_t N>
using SaveArea = std::array<Cell, N>;

}  // namespace vellum::screen
