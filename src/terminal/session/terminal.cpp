#include "terminal/terminal.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include "platform/settings.hpp"
#include "platform/signals.hpp"
#include "screen/key_source.hpp"
#include "terminal/caller_charset.hpp"
#include "terminal/terminal_charset.hpp"
#include "text/cp437.hpp"

namespace vellum::terminal {
namespace {

using screen::Screen;

// No screen draws on its 25th row (the caller's time notice goes on the
// terminal's last row, whichever that is), so 24 rows show all of it.
constexpr int kFewestRows = Screen::kHeight - 1;

constexpr std::string_view kEnlargeNotice = "Please enlarge the terminal to 80 x 24 (Ctrl-C quits)";
constexpr std::string_view kShortEnlargeNotice = "Enlarge to 80x24 ^C quits";
// A caller's Ctrl-C is a key; a caller leaves by hanging up.
constexpr std::string_view kDoorEnlargeNotice = "Please set your terminal to 80 x 24 (it has ";
constexpr std::string_view kShortDoorEnlargeNotice = "Set terminal to 80x24";

// Keys that not every terminfo entry lists, as terminals send them. Home and
// End come in many forms; arrows and F1-F4 also come in the form a terminal
// sends when it ignores keypad mode, which would otherwise be dropped as
// unknown sequences.
constexpr std::pair<const char*, int> kExtraKeys[] = {
    {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},   {"\033[7~", KEY_HOME},  {"\033[8~", KEY_END},
    {"\033[H", KEY_HOME},   {"\033[F", KEY_END},    {"\033OH", KEY_HOME},   {"\033OF", KEY_END},
    {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},  {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},   {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},
    {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},   {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
};

// What callers' terminal programs send where the terminfo entry a board gives
// them (ansi, pcansi) lists no such key: the VT220 forms, and the ANSI-BBS ones
// (PgUp ESC [V, PgDn ESC [U, End ESC [K, Ins ESC [@).
constexpr std::pair<const char*, int> kCallersKeys[] = {
    {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},  {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},
    {"\033[V", KEY_PPAGE},  {"\033[U", KEY_NPAGE},   {"\033[K", KEY_END},    {"\033[@", KEY_IC},
    {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)}, {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
};

// Mouse reporting off in every xterm-style mode ncurses may have switched on.
constexpr std::string_view kMouseOff = "\033[?1006l\033[?1002l\033[?1000l";

// VELLUMTRACKER_IDLE_LIMIT: whole seconds, at most kMaxIdleLimitS; 0 or
// unset is no limit. In milliseconds, past what an int holds (24.8 days).
long long IdleLimitMsOf(const TerminalOptions& options) {
  constexpr long long kMsPerS = 1000;
  if (options.idle_limit_s) return *options.idle_limit_s > 0 ? *options.idle_limit_s * kMsPerS : -1;
  const auto setting = platform::Setting(platform::kIdleLimitVariable);
  if (!setting || setting->empty()) return -1;
  const char* value = setting->c_str();
  char* end = nullptr;
  errno = 0;
  const long seconds = std::strtol(value, &end, 10);
  if (errno != 0 || *end != '\0' || seconds < 0 || seconds > kMaxIdleLimitS ||
      !std::isdigit(static_cast<unsigned char>(*value)))
    throw TerminalUnavailable("VELLUMTRACKER_IDLE_LIMIT must be a number of seconds up to " +
                              std::to_string(kMaxIdleLimitS) + " (366 days; 0 or unset: no limit)");
  return seconds > 0 ? seconds * kMsPerS : -1;
}

// Bytes that reach the terminal's input below curses. An IAC that a board's
// telnet server let through starts a telnet command, never a key.
constexpr int kIacByte = StrayTelnetCommand::kIac;

CharsetSetting CharsetSettingOf(const TerminalOptions& options) {
  const auto value =
      options.charset ? options.charset : platform::Setting(platform::kTerminalCharsetVariable);
  if (const auto setting = ParseCharsetSetting(value)) return *setting;
  throw TerminalUnavailable(
      "VELLUMTRACKER_TERMINAL_CHARSET must be cp437, utf-8, locale or auto (unset: as the locale "
      "says)");
}

// TERM comes from outside; keep it printable in our message.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return out;
}

// The terminal type asked for; empty when TERM is unset.
std::string RequestedTermType(const TerminalOptions& options) {
  if (!options.term_type.empty()) return options.term_type;
  return platform::Setting(platform::kTermVariable).value_or("");
}

// The PC ANSI type that callers' terminal programs draw cleanly.
constexpr const char* kPcAnsiType = "pcansi-25";

// The type for a terminal that speaks `charset` when its own type `term` is
// none that this system knows: the PC ANSI type for a PC terminal program, an
// xterm for a UTF-8 one; `term` itself when terminfo has neither.
std::string StandInType(CharsetSetting charset, const std::string& term) {
  static constexpr std::array<const char*, 2> kPcTypes = {kPcAnsiType, "ansi"};
  static constexpr std::array<const char*, 2> kUtf8Types = {"xterm-256color", "xterm"};
  for (const char* type : charset == CharsetSetting::kCp437 ? kPcTypes : kUtf8Types) {
    if (TerminalTypeUsable(type)) return type;
  }
  return term;
}

// A string capability of the current terminal, or "" when it has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// DECAWM off and on again: what the PC terminal programs of callers
// (SyncTERM, NetRunner, qodem) and PuTTY stop and resume wrapping with.
constexpr const char kWrapOff[] = "\033[?7l";
constexpr const char kWrapOn[] = "\033[?7h";

// Whether the current terminal's type leaves curses no way to draw its
// bottom-right cell: it wraps as soon as its last column is written
// (automatic margins without the VT100's delay, as the PC ANSI types) and
// can neither stop wrapping nor insert, so curses leaves that cell out.
bool LastCellOutOfCursesReach() {
  if (tigetflag("am") <= 0 || tigetflag("xenl") > 0) return false;
  const auto has = [](const char* name) { return !Capability(name).empty(); };
  if (has("rmam") && has("smam")) return false;
  return !(has("ich1") || has("ich") || (has("smir") && has("rmir")));
}

std::string UnknownTypeMessage(const std::string& term) {
  return "unknown terminal type \"" + Printable(term) +
         "\": set TERM to your terminal's type, for example TERM=xterm-256color";
}

// Looks the type up before newterm, which leaks when it fails and cannot tell
// a terminal without cursor addressing from one it can use.
void RefuseUnusableTerminal(const std::string& term, int output_fd) {
  int found = 0;
  TERMINAL* before = cur_term;
  const bool known = setupterm(term.c_str(), output_fd, &found) == OK;
  const bool addressable = known && !Capability("cup").empty();
  if (known) del_curterm(set_curterm(before));
  // setupterm reports a type missing from terminfo (0) and a missing
  // terminfo database (-1) alike as a failure: both are types we cannot use.
  (void)found;
  if (!known) throw TerminalUnavailable(UnknownTypeMessage(term));
  if (!addressable)
    throw TerminalUnavailable("terminal type \"" + Printable(term) +
                              "\" cannot move the cursor: this program needs a full-screen "
                              "terminal such as xterm-256color");
}

// Drops terminfo padding ("$<5>"), which only tputs understands.
std::string WithoutPadding(const std::string& sequence) {
  std::string out;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    if (sequence.compare(i, 2, "$<") == 0) {
      const std::size_t end = sequence.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out.push_back(sequence[i]);
  }
  return out;
}

// What the crash handler writes: mouse off, attributes off, cursor visible,
// keypad off, out of the alternate screen.
std::string CrashResetString() {
  std::string reset;
  if (!Capability("kmous").empty()) reset += kMouseOff;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) reset += Capability(name);
  return WithoutPadding(reset);
}

}  // namespace

