// The banner above the main menu: six rows of direct screen output at column
// 23, in cyan on black. Not a window: nothing saves what it covers.
//
// A board can give its own name (row 3) and its own contact, title and
// credit lines (rows 4 to 6): up to three lines separated by "|", UTF-8 or
// ASCII text. Each is centred in the banner's 32 columns and cut at 32; a
// character without a CP437 form shows as "?", a control character as a
// blank. Lines not given stay ours, except that a board that names itself
// and gives no contact line gets a blank one, never our board's number.
#pragma once

#include "screen/screen.hpp"
#include "state/program_state.hpp"

namespace vellum::app {

// From the state's board name, board banner and caller's credit line (which
// stands where the board's banner gives fewer than three lines).
void ShowBanner(screen::Screen& screen, const ProgramState& state);

}  // namespace vellum::app
