// How long one wait for a key lasts: never past the idle limit, nor past the
// notice a minute before the caller's time ends.
#include "terminal/terminal_key_source.hpp"

#include <gtest/gtest.h>

namespace vellum::terminal {
namespace {

TEST(WaitSliceTest, EndsAtTheIdleLimitOrTheTimeNoticeWhicheverComesFirst) {
  const struct {
    int idle_ms;
    int time_left_ms;
    bool notice_shown;
    int slice_ms;
  } cases[] = {
      {-1, -1, false, -1},       // no limit at all
      {5000, -1, false, 5000},   // the idle limit alone
      {-1, 61000, false, 1000},  // 61 s left: the notice is due in one
      {3000, 61000, false, 1000},  {500, 61000, false, 500},
      {-1, 60000, false, 0},     // the notice is due now
      {-1, 61000, true, 61000},  // shown: on to the end
      {90000, 30000, true, 30000}, {-1, 0, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WaitSliceMs(c.idle_ms, c.time_left_ms, c.notice_shown), c.slice_ms)
        << c.idle_ms << " ms to the idle limit, " << c.time_left_ms << " ms left"
        << (c.notice_shown ? ", notice shown" : "");
}

}  // namespace
}  // namespace vellum::terminal
