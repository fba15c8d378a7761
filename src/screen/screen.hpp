// The 80 x 25 text screen as plain data: cells, a cursor and the screen text
// colour used by clearing and direct output. Nothing here knows a terminal;
// a presenter in terminal/ copies these cells out.
//
// Coordinates: `row` 0..24 and `col` 0..79, counted from the top-left cell.
// The design's own positions count from 1; the direct-output calls that take
// them (Locate) say so in their parameter names.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>

#include "screen/cell.hpp"

namespace vellum::screen {

class Screen {
 public:
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 25;

  Screen();

  // Inline: a page turn reads all 2,000 cells and writes over 1,000.
  const Cell& At(int row, int col) const {
    assert(row >= 0 && row < kHeight && col >= 0 && col < kWidth);
    return cells_[row][col];
  }
  // Every change goes through Set, so the screen can tell whether it changed.
  void Set(int row, int col, Cell cell) {
    assert(row >= 0 && row < kHeight && col >= 0 && col < kWidth);
    if (cells_[row][col] == cell) return;
    cells_[row][col] = cell;
    ++generation_;
  }

  // Direct screen output, the way the banner and the clearing steps use it.
  void Clear();  // every cell blank in the text colour, cursor top-left
  void SetColor(int foreground, int background);
  void SetTextAttr(std::uint8_t attr) { text_attr_ = attr; }
  std::uint8_t text_attr() const { return text_attr_; }
  void Locate(int row_no, int col_no);  // both counted from 1
  // Writes at the cursor in the text colour, wrapping at the right edge and
  // scrolling at the bottom; then moves to the start of the next row.
  void WriteLine(std::string_view text);
  void Write(std::string_view text);

  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }

  // Bumped by every change; a presenter skips an unchanged screen.
  std::uint64_t generation() const { return generation_; }

 private:
  void NewLine();
  void ScrollUp();

  Cell cells_[kHeight][kWidth];
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  std::uint8_t text_attr_ = kAttrNormal;
  std::uint64_t generation_ = 0;
};

}  // namespace vellum::screen
