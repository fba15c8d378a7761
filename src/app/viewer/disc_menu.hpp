// The disc menu: a two-item bar menu that names the disc to load.
#pragma once

#include <cstdint>

#include "screen/window_kit.hpp"
#include "state/program_state.hpp"

namespace vellum::app {

// Writes 1 or 2 into `disc`, or 0 when the menu is left with Esc. Its value
// on entry is not used: the menu always opens on item 1.
void SelectDisc(ProgramState& state, screen::WindowKit& kit, std::int16_t& disc);

}  // namespace vellum::app