bool TerminalTypeUsable(const std::string& term) {
  int found = 0;
  TERMINAL* before = cur_term;
  const int null_fd = -1;
  if (setupterm(term.c_str(), null_fd, &found) != OK) return false;
  const bool addressable = !Capability("cup").empty();
  del_curterm(set_curterm(before));
  return addressable;
}

using Routed = platform::TerminalOutput::Routed;

struct TerminalSession::Impl {
  SCREEN* terminal = nullptr;
  std::FILE* input = nullptr;
  int output_fd = -1;
  // Where ncurses writes: every call of it that writes runs Routed, and Send
  // passes the output on (see terminal_output.hpp).
  std::optional<platform::TerminalOutput> terminal_output;
  // The terminal's modes at the start, which endwin cannot put back through
  // the pipe.
  termios shell_modes{};
  bool have_shell_modes = false;
  TerminalCharset charset;
  long long idle_limit_ms = -1;
  int escape_delay_ms = platform::kEscDelayMs;
  bool door = false;
  // The board's word on the caller's screen length, until the terminal
  // reports a size of its own (0: none).
  int caller_rows = 0;
  std::optional<std::chrono::steady_clock::time_point> session_end;
  // Inputs put back, read again before the terminal's.
  std::deque<RawInput> put_back;
  ColourDepth depth = ColourDepth::kMonochrome;
  bool mouse_on = false;

