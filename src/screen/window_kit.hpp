// The text-window kit: numbered, framed pop-up windows that save the cells they
// cover and put them back on close; writing at a position inside a window;
// window colours, line highlighting; bar menus and scrolling pick lists over a
// table of strings. It draws only into a Screen and reads keys only from a
// KeySource; it never touches a terminal.
//
// Positions: OpenWindow takes screen columns and rows counted from 1, outer
// box inclusive. Positions inside a window (LocateInWindow, HighlightLine,
// pick-list items) count from 0 at the interior's top-left cell. PopupMenu
// takes its top-left corner counted from 0.
//
// Status: an operation that fails writes -1 into its window-number argument:
// a window that is not open, a position or row outside the interior, and for
// OpenWindow a box off the screen or without an interior, a window number
// outside 1..32 or already open, a frame style other than 1 (single) and 2
// (double), or a save area too small for the window. A refused call changes
// nothing on the screen. Callers pass the same variable on, so a refused
// LocateInWindow makes the PrintInWindow after it write nothing either.
//
// A save area is the caller's: the kit writes into it on open and reads it on
// close, so it must outlive the window. Attributes are taken as their low byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "screen/cell.hpp"
#include "screen/key_source.hpp"
#include "screen/screen.hpp"

namespace vellum::screen {

inline constexpr int kFrameDouble = 2;               // the only frame style the program uses
inline constexpr std::uint8_t kHighlightAttr = 112;  // menu bar: black on light grey
inline constexpr int kMaxWindowNo = 32;              // 0 is the kit's own, for menus

class WindowKit {
 public:
  WindowKit(Screen& screen, KeySource& keys);

  void InitWindows(int& mode);  // forgets all windows
  void MouseReset(int& present, int& buttons);
  void HideMouse();

  // Saves the covered cells, draws the frame in `attr` with the title centred
  // in the top border between its marks (only when it has at most interior
  // width - 4 characters), clears the interior in `attr`, which becomes the
  // text attribute, and puts the cursor at the interior's top-left cell, in
  // wrap mode.
  void OpenWindow(int left, int top, int right, int bottom, int frame_style, int attr,
                  std::string_view title, std::span<Cell> save_area, int& window_no);
  void CloseWindow(int& window_no);  // writes the saved cells back
  void CloseAllWindows();            // forgets all windows, restoring nothing

  void SetWindowColor(int& window_no, int attr);
  // 1: characters beyond the interior's right edge are dropped; else lines wrap.
  void SetWindowMode(int& window_no, int value);
  void ClearWindow(int& window_no);
  void LocateInWindow(int& window_no, int col, int row);
  // "~", CR and LF break the line; a break on the bottom row scrolls the
  // interior up. Every other byte, control bytes included, is a glyph. In
  // wrap mode a row that is full goes on in the next row, so a full row and
  // then a break leave an empty row; in mode 1 the rest of it is dropped.
  void PrintInWindow(int& window_no, std::string_view text);
  void HighlightLine(int& window_no, int row);    // sets the intensity bit
  void UnhighlightLine(int& window_no, int row);  // clears it
  // Our own addition: swaps foreground and background of one interior row,
  // keeping the intensity bit on the foreground, so a bar drawn this way still
  // shows whether the line is highlighted. Applying it twice restores the row.
  void ReverseLine(int& window_no, int row);

  // A framed bar menu (kit window 0) with its top-left corner at `col`, `row`
  // (counted from 0), as wide as the longest item plus 4 and as tall as
  // `item_count` plus 2. `items[0]` is the title (none when empty), the items
  // are `items[1..item_count]`. Opens on item 1; Up/Down wrap around, Home,
  // End, and a character moves to the next item after the current one whose
  // first non-blank character it is. Enter or a mouse release on an item
  // chooses; Esc, or the character `extra_exit_keys` when it is not 0, gives
  // 0. Waits with the mouse wanted. Puts the covered cells back before it
  // returns. Returns the choice and writes it into `choice`: -1 when the menu
  // does not fit on the screen or the table is too short.
  int PopupMenu(int& choice, int extra_exit_keys, int frame_style, int frame_attr, int item_attr,
                int col, int row, int item_count, std::span<const std::string> items);

  // A scrolling pick list inside the open window `window_no`, one item per
  // interior row in the window's text attribute, a page of interior-height
  // items at a time, a scroll bar on the right frame column in `scroll_attr`.
  // `items[0]` is item 0. The bar starts on `start_item`. `index` receives the
  // item under the bar (counted from 0); `status` 1 on Enter or a mouse
  // release on an item, 0 on Esc or a release on the frame's top-left corner,
  // -1 when refused (window not open, or no items: `window_no` becomes -1).
  // The window is left as drawn; the caller closes it.
  void PickList(int& window_no, int start_item, int scroll_attr, int item_count,
                std::span<const std::string> items, int& index, int& status);

  bool IsOpen(int window_no) const;
  Screen& screen() { return screen_; }

 private:
  // One entry of the window table. Positions are 0-based screen cells of the
  // outer box, inclusive; the cursor is counted inside the interior.
  struct Window {
    bool open = false;
    int top = 0, left = 0, bottom = 0, right = 0;
    std::span<Cell> save;  // the caller's area, or the kit's own for menus
    std::uint8_t attr = kAttrNormal;
    bool drop_past_edge = false;  // mode 1
    int cursor_row = 0, cursor_col = 0;

    int InnerTop() const { return top + 1; }
    int InnerLeft() const { return left + 1; }
    int InnerWidth() const { return right - left - 1; }
    int InnerHeight() const { return bottom - top - 1; }
  };

  static bool IsFrameStyle(int style);  // 1 single line, 2 double line
  // The open window `window_no`, or nullptr after writing -1 into it.
  Window* Find(int& window_no);
  // Saves the covered cells, draws the frame and title, clears the interior.
  // The box and save area have been checked by the caller.
  void Open(Window& w, int frame_style, std::uint8_t frame_attr, std::uint8_t inner_attr,
            std::string_view title);
  void Restore(const Window& w);
  void DrawFrame(const Window& w, int frame_style, std::uint8_t attr, std::string_view title);
  void FillInteriorRow(const Window& w, int row, std::uint8_t attr);
  void Put(const Window& w, int row, int col, std::uint8_t ch, std::uint8_t attr);
  void PutChar(Window& w, std::uint8_t ch);
  static bool IsWrapPending(const Window& w);
  void BreakLine(Window& w);
  void ScrollUp(Window& w);
  template <typename Change>
  void ChangeRowAttrs(int& window_no, int row, Change change);

  static constexpr int kMenuWindow = 0;

  Screen& screen_;
  KeySource& keys_;
  std::array<Window, kMaxWindowNo + 1> windows_{};
  std::array<Cell, Screen::kWidth * Screen::kHeight> menu_save_{};
};

// LocateInWindow then PrintInWindow with the same window-number variable.
void PutWindowText(WindowKit& kit, int& window_no, int col, int row, std::string_view text);

}  // namespace vellum::screen
