// The window kit driven by arbitrary operations, text and keys. The input is
// read as a script: an operation, its arguments (boxes, window numbers, save
// area sizes, positions, text, menu and list tables, partly off the screen or
// out of range on purpose), and for menus and pick lists the keys they read,
// then Esc once the input runs out. What must hold after every step:
//  - a refused call leaves the screen as it was;
//  - an operation on a window changes no cell outside that window's interior
//    (a pick list also draws its scroll bar on the right frame column), and
//    a menu puts back every cell it covered;
//  - closing a window gives back exactly the cells it covered when it opened;
//  - with every window closed in the order opposite to opening, the screen
//    is the one the run began with;
//  - menus and pick lists return a choice, index and status in range.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "screen/key.hpp"
#include "screen/key_source.hpp"
#include "screen/screen.hpp"
#include "screen/window_kit.hpp"

namespace {

using namespace vellum::screen;

constexpr int kMaxSteps = 48;
constexpr int kMaxKeysPerWait = 64;
constexpr std::size_t kMaxText = 200;
constexpr std::size_t kLargestSaveArea = 2001;  // the program's largest

// Plays keys from the fuzz input; Esc for every read once the input is used
// up, or after kMaxKeysPerWait reads in one menu, so that every menu ends.
class FuzzKeys final : public KeySource {
 public:
  explicit FuzzKeys(FuzzedDataProvider& input) : input_(input) {}

  void StartMenu() { reads_ = 0; }

  Key Wait(bool /*mouse*/) override { return Next(); }
  std::optional<Key> Poll() override { return Next(); }

 private:
  Key Next() {
    if (input_.remaining_bytes() == 0 || ++reads_ > kMaxKeysPerWait) return Key::Char(ch::kEsc);
    static constexpr std::uint8_t kScanCodes[] = {
        scan::kUp,  scan::kDown, scan::kPgUp,  scan::kPgDn, scan::kHome,
        scan::kEnd, scan::kLeft, scan::kRight, scan::kF1,   scan::kDel};
    static constexpr std::uint8_t kChars[] = {ch::kEnter, ch::kEsc, ch::kSpace, 'c', 'd', 'D', ' '};
    switch (input_.ConsumeIntegralInRange(0, 5)) {
      case 0:
        return Key::Char(input_.ConsumeIntegral<std::uint8_t>());
      case 5:
        return Key::Char(input_.PickValueInArray(kChars));
      case 1:
        return Key::Extended(input_.PickValueInArray(kScanCodes));
      case 2:
        return Key::Extended(input_.ConsumeIntegral<std::uint8_t>());
      default: {
        const auto action =
            input_.PickValueInArray({MouseAction::kPress, MouseAction::kRelease,
                                     MouseAction::kWheelUp, MouseAction::kWheelDown});
        const int row = input_.ConsumeIntegralInRange(-2, Screen::kHeight + 1);
        const int col = input_.ConsumeIntegralInRange(-2, Screen::kWidth + 1);
        return Key::Mouse(action, row, col);
      }
    }
  }