  std::array<attr_t, 256> attrs{};
  std::array<short, 256> pairs{};
  std::array<wchar_t, 256> glyphs{};
  // Glyphs one column wide and printable in this locale: ncurses stores those
  // as they are, so a run of them can go in with one call.
  std::array<bool, 256> plain{};
  // The ncurses cell of each character in each attribute, made on first use
  // (a screen uses a handful of attributes): setcchar once, not per cell.
  std::array<std::unique_ptr<std::array<cchar_t, 256>>, 256> cchars;

  int rows = -1;
  int cols = -1;
  // The row the caller's time notice covers (-1: none shown).
  int notice_row = -1;
  bool too_small = false;
  bool notice_shown = false;
  bool full_redraw = true;
  // The terminal's bottom-right cell is drawn here, not by curses (see
  // LastCellOutOfCursesReach), and what it shows now (none: unknown).
  bool last_cell_by_hand = false;
  std::optional<screen::Cell> last_cell_shown;
  const Screen* presented = nullptr;
  std::uint64_t presented_generation = 0;
  // The cells last handed to ncurses, so that only changed ones are handed
  // again: a page turn changes 1,250 of the 2,000.
  std::array<screen::Cell, Screen::kWidth * Screen::kHeight> shown{};
  bool shown_valid = false;

  // Keys typed while the terminal's set was probed for.
  std::string probe_typed;

  void Start(const TerminalOptions& options);
  CharsetSetting FindCallersCharset(const std::string& term);
  std::vector<RawInput> TypedInputs(std::string_view bytes) const;
  void SetUpColours();
  void BuildTables();
  void CheckSize();
  void ShowNotice();
  void PutGlyph(int row, int col, wchar_t glyph, attr_t attr, short pair);
  void DrawLastCellByHand(const Screen& screen);
  std::string LookSequence(attr_t attr, short pair) const;
  void MakeCursesCells(std::uint8_t attr);
  const cchar_t& CursesCell(screen::Cell cell) {
    if (!cchars[cell.attr]) MakeCursesCells(cell.attr);
    return (*cchars[cell.attr])[cell.ch];
  }
  void DrawRow(const Screen& screen, int row);
  void DrawCells(const Screen& screen);
  // The screen's rows the terminal has: 24 of its 25 on a terminal of 24.
  int DrawnRows() const { return std::min(rows, Screen::kHeight); }
  void WipeNoticeBelowScreen();
  void DropTelnetCommand();
  std::optional<RawInput> ReadUtf8Rest(std::uint8_t lead);
  bool Unchanged(const Screen& screen) const {
    return !full_redraw && presented == &screen && presented_generation == screen.generation();
  }
  void Send(std::chrono::steady_clock::time_point idle_deadline);
};

// The character whose first byte `lead` has been read: its continuation
// bytes as fast as they come (within the escape delay). nullopt for bytes that
// make no character, which are dropped; what ends them early is put back.
std::optional<RawInput> TerminalSession::Impl::ReadUtf8Rest(std::uint8_t lead) {
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::string bytes(1, static_cast<char>(lead));
  wtimeout(stdscr, escape_delay_ms);
  while (bytes.size() < length) {
    const int next = wgetch(stdscr);
    if (next == ERR) break;
    // A key or an ASCII byte that cuts the character short is read again; a
    // byte of another character that does is dropped with it.
    if (next > 0xFF) put_back.push_front(RawInput::Code(next));
    if (next < 0x80) put_back.push_front(RawInput::Char(static_cast<char32_t>(next)));
    if (next > 0xFF || (next & 0xC0) != 0x80) break;
    bytes.push_back(static_cast<char>(next));
  }
  const auto decoded = text::DecodeUtf8(bytes);
  if (!decoded || decoded->length != bytes.size()) return std::nullopt;
  return RawInput::Char(decoded->code_point);
}

