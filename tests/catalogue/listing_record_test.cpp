/*
 * Checks that RecordCount refuses 2,686,935 bytes: 32767 records of 82 bytes and a remainder of
 * 41, which counts as one more.
 */
#include "catalogue/listing_record.hpp"

#include <gtest/gtest.h>

#include "platform/fatal_error.hpp"

namespace vellum::catalogue {
namespace {

TEST(RecordCountTest, OverflowsFromTheFirstLengthPast32767Records) {
  try {
    (void)RecordCount(2686935);
    FAIL() << "expected Overflow";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(e.message(), "Overflow");
    EXPECT_EQ(e.module(), "CATALOGU");
  }
}

}  // namespace
}  // namespace vellum::catalogue
