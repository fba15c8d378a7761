#include "browser/open_directory.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "browser/directory_picker.hpp"
#include "browser/file_browser.hpp"
#include "catalogue/scratch_member.hpp"
#include "format/listing_header.hpp"
#include "format/member_names.hpp"
#include "format/shown_text.hpp"

namespace vellum::browser {
namespace {

constexpr int kLeft = 1, kTop = 1, kRight = 80, kBottom = 7;

struct HeaderColours {
  int frame, text;
};

HeaderColours ColoursFor(std::int16_t ColorMode) {
  return ColorMode == 1 ? HeaderColours{78, 79} : HeaderColours{15, 15};
}

// Each line centred on its own row. A line too long for the interior gets a
// position left of it, which the kit refuses, and is not written; each line
// has its own window-number variable, so one refusal leaves the others be.
void ShowHeader(ProgramState& state, screen::WindowKit& kit, int& window_no) {
  const HeaderColours colours = ColoursFor(state.ColorMode);
  kit.OpenWindow(kLeft, kTop, kRight, kBottom, screen::kFrameDouble, colours.frame, "File Browser",
                 state.HeaderSaveArea, window_no);
  kit.SetWindowMode(window_no, 1);
  kit.SetWindowColor(window_no, colours.text);
  kit.ClearWindow(window_no);
  for (int i = 1; i <= 5; ++i) {
    // A directory name is catalogue data: as the screen shows it, a "~", CR
    // or LF cannot break the line inside the window.
    const std::string line = format::ScreenBytes(state.ListingHeader[static_cast<std::size_t>(i)]);
    int line_window = window_no;
    const int col = format::HeaderLineColumn(line.size());
    screen::PutWindowText(kit, line_window, col, i - 1, line);
  }
}

void BrowseDirectory(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                     catalogue::Catalogue& catalogue) {
  // The unpack ends with a cleared screen, so the windows open over a blank one.
  catalogue.ExtractListing(state.SelectedDisc, state.DirectoryNumber);
  catalogue::ScratchMember listing(catalogue, format::ListingFileName(state.DirectoryNumber));
  format::BuildListingHeader(state.ListingHeader, state.SelectedDisc, state.DirectoryNumber,
                             state.DirectoryTable, state.board_name);
  int header_window = kHeaderWindow;
  ShowHeader(state, kit, header_window);
  FileBrowser(state, kit, keys, catalogue, listing.name());
  kit.CloseWindow(header_window);
  listing.Delete();
}

}  // namespace

void OpenDirectoryCommand(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                          catalogue::Catalogue& catalogue) {
  for (;;) {
    state.DirectoryNumber = DirectoryPicker(state, kit);
    if (state.DirectoryNumber == 0) return;
    BrowseDirectory(state, kit, keys, catalogue);
  }
}

}  // namespace vellum::browser