// Reads the rest of a telnet command whose IAC has been read, as fast as it
// comes (within the escape delay), and drops it; the first input that is not
// part of it is put back.
void TerminalSession::Impl::DropTelnetCommand() {
  StrayTelnetCommand command;
  wtimeout(stdscr, escape_delay_ms);
  for (;;) {
    const int result = wgetch(stdscr);
    if (result == ERR) return;
    if (result > 0xFF) {
      put_back.push_front(RawInput::Code(result));
      return;
    }
    if (!command.Takes(static_cast<std::uint8_t>(result))) {
      if (!charset.unicode)
        put_back.push_front(RawInput::Char(charset.typed[static_cast<std::size_t>(result)]));
      else if (result < 0x80)
        put_back.push_front(RawInput::Char(static_cast<char32_t>(result)));
      else if (auto typed = ReadUtf8Rest(static_cast<std::uint8_t>(result)))
        put_back.push_front(*typed);
      return;
    }
  }
}

void TerminalSession::Impl::Start(const TerminalOptions& options) {
  idle_limit_ms = IdleLimitMsOf(options);
  door = options.door;
  caller_rows = options.caller_rows;
  escape_delay_ms = platform::EscapeDelayMs(platform::Setting(platform::kEscDelayVariable), door);
  if (options.time_left_s)
    session_end = std::chrono::steady_clock::now() + std::chrono::seconds(*options.time_left_s);
  CharsetSetting charset_setting = CharsetSettingOf(options);
  std::string term = RequestedTermType(options);
  std::FILE* output = options.output ? options.output : stdout;
  output_fd = fileno(output);
  input = options.input ? options.input : stdin;
  // Keys come from a terminal: a file or /dev/null would read as "input
  // ready" for ever and nothing would ever answer a prompt.
  if (!isatty(fileno(input)))
    throw TerminalUnavailable("standard input is not a terminal: run the program in one");
  // The screen's escape sequences would go into a file or pipe unseen.
  if (!isatty(fileno(output)))
    throw TerminalUnavailable(
        "standard output is not a terminal: run the program in one "
        "(\"vellumtracker find TEXT\" writes to pipes and files)");

  termios saved_modes{};
  const bool have_modes = tcgetattr(fileno(input), &saved_modes) == 0;
  have_shell_modes = tcgetattr(output_fd, &shell_modes) == 0;
  if (charset_setting == CharsetSetting::kAuto) {
    charset_setting = FindCallersCharset(term);
    // A terminal program of a type this system does not know (or of none):
    // a type that draws in what it answered it speaks.
    if (term.empty() || !TerminalTypeUsable(term)) term = StandInType(charset_setting, term);
  }
  charset = ChooseTerminalCharset(charset_setting);
  if (term.empty())
    throw TerminalUnavailable(
        "TERM is not set: set it to your terminal's type, for example TERM=xterm-256color");
  // Ours first, so ncurses finds them set and installs none of its own for
  // SIGINT and SIGTERM (its handlers leave the terminal broken on SIGHUP).
  platform::InstallSignalHandlers();
  RefuseUnusableTerminal(term, fileno(output));
  // At a board Ctrl-S is a key: output the line does not take while keys keep
  // coming is a caller gone. Locally it is the user's own pause.
  terminal_output.emplace(output_fd, fileno(input),
                          door ? std::optional(options.stalled_output_limit) : std::nullopt);
  terminal = newterm(term.c_str(), terminal_output->library_stream(), input);
  if (terminal == nullptr) throw TerminalUnavailable(UnknownTypeMessage(term));
  set_term(terminal);
  platform::InstallSignalHandlers();  // again, whatever this build of ncurses did
  last_cell_by_hand = LastCellOutOfCursesReach();
  if (!charset.unicode) use_legacy_coding(2);

  // A caller's Ctrl-C, Ctrl-\ and Ctrl-Z would signal the door, and Ctrl-S
  // stop its output: at a board they are keys. Locally they keep their use.
  if (door)
    raw();
  else
    cbreak();
  noecho();
  nonl();
  // From here on ncurses writes: into the pipe, sent by the first Present.
  // Its terminal-mode changes in endwin and the doupdate after it reach the
  // pipe and fail, which leaves the modes just set as they are.
  Routed routed(*terminal_output);
  keypad(stdscr, TRUE);
  set_escdelay(escape_delay_ms);
  curs_set(0);
  leaveok(stdscr, TRUE);  // the cursor is hidden: moving it after each update is waste
  for (const auto& [sequence, code] : kExtraKeys) define_key(sequence, code);
  for (const auto& [sequence, code] : kCallersKeys) define_key(sequence, code);
  mouseinterval(0);
  // ncurses looks for typed-ahead input with a poll() per row of an update, to
  // cut it short; our updates are small and whole, so that is only cost.
  typeahead(-1);
  SetUpColours();
  BuildTables();
  // ncurses 6.4 quirk: until a screen has been through endwin() once, every
  // cursor movement flushes the output, so an update goes out as one write()
  // per row (26 for a page turn). Suspending and resuming here, before
  // anything is drawn, makes each update a single write.
  endwin();
  doupdate();
  platform::SetCrashTerminalReset(CrashResetString().c_str(), have_modes ? &saved_modes : nullptr);
  for (const RawInput& typed : TypedInputs(probe_typed)) put_back.push_back(typed);
}

