// A key in the program's own form: one character, or an extended key named by
// its PC scan code (two characters on the wire: code 0, then the scan code).
// Mouse presses, releases and wheel turns arrive the same way, carrying a
// screen cell.
// Widgets switch on these, never on terminal key codes.
#pragma once

#include <cstdint>
#include <string>

namespace vellum::screen {

enum class KeyKind : std::uint8_t { kChar, kExtended, kMouse };
// The left button's press and release, and a turn of the wheel.
enum class MouseAction : std::uint8_t { kPress, kRelease, kWheelUp, kWheelDown };

namespace ch {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kSpace = 32;
}  // namespace ch

namespace scan {
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
}  // namespace scan

struct Key {
  KeyKind kind = KeyKind::kChar;
  std::uint8_t code = 0;  // the character (CP437) or the scan code
  MouseAction mouse = MouseAction::kPress;
  int row = 0;  // mouse only: screen cell, counted from 0
  int col = 0;

  static Key Char(std::uint8_t c) { return Key{KeyKind::kChar, c}; }
  static Key Extended(std::uint8_t scan_code) { return Key{KeyKind::kExtended, scan_code}; }
  static Key Mouse(MouseAction action, int row, int col) {
    return Key{KeyKind::kMouse, 0, action, row, col};
  }

  bool IsChar() const { return kind == KeyKind::kChar; }
  bool IsChar(std::uint8_t c) const { return kind == KeyKind::kChar && code == c; }
  bool IsExtended(std::uint8_t scan_code) const {
    return kind == KeyKind::kExtended && code == scan_code;
  }
  bool IsMouse() const { return kind == KeyKind::kMouse; }

  // The design's string form: "" is never returned; "\0" + scan for extended
  // keys, the character itself otherwise. Mouse events have no string form.
  std::string AsString() const {
    if (kind == KeyKind::kExtended) return std::string(1, '\0') + static_cast<char>(code);
    if (kind == KeyKind::kChar) return std::string(1, static_cast<char>(code));
    return {};
  }

  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace vellum::screen
