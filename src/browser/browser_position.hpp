// Where the file browser stands in a listing: the record on the page's first
// line and the page line under the cursor, and how the movement keys change
// them. Plain data, no screen: the browser asks it what to redraw.
//
// Records count from 1, page lines from 0. TopRecord always lies between 1 and
// the larger of 1 and RecordCount - 15, so a long listing's last page ends on
// its last record; a short one keeps TopRecord 1 and lets the cursor onto the
// blank lines below its last record.
#pragma once

#include "screen/key.hpp"

namespace vellum::browser {

inline constexpr int kPageLines = 16;

// What the screen needs after a key.
enum class Redraw { kNothing, kCursor, kPage };

class BrowserPosition {
 public:
  explicit BrowserPosition(int record_count);

  // Down, Up, Home, End, PgUp and PgDn move; every other key changes nothing.
  // kPage whenever the page is drawn again (also when it shows the same
  // records, as Down on the last line of the last page does).
  Redraw Apply(const screen::Key& key);

  int TopRecord() const { return top_record_; }
  int CursorLine() const { return cursor_line_; }
  int CursorRecord() const { return top_record_ + cursor_line_; }
  // False on a blank line below the last record.
  bool OnRecord() const { return CursorRecord() <= record_count_; }
  int RecordCount() const { return record_count_; }

 private:
  Redraw Down();
  Redraw Up();
  Redraw PageDown();
  Redraw PageUp();
  // Brings `top_record` into range; the page is then drawn again.
  Redraw ShowFrom(int top_record);

  // Kept as int, not the 16 bits of a record count: TopRecord + 16 on the
  // last page of a 32767-record listing does not fit 16 bits.
  int record_count_;
  int top_record_ = 1;
  int cursor_line_ = 0;
};

}  // namespace vellum::browser
