/*
 * Runs a pick list over DirectoryTable in a window of its own and turns the outcome into a slot
 * number, with colours chosen by ColorMode. The list views the table's strings through a span, so
 * no names are copied.
 */
#include "browser/directory_picker.hpp"

#include <span>

#include "format/member_names.hpp"

namespace vellum::browser {
namespace {

constexpr int kDirectorySlots = format::kDirectories;

struct PickerColours {
  int frame, text, scroll_bar;
};

PickerColours ColoursFor(std::int16_t ColorMode) {
  return ColorMode == 1 ? PickerColours{46, 32, 14} : PickerColours{15, 7, 7};
}

}  // namespace

std::int16_t DirectoryPicker(ProgramState& state, screen::WindowKit& kit) {
  const PickerColours colours = ColoursFor(state.ColorMode);
  int window_no = kPickerWindow;
  kit.OpenWindow(10, 4, 40, 20, screen::kFrameDouble, colours.frame, "Directories",
                 state.PickerSaveArea, window_no);
  kit.SetWindowColor(window_no, colours.text);
  // Item 0 of the list is slot 1 of the table.
  const std::span<const std::string> slots =
      std::span<const std::string>(state.DirectoryTable).subspan(1, kDirectorySlots);
  int index = 0;
  int status = 0;
  kit.PickList(window_no, 0, colours.scroll_bar, kDirectorySlots, slots, index, status);
  // List items count from 0 and slots from 1: index 0 gives slot 1 and index 98 gives slot 99. Any
  // status but 1 gives 0, whatever the index holds.
  const auto result = static_cast<std::int16_t>(status == 1 ? index + 1 : 0);
  kit.CloseWindow(window_no);
  return result;
}

}  // namespace vellum::browser