  FuzzedDataProvider& input_;
  int reads_ = 0;
};

// A box as OpenWindow takes it: screen columns and rows counted from 1.
struct Box {
  int left, top, right, bottom;
  bool Holds(int row, int col) const {
    return row >= top - 1 && row <= bottom - 1 && col >= left - 1 && col <= right - 1;
  }
  int InnerWidth() const { return right - left - 1; }
  int InnerHeight() const { return bottom - top - 1; }
  Box Interior() const { return {left + 1, top + 1, right - 1, bottom - 1}; }
  // The interior and, beside it, the right frame column, where a pick list
  // draws its scroll bar.
  Box InteriorAndScrollBar() const { return {left + 1, top + 1, right, bottom - 1}; }
};

// Where an operation on a window may draw.
enum class Reach { kInterior, kScrollBar };

struct OpenedWindow {
  int window_no;
  Box box;
  std::unique_ptr<std::vector<Cell>> save_area;  // must stay where it is while open
  Screen covered;                                // the screen when it opened
};

bool SameCells(const Screen& a, const Screen& b, const Box* except = nullptr) {
  for (int row = 0; row < Screen::kHeight; ++row)
    for (int col = 0; col < Screen::kWidth; ++col)
      if ((except == nullptr || !except->Holds(row, col)) && !(a.At(row, col) == b.At(row, col)))
        return false;
  return true;
}

bool SameInside(const Screen& a, const Screen& b, const Box& box) {
  for (int row = box.top - 1; row <= box.bottom - 1; ++row)
    for (int col = box.left - 1; col <= box.right - 1; ++col)
      if (!(a.At(row, col) == b.At(row, col))) return false;
  return true;
}

void FillPattern(Screen& screen) {
  for (int row = 0; row < Screen::kHeight; ++row)
    for (int col = 0; col < Screen::kWidth; ++col)
      screen.Set(row, col,
                 Cell{static_cast<std::uint8_t>(row * 7 + col * 3),
                      static_cast<std::uint8_t>(row * 31 + col * 5)});
}

// Mostly short items, as menus and lists have; now and then one too wide.
std::vector<std::string> Table(FuzzedDataProvider& input) {
  std::vector<std::string> items(input.ConsumeIntegralInRange<std::size_t>(0, 30));
  const std::size_t longest = input.ConsumeIntegralInRange(0, 7) == 0 ? 90 : 20;
  for (std::string& item : items) item = input.ConsumeRandomLengthString(longest);
  return items;
}

// Mostly the table's own size; now and then one that does not match it.
int ItemCount(FuzzedDataProvider& input, const std::vector<std::string>& items) {
  const int size = static_cast<int>(items.size());
  return input.ConsumeBool() ? size : input.ConsumeIntegralInRange(-1, size + 1);
}

class Run {
 public:
  explicit Run(FuzzedDataProvider& input) : input_(input), keys_(input), kit_(screen_, keys_) {
    FillPattern(screen_);
    first_ = screen_;
  }

  void Steps() {
    for (int step = 0; step < kMaxSteps && input_.remaining_bytes() > 0; ++step) Step();
  }

  // Closes what is still open, newest first, and compares with the start.
  void CloseEverything() {
    while (!open_.empty()) CloseAt(open_.size() - 1);
    if (in_order_) FUZZ_CHECK(SameCells(screen_, first_));
  }

 private:
  void Step() {
    switch (input_.ConsumeIntegralInRange(0, 12)) {
      case 0:
      case 1:
        return Open();
      case 2:
        return Close();
      case 3:
        return OnWindow([&](int& no) { kit_.SetWindowColor(no, input_.ConsumeIntegral<int>()); });
      case 4:
        return OnWindow(
            [&](int& no) { kit_.SetWindowMode(no, input_.ConsumeIntegralInRange(0, 2)); });
      case 5:
        return OnWindow([&](int& no) { kit_.ClearWindow(no); });
      case 6:
        return OnWindow([&](int& no) { kit_.PrintInWindow(no, Text()); });
      case 7:
        return OnWindow([&](int& no) {
          const int col = input_.ConsumeIntegralInRange(-2, 80);
          const int row = input_.ConsumeIntegralInRange(-2, 25);
          PutWindowText(kit_, no, col, row, Text());
        });
      case 8:
        return OnWindow([&](int& no) {
          const int row = input_.ConsumeIntegralInRange(-2, 25);
          switch (input_.ConsumeIntegralInRange(0, 2)) {
            case 0:
              return kit_.HighlightLine(no, row);
            case 1:
              return kit_.UnhighlightLine(no, row);
            default:
              return kit_.ReverseLine(no, row);
          }
        });
      case 9:
        return Menu();
      case 10:
        return Pick();
      case 11:
        return PlacedText();
      default:
        return Forget();
    }
  }

