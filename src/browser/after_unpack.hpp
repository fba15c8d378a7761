// What the screen shows after every unpack, whatever its outcome: screen text
// colour 7 on 0 and a cleared screen. The program hands it to the catalogue,
// whose unpacks run inside the browser's and the print command's work.
#pragma once

#include "screen/screen.hpp"

namespace vellum::browser {

void ClearScreenAfterUnpack(screen::Screen& screen);

}  // namespace vellum::browser
