#include "format/member_names.hpp"

#include <gtest/gtest.h>

namespace vellum::format {
namespace {

TEST(MemberNamesTest, ListingFileNameHasTwoDigits) {
  EXPECT_EQ(ListingFileName(1), "01.CDR");
  EXPECT_EQ(ListingFileName(9), "09.CDR");
  EXPECT_EQ(ListingFileName(10), "10.CDR");
  EXPECT_EQ(ListingFileName(99), "99.CDR");
}

TEST(MemberNamesTest, UnzipArgumentsNameTheDiscsArchiveAndTheMember) {
  EXPECT_EQ(IndexUnzipArguments(1), (UnzipArguments{"ROM1.DTA", "index.cdr"}));
  EXPECT_EQ(ListingUnzipArguments(2, 7), (UnzipArguments{"ROM2.DTA", "07.CDR"}));
  // Esc in the disc menu gives disc 0, whose archive does not exist.
  EXPECT_EQ(ArchiveName(0), "ROM0.DTA");
}

}  // namespace
}  // namespace vellum::format
