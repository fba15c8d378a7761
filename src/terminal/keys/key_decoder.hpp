// Turns what the terminal library reports for a key press (wget_wch: a typed
// character, or a function-key code) and for a mouse event (getmouse) into the
// program's own screen::Key. Decoding is pure: the terminal key source feeds
// it, and tests feed it tables.
//
// Not here: reading the terminal, waiting, presenting. This header does not
// include <curses.h>; the function-key codes it names are checked against the
// library's own at compile time (key_decoder.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "screen/key.hpp"

namespace vellum::terminal {

// One result of wget_wch: `is_key_code` when it returned KEY_CODE_YES (then
// `value` is a KEY_* code), otherwise a typed character.
struct RawInput {
  bool is_key_code = false;
  std::uint32_t value = 0;

  static RawInput Char(char32_t c) { return RawInput{false, static_cast<std::uint32_t>(c)}; }
  static RawInput Code(int key_code) {
    return RawInput{true, static_cast<std::uint32_t>(key_code)};
  }
  friend bool operator==(const RawInput&, const RawInput&) = default;
};

// The terminal library's function-key codes this program reacts to.
namespace key_code {
inline constexpr int kDown = 0402;
inline constexpr int kUp = 0403;
inline constexpr int kLeft = 0404;
inline constexpr int kRight = 0405;
inline constexpr int kHome = 0406;
inline constexpr int kBackspace = 0407;
inline constexpr int kF0 = 0410;  // F(n) is kF0 + n
inline constexpr int kDelete = 0512;
inline constexpr int kInsert = 0513;
inline constexpr int kPgDn = 0522;
inline constexpr int kPgUp = 0523;
inline constexpr int kEnter = 0527;
inline constexpr int kKeypadHome = 0534;  // keypad 7 (A1)
inline constexpr int kKeypadPgUp = 0535;  // keypad 9 (A3)
inline constexpr int kKeypadEnd = 0537;   // keypad 1 (C1)
inline constexpr int kKeypadPgDn = 0540;  // keypad 3 (C3)
inline constexpr int kFind = 0552;        // what some terminals call ESC [1~
inline constexpr int kSelect = 0601;      // what some terminals call ESC [4~
inline constexpr int kEnd = 0550;
inline constexpr int kMouse = 0631;
inline constexpr int kResize = 0632;
}  // namespace key_code

// Where the rest of an escape sequence comes from. Next returns the input that
// follows at once (within the escape delay), or nullopt when nothing follows.
class FollowingInput {
 public:
  virtual ~FollowingInput() = default;
  virtual std::optional<RawInput> Next() = 0;
  // Gives back the input Next() returned last: it is read again first.
  virtual void PutBack(RawInput input) = 0;
};

// The key for one input that stands on its own; nullopt for input the program
// ignores (unknown function keys, control characters it has no use for,
// characters without a CP437 form, mouse and resize codes, which the key
// source handles itself). ESC alone is Esc here; see DecodeKey.
std::optional<screen::Key> DecodeSingle(RawInput input);

// As DecodeSingle, but an ESC followed at once by more input that opens a
// sequence (CSI, SS3, a string command) is an escape sequence the terminal
// library did not recognise (an unknown function key, a terminal report): the
// whole sequence is read from `following` and dropped, never taken as Esc
// followed by characters. So are the 8-bit CSI and SS3 forms. ESC followed at
// once by anything else (a letter, Space, another ESC) is Esc, and what
// follows is read again as the next key: the program has no Alt keys. Reads no further than the end
// of that sequence, and at most a bounded number of inputs.
std::optional<screen::Key> DecodeKey(RawInput first, FollowingInput& following);

// A telnet command that reached the terminal as bytes (a board that speaks
// telnet itself and lets one through): IAC (0xFF) and what follows it are the
// protocol's, never keys. Fed the bytes after the IAC one by one, Takes says
// whether each still belongs to the command: one command byte; WILL, WONT, DO
// or DONT and their option; SB up to IAC SE. A sub-negotiation that never ends
// is cut off after a bounded number of bytes.
class StrayTelnetCommand {
 public:
  static constexpr std::uint8_t kIac = 0xFF;
  bool Takes(std::uint8_t byte);

 private:
  enum class Part { kCommand, kOption, kSubnegotiation, kSubnegotiationIac, kDone };
  Part part_ = Part::kCommand;
  int length_ = 0;
};

// One event as getmouse reports it: its button-state bits and terminal cell.
struct MouseReport {
  std::uint64_t button_state = 0;
  int y = 0;
  int x = 0;
};

// The button-state bits of the first button (the left one).
namespace mouse_bits {
inline constexpr std::uint64_t kReleased = 01;
inline constexpr std::uint64_t kPressed = 02;
inline constexpr std::uint64_t kClicked = 04;
inline constexpr std::uint64_t kDoubleClicked = 010;
inline constexpr std::uint64_t kTripleClicked = 020;
// The wheel reports as presses of buttons 4 (up) and 5 (down).
inline constexpr std::uint64_t kWheelUp = 0200000;
inline constexpr std::uint64_t kWheelDown = 010000000;
}  // namespace mouse_bits

// Mouse keys for the events drained in one go, in the order getmouse gave them
// (newest first). The keys come out oldest first, so a press is followed by
// its release; a click yields both. Only the left button and the wheel count,
// and only inside the 80 x 25 screen.
std::vector<screen::Key> DecodeMouse(std::span<const MouseReport> newest_first);

}  // namespace vellum::terminal
