#include "browser/file_browser.hpp"

#include <algorithm>

#include "browser/browser_position.hpp"
#include "format/listing_header.hpp"
#include "format/shown_text.hpp"

namespace vellum::browser {
namespace {

namespace ch = screen::ch;
using screen::kFrameDouble;

constexpr int kTaggedListSlots = 100;

struct BrowserColours {
  int frame;
  int untagged;  // the window's text attribute; HighlightLine makes the tagged one
};

BrowserColours ColoursFor(std::int16_t ColorMode) {
  return ColorMode == 1 ? BrowserColours{78, 23} : BrowserColours{15, 7};
}

// TaggedList is filled from slot 1 without gaps; this counts the filled ones.
int FilledSlots(const std::array<std::string, 101>& TaggedList) {
  int filled = 0;
  while (filled < kTaggedListSlots && !TaggedList[static_cast<std::size_t>(filled) + 1].empty())
    ++filled;
  return filled;
}

// A one-line framed notice over the middle of the list, kept until the next
// key; closing it puts back what it covered.
class Notice {
 public:
  void Show(screen::WindowKit& kit, std::int16_t ColorMode, std::string_view text) {
    const int attr = ColorMode == 1 ? 79 : 112;
    window_no_ = kNoticeWindow;
    kit.OpenWindow(kLeft, kTop, kRight, kBottom, kFrameDouble, attr, "", save_, window_no_);
    int text_window = window_no_;
    const int length = static_cast<int>(text.size());
    screen::PutWindowText(kit, text_window, format::CentreColumn(kLeft, kRight, length), 0, text);
  }

  void Hide(screen::WindowKit& kit) {
    if (!kit.IsOpen(kNoticeWindow)) return;
    kit.CloseWindow(window_no_);
  }

 private:
  static constexpr int kLeft = 25, kTop = 14, kRight = 56, kBottom = 16;

  screen::SaveArea<(kRight - kLeft + 1) * (kBottom - kTop + 1)> save_{};
  int window_no_ = kNoticeWindow;
};

// One visit of a listing: from opening the list window to collecting the
// tagged lines.
class Visit {
 public:
  Visit(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
        const catalogue::ListingFile& file)
      : state_(state),
        kit_(kit),
        keys_(keys),
        file_(file),
        position_(file.RecordCount()),
        TagString(static_cast<std::size_t>(position_.RecordCount()), kUntagged),
        free_slots_(kTaggedListSlots - FilledSlots(state.TaggedList)) {}

  void Open() {
    const BrowserColours colours = ColoursFor(state_.ColorMode);
    kit_.OpenWindow(1, 7, 80, 24, kFrameDouble, colours.frame, "", state_.BrowserSaveArea,
                    window_no_);
    kit_.SetWindowMode(window_no_, 1);  // a full 78-column line must not wrap
    kit_.SetWindowColor(window_no_, colours.untagged);
    kit_.ClearWindow(window_no_);
    Paint();
  }

  // Until Esc. A key that finds the notice up takes it down and then acts.
  void Run() {
    for (;;) {
      const screen::Key key = keys_.Wait();
      notice_.Hide(kit_);
      if (key.IsChar(ch::kEsc)) return;
      if (key.IsChar(ch::kSpace)) {
        ToggleTag();
      } else {
        Move(key);
      }
    }
  }

  // Closes the list window and appends the tagged records in file order.
  void Leave() {
    kit_.CloseWindow(window_no_);
    std::size_t slot = static_cast<std::size_t>(FilledSlots(state_.TaggedList)) + 1;
    for (std::size_t r = 0; r < TagString.size() && slot <= kTaggedListSlots; ++r) {
      if (TagString[r] != kTagged) continue;
      state_.TaggedList[slot++] = file_.ReadRecord(static_cast<std::int32_t>(r + 1)).AsString();
    }
  }

 private:
  void Paint() {
    const auto top = static_cast<std::size_t>(position_.TopRecord());
    const std::string_view tags = TagString;
    const std::string_view page_tags =
        top <= tags.size() ? tags.substr(top - 1, kPageLines) : std::string_view{};
    // The page's records in one read, every repaint: nothing is kept between.
    const std::int32_t first = position_.TopRecord();
    const auto page = file_.ReadRecords(first, kPageLines);
    PaintPage(kit_, first, page_tags, [&](std::int32_t record_no) {
      return page[static_cast<std::size_t>(record_no - first)];
    });
    MarkCursor();
  }

  // The cursor line is shown reversed, which keeps the intensity bit (the tag
  // state) on the foreground. Reversing twice takes the mark off again.
  void MarkCursor() { kit_.ReverseLine(window_no_, position_.CursorLine()); }

  void Move(const screen::Key& key) {
    const int old_line = position_.CursorLine();
    const Redraw redraw = position_.Apply(key);
    if (redraw == Redraw::kPage) {
      Paint();  // rewrites every row, the old mark with it
    } else if (redraw == Redraw::kCursor) {
      kit_.ReverseLine(window_no_, old_line);
      MarkCursor();
    }
  }

  // A blank line below the last record has no tag.
  void ToggleTag() {
    if (!position_.OnRecord()) return;
    char& tag = TagString[static_cast<std::size_t>(position_.CursorRecord()) - 1];
    if (tag == kTagged) {
      tag = kUntagged;
      --tagged_;
      kit_.UnhighlightLine(window_no_, position_.CursorLine());
    } else if (tagged_ < free_slots_) {
      tag = kTagged;
      ++tagged_;
      kit_.HighlightLine(window_no_, position_.CursorLine());
    } else {
      notice_.Show(kit_, state_.ColorMode, kTagListFullNotice);
    }
  }

  ProgramState& state_;
  screen::WindowKit& kit_;
  screen::KeySource& keys_;
  const catalogue::ListingFile& file_;
  BrowserPosition position_;
  std::string TagString;  // one byte per record: kUntagged or kTagged
  int free_slots_;        // slots of TaggedList this visit may fill
  int tagged_ = 0;
  int window_no_ = kBrowserWindow;
  Notice notice_;
};

}  // namespace

void PaintPage(screen::WindowKit& kit, int TopRecord, std::string_view page_tags,
               const RecordReader& read_record) {
  int window_no = kBrowserWindow;
  kit.LocateInWindow(window_no, 0, 0);
  for (int line = 0; line < kPageLines; ++line) {
    std::string text = format::ScreenRecord(read_record(TopRecord + line).text());
    if (line < kPageLines - 1) text += '~';  // none after the last: the window must not scroll
    kit.PrintInWindow(window_no, text);
    if (static_cast<std::size_t>(line) < page_tags.size() &&
        page_tags[static_cast<std::size_t>(line)] == kTagged)
      kit.HighlightLine(window_no, line);
  }
}

void FileBrowser(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                 catalogue::Catalogue& catalogue, std::string_view name) {
  catalogue::ListingFile file = catalogue.OpenListing(name);
  Visit visit(state, kit, keys, file);
  visit.Open();
  visit.Run();
  visit.Leave();
  file.Close();
}

}  // namespace vellum::browser
