/*
 * Draws numbered, framed windows straight onto the shared screen. Opening one copies the cells
 * under it into a save area, then draws the frame and a blank interior; closing copies them back,
 * so overlapping windows must be closed in reverse order of opening. In between, printing runs
 * from a cursor kept per window and wraps and scrolls inside the frame. Calls report a bad window
 * number or position by setting the caller's number variable to -1, after which further calls with
 * that variable do nothing.
 */
#include "screen/window_kit.hpp"

#include <cmath>

namespace vellum::screen {
namespace {

struct FrameGlyphs {
  std::uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
  std::uint8_t title_left, title_right;  // the marks either side of a title
};

constexpr FrameGlyphs kSingleFrame = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xB4, 0xC3};
constexpr FrameGlyphs kDoubleFrame = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xB5, 0xC6};
constexpr int kFrameSingle = 1;

const FrameGlyphs& GlyphsFor(int style) {
  return style == kFrameSingle ? kSingleFrame : kDoubleFrame;
}

// Each of these breaks a line by itself, so a CR LF pair breaks twice.
bool IsLineBreak(char c) { return c == '~' || c == '\r' || c == '\n'; }

// A box counted from 1, inclusive, that lies on the screen and has at least
// one interior cell.
bool IsGoodBox(int left, int top, int right, int bottom) {
  // A difference of 2 means three columns or rows: two for the frame and one for the interior.
  return left >= 1 && top >= 1 && right <= Screen::kWidth && bottom <= Screen::kHeight &&
         right - left >= 2 && bottom - top >= 2;
}

std::size_t CellsOf(int left, int top, int right, int bottom) {
  return static_cast<std::size_t>(right - left + 1) * static_cast<std::size_t>(bottom - top + 1);
}

std::uint8_t AttrByte(int attr) { return static_cast<std::uint8_t>(attr & 0xFF); }

}  // namespace

WindowKit::WindowKit(Screen& screen, KeySource& keys) : screen_(screen), keys_(keys) {}

void WindowKit::InitWindows(int& /*mode*/) { CloseAllWindows(); }

// No pointing device is reached through the kit: the terminal's mouse events
// arrive as keys. Nothing to reset, so both results say "none".
void WindowKit::MouseReset(int& present, int& buttons) {
  present = 0;
  buttons = 0;
}

// The terminal draws no pointer of its own.
void WindowKit::HideMouse() {}

bool WindowKit::IsFrameStyle(int style) { return style == kFrameSingle || style == kFrameDouble; }

bool WindowKit::IsOpen(int window_no) const {
  return window_no >= 0 && window_no <= kMaxWindowNo && windows_[window_no].open;
}

WindowKit::Window* WindowKit::Find(int& window_no) {
  if (!IsOpen(window_no)) {
    // This overwrites the caller's own variable, which is how a failed call is reported.
    window_no = -1;
    return nullptr;
  }
  return &windows_[window_no];
}

void WindowKit::OpenWindow(int left, int top, int right, int bottom, int frame_style, int attr,
                           std::string_view title, std::span<Cell> save_area, int& window_no) {
  // Number 0 is refused because the kit keeps that window for its own menu. All checks come before
  // the first change, so a refused call leaves the screen and the window table untouched.
  if (window_no < 1 || window_no > kMaxWindowNo || windows_[window_no].open ||
      !IsGoodBox(left, top, right, bottom) || !IsFrameStyle(frame_style) ||
      save_area.size() < CellsOf(left, top, right, bottom)) {
    window_no = -1;
    return;
  }
  Window& w = windows_[window_no];
  w = Window{};
  w.top = top - 1;
  w.left = left - 1;
  w.bottom = bottom - 1;
  w.right = right - 1;
  // The area holds the only copy of the covered cells, so the caller must keep it alive and
  // unchanged until the window is closed.
  w.save = save_area;
  Open(w, frame_style, AttrByte(attr), AttrByte(attr), title);
}

void WindowKit::Open(Window& w, int frame_style, std::uint8_t frame_attr, std::uint8_t inner_attr,
                     std::string_view title) {
  // Saving has to come before any drawing, or the frame itself would be saved. Cells go row by row
  // from the top left, the order in which Restore reads them.
  std::size_t i = 0;
  for (int row = w.top; row <= w.bottom; ++row)
    for (int col = w.left; col <= w.right; ++col) w.save[i++] = screen_.At(row, col);
  w.open = true;
  w.attr = inner_attr;
  DrawFrame(w, frame_style, frame_attr, title);
  for (int row = 0; row < w.InnerHeight(); ++row) FillInteriorRow(w, row, inner_attr);
}

