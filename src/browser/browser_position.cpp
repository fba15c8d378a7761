#include "browser/browser_position.hpp"

#include <algorithm>

namespace vellum::browser {

namespace scan = screen::scan;

BrowserPosition::BrowserPosition(int record_count) : record_count_(std::max(record_count, 0)) {}

Redraw BrowserPosition::Apply(const screen::Key& key) {
  if (key.kind != screen::KeyKind::kExtended) return Redraw::kNothing;
  switch (key.code) {
    case scan::kDown:
      return Down();
    case scan::kUp:
      return Up();
    case scan::kHome:
      cursor_line_ = 0;
      return ShowFrom(1);
    case scan::kEnd:
      cursor_line_ = kPageLines - 1;
      return ShowFrom(record_count_ - (kPageLines - 1));
    case scan::kPgUp:
      return PageUp();
    case scan::kPgDn:
      return PageDown();
    default:
      return Redraw::kNothing;
  }
}

Redraw BrowserPosition::Down() {
  if (cursor_line_ < kPageLines - 1) {
    ++cursor_line_;
    return Redraw::kCursor;
  }
  return ShowFrom(top_record_ + 1);
}

Redraw BrowserPosition::Up() {
  if (cursor_line_ > 0) {
    --cursor_line_;
    return Redraw::kCursor;
  }
  return ShowFrom(top_record_ - 1);
}

// The test against the record count is made before the new top is brought
// into range: the cursor goes to the last line only when the page would
// have started past the listing's end.
Redraw BrowserPosition::PageDown() {
  const int top = top_record_ + kPageLines;
  if (top > record_count_) cursor_line_ = kPageLines - 1;
  return ShowFrom(top);
}

Redraw BrowserPosition::PageUp() {
  int top = top_record_ - kPageLines;
  if (top < 1) {
    top = 1;
    cursor_line_ = 0;
  }
  return ShowFrom(top);
}

Redraw BrowserPosition::ShowFrom(int top_record) {
  const int last_top = std::max(1, record_count_ - (kPageLines - 1));
  top_record_ = std::clamp(top_record, 1, last_top);
  return Redraw::kPage;
}

}  // namespace vellum::browser
