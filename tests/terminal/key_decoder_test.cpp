/*
 * Checks how raw terminal input becomes the program's keys, with no terminal involved. Single
 * codes and characters are decoded on their own; an escape sequence needs the input behind it, so
 * Bursts plays input in portions and DecodeKey asks it for more. Input without a meaning here must
 * vanish whole, while a key typed right after it still arrives. Endless input must not be
 * swallowed without limit.
 */
#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace vellum::terminal {
namespace {

using screen::Key;
using screen::MouseAction;
namespace scan = screen::scan;

Key Ext(std::uint8_t scan_code) { return Key::Extended(scan_code); }
Key Chr(std::uint8_t c) { return Key::Char(c); }

// An empty key means that the input is dropped.
struct SingleCase {
  RawInput input;
  std::optional<Key> key;
};

TEST(KeyDecoderTest, FunctionKeyCodesBecomeScanCodes) {
  // F1 to F10 give 58 plus their number, so F2 is 60 and F10 is 68; F0 and F11 lie just outside
  // that range and are dropped.
  const SingleCase cases[] = {
      {RawInput::Code(key_code::kUp), Ext(scan::kUp)},
      {RawInput::Code(key_code::kDown), Ext(scan::kDown)},
      {RawInput::Code(key_code::kLeft), Ext(scan::kLeft)},
      {RawInput::Code(key_code::kRight), Ext(scan::kRight)},
      {RawInput::Code(key_code::kHome), Ext(scan::kHome)},
      {RawInput::Code(key_code::kEnd), Ext(scan::kEnd)},
      {RawInput::Code(key_code::kPgUp), Ext(scan::kPgUp)},
      {RawInput::Code(key_code::kPgDn), Ext(scan::kPgDn)},
      {RawInput::Code(key_code::kInsert), Ext(scan::kIns)},
      {RawInput::Code(key_code::kDelete), Ext(scan::kDel)},
      // The keypad's own codes, and what vt220-style entries call Home and End.
      {RawInput::Code(key_code::kKeypadHome), Ext(scan::kHome)},
      {RawInput::Code(key_code::kKeypadEnd), Ext(scan::kEnd)},
      {RawInput::Code(key_code::kKeypadPgUp), Ext(scan::kPgUp)},
      {RawInput::Code(key_code::kKeypadPgDn), Ext(scan::kPgDn)},
      {RawInput::Code(key_code::kFind), Ext(scan::kHome)},
      {RawInput::Code(key_code::kSelect), Ext(scan::kEnd)},
      {RawInput::Code(key_code::kF0 + 1), Ext(59)},
      {RawInput::Code(key_code::kF0 + 2), Ext(60)},
      {RawInput::Code(key_code::kF0 + 10), Ext(68)},
      {RawInput::Code(key_code::kEnter), Chr(13)},
      {RawInput::Code(key_code::kBackspace), Chr(8)},
      // Keys the program has no use for.
      {RawInput::Code(key_code::kF0), std::nullopt},
      {RawInput::Code(key_code::kF0 + 11), std::nullopt},
      {RawInput::Code(0541), std::nullopt},  // Shift+Tab
      {RawInput::Code(key_code::kMouse), std::nullopt},
      {RawInput::Code(key_code::kResize), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeSingle(c.input), c.key) << "key code 0" << std::oct << c.input.value;
  }
}

TEST(KeyDecoderTest, TypedCharactersBecomeTheirCp437Byte) {
  // CR and LF both give 13, and 0x08 and 0x7F both give 8, since terminals differ in what Enter
  // and Backspace send. U+0085 is dropped although CP437 has a byte 0x85: code points are
  // translated, not passed through.
  const SingleCase cases[] = {
      {RawInput::Char('\r'), Chr(13)},
      {RawInput::Char('\n'), Chr(13)},
      {RawInput::Char(0x08), Chr(8)},
      {RawInput::Char(0x7F), Chr(8)},
      {RawInput::Char('\t'), Chr(9)},
      {RawInput::Char(0x1B), Chr(27)},
      {RawInput::Char(' '), Chr(' ')},
      {RawInput::Char('y'), Chr('y')},
      {RawInput::Char('~'), Chr('~')},
      {RawInput::Char(U'\u00E9'), Chr(0x82)},  // é
      {RawInput::Char(U'\u2550'), Chr(0xCD)},  // ═
      {RawInput::Char(U'\u00A0'), Chr(0xFF)},  // no-break space
      // No CP437 byte, or a control character with no meaning here.
      {RawInput::Char(U'\u20AC'), std::nullopt},  // €
      {RawInput::Char(0x01), std::nullopt},       // Ctrl+A
      {RawInput::Char(0x00), std::nullopt},
      {RawInput::Char(0x85), std::nullopt},  // a C1 control
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeSingle(c.input), c.key) << "U+" << std::hex << c.input.value;
  }
}