void WindowKit::DrawFrame(const Window& w, int frame_style, std::uint8_t attr,
                          std::string_view title) {
  const FrameGlyphs& g = GlyphsFor(frame_style);
  for (int col = w.left + 1; col < w.right; ++col) {
    screen_.Set(w.top, col, Cell{g.horizontal, attr});
    screen_.Set(w.bottom, col, Cell{g.horizontal, attr});
  }
  for (int row = w.top + 1; row < w.bottom; ++row) {
    screen_.Set(row, w.left, Cell{g.vertical, attr});
    screen_.Set(row, w.right, Cell{g.vertical, attr});
  }
  screen_.Set(w.top, w.left, Cell{g.top_left, attr});
  screen_.Set(w.top, w.right, Cell{g.top_right, attr});
  screen_.Set(w.bottom, w.left, Cell{g.bottom_left, attr});
  screen_.Set(w.bottom, w.right, Cell{g.bottom_right, attr});

  const int length = static_cast<int>(title.size());
  // A title needs four interior columns beyond its own length and is left out, not cut, when it
  // doesn't fit: an interior of 20 takes at most 16 characters.
  if (length == 0 || length > w.InnerWidth() - 4) return;
  // The marked title ("mark, blank, title, blank, mark") starts this many
  // interior columns in; a leftover odd column goes to the right-hand side.
  int col = w.InnerLeft() + (w.InnerWidth() - 3 - length) / 2;
  screen_.Set(w.top, col++, Cell{g.title_left, attr});
  screen_.Set(w.top, col++, Cell{' ', attr});
  for (char c : title) screen_.Set(w.top, col++, Cell{static_cast<std::uint8_t>(c), attr});
  screen_.Set(w.top, col++, Cell{' ', attr});
  screen_.Set(w.top, col, Cell{g.title_right, attr});
}

void WindowKit::FillInteriorRow(const Window& w, int row, std::uint8_t attr) {
  for (int col = 0; col < w.InnerWidth(); ++col) Put(w, row, col, ' ', attr);
}

void WindowKit::Put(const Window& w, int row, int col, std::uint8_t ch, std::uint8_t attr) {
  screen_.Set(w.InnerTop() + row, w.InnerLeft() + col, Cell{ch, attr});
}

void WindowKit::Restore(const Window& w) {
  std::size_t i = 0;
  for (int row = w.top; row <= w.bottom; ++row)
    for (int col = w.left; col <= w.right; ++col) screen_.Set(row, col, w.save[i++]);
}

void WindowKit::CloseWindow(int& window_no) {
  Window* w = Find(window_no);
  if (w == nullptr) return;
  Restore(*w);
  *w = Window{};
}

// Only the records are reset. Covered cells are not put back, so whatever the windows drew stays
// on the screen.
void WindowKit::CloseAllWindows() { windows_.fill(Window{}); }

void WindowKit::SetWindowColor(int& window_no, int attr) {
  // Cells already drawn keep their colour; the new one applies to later printing, clearing and
  // scrolled-in rows.
  if (Window* w = Find(window_no)) w->attr = AttrByte(attr);
}

void WindowKit::SetWindowMode(int& window_no, int value) {
  if (Window* w = Find(window_no)) w->drop_past_edge = value == 1;
}

void WindowKit::ClearWindow(int& window_no) {
  Window* w = Find(window_no);
  if (w == nullptr) return;
  for (int row = 0; row < w->InnerHeight(); ++row) FillInteriorRow(*w, row, w->attr);
  w->cursor_row = 0;
  w->cursor_col = 0;
}

void WindowKit::LocateInWindow(int& window_no, int col, int row) {
  Window* w = Find(window_no);
  if (w == nullptr) return;
  // The window stays open and its cursor stays put; only the caller's number turns to -1.
  if (col < 0 || col >= w->InnerWidth() || row < 0 || row >= w->InnerHeight()) {
    window_no = -1;
    return;
  }
  w->cursor_row = row;
  w->cursor_col = col;
}

