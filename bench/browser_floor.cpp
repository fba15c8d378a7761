// The floor for the page-turn benchmark: the least a curses program can do to
// show a listing sixteen records at a time. It sets the terminal up as the
// program's presenter does (same modes, same colour pairs), draws the sixteen
// records of the page in the list window's place and colours after every key,
// and nothing else: no frame, no header, no cursor bar, no tags.
//
//   browser_floor LISTING        PgDn and PgUp turn the page, q or Esc quits
#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "format/listing_record.hpp"
#include "terminal/terminal_look.hpp"

namespace {

using vellum::format::kRecordSize;
constexpr int kPageLines = 16, kFirstRow = 7, kFirstCol = 1;
constexpr std::uint8_t kLineAttr = 23;  // the browser's untagged line

using vellum::terminal::ColourDepth;

ColourDepth SetUpColours() {
  if (!has_colors() || start_color() == ERR) return ColourDepth::kMonochrome;
  const ColourDepth depth = vellum::terminal::ChooseColourDepth(true, COLORS, COLOR_PAIRS);
  if (depth == ColourDepth::kMonochrome) return depth;
  assume_default_colors(vellum::terminal::TerminalColour(7, depth),
                        vellum::terminal::TerminalColour(0, depth));
  for (const auto& pair : vellum::terminal::PairsFor(depth))
    if (pair.pair != 0)
      init_pair(static_cast<short>(pair.pair), static_cast<short>(pair.foreground),
                static_cast<short>(pair.background));
  return depth;
}

// Columns 23 and 32 left out, as the browser shows a line.
void DrawPage(int fd, long top, const vellum::terminal::CellLook& look) {
  attr_t attr = look.bold ? A_BOLD : A_NORMAL;
  for (int line = 0; line < kPageLines; ++line) {
    char record[kRecordSize] = {};
    const ssize_t got = pread(fd, record, sizeof record, (top - 1 + line) * kRecordSize);
    if (got < 0) return;
    char shown[78];
    int n = 0;
    for (int col = 0; col < 80; ++col)
      if (col != 22 && col != 31) shown[n++] = record[col] >= 0x20 ? record[col] : ' ';
    for (int col = 0; col < n; ++col) {
      const wchar_t text[2] = {static_cast<wchar_t>(static_cast<unsigned char>(shown[col])), 0};
      cchar_t cell;
      setcchar(&cell, text, attr, static_cast<short>(look.pair), nullptr);
      mvwadd_wch(stdscr, kFirstRow + line, kFirstCol + col, &cell);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: browser_floor LISTING\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const long records = st.st_size / kRecordSize;
  const long last_top = std::max(1L, records - (kPageLines - 1));

  std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  leaveok(stdscr, TRUE);
  const auto look = vellum::terminal::LookFor(kLineAttr, SetUpColours());
  endwin();  // as the presenter does: afterwards ncurses writes an update at once
  doupdate();

  long top = 1;
  for (;;) {
    DrawPage(fd, top, look);
    wrefresh(stdscr);
    const int key = wgetch(stdscr);
    if (key == 'q' || key == 27) break;
    if (key == KEY_NPAGE) top = std::min(top + kPageLines, last_top);
    if (key == KEY_PPAGE) top = std::max(top - kPageLines, 1L);
  }
  endwin();
  close(fd);
  return 0;
}
