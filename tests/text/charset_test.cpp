// The character-set tables that text goes out through (the terminal's cells,
// find's output): no byte of any set becomes a control code, and no 8-bit
// set but CP437 gets a C1 byte.
#include "text/charset.hpp"

#include <gtest/gtest.h>

#include "text/cp437.hpp"

namespace vellum::text {
namespace {

// A KOI8-R-like set: the box drawing of CP437 at 0x80-0x9F and 0xA0-0xBF,
// everything else Latin-1. Enough to show that C1 positions are refused.
std::optional<std::uint8_t> EncodeBoxesLow(char32_t c) {
  if (c == U'─') return 0x80;
  if (c == U'═') return 0xA0;
  if (c < 0x100) return static_cast<std::uint8_t>(c);
  return std::nullopt;
}
std::optional<char32_t> DecodeLatin1(std::uint8_t byte) { return byte; }

TEST(CharsetTest, NoCellOfAnySetIsAControlCode) {
  const Charset sets[] = {Utf8Charset(), Cp437Charset(), AsciiCharset(),
                          EightBitCharset("BOXES", EncodeBoxesLow, DecodeLatin1)};
  for (const Charset& set : sets) {
    for (int byte = 0; byte < 256; ++byte) {
      const char32_t glyph = set.glyphs[static_cast<std::size_t>(byte)];
      EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F) << set.name << " byte " << byte;
      if (set.name != "CP437" && set.name != "UTF-8") {
        EXPECT_FALSE(glyph >= 0x80 && glyph < 0xA0) << set.name << " byte " << byte;
      }
      if (!set.unicode) {
        EXPECT_LT(glyph, 0x100u) << set.name << " byte " << byte;
      }
    }
  }
}

TEST(CharsetTest, EachSetDrawsWhatItHasAndLooksAlikeForTheRest) {
  struct Case {
    Charset set;
    std::uint8_t cell;
    char32_t drawn;
  };
  const Case cases[] = {
      {Utf8Charset(), 0xCD, U'═'},
      {Utf8Charset(), 0x01, U'☺'},
      {Cp437Charset(), 0xCD, 0xCD},
      {Cp437Charset(), 0x82, 0x82},  // é is a letter at 0x82 in CP437
      {Cp437Charset(), 0x1B, '<'},   // the glyph of ESC, never ESC
      {Cp437Charset(), 0x00, ' '},
      {AsciiCharset(), 0xCD, '='},
      {EightBitCharset("BOXES", EncodeBoxesLow, DecodeLatin1), 0xCD, 0xA0},  // ═ it has
      {EightBitCharset("BOXES", EncodeBoxesLow, DecodeLatin1), 0xC4, '-'},   // ─ only at C1
      {EightBitCharset("BOXES", EncodeBoxesLow, DecodeLatin1), 0x82, 0xE9},  // é
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.set.glyphs[c.cell], c.drawn) << c.set.name << " cell " << int{c.cell};
}

TEST(CharsetTest, TypedBytesMeanWhatTheSetSays) {
  const Charset cp437 = Cp437Charset();
  EXPECT_EQ(cp437.typed[0x82], U'é');
  EXPECT_EQ(cp437.typed[0x9B], U'¢');
  EXPECT_EQ(cp437.typed['q'], U'q');
  const Charset ascii = AsciiCharset();
  EXPECT_EQ(ascii.typed[0x82], kNoCharacter);
  EXPECT_EQ(ascii.typed[0x9B], 0x9Bu);  // the 8-bit CSI, so its sequence is dropped
}

TEST(CharsetTest, OneTableOfNamesForEverySetting) {
  const std::pair<const char*, std::optional<CharsetName>> cases[] = {
      {"cp437", CharsetName::kCp437}, {"IBM437", CharsetName::kCp437},
      {"437", CharsetName::kCp437},   {"UTF-8", CharsetName::kUtf8},
      {"utf8", CharsetName::kUtf8},   {"Locale", CharsetName::kLocale},
      {"auto", CharsetName::kAuto},   {"latin1", std::nullopt},
      {"cp4370", std::nullopt},       {"", std::nullopt},
  };
  for (const auto& [word, name] : cases) EXPECT_EQ(ParseCharsetName(word), name) << word;
}

TEST(CharsetTest, TextGoesOutInTheSetAndComesBackThroughIt) {
  std::string out;
  AppendInCharset(out, "\xC9\xCD\x1B\x82", Utf8Charset());
  EXPECT_EQ(out, "╔═←é");
  out.clear();
  AppendInCharset(out, "\xC9\xCD\x1B\x82", Cp437Charset());
  EXPECT_EQ(out, "\xC9\xCD<\x82");
  EXPECT_EQ(CharsetTextToUtf8("caf\x82", Cp437Charset()), "café");
  EXPECT_EQ(CharsetTextToUtf8("café", Utf8Charset()), "café");
  EXPECT_EQ(CharsetTextToUtf8("caf\xE9", AsciiCharset()), "caf\uFFFD");
}

}  // namespace
}  // namespace vellum::text
