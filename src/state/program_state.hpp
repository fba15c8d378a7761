// The program-wide state: every variable and table that the commands share.
// One object, owned by the app and passed by reference, so that tests can run
// many programs in one process. Slot ranges and sizes are the design's: a
// table declared with slots 1..99 has 100 entries and leaves entry 0 unused.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "screen/cell.hpp"

namespace vellum {

struct ProgramState {
  std::int16_t ColorMode = 0;        // 1 colour, 0 monochrome
  std::int16_t SelectedDisc = 0;     // 1 or 2
  std::int16_t DirectoryNumber = 0;  // last picker result, 0 after Esc

  std::array<std::string, 100> DirectoryTable;  // slots 1..99
  std::array<std::string, 6> ListingHeader;     // slots 1..5
  std::array<std::string, 101> TaggedList;      // slots 1..100, each an 82-byte record

  std::array<std::string, 6> MainMenuItems;   // slot 0 title (empty), 1..4 items
  std::array<std::string, 6> PrintMenuItems;  // slot 0 title (empty), 1..2 items
  std::array<std::string, 11> DiscMenuItems;  // slot 0 title, 1..2 items

  // The board's name (VELLUMTRACKER_BOARD), UTF-8, on the banner and the
  // listing header; empty: the program's own lines.
  std::string board_name;
  // The board's own banner lines (VELLUMTRACKER_BANNER), as the sysop wrote
  // them; nullopt: the program's own.
  std::optional<std::string> board_banner;
  // The caller's credit line from the board's drop file (UTF-8), shown where
  // the board's banner gives no third line; nullopt: none.
  std::optional<std::string> caller_credit;

  int MenuFrameColor = 0;
  int MenuItemColor = 0;

  // Window save areas, one per window number.
  screen::SaveArea<1001> HeaderSaveArea;   // window 1
  screen::SaveArea<2001> BrowserSaveArea;  // window 2
  screen::SaveArea<1001> PromptSaveArea;   // window 3
  screen::SaveArea<1001> PickerSaveArea;   // window 4
};

// Fixed window numbers of the program's windows.
inline constexpr int kHeaderWindow = 1;
inline constexpr int kBrowserWindow = 2;
inline constexpr int kPromptWindow = 3;  // also the print window
inline constexpr int kPickerWindow = 4;

}  // namespace vellum