// The terminal's set by its type, else by its answer to the probe; CP437
// where neither says. Input stays without echo from here on (ncurses keeps
// it so), so that a late answer never shows on the screen; the modes of the
// start are put back at the end.
CharsetSetting TerminalSession::Impl::FindCallersCharset(const std::string& term) {
  if (const auto by_type = CharsetOfTerminalType(term)) return *by_type;
  const int input_fd = fileno(input);
  termios probing{};
  if (tcgetattr(input_fd, &probing) == 0) {
    probing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    probing.c_cc[VMIN] = 0;
    probing.c_cc[VTIME] = 0;
    tcsetattr(input_fd, TCSANOW, &probing);
  }
  ProbeAnswer answer = ProbeTerminalCharset(input_fd, output_fd);
  probe_typed = std::move(answer.typed);
  return answer.charset.value_or(CharsetSetting::kCp437);
}

// Bytes typed during the probe, as the inputs a read would have made of them.
std::vector<RawInput> TerminalSession::Impl::TypedInputs(std::string_view bytes) const {
  std::vector<RawInput> inputs;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (!charset.unicode) {
      inputs.push_back(RawInput::Char(charset.typed[byte]));
      continue;
    }
    if (byte < 0x80) {
      inputs.push_back(RawInput::Char(byte));
      continue;
    }
    const auto decoded = text::DecodeUtf8(bytes.substr(i));
    if (!decoded) continue;
    inputs.push_back(RawInput::Char(decoded->code_point));
    i += decoded->length - 1;
  }
  return inputs;
}

void TerminalSession::Impl::SetUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  depth = ChooseColourDepth(true, COLORS, COLOR_PAIRS);
  if (depth == ColourDepth::kMonochrome) return;
  assume_default_colors(TerminalColour(7, depth), TerminalColour(0, depth));
  for (const PairColours& pair : PairsFor(depth)) {
    if (pair.pair != 0)
      init_pair(static_cast<short>(pair.pair), static_cast<short>(pair.foreground),
                static_cast<short>(pair.background));
  }
}

void TerminalSession::Impl::BuildTables() {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    const CellLook look = LookFor(byte, depth);
    attrs[value] = (look.bold ? A_BOLD : A_NORMAL) | (look.blink ? A_BLINK : A_NORMAL) |
                   (look.reverse ? A_REVERSE : A_NORMAL);
    pairs[value] = static_cast<short>(look.pair);
    glyphs[value] = static_cast<wchar_t>(charset.glyphs[byte]);
    plain[value] = wcwidth(glyphs[value]) == 1 && iswprint(static_cast<wint_t>(glyphs[value]));
  }
}

void TerminalSession::Impl::CheckSize() {
  int now_rows = 0, now_cols = 0;
  getmaxyx(stdscr, now_rows, now_cols);
  if (caller_rows > 0 && caller_rows < now_rows) now_rows = caller_rows;
  if (now_rows == rows && now_cols == cols) return;
  rows = now_rows;
  cols = now_cols;
  too_small = rows < kFewestRows || cols < Screen::kWidth;
  notice_shown = false;
  full_redraw = true;
}

void TerminalSession::Impl::PutGlyph(int row, int col, wchar_t glyph, attr_t attr, short pair) {
  const wchar_t text[2] = {glyph, L'\0'};
  cchar_t cell;
  setcchar(&cell, text, attr, pair, nullptr);
  // The bottom-right cell reports ERR (the cursor cannot move past it), yet
  // it is drawn.
  mvwadd_wch(stdscr, row, col, &cell);
}

void TerminalSession::Impl::ShowNotice() {
  std::string door_notice;
  if (door)
    door_notice =
        std::string(kDoorEnlargeNotice) + std::to_string(cols) + " x " + std::to_string(rows) + ")";
  const std::string_view notice =
      door ? (cols >= static_cast<int>(door_notice.size()) ? std::string_view(door_notice)
                                                           : kShortDoorEnlargeNotice)
           : (cols >= static_cast<int>(kEnlargeNotice.size()) ? kEnlargeNotice
                                                              : kShortEnlargeNotice);
  werase(stdscr);
  shown_valid = false;
  for (int i = 0; i < static_cast<int>(notice.size()) && i < cols; ++i)
    PutGlyph(0, i, static_cast<wchar_t>(notice[i]), A_NORMAL, 0);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  notice_shown = true;
}

