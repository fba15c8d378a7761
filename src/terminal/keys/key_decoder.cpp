#include "terminal/key_decoder.hpp"

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "screen/screen.hpp"
#include "text/cp437.hpp"

namespace vellum::terminal {

static_assert(key_code::kDown == KEY_DOWN && key_code::kUp == KEY_UP);
static_assert(key_code::kLeft == KEY_LEFT && key_code::kRight == KEY_RIGHT);
static_assert(key_code::kHome == KEY_HOME && key_code::kEnd == KEY_END);
static_assert(key_code::kBackspace == KEY_BACKSPACE && key_code::kF0 == KEY_F0);
static_assert(key_code::kDelete == KEY_DC && key_code::kInsert == KEY_IC);
static_assert(key_code::kPgDn == KEY_NPAGE && key_code::kPgUp == KEY_PPAGE);
static_assert(key_code::kEnter == KEY_ENTER);
static_assert(key_code::kKeypadHome == KEY_A1 && key_code::kKeypadPgUp == KEY_A3);
static_assert(key_code::kKeypadEnd == KEY_C1 && key_code::kKeypadPgDn == KEY_C3);
static_assert(key_code::kFind == KEY_FIND && key_code::kSelect == KEY_SELECT);
static_assert(key_code::kMouse == KEY_MOUSE && key_code::kResize == KEY_RESIZE);
static_assert(mouse_bits::kReleased == BUTTON1_RELEASED && mouse_bits::kPressed == BUTTON1_PRESSED);
static_assert(mouse_bits::kClicked == BUTTON1_CLICKED);
static_assert(mouse_bits::kDoubleClicked == BUTTON1_DOUBLE_CLICKED);
static_assert(mouse_bits::kTripleClicked == BUTTON1_TRIPLE_CLICKED);
static_assert(mouse_bits::kWheelUp == BUTTON4_PRESSED && mouse_bits::kWheelDown == BUTTON5_PRESSED);

namespace {

using screen::Key;
namespace scan = screen::scan;

constexpr char32_t kEscChar = 0x1B;
constexpr char32_t kBel = 0x07;
constexpr char32_t kCsi8 = 0x9B;
constexpr char32_t kSs38 = 0x8F;
// Longer than any sequence a terminal sends for a key or a report we might
// meet; a runaway string is cut off here rather than read forever.
constexpr int kMaxSequenceLength = 64;

std::optional<Key> DecodeKeyCode(int code) {
  using namespace key_code;
  if (code > kF0 && code <= kF0 + 10)
    return Key::Extended(static_cast<std::uint8_t>(scan::kF1 + (code - kF0 - 1)));
  switch (code) {
    case kUp:
      return Key::Extended(scan::kUp);
    case kDown:
      return Key::Extended(scan::kDown);
    case kLeft:
      return Key::Extended(scan::kLeft);
    case kRight:
      return Key::Extended(scan::kRight);
    case kHome:
    case kKeypadHome:
    case kFind:
      return Key::Extended(scan::kHome);
    case kEnd:
    case kKeypadEnd:
    case kSelect:
      return Key::Extended(scan::kEnd);
    case kPgUp:
    case kKeypadPgUp:
      return Key::Extended(scan::kPgUp);
    case kPgDn:
    case kKeypadPgDn:
      return Key::Extended(scan::kPgDn);
    case kInsert:
      return Key::Extended(scan::kIns);
    case kDelete:
      return Key::Extended(scan::kDel);
    case kEnter:
      return Key::Char(screen::ch::kEnter);
    case kBackspace:
      return Key::Char(screen::ch::kBackspace);
    default:
      return std::nullopt;
  }
}

std::optional<Key> DecodeChar(char32_t c) {
  switch (c) {
    case '\r':
    case '\n':
      return Key::Char(screen::ch::kEnter);
    case 0x08:
    case 0x7F:
      return Key::Char(screen::ch::kBackspace);
    case '\t':
      return Key::Char(screen::ch::kTab);
    case kEscChar:
      return Key::Char(screen::ch::kEsc);
    default:
      break;
  }
  if (auto byte = text::UnicodeToCp437(c)) return Key::Char(*byte);
  return std::nullopt;
}

bool IsChar(const std::optional<RawInput>& input, char32_t low, char32_t high) {
  return input && !input->is_key_code && input->value >= low && input->value <= high;
}

// Reads while the input lies in [low, high]; the first input outside it ends
// the sequence and is read too (normally the final byte).
void SkipWhile(FollowingInput& following, char32_t low, char32_t high) {
  for (int i = 0; i < kMaxSequenceLength; ++i) {
    if (!IsChar(following.Next(), low, high)) return;
  }
}

// A string command (OSC, DCS, APC, PM, SOS) runs to BEL or to ESC backslash.
void SkipStringCommand(FollowingInput& following) {
  for (int i = 0; i < kMaxSequenceLength; ++i) {
    auto next = following.Next();
    if (!next || next->is_key_code || IsChar(next, kBel, kBel)) return;
    if (IsChar(next, kEscChar, kEscChar)) {
      following.Next();  // the backslash of ST
      return;
    }
  }
}

// What may follow ESC in a sequence that a terminal sends: CSI, SS3, the
// string commands, and the intermediates of a two-byte escape (not Space,
// which is a key).
bool OpensSequence(std::uint32_t second) {
  switch (second) {
    case '[':
    case 'O':
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      return true;
    default:
      return second > 0x20 && second <= 0x2F;
  }
}

// Drops the rest of a sequence whose ESC is already read and whose next
// input is `second`, following the shapes of ECMA-48: CSI parameters and
// intermediates up to a final byte, SS3 and one character, string commands
// up to their terminator, intermediates up to a final byte, or any single
// input (Alt+key). Further ESCs in front (Alt+ a sequence) go with it.
void SkipEscapeSequence(RawInput second, FollowingInput& following) {
  for (int i = 0; IsChar(second, kEscChar, kEscChar) && i < kMaxSequenceLength; ++i) {
    auto next = following.Next();
    if (!next) return;
    second = *next;
  }
  if (second.is_key_code) return;
  switch (second.value) {
    case '[':
      SkipWhile(following, 0x20, 0x3F);
      return;
    case 'O':
      following.Next();
      return;
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      SkipStringCommand(following);
      return;
    default:
      if (second.value >= 0x20 && second.value <= 0x2F) SkipWhile(following, 0x20, 0x2F);
      return;
  }
}

void AppendMouseKeys(const MouseReport& report, std::vector<Key>& keys) {
  if (report.y < 0 || report.y >= screen::Screen::kHeight || report.x < 0 ||
      report.x >= screen::Screen::kWidth)
    return;
  using namespace mouse_bits;
  const std::uint64_t bits = report.button_state;
  // A turn of the wheel is an event of its own.
  if (bits & (kWheelUp | kWheelDown)) {
    const auto turn =
        bits & kWheelUp ? screen::MouseAction::kWheelUp : screen::MouseAction::kWheelDown;
    keys.push_back(Key::Mouse(turn, report.y, report.x));
    return;
  }
  const bool click = (bits & (kClicked | kDoubleClicked | kTripleClicked)) != 0;
  if ((bits & kPressed) || click)
    keys.push_back(Key::Mouse(screen::MouseAction::kPress, report.y, report.x));
  if ((bits & kReleased) || click)
    keys.push_back(Key::Mouse(screen::MouseAction::kRelease, report.y, report.x));
}

}  // namespace

std::optional<Key> DecodeSingle(RawInput input) {
  if (input.is_key_code) return DecodeKeyCode(static_cast<int>(input.value));
  return DecodeChar(static_cast<char32_t>(input.value));
}

std::optional<Key> DecodeKey(RawInput first, FollowingInput& following) {
  if (first.is_key_code) return DecodeSingle(first);
  // The 8-bit forms of CSI and SS3, in case a terminal sends them.
  if (first.value == kCsi8) {
    SkipEscapeSequence(RawInput::Char('['), following);
    return std::nullopt;
  }
  if (first.value == kSs38) {
    following.Next();
    return std::nullopt;
  }
  if (first.value != kEscChar) return DecodeSingle(first);
  auto second = following.Next();
  if (!second) return Key::Char(screen::ch::kEsc);
  // Another ESC, or a key the terminal library has already made out, right
  // after an ESC: keys typed ahead (Esc Esc, Esc Down). The ESC is a key of
  // its own and what follows is read again as the next key.
  if (second->is_key_code || IsChar(second, kEscChar, kEscChar)) {
    following.PutBack(*second);
    return Key::Char(screen::ch::kEsc);
  }
  // The program has no Alt keys: Esc and a key typed at once are Esc and then
  // that key. Only what opens a sequence a terminal sends is read as one.
  if (!OpensSequence(second->value)) {
    following.PutBack(*second);
    return Key::Char(screen::ch::kEsc);
  }
  SkipEscapeSequence(*second, following);
  return std::nullopt;
}

bool StrayTelnetCommand::Takes(std::uint8_t byte) {
  constexpr std::uint8_t kSe = 240, kSb = 250, kWill = 251, kDont = 254;
  constexpr int kMaxSubnegotiation = 256;
  ++length_;
  switch (part_) {
    case Part::kCommand:
      part_ = byte == kSb                      ? Part::kSubnegotiation
              : byte >= kWill && byte <= kDont ? Part::kOption
                                               : Part::kDone;
      return true;
    case Part::kOption:
      part_ = Part::kDone;
      return true;
    case Part::kSubnegotiation:
    case Part::kSubnegotiationIac:
      if (length_ > kMaxSubnegotiation) {
        part_ = Part::kDone;
        return false;
      }
      if (part_ == Part::kSubnegotiationIac && byte == kSe) {
        part_ = Part::kDone;
        return true;
      }
      part_ = byte == kIac && part_ == Part::kSubnegotiation ? Part::kSubnegotiationIac
                                                             : Part::kSubnegotiation;
      return true;
    case Part::kDone:
      return false;
  }
  return false;
}

std::vector<Key> DecodeMouse(std::span<const MouseReport> newest_first) {
  std::vector<Key> keys;
  for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) AppendMouseKeys(*it, keys);
  return keys;
}

}  // namespace vellum::terminal
