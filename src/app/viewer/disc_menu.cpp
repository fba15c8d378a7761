/*
 * Asks for a disc with a popup menu, coloured by the state's ColorMode, which must therefore be
 * settled before the call.
 */
#include "app/disc_menu.hpp"

namespace vellum::app {
namespace {

constexpr int kColumn = 25, kRow = 10;  // top-left corner, counted from 0
constexpr int kItemCount = 2;
constexpr int kColourAttr = 71;  // light grey on red, frame and items alike
constexpr int kMonoFrameAttr = 15, kMonoItemAttr = 7;

}  // namespace

void SelectDisc(ProgramState& state, screen::WindowKit& kit, std::int16_t& disc) {
  // Slot 0 lies outside kItemCount; the choices start at slot 1, so a choice is already its disc
  // number and needs no mapping.
  state.DiscMenuItems[0] = "Select CD-ROM";
  state.DiscMenuItems[1] = " 1 - CD-ROM-1 Files ";
  state.DiscMenuItems[2] = " 2 - CD-ROM-2 Files ";
  const bool colour = state.ColorMode == 1;
  const int frame_attr = colour ? kColourAttr : kMonoFrameAttr;
  const int item_attr = colour ? kColourAttr : kMonoItemAttr;
  int choice = 0;
  kit.PopupMenu(choice, 0, screen::kFrameDouble, frame_attr, item_attr, kColumn, kRow, kItemCount,
                state.DiscMenuItems);
  disc = static_cast<std::int16_t>(choice);
}

}  // namespace vellum::app