  // Text without line breaks at a position of an open window: in mode 1 the
  // row shows it from that column and drops what passes the right edge; in
  // wrap mode, text that fits in the rest of the interior fills it row after
  // row without scrolling. Nothing else in the interior changes.
  void PlacedText() {
    if (open_.empty()) return;
    const OpenedWindow& w = open_[input_.ConsumeIntegralInRange<std::size_t>(0, open_.size() - 1)];
    const Box inner = w.box.Interior();
    const int width = w.box.InnerWidth();
    const int row = input_.ConsumeIntegralInRange(0, w.box.InnerHeight() - 1);
    const int col = input_.ConsumeIntegralInRange(0, width - 1);
    const bool drop_past_edge = input_.ConsumeBool();
    std::string text = Text();
    std::erase_if(text, [](char c) { return c == '~' || c == '\r' || c == '\n'; });
    const std::size_t room =
        drop_past_edge ? static_cast<std::size_t>(width - col)
                       : static_cast<std::size_t>((w.box.InnerHeight() - row) * width - col);
    if (!drop_past_edge && text.size() > room) text.resize(room);

    const Screen before = screen_;
    int no = w.window_no;
    kit_.SetWindowMode(no, drop_past_edge ? 1 : 0);
    PutWindowText(kit_, no, col, row, text);
    FUZZ_CHECK(no == w.window_no);
    const std::size_t shown = std::min(text.size(), room);
    for (int r = 0; r < w.box.InnerHeight(); ++r)
      for (int c = 0; c < width; ++c) {
        const int at = (r - row) * width + (c - col);  // where in the text this cell is
        const bool written =
            at >= 0 && static_cast<std::size_t>(at) < shown && (!drop_past_edge || r == row);
        const Cell& cell = screen_.At(inner.top - 1 + r, inner.left - 1 + c);
        if (written) {
          FUZZ_CHECK(cell.ch == static_cast<std::uint8_t>(text[static_cast<std::size_t>(at)]));
        } else {
          FUZZ_CHECK(cell == before.At(inner.top - 1 + r, inner.left - 1 + c));
        }
      }
    FUZZ_CHECK(SameCells(screen_, before, &inner));
  }

  std::string Text() { return input_.ConsumeRandomLengthString(kMaxText); }

  // Mostly one of the open windows; now and then any number at all.
  int Target() {
    if (!open_.empty() && input_.ConsumeIntegralInRange(0, 7) != 0)
      return open_[input_.ConsumeIntegralInRange<std::size_t>(0, open_.size() - 1)].window_no;
    return input_.ConsumeIntegralInRange(-3, kMaxWindowNo + 3);
  }

  const OpenedWindow* Find(int window_no) const {
    for (const OpenedWindow& w : open_)
      if (w.window_no == window_no) return &w;
    return nullptr;
  }

  // Runs one operation on a window: refused, it changes nothing; accepted, it
  // changes nothing outside the window's interior (and, for a pick list, its
  // scroll bar): the frame and title stay as they were drawn.
  template <typename Operation>
  void OnWindow(Operation operation, Reach reach = Reach::kInterior) {
    const int target = Target();
    const OpenedWindow* w = Find(target);
    const Screen before = screen_;
    int no = target;
    operation(no);
    FUZZ_CHECK(no == target || no == -1);
    if (w == nullptr) FUZZ_CHECK(no == -1);
    if (no == -1) {
      FUZZ_CHECK(SameCells(screen_, before));
    } else {
      const Box may_change =
          reach == Reach::kInterior ? w->box.Interior() : w->box.InteriorAndScrollBar();
      FUZZ_CHECK(SameCells(screen_, before, &may_change));
    }
  }

  void Open() {
    Box box{};
    if (input_.ConsumeBool()) {  // mostly boxes that fit
      box.left = input_.ConsumeIntegralInRange(1, 78);
      box.top = input_.ConsumeIntegralInRange(1, 23);
      box.right = input_.ConsumeIntegralInRange(box.left + 2, 80);
      box.bottom = input_.ConsumeIntegralInRange(box.top + 2, 25);
    } else {
      box.left = input_.ConsumeIntegralInRange(-2, 82);
      box.top = input_.ConsumeIntegralInRange(-2, 27);
      box.right = input_.ConsumeIntegralInRange(-2, 82);
      box.bottom = input_.ConsumeIntegralInRange(-2, 27);
    }
    const int frame_style = input_.ConsumeIntegralInRange(0, 3);
    const int attr = input_.ConsumeIntegral<int>();
    const std::string title = input_.ConsumeRandomLengthString(90);
    const long needed = static_cast<long>(box.right - box.left + 1) * (box.bottom - box.top + 1);
    std::size_t cells = 0;
    switch (input_.ConsumeIntegralInRange(0, 2)) {
      case 0:
        cells = needed > 0 ? static_cast<std::size_t>(needed) : 0;
        break;
      case 1:
        cells = needed > 1 ? static_cast<std::size_t>(needed - 1) : 0;
        break;
      default:
        cells = input_.ConsumeIntegralInRange<std::size_t>(0, kLargestSaveArea);
    }
    auto save = std::make_unique<std::vector<Cell>>(cells);
    const int asked = input_.ConsumeIntegralInRange(-1, kMaxWindowNo + 2);
    int no = asked;
    const Screen before = screen_;
    kit_.OpenWindow(box.left, box.top, box.right, box.bottom, frame_style, attr, title, *save, no);
    if (no == -1) {
      FUZZ_CHECK(SameCells(screen_, before));
      return;
    }
    FUZZ_CHECK(no == asked && Find(no) == nullptr && kit_.IsOpen(no));
    FUZZ_CHECK(box.InnerWidth() >= 1 && box.InnerHeight() >= 1 &&
               cells >= static_cast<std::size_t>(needed));
    FUZZ_CHECK(SameCells(screen_, before, &box));
    open_.push_back(OpenedWindow{no, box, std::move(save), before});
  }