void TerminalSession::Impl::MakeCursesCells(std::uint8_t attr) {
  auto table = std::make_unique<std::array<cchar_t, 256>>();
  for (std::size_t ch = 0; ch < table->size(); ++ch) {
    const wchar_t text[2] = {glyphs[ch], L'\0'};
    setcchar(&(*table)[ch], text, attrs[attr], pairs[attr], nullptr);
  }
  cchars[attr] = std::move(table);
}

// Hands ncurses the cells of a row that changed since the last update, each
// run of plain glyphs in one call; other glyphs go cell by cell, so that
// ncurses treats them as it would any added character.
void TerminalSession::Impl::DrawRow(const Screen& screen, int row) {
  std::array<cchar_t, Screen::kWidth> run;
  int run_start = 0, run_length = 0;
  const auto flush = [&] {
    if (run_length > 0) mvwadd_wchnstr(stdscr, row, run_start, run.data(), run_length);
    run_length = 0;
  };
  for (int col = 0; col < Screen::kWidth; ++col) {
    const screen::Cell& cell = screen.At(row, col);
    screen::Cell& before = shown[static_cast<std::size_t>(row * Screen::kWidth + col)];
    if (shown_valid && before == cell) {
      flush();
      continue;
    }
    before = cell;
    if (!plain[cell.ch]) {
      flush();
      PutGlyph(row, col, glyphs[cell.ch], attrs[cell.attr], pairs[cell.attr]);
      continue;
    }
    if (run_length == 0) run_start = col;
    run[static_cast<std::size_t>(run_length++)] = CursesCell(cell);
  }
  flush();
}

void TerminalSession::Impl::DrawCells(const Screen& screen) {
  for (int row = 0; row < DrawnRows(); ++row) DrawRow(screen, row);
}

// The terminfo sequence that sets `attr` and the colours of `pair`, from
// the attributes off.
std::string TerminalSession::Impl::LookSequence(attr_t attr, short pair) const {
  std::string look = Capability("sgr0");
  if (attr & A_BOLD) look += Capability("bold");
  if (attr & A_BLINK) look += Capability("blink");
  if (attr & A_REVERSE) look += Capability("rev");
  short foreground = 0, background = 0;
  if (pair > 0 && pair_content(pair, &foreground, &background) == OK) {
    const std::string setaf = Capability("setaf"), setab = Capability("setab");
    if (!setaf.empty() && foreground >= 0) look += tiparm(setaf.c_str(), int{foreground});
    if (!setab.empty() && background >= 0) look += tiparm(setab.c_str(), int{background});
  }
  return look;
}

// On a terminal of exactly the screen's 24 drawn rows and 80 columns the
// screen's bottom-right cell is the terminal's, which doupdate left out: it
// goes out here with wrapping stopped, so nothing scrolls. The cursor is
// saved and put back (ANSI.SYS's way, which these types' programs all know)
// and the attributes left off, so curses' idea of both still holds.
void TerminalSession::Impl::DrawLastCellByHand(const Screen& screen) {
  if (!last_cell_by_hand || rows != DrawnRows() || cols != Screen::kWidth) return;
  const screen::Cell& cell = screen.At(rows - 1, cols - 1);
  if (last_cell_shown == cell) return;
  last_cell_shown = cell;
  std::string out = "\033[s";
  out += kWrapOff;
  out += tiparm(Capability("cup").c_str(), rows - 1, cols - 1);
  out += LookSequence(attrs[cell.attr], pairs[cell.attr]);
  if (charset.unicode)
    text::AppendUtf8(out, static_cast<char32_t>(glyphs[cell.ch]));
  else
    out.push_back(static_cast<char>(glyphs[cell.ch]));
  out += LookSequence(A_NORMAL, 0);
  out += kWrapOn;
  out += "\033[u";
  std::FILE* stream = terminal_output->library_stream();
  std::fwrite(out.data(), 1, out.size(), stream);
  std::fflush(stream);
}

// A notice on a row below the screen stays until it is wiped here.
void TerminalSession::Impl::WipeNoticeBelowScreen() {
  if (notice_row < DrawnRows()) return;
  wmove(stdscr, notice_row, 0);
  wclrtoeol(stdscr);
  notice_row = -1;
}

