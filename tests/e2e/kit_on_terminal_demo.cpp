// A small program for the terminal's end-to-end check: it draws a double-line
// frame, a row of the bytes that are control codes elsewhere, and coloured
// text, then reads keys until "q". After the terminal is restored it prints
// the keys it read ("keys: 0:72 113" for Up, q) on stdout, or the signal that
// stopped it.
//
// Exit status: 0, or 128 + the signal that stopped it.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/signals.hpp"
#include "screen/screen.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_key_source.hpp"

namespace {

using vellum::screen::Cell;
using vellum::screen::Key;
using vellum::screen::Screen;

constexpr std::uint8_t kFrameAttr = 0x1F;  // bright white on blue

void Put(Screen& screen, int row, int col, std::string_view bytes, std::uint8_t attr) {
  for (char c : bytes) screen.Set(row, col++, Cell{static_cast<std::uint8_t>(c), attr});
}

void DrawFrame(Screen& screen, int top, int left, int bottom, int right) {
  for (int col = left + 1; col < right; ++col) {
    screen.Set(top, col, {0xCD, kFrameAttr});
    screen.Set(bottom, col, {0xCD, kFrameAttr});
  }
  for (int row = top + 1; row < bottom; ++row) {
    screen.Set(row, left, {0xBA, kFrameAttr});
    screen.Set(row, right, {0xBA, kFrameAttr});
    for (int col = left + 1; col < right; ++col) screen.Set(row, col, {' ', kFrameAttr});
  }
  screen.Set(top, left, {0xC9, kFrameAttr});
  screen.Set(top, right, {0xBB, kFrameAttr});
  screen.Set(bottom, left, {0xC8, kFrameAttr});
  screen.Set(bottom, right, {0xBC, kFrameAttr});
}

void Draw(Screen& screen) {
  DrawFrame(screen, 0, 0, 6, 39);
  Put(screen, 1, 2, "Terminal check", kFrameAttr);
  // 0x00..0x1F, 0x7F and 0x9B: each must show as its glyph.
  std::string controls;
  for (int byte = 0; byte < 0x20; ++byte) controls.push_back(static_cast<char>(byte));
  controls += "\x7F\x9B";
  Put(screen, 2, 2, controls, kFrameAttr);
  Put(screen, 3, 2, "Yellow on blue", 0x1E);
  Put(screen, 4, 2, "Brown", 0x06);
  Put(screen, 4, 8, "Blinking", 0x8C);
  Put(screen, 24, 0, "Press q to quit", 0x07);
}

std::string Describe(const Key& key) {
  if (key.IsMouse()) return "mouse";
  if (key.kind == vellum::screen::KeyKind::kExtended) return "0:" + std::to_string(key.code);
  return std::to_string(key.code);
}

}  // namespace

int main() {
  std::vector<Key> keys;
  try {
    vellum::terminal::TerminalSession session;
    Screen screen;
    Draw(screen);
    vellum::terminal::TerminalKeySource source(session, screen);
    for (;;) {
      const Key key = source.Wait();
      keys.push_back(key);
      if (key.IsChar('q')) break;
      Put(screen, 5, 2, "Keys read: " + std::to_string(keys.size()), kFrameAttr);
    }
  } catch (const vellum::platform::StopSignalReceived& stop) {
    std::printf("stopped by signal %d\n", stop.signal_no);
    return 128 + stop.signal_no;
  } catch (const vellum::terminal::TerminalUnavailable& refused) {
    std::fprintf(stderr, "kit_on_terminal_demo: %s\n", refused.what());
    return 1;
  }
  std::string line = "keys:";
  for (const Key& key : keys) line += " " + Describe(key);
  std::puts(line.c_str());
  return 0;
}