// Input as it arrives: each burst comes at once; between bursts nothing
// follows, as when the escape delay has passed.
class Bursts : public FollowingInput {
 public:
  explicit Bursts(const std::vector<std::vector<RawInput>>& bursts) {
    for (const auto& burst : bursts) bursts_.emplace_back(burst.begin(), burst.end());
  }

  // Works like an input loop: takes one input, lets DecodeKey pull what belongs to it through
  // Next, and moves on once the burst is empty.
  std::vector<Key> DecodeAll() {
    std::vector<Key> keys;
    while (!bursts_.empty()) {
      if (bursts_.front().empty()) {
        bursts_.pop_front();
        continue;
      }
      if (auto key = DecodeKey(Take(), *this)) keys.push_back(*key);
    }
    return keys;
  }

  // Stops at the burst's edge but leaves the empty burst in place, so a sequence can't reach into
  // the next one and PutBack still has a front burst to return an input to.
  std::optional<RawInput> Next() override {
    if (bursts_.empty() || bursts_.front().empty()) return std::nullopt;
    return Take();
  }
  void PutBack(RawInput input) override { bursts_.front().push_front(input); }

 private:
  // Callers must check first that the front burst holds an input; front() on an empty deque is
  // undefined.
  RawInput Take() {
    RawInput input = bursts_.front().front();
    bursts_.front().pop_front();
    return input;
  }

  std::deque<std::deque<RawInput>> bursts_;
};

std::vector<RawInput> Typed(std::u32string_view text) {
  std::vector<RawInput> inputs;
  for (char32_t c : text) inputs.push_back(RawInput::Char(c));
  return inputs;
}

struct SequenceCase {
  const char* what;
  std::vector<std::vector<RawInput>> bursts;
  std::vector<Key> keys;
};

TEST(KeyDecoderTest, UnknownEscapeSequencesAreDroppedWhole) {
  // Each Typed is one burst, so two of them mean a pause between. The pause ends a sequence: ESC [
  // 12 is dropped, and the 3 that comes later is a key. The literal for Esc and 1 is split because
  // the hex escape would take the 1 as another digit.
  const SequenceCase cases[] = {
      {"Esc alone", {Typed(U"\x1b")}, {Chr(27)}},
      {"Esc, then a key later", {Typed(U"\x1b"), Typed(U"a")}, {Chr(27), Chr('a')}},
      {"unknown function key", {Typed(U"\x1b[99~")}, {}},
      {"unknown key, then a key", {Typed(U"\x1b[99~a")}, {Chr('a')}},
      {"Ctrl+Up with parameters", {Typed(U"\x1b[1;5Ab")}, {Chr('b')}},
      // No Alt keys: Esc and a key typed in one read are both keys.
      {"Esc and a letter at once", {Typed(U"\x1bx")}, {Chr(27), Chr('x')}},
      {"Esc and Space at once", {Typed(U"\x1b ")}, {Chr(27), Chr(' ')}},
      {"Esc and a digit, then Esc",
       {Typed(U"\x1b"
              U"1"),
        Typed(U"\x1b")},
       {Chr(27), Chr('1'), Chr(27)}},
      {"unknown SS3 key", {Typed(U"\x1bOPc")}, {Chr('c')}},
      {"OSC ended by BEL", {Typed(U"\x1b]11;rgb:0000/0000/0000\az")}, {Chr('z')}},
      {"OSC ended by ST", {Typed(U"\x1b]0;title\x1b\\z")}, {Chr('z')}},
      {"charset designation", {Typed(U"\x1b(Bz")}, {Chr('z')}},
      {"Esc typed ahead of an unknown key", {Typed(U"\x1b\x1b[99~z")}, {Chr(27), Chr('z')}},
      {"two Escs at once", {Typed(U"\x1b\x1b")}, {Chr(27), Chr(27)}},
      {"8-bit CSI", {Typed(U"\u009b2~z")}, {Chr('z')}},
      {"8-bit SS3", {Typed(U"\u008fPz")}, {Chr('z')}},
      {"Esc typed ahead of Up, which the library made out",
       {{RawInput::Char(0x1B), RawInput::Code(key_code::kUp)}, Typed(U"z")},
       {Chr(27), Ext(scan::kUp), Chr('z')}},
      {"a sequence cut short ends there", {Typed(U"\x1b[12"), Typed(U"3")}, {Chr('3')}},
      {"known keys around an unknown one",
       {{RawInput::Code(key_code::kDown), RawInput::Char(0x1B), RawInput::Char('['),
         RawInput::Char('5'), RawInput::Char('0'), RawInput::Char('~'),
         RawInput::Code(key_code::kUp)}},
       {Ext(scan::kDown), Ext(scan::kUp)}},
  };
  for (const auto& c : cases) {
    Bursts input(c.bursts);
    EXPECT_EQ(input.DecodeAll(), c.keys) << c.what;
  }
}