void WindowKit::PrintInWindow(int& window_no, std::string_view text) {
  Window* w = Find(window_no);
  if (w == nullptr) return;
  for (char c : text) {
    if (IsLineBreak(c)) {
      // A pending wrap is carried out first, then the break itself. In an interior 10 wide,
      // printing ten characters from the start of row 0, then "~A", puts A on row 2 and leaves row
      // 1 empty.
      if (IsWrapPending(*w)) BreakLine(*w);
      BreakLine(*w);
    } else {
      PutChar(*w, static_cast<std::uint8_t>(c));
    }
  }
}

// After the last column of a row has been written the cursor stands past the
// edge. In wrap mode the text goes on in the next row, so a row filled
// exactly and then broken leaves an empty row; the move is made only when
// more output comes, so that filling the bottom row does not scroll yet. In
// mode 1 everything up to the next break is dropped.
bool WindowKit::IsWrapPending(const Window& w) {
  return !w.drop_past_edge && w.cursor_col >= w.InnerWidth();
}

void WindowKit::PutChar(Window& w, std::uint8_t ch) {
  if (w.cursor_col >= w.InnerWidth()) {
    if (w.drop_past_edge) return;
    BreakLine(w);
  }
  Put(w, w.cursor_row, w.cursor_col, ch, w.attr);
  ++w.cursor_col;
}

void WindowKit::BreakLine(Window& w) {
  w.cursor_col = 0;
  // On the bottom row the cursor stays where it is and the text moves up beneath it instead.
  if (w.cursor_row == w.InnerHeight() - 1) {
    ScrollUp(w);
  } else {
    ++w.cursor_row;
  }
}

void WindowKit::ScrollUp(Window& w) {
  for (int row = 1; row < w.InnerHeight(); ++row)
    for (int col = 0; col < w.InnerWidth(); ++col) {
      // Going from the top down, each row is read before it is overwritten. Whole cells move, so
      // the lines keep their colours.
      const Cell below = screen_.At(w.InnerTop() + row, w.InnerLeft() + col);
      screen_.Set(w.InnerTop() + row - 1, w.InnerLeft() + col, below);
    }
  FillInteriorRow(w, w.InnerHeight() - 1, w.attr);
}

// Recolours a row from the attributes now on the screen, keeping its characters. The window's own
// attribute is not touched, so text printed there later comes out in the ordinary colour.
template <typename Change>
void WindowKit::ChangeRowAttrs(int& window_no, int row, Change change) {
  Window* w = Find(window_no);
  if (w == nullptr) return;
  if (row < 0 || row >= w->InnerHeight()) {
    window_no = -1;
    return;
  }
  for (int col = 0; col < w->InnerWidth(); ++col) {
    const Cell cell = screen_.At(w->InnerTop() + row, w->InnerLeft() + col);
    Put(*w, row, col, cell.ch, change(cell.attr));
  }
}

void WindowKit::HighlightLine(int& window_no, int row) {
  ChangeRowAttrs(window_no, row,
                 [](std::uint8_t attr) { return static_cast<std::uint8_t>(attr | kIntensityBit); });
}

void WindowKit::UnhighlightLine(int& window_no, int row) {
  ChangeRowAttrs(window_no, row, [](std::uint8_t attr) {
    // This clears the bit whatever set it, so a row that was bright before HighlightLine ends up
    // dim.
    return static_cast<std::uint8_t>(attr & ~kIntensityBit);
  });
}

void WindowKit::ReverseLine(int& window_no, int row) {
  // Only the three-bit colours change places; blink and intensity stay in their bits. Attribute 30
  // (foreground 14, background 1) becomes 96 + 8 + 1 = 105, and a second call turns 105 back into
  // 30.
  ChangeRowAttrs(window_no, row, [](std::uint8_t attr) {
    const int blink = attr & 0x80;
    const int intensity = attr & kIntensityBit;
    const int foreground = attr & 0x07;
    const int background = (attr >> 4) & 0x07;
    return static_cast<std::uint8_t>(blink | (foreground << 4) | intensity | background);
  });
}

void PutWindowText(WindowKit& kit, int& window_no, int col, int row, std::string_view text) {
  // A position outside the interior sets window_no to -1 here, so the print that follows writes
  // nothing rather than writing at the old cursor.
  kit.LocateInWindow(window_no, col, row);
  kit.PrintInWindow(window_no, text);
}

}  // namespace vellum::screen
