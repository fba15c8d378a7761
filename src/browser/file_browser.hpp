// The file browser: one directory's listing shown sixteen lines at a time in
// the list window (window 2, under the header window), moved through with the
// cursor keys, lines tagged and untagged with Space, left with Esc. Leaving
// appends the lines tagged on this visit to TaggedList in file order.
//
// Only the tag string (one byte per record) is held in memory; every repaint
// reads the page's sixteen records from the file again.
//
// TaggedList holds at most 100 lines. A visit may tag as many lines as there
// are free slots; Space on a further untagged line is refused with a short
// notice that stays until the next key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.hpp"
#include "catalogue/listing_record.hpp"
#include "screen/key_source.hpp"
#include "screen/window_kit.hpp"
#include "state/program_state.hpp"

namespace vellum::browser {

// The notice shown when a tag would not fit into TaggedList.
inline constexpr std::string_view kTagListFullNotice = "Tag list full: 100 lines";
// The notice's own window number; the program's fixed windows are 1 to 4.
inline constexpr int kNoticeWindow = 5;

inline constexpr char kUntagged = 0;
inline constexpr char kTagged = 1;

// Reads record `record_no` (counted from 1) of the listing on show; past the
// end a record is all NULs.
using RecordReader = std::function<format::ListingRecord(std::int32_t record_no)>;

// Writes the page of records TopRecord to TopRecord + 15 into the open list
// window, each as the screen shows a record (format::ScreenRecord) over a whole interior row in the
// window's text attribute, and highlights line i where page_tags[i] is kTagged (a page_tags shorter
// than 16 leaves the rest untagged). Never scrolls the window.
void PaintPage(screen::WindowKit& kit, int TopRecord, std::string_view page_tags,
               const RecordReader& read_record);

// Browses the listing file `name` (made by ListingFileName) in the scratch
// directory; a missing one is created empty and shows blank lines. On return
// the list window and the file are closed and TaggedList holds the lines
// tagged on this visit after those it held before. The caller owns the
// header window and deletes the file. File-system failures are fatal.
void FileBrowser(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                 catalogue::Catalogue& catalogue, std::string_view name);

}  // namespace vellum::browser
