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
// Status: an operation that fails writes -1 into its window-number argument
// (for OpenWindow: a bad box, a window number outside 1..32, or a save area too
// small for the window). Callers pass the same variable on, so a refused
// LocateInWindow makes the PrintInWindow after it write nothing either.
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
  // interior up. Every other byte is a glyph.
  void PrintInWindow(int& window_no, std::string_view text);
  void HighlightLine(int& window_no, int row);    // sets the intensity bit
  void UnhighlightLine(int& window_no, int row);  // clears it
  // Our own addition: swaps foreground and background of one interior row,
  // keeping the intensity bit on the foreground, so a bar drawn this way still
  // shows whether the line is highlighted. Applying it twice restores the row.
  void ReverseLine(int& window_no, int row);

  // A framed bar menu (kit window 0). Returns the chosen item (1..item_count)
  // and writes it into `choice`; 0 on Esc.
  int PopupMenu(int& choice, int extra_exit_keys, int frame_style, int frame_attr, int item_attr,
                int col, int row, int item_count, std::span<const std::string> items);

  // A scrolling pick list inside the open window `window_no`, one item per
  // interior row, a scroll bar on the right frame column. `index` receives the
  // item under the bar (counted from 0); `status` 1 on Enter, 0 on Esc.
  void PickList(int& window_no, int start_item, int scroll_attr, int item_count,
                std::span<const std::string> items, int& index, int& status);

  bool IsOpen(int window_no) const;
  Screen& screen() { return screen_; }

 private:
  Screen& screen_;
  KeySource& keys_;
};

// The column at which a text of `length` starts when centred between `left`
// and `right`: RoundEven((right - left - 1) / 2) - RoundEven(length / 2), an
// exact half going to the even neighbour.
int CentreColumn(int left, int right, int length);

// LocateInWindow then PrintInWindow with the same window-number variable.
void PutWindowText(WindowKit& kit, int& window_no, int col, int row, std::string_view text);

}  // namespace vellum::screen