void TerminalSession::Impl::Send(std::chrono::steady_clock::time_point idle_deadline) {
  using End = platform::TerminalOutput::End;
  switch (terminal_output->Flush(idle_deadline)) {
    case End::kSent:
      return;
    case End::kStopSignal:
      throw platform::StopSignalReceived{platform::PendingStopSignal()};
    case End::kHangUp:
      throw platform::StopSignalReceived{SIGHUP};
    case End::kDeadline:
      throw screen::IdleLimitReached{static_cast<int>(idle_limit_ms / 1000)};
  }
}

TerminalSession::TerminalSession(const TerminalOptions& options) : impl_(std::make_unique<Impl>()) {
  try {
    impl_->Start(options);
  } catch (...) {
    // The probe for the terminal's set may have changed its modes.
    if (impl_->have_shell_modes) tcsetattr(impl_->output_fd, TCSANOW, &impl_->shell_modes);
    throw;
  }
  // ncurses switches the keypad's mode on at its first read, with a write of
  // its own: let that one go into the pipe too.
  Routed routed(*impl_->terminal_output);
  if (const auto input = Read(0)) Unread(*input);
}

TerminalSession::~TerminalSession() {
  Impl& s = *impl_;
  {
    Routed routed(*s.terminal_output);
    if (s.mouse_on) mousemask(0, nullptr);
    curs_set(1);  // endwin leaves the cursor as it found it at the last refresh
    endwin();
  }
  // A terminal that takes nothing gets a moment, no more: the session ends.
  constexpr auto kLastWordsLimit = std::chrono::milliseconds(500);
  (void)s.terminal_output->Flush(std::chrono::steady_clock::now() + kLastWordsLimit);
  if (s.have_shell_modes) tcsetattr(s.output_fd, TCSANOW, &s.shell_modes);
  platform::ClearCrashTerminalReset();
  delscreen(s.terminal);
}

void TerminalSession::Present(const Screen& screen,
                              std::chrono::steady_clock::time_point idle_deadline) {
  Impl& s = *impl_;
  s.CheckSize();
  if (s.too_small ? s.notice_shown : s.Unchanged(screen)) return;
  {
    Routed routed(*s.terminal_output);
    if (s.too_small) {
      s.ShowNotice();
    } else {
      if (s.full_redraw) {
        werase(stdscr);
        clearok(curscr, TRUE);
        s.full_redraw = false;
        s.shown_valid = false;
        s.last_cell_shown.reset();
        s.notice_row = -1;
      }
      s.WipeNoticeBelowScreen();
      s.DrawCells(screen);
      s.shown_valid = true;
      wnoutrefresh(stdscr);
      doupdate();
      s.DrawLastCellByHand(screen);
      s.presented = &screen;
      s.presented_generation = screen.generation();
    }
  }
  s.Send(idle_deadline);
}

bool TerminalSession::showing_enlarge_notice() const { return impl_->too_small; }

void TerminalSession::RedrawAll() {
  impl_->full_redraw = true;
  // The terminal has reported a size of its own.
  impl_->caller_rows = 0;
}

std::optional<RawInput> TerminalSession::Read(int timeout_ms) {
  // A byte that is dropped (a telnet command, a byte that starts no
  // character) is followed by a look at what is there already: in a loop,
  // since a caller may paste any number of them.
  for (int wait_ms = timeout_ms;; wait_ms = 0) {
    if (!impl_->put_back.empty()) {
      const RawInput input = impl_->put_back.front();
      impl_->put_back.pop_front();
      return input;
    }
    wtimeout(stdscr, wait_ms);
    const int result = wgetch(stdscr);
    if (result == ERR) return std::nullopt;
    if (result > 0xFF) return RawInput::Code(result);
    if (result == kIacByte) {
      impl_->DropTelnetCommand();
      continue;
    }
    // Bytewise: a byte as the terminal sent it, in the terminal's own set.
    if (!impl_->charset.unicode)
      return RawInput::Char(impl_->charset.typed[static_cast<std::size_t>(result)]);
    // Bytes too, put together here: ncurses' own UTF-8 reader (wget_wch)
    // holds on to a byte that starts no character, such as a telnet IAC a
    // board let through, and with it every key typed after it.
    if (result < 0x80) return RawInput::Char(static_cast<char32_t>(result));
    if (auto typed = impl_->ReadUtf8Rest(static_cast<std::uint8_t>(result))) return typed;
  }
}

