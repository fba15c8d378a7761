/*
 * Checks case folding over CP437 bytes and the strict decoding of UTF-8. Both tests walk tables:
 * each pair of letters is tried in both directions, and each byte sequence either decodes to a
 * code point and a length or is refused whole.
 */
#include "text/letter_case.hpp"

#include <gtest/gtest.h>

#include "text/cp437.hpp"

namespace vellum::text {
namespace {

TEST(LetterCaseTest, FoldsAsciiAndTheAccentedPairsOfCp437) {
  const struct {
    char capital, small;
  } pairs[] = {{'A', 'a'},       {'Z', 'z'},       {'\x80', '\x87'}, {'\x9A', '\x81'},
               {'\x90', '\x82'}, {'\x8E', '\x84'}, {'\x8F', '\x86'}, {'\x92', '\x91'},
               {'\x99', '\x94'}, {'\xA5', '\xA4'}};
  for (const auto& p : pairs) {
    EXPECT_EQ(FoldCase(p.capital), p.small) << int(p.capital);
    EXPECT_EQ(UpperCase(p.small), p.capital) << int(p.small);
  }
  // No case: digits, signs, box drawing, and small letters without a capital
  // in CP437 (0x83 â).
  for (const char c : {'0', '@', '[', '`', '{', '\xC4', '\x83', '\0'}) {
    // A byte without a partner must come back unchanged from both functions, so text with digits
    // or box drawing survives either call.
    EXPECT_EQ(FoldCase(c), c) << int(c);
    EXPECT_EQ(UpperCase(c), c) << int(c);
  }
  EXPECT_TRUE(SameIgnoringCase("index.cdr", "INDEX.CDR"));
  EXPECT_FALSE(SameIgnoringCase("index.cdr", "INDEX.CD"));
  // The literals are split because a hex escape takes in every hex digit that follows: "\x82cole"
  // would read the c as part of the escape.
  EXPECT_EQ(UpperCase(std::string_view("\x82"
                                       "cole.zip")),
            "\x90"
            "COLE.ZIP");
}

TEST(Utf8Test, DecodesStrictly) {
  const struct {
    std::string_view bytes;
    char32_t code_point;  // 0 when refused
    std::size_t length;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9t", U'é', 2},
      {"\xE2\x94\x80", U'─', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"", 0, 0},
      {"\x80", 0, 0},                  // a continuation byte alone
      {"\xC3", 0, 0},                  // cut short
      {"\xC3(", 0, 0},                 // not a continuation
      {"\xC0\xAF", 0, 0},              // overlong "/"
      {"\xE0\x80\xAF", 0, 0},          // overlong again
      {"\xED\xA0\x80", 0, 0},          // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},      // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0, 0},  // five bytes
  };
  for (const auto& c : cases) {
    const auto decoded = DecodeUtf8(c.bytes);
    if (c.length == 0) {
      EXPECT_FALSE(decoded) << c.bytes;
    } else {
      // ASSERT ends the test here on an empty result, since the next two lines read through
      // `decoded`.
      ASSERT_TRUE(decoded) << c.bytes;
      EXPECT_EQ(decoded->code_point, c.code_point);
      EXPECT_EQ(decoded->length, c.length);
    }
  }
}

}  // namespace
}  // namespace vellum::text