// How many bytes after an IAC belong to its telnet command.
int TelnetCommandLength(std::initializer_list<std::uint8_t> after_iac) {
  // The first byte that Takes refuses marks the end of the command and isn't counted.
  StrayTelnetCommand command;
  int length = 0;
  for (std::uint8_t byte : after_iac) {
    if (!command.Takes(byte)) break;
    ++length;
  }
  return length;
}

TEST(KeyDecoderTest, StrayTelnetCommandsEndWhereTheProtocolEndsThem) {
  // 251 to 254 take one option byte, even 0x20, and stop there: a second command would need its
  // own IAC. A sub-negotiation runs from 250 to the pair 255 240; the pair 255 255 inside it is
  // data, so the last case counts 9.
  const struct {
    const char* what;
    std::initializer_list<std::uint8_t> after_iac;
    int length;
  } cases[] = {
      {"DO SGA, then a key", {253, 3, 'a'}, 2},
      {"WILL 0x20 (not a Space)", {251, 0x20, 'a'}, 2},
      {"WONT, DONT", {252, 1, 254, 1}, 2},
      {"NOP", {241, 'a'}, 1},
      {"IAC IAC (a doubled 0xFF)", {255, 'a'}, 1},
      {"a window size report", {250, 31, 0, 80, 0, 25, 255, 240, 'a'}, 8},
      {"a doubled 0xFF inside a sub-negotiation", {250, 31, 0, 255, 255, 0, 25, 255, 240, 'a'}, 9},
  };
  for (const auto& c : cases) EXPECT_EQ(TelnetCommandLength(c.after_iac), c.length) << c.what;
  // A sub-negotiation that never ends is cut off.
  StrayTelnetCommand endless;
  // 250 opens a sub-negotiation that the x bytes never close. The cap of 100000 ends the loop even
  // if Takes went on accepting.
  int taken = 0;
  while (endless.Takes(taken == 0 ? 250 : 'x') && taken < 100000) ++taken;
  EXPECT_LT(taken, 1000);
}

TEST(KeyDecoderTest, RunawaySequencesAreCutOffRatherThanReadForever) {
  std::u32string endless = U"\x1b[";
  endless.append(1000, U'1');
  Bursts digits({Typed(endless)});
  const auto keys = digits.DecodeAll();
  // The first part is dropped; what is left over comes out as digits.
  EXPECT_LT(keys.size(), 1000u);
  // Together the two bounds say that fewer than 100 of the 1000 digits are swallowed.
  EXPECT_GT(keys.size(), 900u);

  // Pasted ESCs must neither be read as one sequence nor overflow the stack.
  Bursts escapes({Typed(std::u32string(100000, U'\x1b')), Typed(U"z")});
  // The z has a burst of its own, so it comes last only if decoding got through the 100000 ESCs.
  EXPECT_EQ(escapes.DecodeAll().back(), Chr('z'));
}

TEST(KeyDecoderTest, MouseEventsComeOutOldestFirstAndOnlyForTheLeftButtonAndTheWheelOnScreen) {
  using namespace mouse_bits;
  const auto press = [](int row, int col) { return Key::Mouse(MouseAction::kPress, row, col); };
  const auto release = [](int row, int col) { return Key::Mouse(MouseAction::kRelease, row, col); };
  // getmouse gives the newest event first: here the release came last.
  const MouseReport release_then_press[] = {{kReleased, 3, 10}, {kPressed, 2, 4}};
  EXPECT_EQ(DecodeMouse(release_then_press), (std::vector<Key>{press(2, 4), release(3, 10)}));

  const MouseReport clicks[] = {{kClicked, 0, 0}, {kDoubleClicked, 24, 79}};
  // A click report stands for a press and a release on one cell, and a double click for just one
  // such pair. The double click is last in the array, so it is older and comes out first.
  EXPECT_EQ(DecodeMouse(clicks),
            (std::vector<Key>{press(24, 79), release(24, 79), press(0, 0), release(0, 0)}));

  const auto wheel = [](MouseAction turn) { return Key::Mouse(turn, 7, 8); };
  const MouseReport wheel_turns[] = {{kWheelDown, 7, 8}, {kWheelUp, 7, 8}};
  EXPECT_EQ(DecodeMouse(wheel_turns),
            (std::vector<Key>{wheel(MouseAction::kWheelUp), wheel(MouseAction::kWheelDown)}));

  // The report with this bit lies on the screen and is dropped for its button alone; the other
  // three are one step outside rows 0..24 or columns 0..79.
  const std::uint64_t other_button = 1u << 20;
  const MouseReport ignored[] = {
      {kPressed, 25, 0}, {kPressed, 0, 80}, {kPressed, -1, 3}, {other_button, 5, 5}};
  EXPECT_TRUE(DecodeMouse(ignored).empty());
}

}  // namespace
}  // namespace vellum::terminal