void TerminalSession::Unread(RawInput input) { impl_->put_back.push_front(input); }

TerminalSession::InputWait TerminalSession::WaitForInput(int timeout_ms) {
  // The stop signals stay blocked from the check until ppoll unblocks them
  // atomically, so one that arrives in between still ends the wait.
  sigset_t stops, previous;
  sigemptyset(&stops);
  platform::AddStopSignals(stops);
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  InputWait result = InputWait::kReady;
  if (platform::PendingStopSignal() != 0) {
    result = InputWait::kStopSignal;
  } else {
    pollfd terminal{fileno(impl_->input), POLLIN, 0};
    timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    const int ready = ppoll(&terminal, 1, timeout_ms < 0 ? nullptr : &limit, &previous);
    if (ready < 0 && platform::PendingStopSignal() != 0)
      result = InputWait::kStopSignal;
    else if (ready == 0)
      result = InputWait::kTimedOut;
    else if (ready > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)))
      result = InputWait::kHangUp;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

bool TerminalSession::HungUp() {
  // Output too: ncurses drops a write that fails (EIO, EPIPE once the line is
  // gone) without a word.
  pollfd ends[2] = {{fileno(impl_->input), POLLIN, 0}, {impl_->output_fd, 0, 0}};
  if (poll(ends, 2, 0) <= 0) return false;
  for (const pollfd& end : ends)
    if (end.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  // Readable yet nothing to read: the end of input, as after a hang-up.
  int pending = 0;
  return (ends[0].revents & POLLIN) && ioctl(ends[0].fd, FIONREAD, &pending) == 0 && pending == 0;
}

std::vector<MouseReport> TerminalSession::DrainMouseEvents() {
  std::vector<MouseReport> reports;
  MEVENT event;
  while (getmouse(&event) == OK)
    reports.push_back({static_cast<std::uint64_t>(event.bstate), event.y, event.x});
  return reports;
}

void TerminalSession::SetMouseReporting(bool on) {
  if (on == impl_->mouse_on) return;
  {
    Routed routed(*impl_->terminal_output);
    mousemask(on ? (BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON4_PRESSED | BUTTON5_PRESSED) : 0,
              nullptr);
  }
  impl_->mouse_on = on;
  impl_->Send(std::chrono::steady_clock::time_point::max());
}

ColourDepth TerminalSession::colour_depth() const { return impl_->depth; }
bool TerminalSession::unicode() const { return impl_->charset.unicode; }
const std::string& TerminalSession::charset_name() const { return impl_->charset.name; }
long long TerminalSession::idle_limit_ms() const { return impl_->idle_limit_ms; }
int TerminalSession::escape_delay_ms() const { return impl_->escape_delay_ms; }

int TerminalSession::time_left_ms() const {
  if (!impl_->session_end) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*impl_->session_end -
                                                                 std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void TerminalSession::ShowNotice(std::string_view ascii_text) {
  Impl& s = *impl_;
  s.CheckSize();
  if (s.too_small) return;
  const int row = s.rows - 1;
  s.notice_row = row;
  for (int col = 0; col < Screen::kWidth; ++col) {
    const auto index = static_cast<std::size_t>(col);
    const char c = index < ascii_text.size() ? ascii_text[index] : ' ';
    s.PutGlyph(row, col, static_cast<wchar_t>(c >= 0x20 && c < 0x7F ? c : ' '), A_REVERSE, 0);
  }
  // What the notice covers is drawn again with the next change.
  s.shown_valid = false;
  {
    Routed routed(*s.terminal_output);
    beep();
    wnoutrefresh(stdscr);
    doupdate();
  }
  s.Send(std::chrono::steady_clock::time_point::max());
}

bool TerminalSession::can_print() const {
  return !Capability("mc5").empty() && !Capability("mc4").empty();
}

bool TerminalSession::PrintThrough(std::string_view bytes) {
  Impl& s = *impl_;
  std::string copy(bytes);
  int sent = 0;
  {
    // mcprint writes once, and the pipe's end does not block: a piece with
    // its on and off sequences fits the pipe, which each Send empties.
    Routed routed(*s.terminal_output);
    sent = mcprint(copy.data(), static_cast<int>(copy.size()));
  }
  s.Send(std::chrono::steady_clock::time_point::max());
  // mcprint counts the on and off sequences in what it reports as sent.
  return sent >= static_cast<int>(copy.size());
}

}  // namespace vellum::terminal
