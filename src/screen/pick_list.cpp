// The kit's pick list: a table of strings shown one per interior row of an
// open window, a page at a time, with a bar on the current item and a scroll
// bar on the window's right frame column.
#include <algorithm>
#include <optional>

#include "screen/window_kit.hpp"

namespace vellum::screen {
namespace {

constexpr std::uint8_t kArrowUp = 24;
constexpr std::uint8_t kArrowDown = 25;
constexpr std::uint8_t kShade = 177;
constexpr std::uint8_t kThumb = 219;

// Foreground and background change places, blink and intensity with them.
std::uint8_t Swapped(std::uint8_t attr) {
  return static_cast<std::uint8_t>(((attr & 0x0F) << 4) | (attr >> 4));
}

// Screen cells of the window the list runs in, counted from 0.
struct ListArea {
  int inner_top, inner_left, width, height;
  int frame_top, frame_left, frame_right;
};

class ListView {
 public:
  ListView(Screen& screen, ListArea area, std::span<const std::string> items, int count,
           std::uint8_t text_attr, std::uint8_t scroll_attr, int start)
      : screen_(screen),
        area_(area),
        items_(items),
        count_(count),
        text_attr_(text_attr),
        scroll_attr_(scroll_attr),
        current_(std::clamp(start, 0, count - 1)),
        page_first_(PageOf(current_)) {
    DrawPage();
    DrawScrollBar();
  }

  int current() const { return current_; }

  // Moves stop at the first and the last item; the page turns by whole pages.
  void MoveTo(int item) {
    item = std::clamp(item, 0, count_ - 1);
    if (PageOf(item) != page_first_) {
      current_ = item;
      page_first_ = PageOf(item);
      DrawPage();
    } else {
      const int previous = current_;
      current_ = item;
      DrawRow(previous - page_first_);
      DrawRow(current_ - page_first_);
    }
    DrawScrollBar();
  }

  void Move(const Key& key) {
    const int page = area_.height;
    if (key.IsExtended(scan::kUp)) MoveTo(current_ - 1);
    if (key.IsExtended(scan::kDown)) MoveTo(current_ + 1);
    if (key.IsExtended(scan::kPgUp)) MoveTo(current_ - page);
    if (key.IsExtended(scan::kPgDn)) MoveTo(current_ + page);
    if (key.IsExtended(scan::kHome)) MoveTo(0);
    if (key.IsExtended(scan::kEnd)) MoveTo(count_ - 1);
  }

  // The item shown on the interior row under a mouse cell, if any.
  std::optional<int> ItemAt(int row, int col) const {
    const int r = row - area_.inner_top;
    const int c = col - area_.inner_left;
    if (r < 0 || r >= area_.height || c < 0 || c >= area_.width) return std::nullopt;
    if (page_first_ + r >= count_) return std::nullopt;
    return page_first_ + r;
  }

  bool IsCancelCell(int row, int col) const {
    return row == area_.frame_top && col == area_.frame_left;
  }

  // A release on the scroll bar's arrows turns a page; the wheel moves the
  // bar by an item. True when the event was one of these.
  bool Scroll(const Key& key) {
    int step = 0;
    if (key.mouse == MouseAction::kWheelUp || key.mouse == MouseAction::kWheelDown) {
      step = key.mouse == MouseAction::kWheelUp ? -1 : 1;
    } else if (key.col == area_.frame_right && area_.height >= 2) {
      if (key.row == area_.inner_top) step = -area_.height;
      if (key.row == area_.inner_top + area_.height - 1) step = area_.height;
      if (step == 0) return false;
      // The press of a click on an arrow only waits for its release.
      if (key.mouse == MouseAction::kPress) return true;
    } else {
      return false;
    }
    MoveTo(current_ + step);
    return true;
  }

 private:
  int PageOf(int item) const { return item / area_.height * area_.height; }

  void DrawPage() {
    for (int r = 0; r < area_.height; ++r) DrawRow(r);
  }

  // A row past the last item is blank; the current item's row is the bar.
  void DrawRow(int r) {
    const int item = page_first_ + r;
    const std::string empty;
    const std::string& text = item < count_ ? items_[static_cast<std::size_t>(item)] : empty;
    const std::uint8_t attr = item == current_ ? Swapped(text_attr_) : text_attr_;
    for (int c = 0; c < area_.width; ++c) {
      const auto i = static_cast<std::size_t>(c);
      const auto ch = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '};
      screen_.Set(area_.inner_top + r, area_.inner_left + c, Cell{ch, attr});
    }
  }

  // Arrows on the first and last interior rows, shading between them and the
  // thumb on the shaded row that stands for the current item.
  void DrawScrollBar() {
    const int first = area_.inner_top;
    const int last = first + area_.height - 1;
    if (last - first < 1) return;
    const int col = area_.frame_right;
    screen_.Set(first, col, Cell{kArrowUp, Swapped(scroll_attr_)});
    screen_.Set(last, col, Cell{kArrowDown, Swapped(scroll_attr_)});
    const int shaded = area_.height - 2;
    if (shaded < 1) return;
    const int thumb = count_ > 1 ? first + 1 + current_ * (shaded - 1) / (count_ - 1) : first + 1;
    for (int row = first + 1; row < last; ++row)
      screen_.Set(row, col, Cell{row == thumb ? kThumb : kShade, scroll_attr_});
  }

  Screen& screen_;
  ListArea area_;
  std::span<const std::string> items_;
  int count_;
  std::uint8_t text_attr_, scroll_attr_;
  int current_;
  int page_first_;
};

}  // namespace

void WindowKit::PickList(int& window_no, int start_item, int scroll_attr, int item_count,
                         std::span<const std::string> items, int& index, int& status) {
  status = -1;
  const Window* w = Find(window_no);
  if (w == nullptr) return;
  if (item_count < 1 || items.size() < static_cast<std::size_t>(item_count)) {
    window_no = -1;
    return;
  }
  const ListArea area{w->InnerTop(), w->InnerLeft(), w->InnerWidth(), w->InnerHeight(),
                      w->top,        w->left,        w->right};
  ListView list(screen_, area, items, item_count, w->attr,
                static_cast<std::uint8_t>(scroll_attr & 0xFF), start_item);
  for (;;) {
    const Key key = keys_.Wait(true);
    if (key.IsChar(ch::kEnter)) {
      status = 1;
      break;
    }
    if (key.IsChar(ch::kEsc)) {
      status = 0;
      break;
    }
    if (!key.IsMouse()) {
      list.Move(key);
      continue;
    }
    if (list.Scroll(key)) continue;
    if (const auto item = list.ItemAt(key.row, key.col)) {
      list.MoveTo(*item);
      if (key.mouse == MouseAction::kRelease) {
        status = 1;
        break;
      }
    } else if (key.mouse == MouseAction::kRelease && list.IsCancelCell(key.row, key.col)) {
      status = 0;
      break;
    }
  }
  index = list.current();
}

}  // namespace vellum::screen
