// The directory picker: the 99 slots of DirectoryTable in the "Directories"
// pick list (window 4), whatever they hold; a slot with an empty name shows
// as a blank row and can be chosen like any other. Names longer than the
// list's 29 columns show cut.
#pragma once

#include <cstdint>

#include "screen/window_kit.hpp"
#include "state/program_state.hpp"

namespace vellum::browser {

// The chosen slot, 1 to 99, or 0 after Esc. Starts on slot 1 every time and
// closes its window, putting back what it covered, before it returns.
std::int16_t DirectoryPicker(ProgramState& state, screen::WindowKit& kit);

}  // namespace vellum::browser
