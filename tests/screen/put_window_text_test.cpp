/*
 * Checks that PutWindowText turns an interior position into the right screen cells, and that a
 * refusal's -1 in the window variable stops later calls too.
 */
#include <gtest/gtest.h>

#include "fakes/scripted_keys.hpp"
#include "screen/window_kit.hpp"

namespace vellum::screen {
namespace {

TEST(PutWindowTextTest, WritesAtTheInteriorPositionAndStopsAfterARefusal) {
  Screen screen;
  fakes::ScriptedKeys keys;
  WindowKit kit(screen, keys);
  SaveArea<1001> save;
  int no = 3;
  kit.OpenWindow(20, 7, 60, 11, kFrameDouble, 110, "Print Directory", save, no);
  PutWindowText(kit, no, 4, 1, "Align paper, hit key when ready");
  EXPECT_EQ(no, 3);
  EXPECT_EQ(screen.At(8, 24).ch, 'A');  // row 9, columns 25..55 counted from 1
  EXPECT_EQ(screen.At(8, 54).ch, 'y');

  PutWindowText(kit, no, -1, 0, "too long");
  EXPECT_EQ(no, -1);
  // Position 0, 0 is valid; the -1 left in no refuses it.
  PutWindowText(kit, no, 0, 0, "not written either");
  EXPECT_EQ(screen.At(7, 20).ch, ' ');
}

}  // namespace
}  // namespace vellum::screen
