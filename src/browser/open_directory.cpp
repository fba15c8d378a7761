#include "browser/open_directory.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "browser/directory_picker.hpp"
#include "browser/file_browser.hpp"
#include "catalogue/listing_header.hpp"
#include "catalogue/member_names.hpp"
#include "catalogue/scratch_member.hpp"

namespace vellum::browser {
namespace {

constexpr int kLeft = 1, kTop = 1, kRight = 80, kBottom = 7;

struct HeaderColours {
  int frame, text;
};

HeaderColours ColoursFor(std::int16_t ColorMode) {
  return ColorMode == 1 ? HeaderColours{78, 79} : HeaderColours{15, 15};
}

// A directory name is catalogue data: a "~", CR or LF in it would break the
// header line inside the window and spill onto the next row.
std::string WithoutLineBreaks(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '~' || c == '\r' || c == '\n'; }, ' ');
  return text;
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
    const std::string line = WithoutLineBreaks(state.ListingHeader[static_cast<std::size_t>(i)]);
    int line_window = window_no;
    const int col = screen::CentreColumn(kLeft, kRight, static_cast<int>(line.size()));
    screen::PutWindowText(kit, line_window, col, i - 1, line);
  }
}

void BrowseDirectory(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                     catalogue::Catalogue& catalogue) {
  // The unpack ends with a cleared screen, so the windows open over a blank one.
  catalogue.ExtractListing(state.SelectedDisc, state.DirectoryNumber);
  catalogue::ScratchMember listing(catalogue, catalogue::ListingFileName(state.DirectoryNumber));
  catalogue::BuildListingHeader(state.ListingHeader, state.SelectedDisc, state.DirectoryNumber,
                                state.DirectoryTable);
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
