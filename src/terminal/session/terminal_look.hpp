// How a cell's DOS attribute (foreground + 16 x background, +128 blink) and
// its CP437 byte look on the terminal at hand: colour numbers, colour pairs,
// bold, blink and reverse, and the character drawn. Pure tables, so the
// presenter's choices can be tested without a terminal.
//
// The DOS colour order (1 blue, 4 red, 6 brown) differs from the terminal's
// (1 red, 4 blue). Pair 0 is light grey on black (the presenter tells the
// terminal library so), which leaves the 64 pairs of an 8-colour terminal
// enough for every combination.
#pragma once

#include "text/charset.hpp"

#include <cstdint>
#include <vector>

namespace vellum::terminal {

// What the terminal can show, best first.
enum class ColourDepth {
  k256,        // nearest entries of the 256-colour palette to the PC's colours
  k16,         // the terminal's own 16 colours
  k8,          // 8 colours; bright foregrounds as bold
  kMonochrome  // no colours: intensity as bold, light-grey bars as reverse
};

ColourDepth ChooseColourDepth(bool has_colours, int colours, int colour_pairs);

// The terminal colour number for a DOS colour 0..15 (0..7 at depth k8).
int TerminalColour(int dos_colour, ColourDepth depth);

// The index into the xterm 256-colour palette (16..255, the fixed cube and
// grey ramp) nearest to an RGB colour.
int Nearest256(int red, int green, int blue);

struct CellLook {
  int pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

CellLook LookFor(std::uint8_t attr, ColourDepth depth);

struct PairColours {
  int pair;
  int foreground;  // terminal colour numbers
  int background;
};

// Every pair LookFor uses at this depth, pair 0 included.
std::vector<PairColours> PairsFor(ColourDepth depth);

// The glyph drawn for a CP437 byte: its Unicode form, or on a terminal that
// cannot show Unicode, a printable ASCII stand-in. Never a control character.
using text::GlyphFor;

}  // namespace vellum::terminal
