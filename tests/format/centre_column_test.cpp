#include <gtest/gtest.h>

#include "format/listing_header.hpp"

namespace vellum::format {
namespace {

struct CentreCase {
  int left, right, length, column;
};

TEST(CentreColumnTest, HalvesGoToTheEvenNeighbour) {
  const CentreCase cases[] = {
      {20, 60, 31, 4},   // 19.5 -> 20, 15.5 -> 16: "Align paper, hit key when ready"
      {20, 60, 27, 6},   // 13.5 -> 14: "Now printing - {Esc} aborts"
      {20, 60, 21, 10},  // 10.5 -> 10
      {20, 60, 0, 20},  {1, 80, 21, 29},  // printer columns: 39 - RoundEven(L / 2)
      {1, 80, 19, 29},                    // 9.5 -> 10
      {1, 80, 9, 35},                     // 4.5 -> 4
      {1, 80, 11, 33},                    // 5.5 -> 6
      {1, 80, 4, 37},   {1, 80, 78, 0},   // a full header line starts in the first interior column
      {1, 80, 79, -1},  {1, 80, 0, 39},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CentreColumn(c.left, c.right, c.length), c.column)
        << c.left << ", " << c.right << ", " << c.length;
  }
}

}  // namespace
}  // namespace vellum::format
