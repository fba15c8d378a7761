/*
 * Sets the colour before clearing, so the clear runs under it.
 */
#include "browser/after_unpack.hpp"

namespace vellum::browser {

void ClearScreenAfterUnpack(screen::Screen& screen) {
  screen.SetColor(7, 0);
  screen.Clear();
}

}  // namespace vellum::browser
