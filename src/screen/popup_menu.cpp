// The kit's bar menu: a framed list of items in the kit's own window 0, one
// item highlighted, chosen with the keyboard or the mouse. The menu puts back
// what it covered before it returns.
#include <algorithm>
#include <optional>

#include "screen/window_kit.hpp"
#include "text/letter_case.hpp"

namespace vellum::screen {
namespace {

std::uint8_t Upper(std::uint8_t c) {
  return static_cast<std::uint8_t>(text::UpperCase(static_cast<char>(c)));
}

// The first character of an item that is not a blank, in upper case.
std::optional<std::uint8_t> Initial(const std::string& item) {
  const auto pos = item.find_first_not_of(' ');
  if (pos == std::string::npos) return std::nullopt;
  return Upper(static_cast<std::uint8_t>(item[pos]));
}

// The next item after `current` (wrapping past the last) whose initial is
// `c`; never `current` itself, so typing its own initial leaves it where it is.
std::optional<int> NextWithInitial(std::span<const std::string> items, int count, int current,
                                   std::uint8_t c) {
  for (int step = 1; step < count; ++step) {
    const int item = (current - 1 + step) % count + 1;
    if (Initial(items[static_cast<std::size_t>(item)]) == Upper(c)) return item;
  }
  return std::nullopt;
}

std::size_t LongestItem(std::span<const std::string> items, int count) {
  std::size_t longest = 0;
  for (int i = 1; i <= count; ++i)
    longest = std::max(longest, items[static_cast<std::size_t>(i)].size());
  return longest;
}

// The items inside the open menu window and the highlight among them.
class MenuBar {
 public:
  MenuBar(Screen& screen, int inner_top, int inner_left, int inner_width,
          std::span<const std::string> items, int count, std::uint8_t item_attr)
      : screen_(screen),
        inner_top_(inner_top),
        inner_left_(inner_left),
        inner_width_(inner_width),
        items_(items),
        count_(count),
        item_attr_(item_attr) {
    for (int item = 1; item <= count_; ++item) Draw(item, item == current_);
  }

  int current() const { return current_; }

  void MoveTo(int item) {
    Draw(current_, false);
    current_ = item;
    Draw(current_, true);
  }

  // The keyboard's moves; any other key changes nothing.
  void Move(const Key& key) {
    if (key.IsExtended(scan::kDown)) {
      MoveTo(current_ % count_ + 1);
    } else if (key.IsExtended(scan::kUp)) {
      MoveTo(current_ == 1 ? count_ : current_ - 1);
    } else if (key.IsExtended(scan::kHome)) {
      MoveTo(1);
    } else if (key.IsExtended(scan::kEnd)) {
      MoveTo(count_);
    } else if (key.IsChar()) {
      if (const auto item = NextWithInitial(items_, count_, current_, key.code)) MoveTo(*item);
    }
  }

  // The item whose interior row holds the mouse cell.
  std::optional<int> ItemAt(int row, int col) const {
    const int r = row - inner_top_;
    const int c = col - inner_left_;
    if (r < 0 || r >= count_ || c < 0 || c >= inner_width_) return std::nullopt;
    return r + 1;
  }

 private:
  // The whole interior row takes the bar's attribute, not just the words.
  void Draw(int item, bool highlighted) {
    const std::string& text = items_[static_cast<std::size_t>(item)];
    const std::uint8_t attr = highlighted ? kHighlightAttr : item_attr_;
    for (int c = 0; c < inner_width_; ++c) {
      const auto i = static_cast<std::size_t>(c);
      const auto ch = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '};
      screen_.Set(inner_top_ + item - 1, inner_left_ + c, Cell{ch, attr});
    }
  }

  Screen& screen_;
  int inner_top_, inner_left_, inner_width_;
  std::span<const std::string> items_;
  int count_;
  std::uint8_t item_attr_;
  int current_ = 1;
};

template <typename F>
struct ScopeExit {
  F f;
  ~ScopeExit() { f(); }
};
// clang before 17 deduces no template arguments for an aggregate by itself.
template <typename F>
ScopeExit(F) -> ScopeExit<F>;

}  // namespace

int WindowKit::PopupMenu(int& choice, int extra_exit_keys, int frame_style, int frame_attr,
                         int item_attr, int col, int row, int item_count,
                         std::span<const std::string> items) {
  choice = -1;
  if (item_count < 1 || items.size() <= static_cast<std::size_t>(item_count) ||
      !IsFrameStyle(frame_style) || windows_[kMenuWindow].open)
    return choice;
  const auto longest = LongestItem(items, item_count);
  const int width = static_cast<int>(std::min<std::size_t>(longest, Screen::kWidth)) + 4;
  const int height = item_count + 2;
  if (col < 0 || row < 0 || col + width > Screen::kWidth || row + height > Screen::kHeight)
    return choice;

  Window& w = windows_[kMenuWindow];
  w = Window{};
  w.top = row;
  w.left = col;
  w.bottom = row + height - 1;
  w.right = col + width - 1;
  w.save = menu_save_;
  const auto item_byte = static_cast<std::uint8_t>(item_attr & 0xFF);
  Open(w, frame_style, static_cast<std::uint8_t>(frame_attr & 0xFF), item_byte, items[0]);
  // Also when waiting for a key is interrupted: the menu is the kit's own.
  const ScopeExit close{[&] {
    Restore(w);
    w = Window{};
  }};

  MenuBar bar(screen_, w.InnerTop(), w.InnerLeft(), w.InnerWidth(), items, item_count, item_byte);
  const auto is_exit_key = [&](const Key& key) {
    return key.IsChar(ch::kEsc) ||
           (extra_exit_keys != 0 && key.IsChar() && key.code == (extra_exit_keys & 0xFF));
  };
  for (;;) {
    const Key key = keys_.Wait(true);
    if (key.IsMouse() && key.mouse == MouseAction::kWheelUp) {
      bar.Move(Key::Extended(scan::kUp));
    } else if (key.IsMouse() && key.mouse == MouseAction::kWheelDown) {
      bar.Move(Key::Extended(scan::kDown));
    } else if (key.IsMouse()) {
      // The press only moves the highlight; the release chooses on its own,
      // since it may arrive without its press.
      if (const auto item = bar.ItemAt(key.row, key.col)) {
        bar.MoveTo(*item);
        if (key.mouse == MouseAction::kRelease) break;
      }
    } else if (key.IsChar(ch::kEnter)) {
      break;
    } else if (is_exit_key(key)) {
      choice = 0;
      return choice;
    } else {
      bar.Move(key);
    }
  }
  choice = bar.current();
  return choice;
}

}  // namespace vellum::screen
