// The banner above the main menu: six rows of direct screen output at column
// 23, in cyan on black. Not a window: nothing saves what it covers.
#pragma once

#include "screen/screen.hpp"

namespace vellum::app {

void ShowBanner(screen::Screen& screen);

}  // namespace vellum::app
