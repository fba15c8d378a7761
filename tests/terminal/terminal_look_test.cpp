/*
 * Checks how a PC text cell, an attribute byte and a CP437 byte, turns into what a terminal can
 * show. The colour and pair counts choose a depth, the depth fixes the colour numbers and the
 * table of pairs, and LookFor must then name a pair from that same table. Glyphs are checked apart
 * from colours, once as Unicode and once as plain ASCII.
 */
#include "terminal/terminal_look.hpp"

#include <gtest/gtest.h>

#include <map>

#include "text/cp437.hpp"

namespace vellum::terminal {
namespace {

// Monochrome is left out because it has no colour pairs, so the loops over this list would not
// hold for it.
constexpr ColourDepth kColourDepths[] = {ColourDepth::k256, ColourDepth::k16, ColourDepth::k8};

TEST(TerminalLookTest, ColourDepthFollowsColoursAndPairs) {
  struct Case {
    bool has_colours;
    int colours, pairs;
    ColourDepth depth;
  };
  // Pairs can limit the depth as much as colours do: 256 colours with only 64 pairs fall back to
  // k8, since the deeper modes use 128 pairs. One pair short of 64 leaves monochrome.
  const Case cases[] = {
      {true, 256, 65536, ColourDepth::k256},   {true, 256, 64, ColourDepth::k8},
      {true, 16, 256, ColourDepth::k16},       {true, 8, 64, ColourDepth::k8},
      {true, 8, 63, ColourDepth::kMonochrome}, {false, 0, 0, ColourDepth::kMonochrome},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseColourDepth(c.has_colours, c.colours, c.pairs), c.depth)
        << c.colours << " colours, " << c.pairs << " pairs";
  }
}

TEST(TerminalLookTest, DosColoursMapToTheTerminalsOrder) {
  // DOS has blue in bit 0 and red in bit 2, the terminal the other way round, so the two bits
  // swap: DOS 3 (011) becomes 6 (110).
  const int expected_8[] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int dos = 0; dos < 8; ++dos) {
    EXPECT_EQ(TerminalColour(dos, ColourDepth::k8), expected_8[dos]) << dos;
    EXPECT_EQ(TerminalColour(dos + 8, ColourDepth::k8), expected_8[dos]) << "bright " << dos;
    EXPECT_EQ(TerminalColour(dos + 8, ColourDepth::k16), expected_8[dos] + 8) << "bright " << dos;
  }
}

TEST(TerminalLookTest, The256ColourPaletteComesNearestThePcColours) {
  // Entries from 16 up are a colour cube, 16 + 36r + 6g + b with steps 0 to 5: brown is 16 + 36*3
  // + 6*1 = 130.
  const std::map<int, int> expected = {
      {0, 16},    // black
      {1, 19},    // blue
      {6, 130},   // brown (#af5f00), not the dark yellow of the 16-colour set
      {7, 248},   // light grey, from the grey ramp
      {8, 240},   // dark grey
      {14, 227},  // yellow
      {15, 231},  // white
  };
  for (const auto& [dos, xterm] : expected)
    EXPECT_EQ(TerminalColour(dos, ColourDepth::k256), xterm) << "DOS colour " << dos;
}

// Every attribute's pair carries its own foreground and background, pair 0
// is light grey on black, and the pairs fit the terminal.
TEST(TerminalLookTest, PairsGiveEachAttributeItsColours) {
  for (ColourDepth depth : kColourDepths) {
    std::map<int, PairColours> by_pair;
    // emplace keeps the first entry for a number, so a pair listed twice makes the map smaller and
    // fails the size check below.
    for (const PairColours& p : PairsFor(depth)) by_pair.emplace(p.pair, p);
    // Eight backgrounds times 8 foregrounds make 64 pairs; with 16 foregrounds they make 128.
    const int limit = depth == ColourDepth::k8 ? 64 : 128;
    ASSERT_EQ(by_pair.size(), static_cast<std::size_t>(limit));
    EXPECT_EQ(by_pair.rbegin()->first, limit - 1);
    EXPECT_EQ(LookFor(0x07, depth).pair, 0);

    for (int attr = 0; attr < 128; ++attr) {
      const CellLook look = LookFor(static_cast<std::uint8_t>(attr), depth);
      // With eight colours the intensity bit is dropped from the pair: 0x1E has foreground 14,
      // which becomes 6, on background 1.
      const int fg = depth == ColourDepth::k8 ? attr & 7 : attr & 15;
      const PairColours& pair = by_pair.at(look.pair);
      EXPECT_EQ(pair.foreground, TerminalColour(fg, depth)) << "attr " << attr;
      EXPECT_EQ(pair.background, TerminalColour(attr >> 4, depth)) << "attr " << attr;
      EXPECT_FALSE(look.reverse);
      EXPECT_FALSE(look.blink);
    }
  }
}

