#include "format/listing_header.hpp"

#include <gtest/gtest.h>

namespace vellum::format {
namespace {

constexpr const char* kHeading =
    "File Name        Size   Date   D e s c r i p t i o n                          ";

TEST(ListingHeaderTest, FiveLinesForADiscAndDirectory) {
  std::array<std::string, 100> table;
  table[7] = "Games";
  std::array<std::string, 6> header;
  header[0] = "slot 0 stays";
  BuildListingHeader(header, 1, 7, table);
  EXPECT_EQ(header[0], "slot 0 stays");
  EXPECT_EQ(header[1], "-=\xF0 Quilmarsh BBS \xF0=-");
  EXPECT_EQ(header[1].size(), 21u);
  EXPECT_EQ(header[2], "Selected : CD-ROM-1");
  EXPECT_EQ(header[3], "Directory:Games");
  EXPECT_EQ(header[4], "    ");
  ASSERT_EQ(header[5], kHeading);
  ASSERT_EQ(header[5].size(), 78u);
  // Columns counted from 1, over the display form of a listing line.
  EXPECT_EQ(header[5].find("Size"), 17u);
  EXPECT_EQ(header[5].find("Date"), 24u);
  EXPECT_EQ(header[5].find("D e s"), 31u);
}

TEST(ListingHeaderTest, DirectoryLineIsTheNameUnchanged) {
  std::array<std::string, 100> table;
  table[99] = std::string(68, 'N');
  std::array<std::string, 6> header;
  BuildListingHeader(header, 2, 1, table);  // an empty name
  EXPECT_EQ(header[2], "Selected : CD-ROM-2");
  EXPECT_EQ(header[3], "Directory:");
  BuildListingHeader(header, 2, 99, table);
  EXPECT_EQ(header[3].size(), 78u);
}

TEST(ListingHeaderTest, TaggedLinesNameNoDirectory) {
  std::array<std::string, 100> table;
  table[0] = "never shown";
  std::array<std::string, 6> header;
  BuildListingHeader(header, 1, 0, table);
  EXPECT_EQ(header[3], "Directory:Tagged lines");
}

}  // namespace
}  // namespace vellum::format
