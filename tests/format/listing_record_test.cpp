/*
 * Pins down the arithmetic of 82-byte listing records: how many a file length stands for, which
 * bytes of the 80-byte text are displayed, and how short input is padded to full size.
 */
#include "format/listing_record.hpp"

#include <gtest/gtest.h>

namespace vellum::format {
namespace {

TEST(RecordCountTest, RoundsLengthOverRecordSizeHalfToEven) {
  struct Case {
    std::uint64_t length;
    int expected;
    const char* why;
  } cases[] = {
      {0, 0, "empty or just created"},
      {820, 10, "ten whole records"},
      {900, 11, "80 trailing bytes count as a record"},
      {861, 10, "41 trailing bytes: 10.5 goes to the even 10"},
      {943, 12, "41 trailing bytes: 11.5 goes to the even 12"},
      {821, 10, "one trailing Ctrl-Z is ignored"},
      {82 * 32767, 32767, "the largest count"},
      {2686934, 32767, "32767.48... still fits"},
  };
  for (const auto& c : cases) EXPECT_EQ(CountRecords(c.length), c.expected) << c.why;
}

// 32767 * 82 is 2686894. With 41 bytes more the quotient is 32767.5, whose even neighbour 32768 is
// past the limit, so the result is nullopt and not a clamped count.
TEST(RecordCountTest, EndsAtTheFirstLengthPast32767Records) {
  EXPECT_EQ(kOverflowingLength, 2686935u);
  EXPECT_EQ(CountRecords(kOverflowingLength - 1), kMaxRecords);
  EXPECT_EQ(CountRecords(kOverflowingLength), std::nullopt);
}

TEST(DisplayFormTest, LeavesOutColumns23And32Only) {
  std::string text(80, '.');
  // The filler runs from '0' to 'W', so '|' and '#' can only come from the two hidden columns, and
  // a shift by one byte shows.
  for (int i = 0; i < 80; ++i) text[i] = static_cast<char>('0' + i % 40);
  text[22] = '|';
  text[31] = '#';
  const std::string form = DisplayForm(text);
  ASSERT_EQ(form.size(), 78u);
  EXPECT_EQ(form.find('|'), std::string::npos);
  EXPECT_EQ(form.find('#'), std::string::npos);
  EXPECT_EQ(form.substr(0, 22), text.substr(0, 22));
  EXPECT_EQ(form.substr(22, 8), text.substr(23, 8));
  EXPECT_EQ(form.substr(30), text.substr(32));
}

TEST(ListingRecordTest, ShortBytesAreFilledWithNul) {
  const auto record = ListingRecord::FromBytes(std::string(80, 'x'));
  EXPECT_EQ(record.AsString(), std::string(80, 'x') + std::string(2, '\0'));
}

}  // namespace
}  // namespace vellum::format