  void Close() {
    if (open_.empty() || input_.ConsumeIntegralInRange(0, 5) == 0) return CloseUnopened();
    // Mostly the newest; an older one means the end screen cannot be the first.
    std::size_t at = open_.size() - 1;
    if (input_.ConsumeIntegralInRange(0, 7) == 0) {
      at = input_.ConsumeIntegralInRange<std::size_t>(0, open_.size() - 1);
      if (at != open_.size() - 1) in_order_ = false;
    }
    CloseAt(at);
  }

  void CloseUnopened() {
    int no = input_.ConsumeIntegralInRange(-3, kMaxWindowNo + 3);
    if (Find(no) != nullptr) return;
    const Screen before = screen_;
    kit_.CloseWindow(no);
    FUZZ_CHECK(no == -1 && SameCells(screen_, before));
  }

  void CloseAt(std::size_t at) {
    OpenedWindow& w = open_[at];
    const Screen before = screen_;
    int no = w.window_no;
    kit_.CloseWindow(no);
    FUZZ_CHECK(no == w.window_no && !kit_.IsOpen(no));
    FUZZ_CHECK(SameCells(screen_, before, &w.box));
    FUZZ_CHECK(SameInside(screen_, w.covered, w.box));
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  // Forgets every window, restoring nothing.
  void Forget() {
    const Screen before = screen_;
    int mode = 4;
    if (input_.ConsumeBool()) {
      kit_.InitWindows(mode);
    } else {
      kit_.CloseAllWindows();
    }
    FUZZ_CHECK(SameCells(screen_, before));
    for (const OpenedWindow& w : open_) FUZZ_CHECK(!kit_.IsOpen(w.window_no));
    open_.clear();
    in_order_ = false;
  }

  void Menu() {
    const std::vector<std::string> items = Table(input_);
    const int count = ItemCount(input_, items) - 1;  // items[0] is the title
    const int extra_exit = input_.ConsumeIntegralInRange(0, 300);
    const int frame_style = input_.ConsumeIntegralInRange(0, 3);
    const int frame_attr = input_.ConsumeIntegral<int>();
    const int item_attr = input_.ConsumeIntegral<int>();
    const int col = input_.ConsumeIntegralInRange(-2, 80);
    const int row = input_.ConsumeIntegralInRange(-2, 25);
    const Screen before = screen_;
    keys_.StartMenu();
    int choice = 12345;
    const int result = kit_.PopupMenu(choice, extra_exit, frame_style, frame_attr, item_attr, col,
                                      row, count, items);
    FUZZ_CHECK(result == choice && (result == -1 || (result >= 0 && result <= count)));
    FUZZ_CHECK(SameCells(screen_, before));
  }

  void Pick() {
    const std::vector<std::string> items = Table(input_);
    const int count = ItemCount(input_, items);
    const int start = input_.ConsumeIntegralInRange(-5, 60);
    const int scroll_attr = input_.ConsumeIntegral<int>();
    keys_.StartMenu();
    int index = 12345;
    int status = 12345;
    OnWindow([&](int& no) { kit_.PickList(no, start, scroll_attr, count, items, index, status); },
             Reach::kScrollBar);
    FUZZ_CHECK(status >= -1 && status <= 1);
    if (status != -1) FUZZ_CHECK(index >= 0 && index < count);
  }

  FuzzedDataProvider& input_;
  Screen screen_;
  FuzzKeys keys_;
  WindowKit kit_;
  Screen first_;
  std::vector<OpenedWindow> open_;
  bool in_order_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Run run(input);
  run.Steps();
  run.CloseEverything();
  return 0;
}
