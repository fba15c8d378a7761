/*
 * Keeps the cell grid and moves the cursor for direct output, which wraps at the right edge and
 * scrolls at the bottom.
 */
#include "screen/screen.hpp"

#include <cassert>

namespace vellum::screen {

Screen::Screen() { Clear(); }

void Screen::Clear() {
  for (auto& row : cells_)
    for (auto& cell : row) cell = Cell{' ', text_attr_};
  cursor_row_ = 0;
  cursor_col_ = 0;
  ++generation_;
}

void Screen::SetColor(int foreground, int background) {
  // Foregrounds 16 to 31 are the blinking forms of 0 to 15.
  const int blink = (foreground & 0x10) ? 0x80 : 0;
  // Foreground 30 on background 1 gives 14 + 16 + 128 = 158, blinking yellow on blue.
  text_attr_ = static_cast<std::uint8_t>((foreground & 0x0F) + 16 * (background & 0x07) + blink);
}

void Screen::Locate(int row_no, int col_no) {
  assert(row_no >= 1 && row_no <= kHeight && col_no >= 1 && col_no <= kWidth);
  cursor_row_ = row_no - 1;
  cursor_col_ = col_no - 1;
}

void Screen::Write(std::string_view text) {
  for (char c : text) {
    // The wrap waits for another character, so WriteLine with exactly 80 from column 0 moves down
    // one row, not two.
    if (cursor_col_ == kWidth) NewLine();
    Set(cursor_row_, cursor_col_, Cell{static_cast<std::uint8_t>(c), text_attr_});
    ++cursor_col_;
  }
}

void Screen::WriteLine(std::string_view text) {
  Write(text);
  NewLine();
}

void Screen::NewLine() {
  cursor_col_ = 0;
  if (cursor_row_ == kHeight - 1) {
    ScrollUp();
  } else {
    ++cursor_row_;
  }
}

void Screen::ScrollUp() {
  for (int row = 1; row < kHeight; ++row)
    for (int col = 0; col < kWidth; ++col) cells_[row - 1][col] = cells_[row][col];
  for (int col = 0; col < kWidth; ++col) cells_[kHeight - 1][col] = Cell{' ', text_attr_};
  // The rows were copied without Set, so the change must be counted here.
  ++generation_;
}

}  // namespace vellum::screen