TEST(TerminalLookTest, BrightForegroundIsBoldOnlyWithEightColours) {
  EXPECT_TRUE(LookFor(0x1E, ColourDepth::k8).bold);
  // Both attributes share foreground 6 once the intensity bit is gone, so bold alone tells them
  // apart.
  EXPECT_EQ(LookFor(0x1E, ColourDepth::k8).pair, LookFor(0x16, ColourDepth::k8).pair);
  for (ColourDepth depth : {ColourDepth::k16, ColourDepth::k256}) {
    EXPECT_FALSE(LookFor(0x1E, depth).bold);
    EXPECT_NE(LookFor(0x1E, depth).pair, LookFor(0x16, depth).pair);
  }
}

TEST(TerminalLookTest, BlinkBitBlinksAndKeepsTheColours) {
  for (ColourDepth depth : kColourDepths) {
    const CellLook blinking = LookFor(0x80 | 0x4F, depth);
    EXPECT_TRUE(blinking.blink);
    EXPECT_EQ(blinking.pair, LookFor(0x4F, depth).pair);
  }
}

TEST(TerminalLookTest, MonochromeShowsIntensityAsBoldAndLightGreyBarsAsReverse) {
  struct Case {
    std::uint8_t attr;
    CellLook look;
  };
  // The look's values are pair, bold, blink, reverse.
  const Case cases[] = {
      {0x07, {0, false, false, false}},  // normal text
      {0x0F, {0, true, false, false}},   // intense
      {0x70, {0, false, false, true}},   // the menu bar
      {0x7F, {0, true, false, true}},    // a highlighted bar
      {0x1E, {0, true, false, false}},   // a colour attribute: only its intensity shows
      {0x87, {0, false, true, false}},   // blinking
  };
  for (const auto& c : cases)
    EXPECT_EQ(LookFor(c.attr, ColourDepth::kMonochrome), c.look) << int{c.attr};
  EXPECT_TRUE(PairsFor(ColourDepth::kMonochrome).empty());
}

// Covers the C0 codes, DEL and the C1 range 0x80 to 0x9F, which a terminal may act on instead of
// drawing.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

TEST(TerminalLookTest, NoByteBecomesAControlCharacter) {
  // The counter is an int because a std::uint8_t would wrap at 255 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    const char32_t unicode = GlyphFor(b, true);
    const char32_t ascii = GlyphFor(b, false);
    EXPECT_EQ(unicode, text::Cp437ToUnicode(b));
    EXPECT_FALSE(IsControl(unicode)) << "byte " << byte;
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << "byte " << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(ascii, static_cast<char32_t>(byte));
    }
  }
}

TEST(TerminalLookTest, AsciiStandInsKeepFramesReadable) {
  EXPECT_EQ(GlyphFor(0xC9, false), U'+');  // ╔
  EXPECT_EQ(GlyphFor(0xCD, false), U'=');  // ═
  EXPECT_EQ(GlyphFor(0xBA, false), U'|');  // ║
  EXPECT_EQ(GlyphFor(0xC4, false), U'-');  // ─
  EXPECT_EQ(GlyphFor(0xDB, false), U'#');  // █
  EXPECT_EQ(GlyphFor(0x82, false), U'e');  // é
  EXPECT_EQ(GlyphFor(0x00, false), U' ');
}

}  // namespace
}  // namespace vellum::terminal
