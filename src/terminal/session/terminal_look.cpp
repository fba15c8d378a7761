/*
 * Maps a DOS attribute byte to colour pairs, bold, blink and reverse, and supplies the colours
 * those pairs must be given. One ColourDepth ties it together: the value from ChooseColourDepth
 * has to go to both PairsFor and LookFor. Both number pairs through PairIndex with the same slot
 * count, so a cell's pair number finds the colours meant for it. The functions keep no state.
 */
#include "terminal/terminal_look.hpp"

#include <array>

#include "text/cp437.hpp"

namespace vellum::terminal {
namespace {

// DOS colour n is terminal colour kDosToTerminal[n] (and +8 for bright ones).
constexpr std::array<int, 8> kDosToTerminal = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int red, green, blue;
};

// The classic PC text-mode palette; colour 6 is brown, not dark yellow.
constexpr std::array<Rgb, 16> kPcPalette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Takes 16..255 only: a lower index would make `cube` negative and read outside kCubeLevels. Index
// 130 gives cube 114, so levels 3, 1 and 0: {175, 95, 0}.
Rgb Xterm256(int index) {
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {kCubeLevels[cube / 36], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]};
}

int DistanceSquared(Rgb a, Rgb b) {
  const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

int ForegroundSlots(ColourDepth depth) { return depth == ColourDepth::k8 ? 8 : 16; }

// Pairs are numbered background-major; light grey on black trades places
// with black on black so that it is pair 0.
int PairIndex(int fg_slot, int bg, int slots) {
  // Background 0 adds nothing to `raw`, so this number holds for 8 and 16 slots alike.
  constexpr int kGreyOnBlack = 7;
  const int raw = bg * slots + fg_slot;
  if (raw == kGreyOnBlack) return 0;
  if (raw == 0) return kGreyOnBlack;
  return raw;
}

// Printable stand-ins for terminals that cannot show Unicode.

}  // namespace

// Each depth needs 8 backgrounds times its foregrounds in pairs: 128 for 16, 64 for 8. A
// 256-colour terminal with only 64 pairs therefore falls to k8.
ColourDepth ChooseColourDepth(bool has_colours, int colours, int colour_pairs) {
  if (!has_colours) return ColourDepth::kMonochrome;
  if (colours >= 256 && colour_pairs >= 128) return ColourDepth::k256;
  if (colours >= 16 && colour_pairs >= 128) return ColourDepth::k16;
  if (colours >= 8 && colour_pairs >= 64) return ColourDepth::k8;
  return ColourDepth::kMonochrome;
}

int Nearest256(int red, int green, int blue) {
  int best = 16;
  for (int index = 16; index < 256; ++index) {
    // A tie keeps the lower index. DOS brown {170, 85, 0} ends at 130, squared distance 125.
    if (DistanceSquared(Xterm256(index), {red, green, blue}) <
        DistanceSquared(Xterm256(best), {red, green, blue}))
      best = index;
  }
  return best;
}

int TerminalColour(int dos_colour, ColourDepth depth) {
  dos_colour &= 15;
  switch (depth) {
    case ColourDepth::k256: {
      const Rgb rgb = kPcPalette[dos_colour];
      return Nearest256(rgb.red, rgb.green, rgb.blue);
    }
    case ColourDepth::k16:
      // The bright bit is carried over unchanged: DOS 12 is entry 4, terminal colour 1, plus 8, so
      // 9.
      return kDosToTerminal[dos_colour & 7] + (dos_colour & 8);
    case ColourDepth::k8:
    case ColourDepth::kMonochrome:
      return kDosToTerminal[dos_colour & 7];
  }
  return 0;
}

// Attribute 0x1E has foreground 14 and background 1: pair 30 at k16, but pair 14 with bold at k8.
// The background has only three bits because the top one is blink.
CellLook LookFor(std::uint8_t attr, ColourDepth depth) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  CellLook look;
  look.blink = (attr & 0x80) != 0;
  switch (depth) {
    case ColourDepth::kMonochrome:
      look.bold = (fg & 8) != 0;
      look.reverse = bg == 7;
      break;
    case ColourDepth::k8:
      look.pair = PairIndex(fg & 7, bg, 8);
      look.bold = (fg & 8) != 0;
      break;
    case ColourDepth::k16:
    case ColourDepth::k256:
      look.pair = PairIndex(fg, bg, 16);
      break;
  }
  return look;
}

std::vector<PairColours> PairsFor(ColourDepth depth) {
  std::vector<PairColours> pairs;
  if (depth == ColourDepth::kMonochrome) return pairs;
  const int slots = ForegroundSlots(depth);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < slots; ++fg) {
      // The list isn't in pair order: its first entry, black on black, is pair 7. Go by the `pair`
      // field, not the position.
      pairs.push_back(
          {PairIndex(fg, bg, slots), TerminalColour(fg, depth), TerminalColour(bg, depth)});
    }
  }
  return pairs;
}

}  // namespace vellum::terminal
