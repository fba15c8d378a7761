// Reading a Screen back in tests: text as UTF-8 rows, attributes as a map
// beside it, and a cell-by-cell comparison.
//
// Rectangles count rows and columns from 0, as the Screen does; Box() turns a
// box given the way OpenWindow takes it (columns and rows counted from 1,
// inclusive) into one:
//
//   EXPECT_EQ(Rows(screen, Box(26, 11, 49, 11)), "╔═══╡ Select CD-ROM ╞═══╗");
//   EXPECT_EQ(Attrs(screen, Box(27, 12, 48, 12), {{112, '#'}}), std::string(22, '#'));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "screen/screen.hpp"
#include "text/cp437.hpp"

namespace vellum::fakes {

struct Rect {
  int row = 0, col = 0, width = 0, height = 0;
};

inline Rect Box(int left, int top, int right, int bottom) {
  return Rect{top - 1, left - 1, right - left + 1, bottom - top + 1};
}

namespace detail {
template <typename PerCell>
std::string MapCells(const screen::Screen& s, Rect r, PerCell per_cell) {
  std::string out;
  for (int row = r.row; row < r.row + r.height; ++row) {
    if (row != r.row) out += '\n';
    for (int col = r.col; col < r.col + r.width; ++col) per_cell(out, s.At(row, col));
  }
  return out;
}

inline void AppendHex(std::string& out, std::uint8_t attr) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", attr);
  out += hex;
}
}  // namespace detail

// The text of a rectangle, one UTF-8 row per screen row, joined by "\n".
inline std::string Rows(const screen::Screen& s, Rect r) {
  return detail::MapCells(s, r, [](std::string& out, const screen::Cell& cell) {
    text::AppendUtf8(out, text::Cp437ToUnicode(cell.ch));
  });
}
inline std::string Rows(const screen::Screen& s, int row, int col, int width, int height = 1) {
  return Rows(s, Rect{row, col, width, height});
}

// The attributes of a rectangle, two hex digits per cell ("4E" for 78).
inline std::string Attrs(const screen::Screen& s, Rect r) {
  return detail::MapCells(
      s, r, [](std::string& out, const screen::Cell& cell) { detail::AppendHex(out, cell.attr); });
}
inline std::string Attrs(const screen::Screen& s, int row, int col, int width, int height = 1) {
  return Attrs(s, Rect{row, col, width, height});
}

// The attributes of a rectangle, one symbol per cell from `legend`; an
// attribute the legend does not name shows as "?".
inline std::string Attrs(const screen::Screen& s, Rect r, const std::map<int, char>& legend) {
  return detail::MapCells(s, r, [&](std::string& out, const screen::Cell& cell) {
    const auto it = legend.find(cell.attr);
    out += it == legend.end() ? '?' : it->second;
  });
}

// Passes when both screens hold the same cells; otherwise names the first
// cell that differs and how many do.
inline ::testing::AssertionResult SameCells(const screen::Screen& expected,
                                            const screen::Screen& actual) {
  int differing = 0;
  std::string first;
  for (int row = 0; row < screen::Screen::kHeight; ++row)
    for (int col = 0; col < screen::Screen::kWidth; ++col) {
      const screen::Cell& e = expected.At(row, col);
      const screen::Cell& a = actual.At(row, col);
      if (e == a) continue;
      if (differing++ == 0)
        first = "row " + std::to_string(row) + " col " + std::to_string(col) + ": expected " +
                std::to_string(e.ch) + "/" + std::to_string(e.attr) + ", got " +
                std::to_string(a.ch) + "/" + std::to_string(a.attr);
    }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " cells differ, first at " << first;
}

// Fills every cell with a glyph and an attribute that vary from cell to cell,
// so that a cell put back in the wrong place shows up.
inline void FillPattern(screen::Screen& s) {
  for (int row = 0; row < screen::Screen::kHeight; ++row)
    for (int col = 0; col < screen::Screen::kWidth; ++col)
      s.Set(row, col,
            screen::Cell{static_cast<std::uint8_t>(0x21 + (row * 7 + col) % 94),
                         static_cast<std::uint8_t>((row * 31 + col * 3) % 256)});
}

}  // namespace vellum::fakes
