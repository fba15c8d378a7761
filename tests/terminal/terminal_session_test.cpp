// The terminal session and key source on a pseudo-terminal: what ncurses
// really writes, and keys decoded from the bytes a terminal really sends.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "platform/signals.hpp"
#include "terminal/caller_charset.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_key_source.hpp"

namespace vellum::terminal {
namespace {

using screen::Key;
using screen::MouseAction;

// A pseudo-terminal of the given size; the test plays the terminal on the
// master side.
class Pty {
 public:
  Pty(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty";
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    output_ = fdopen(dup(slave_), "w");
    input_ = fdopen(dup(slave_), "r");
  }
  ~Pty() {
    std::fclose(output_);
    std::fclose(input_);
    close(slave_);
    if (master_ >= 0) close(master_);
  }

  TerminalOptions Options(std::string term = "xterm-256color", std::string charset = "") const {
    TerminalOptions options;
    options.output = output_;
    options.input = input_;
    options.term_type = std::move(term);
    options.charset = std::move(charset);
    options.idle_limit_s = 0;
    return options;
  }

  void Resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // The terminal goes away without a signal: the other end of the line closes.
  void HangUp() {
    close(master_);
    master_ = -1;
  }

  int slave() const { return slave_; }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything written to the terminal since the last call. Present has
  // written all of it before it returns.
  std::string Output() {
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::FILE* output_ = nullptr;
  std::FILE* input_ = nullptr;
};

class TerminalSessionTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClearPendingStopSignal(); }

  Pty pty_{25, 80};
  screen::Screen screen_;
};

TEST_F(TerminalSessionTest, UnchangedScreenWritesNothingAndOneCellWritesLittle) {
  TerminalSession session(pty_.Options());
  screen_.Write("Hello");
  session.Present(screen_);
  EXPECT_NE(pty_.Output().find("Hello"), std::string::npos);

  session.Present(screen_);
  EXPECT_EQ(pty_.Output(), "");

  screen_.Set(10, 10, {'X', 0x1E});
  session.Present(screen_);
  const std::string one_cell = pty_.Output();
  EXPECT_NE(one_cell.find('X'), std::string::npos);
  EXPECT_LT(one_cell.size(), 100u) << testing::PrintToString(one_cell);
}

TEST_F(TerminalSessionTest, KeysDecodedFromWhatTheTerminalSends) {
  TerminalSession session(pty_.Options());
  TerminalKeySource keys(session, screen_);
  struct Case {
    std::string_view bytes;
    Key key;
  };
  const Case cases[] = {
      {"\033OA", Key::Extended(screen::scan::kUp)},  // keypad mode
      {"\033[B", Key::Extended(screen::scan::kDown)},
      {"\033[1~", Key::Extended(screen::scan::kHome)},  // added by the session
      {"\033[4~", Key::Extended(screen::scan::kEnd)},
      {"\033OF", Key::Extended(screen::scan::kEnd)},
      {"\033[6~", Key::Extended(screen::scan::kPgDn)},
      {"\033OP", Key::Extended(screen::scan::kF1)},
      {"\033[21~", Key::Extended(screen::scan::kF10)},
      {"\r", Key::Char(13)},
      {"\177", Key::Char(8)},
      {"\303\251", Key::Char(0x82)},      // é in UTF-8
      {"\342\225\220", Key::Char(0xCD)},  // ═, three bytes
      {"\303q", Key::Char('q')},          // a character cut short is dropped, not what cut it
      {"\033[99~q", Key::Char('q')},      // an unknown key is dropped whole
      {"\033", Key::Char(27)},
  };
  for (const auto& c : cases) {
    pty_.Type(c.bytes);
    EXPECT_EQ(keys.Wait(), c.key) << testing::PrintToString(std::string(c.bytes));
  }
  EXPECT_EQ(keys.Poll(), std::nullopt);
}

TEST_F(TerminalSessionTest, KeysTypedAheadOfEscAreKeptInTheirOrder) {
  TerminalSession session(pty_.Options());
  TerminalKeySource keys(session, screen_);
  pty_.Type("\033\033\033[Bq");  // Esc, Esc, Down, q in one read
  EXPECT_EQ(keys.Wait(), Key::Char(27));
  EXPECT_EQ(keys.Wait(), Key::Char(27));
  EXPECT_EQ(keys.Wait(), Key::Extended(screen::scan::kDown));
  EXPECT_EQ(keys.Wait(), Key::Char('q'));
}

// A paste of bytes that start no character (20,000 of 0x80 at the monitor
// question, through a board) costs no stack: read on a thread with a small
// stack, one frame a dropped byte would overflow it.
TEST_F(TerminalSessionTest, BytesThatStartNoCharacterAreDroppedInALoop) {
  Pty pty(25, 80);
  TerminalSession session(pty.Options("xterm-256color", "utf-8"));
  pty.Type(std::string(3999, '\x80') + "x");  // what the terminal's buffer holds
  struct Reading {
    TerminalSession* session;
    std::optional<RawInput> input;
  } reading{&session, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* data) -> void* {
                  auto& r = *static_cast<Reading*>(data);
                  r.input = r.session->Read(1000);
                  return nullptr;
                },
                &reading),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  ASSERT_TRUE(reading.input.has_value());
  EXPECT_EQ(*reading.input, RawInput::Char(U'x'));
}

TEST_F(TerminalSessionTest, PressAndReleaseInOneReadComeOutPressFirst) {
  TerminalSession session(pty_.Options());
  TerminalKeySource keys(session, screen_);
  pty_.Type("\033[<0;5;3M\033[<0;5;3m");  // SGR mouse: press, release at column 5, row 3
  EXPECT_EQ(keys.Wait(true), Key::Mouse(MouseAction::kPress, 2, 4));
  EXPECT_EQ(keys.Wait(true), Key::Mouse(MouseAction::kRelease, 2, 4));

  // Outside a menu, a click that is still queued is not a key.
  pty_.Type("\033[<0;7;1M\033[<0;7;1m");
  EXPECT_EQ(keys.Wait(true), Key::Mouse(MouseAction::kPress, 0, 6));
  pty_.Type("x");
  EXPECT_EQ(keys.Wait(false), Key::Char('x'));
}

TEST_F(TerminalSessionTest, StopSignalBeforeOrDuringTheWaitEndsIt) {
  TerminalSession session(pty_.Options());
  TerminalKeySource keys(session, screen_);

  raise(SIGHUP);  // while the program was busy: the wait must not block
  try {
    keys.Wait();
    ADD_FAILURE() << "Wait returned";
  } catch (const platform::StopSignalReceived& stop) {
    EXPECT_EQ(stop.signal_no, SIGHUP);
  }
  platform::ClearPendingStopSignal();

  const pthread_t waiting = pthread_self();
  std::thread sender([waiting] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(waiting, SIGTERM);
  });
  try {
    keys.Wait();
    ADD_FAILURE() << "Wait returned";
  } catch (const platform::StopSignalReceived& stop) {
    EXPECT_EQ(stop.signal_no, SIGTERM);
  }
  sender.join();
}

TEST_F(TerminalSessionTest, SmallTerminalShowsANoticeUntilTheScreenFits) {
  Pty small(20, 60);
  TerminalSession session(small.Options());
  TerminalKeySource keys(session, screen_);
  screen_.Write("Catalogue");
  session.Present(screen_);
  const std::string notice = small.Output();
  EXPECT_NE(notice.find("Please enlarge the terminal to 80 x 24"), std::string::npos);
  EXPECT_EQ(notice.find("Catalogue"), std::string::npos);

  EXPECT_NE(notice.find("Ctrl-C quits"), std::string::npos);
  small.Type("q\033[B");  // acts on nothing the user can see: dropped
  EXPECT_EQ(keys.Poll(), std::nullopt);

  small.Resize(25, 80);
  raise(SIGWINCH);
  EXPECT_EQ(keys.Poll(), std::nullopt);
  EXPECT_NE(small.Output().find("Catalogue"), std::string::npos);
}

// The reason for a refused start, or "" when the session started.
std::string Refusal(const TerminalOptions& options) {
  try {
    TerminalSession session(options);
    return "";
  } catch (const TerminalUnavailable& refused) {
    return refused.what();
  }
}

// The bytes the program's own output holds once the escape sequences
// (CSI ... final, ESC and one character) are taken out; a repeat (CSI n b)
// repeats the byte before it, as the terminal would.
std::string WithoutEscapeSequences(std::string_view out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\033') {
      text.push_back(out[i]);
      continue;
    }
    if (i + 1 < out.size() && out[i + 1] == '[') {
      const std::size_t start = i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
      if (i < out.size() && out[i] == 'b' && !text.empty())
        text.append(std::stoul(std::string(out.substr(start, i - start))), text.back());
    } else {
      ++i;
    }
  }
  return text;
}

// A frame, a shading row, accented names, a listing line with control bytes.
void DrawCp437Sample(screen::Screen& screen) {
  screen.Set(1, 0, {0xC9, 0x1F});
  for (int col = 1; col < 9; ++col) screen.Set(1, col, {0xCD, 0x1F});
  screen.Set(1, 9, {0xBB, 0x1F});
  const std::string_view rows[] = {"\xB0\xB1\xB2\xDB",
                                   "Caf\x82 Gr\x81\xE1"
                                   "e \x9B\x8F",
                                   "A\x07\x08\x09\x0A\x0C\x0D\x1B[2J\x7F\x9B"
                                   "Z"};
  for (int row = 0; row < 3; ++row) {
    for (std::size_t col = 0; col < rows[row].size(); ++col)
      screen.Set(3 + row, static_cast<int>(col), {static_cast<std::uint8_t>(rows[row][col]), 0x07});
  }
}

// On 24 rows the screen's bottom-right cell is the terminal's last: drawn on
// every type without a wrap that would scroll the screen. A PC ANSI type,
// which wraps at once and can neither insert nor stop wrapping by its
// terminfo, gets it with wrapping stopped by DECAWM; on 25 rows that is
// not needed.
TEST_F(TerminalSessionTest, BottomRightCellOf24RowsIsDrawnOnEveryType) {
  struct Case {
    const char* term;
    const char* charset;
    int rows;
    std::string_view corner;
    bool by_hand;
  };
  for (const Case& c :
       {Case{"pcansi-25", "cp437", 24, "\xBC", true}, Case{"pcansi-25", "cp437", 25, "\xBC", false},
        Case{"ansi", "cp437", 24, "\xBC", false},
        Case{"xterm-256color", "utf-8", 24, "\u255D", false}}) {
    SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.rows));
    Pty pty(c.rows, 80);
    screen::Screen screen;
    screen.Set(0, 0, {0xC9, 0x1F});
    screen.Set(23, 79, {0xBC, 0x1F});
    {
      TerminalSession session(pty.Options(c.term, c.charset));
      session.Present(screen);
      const std::string out = pty.Output();
      EXPECT_NE(WithoutEscapeSequences(out).find(c.corner), std::string::npos);
      const std::size_t off = out.find("\033[?7l\033[24;1H");
      const std::size_t by_hand = out.find("\033[?7l\033[24;80H");
      EXPECT_EQ(by_hand != std::string::npos, c.by_hand) << off;
      if (c.by_hand) {
        const std::size_t on = out.find("\033[?7h", by_hand);
        ASSERT_NE(on, std::string::npos);
        EXPECT_NE(out.substr(by_hand, on - by_hand).find(c.corner), std::string::npos);
        screen.Set(0, 0, {0xCD, 0x1F});  // a change elsewhere leaves the corner be
        session.Present(screen);
        EXPECT_EQ(pty.Output().find("\033[?7l"), std::string::npos);
      }
    }
    pty.Output();
  }
}

TEST_F(TerminalSessionTest, Cp437TerminalGetsEveryCellAsItsByteAndNoControlCode) {
  for (const char* term : {"ansi", "pcansi", "pcansi-25"}) {
    SCOPED_TRACE(term);
    Pty pty(25, 80);
    screen::Screen screen;
    DrawCp437Sample(screen);
    {
      TerminalSession session(pty.Options(term, "cp437"));
      EXPECT_EQ(session.charset_name(), "CP437");
      session.Present(screen);
      const std::string text = WithoutEscapeSequences(pty.Output());
      EXPECT_NE(text.find("\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"), std::string::npos);
      EXPECT_NE(text.find("\xB0\xB1\xB2\xDB"), std::string::npos);
      EXPECT_NE(text.find("Caf\x82 Gr\x81\xE1"
                          "e \x9B\x8F"),
                std::string::npos);
      // Each control glyph as a look-alike: bell o, backspace 0, tab o, line
      // feed 0, form feed f, return %, escape <, delete ^.
      EXPECT_NE(text.find("Ao0o0f%<[2J^\x9B"
                          "Z"),
                std::string::npos);
      for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Besides escape sequences, only ncurses' own CR and LF.
        EXPECT_TRUE(byte >= 0x20 || c == '\r' || c == '\n') << "byte " << int{byte};
      }
    }
    pty.Output();
  }
}

TEST_F(TerminalSessionTest, Cp437ByteTypedIsThatByte) {
  TerminalSession session(pty_.Options("ansi", "cp437"));
  TerminalKeySource keys(session, screen_);
  const std::pair<std::string_view, Key> cases[] = {
      {"\x82", Key::Char(0x82)},  // é
      {"\x9B", Key::Char(0x9B)},  // ¢, not the 8-bit CSI
      {"\xE1", Key::Char(0xE1)},  // ß
      {"\033[A", Key::Extended(screen::scan::kUp)},
      {"q", Key::Char('q')},
  };
  for (const auto& [bytes, key] : cases) {
    pty_.Type(bytes);
    EXPECT_EQ(keys.Wait(), key) << testing::PrintToString(std::string(bytes));
  }
}

TEST_F(TerminalSessionTest, KeysOfCallersTerminalsWhereTheTypeListsNone) {
  // ansi and pcansi list only the arrows and Home: the rest come as the
  // callers' terminal programs send them.
  for (const char* term : {"ansi", "pcansi-25"}) {
    Pty pty(25, 80);
    screen::Screen screen;
    TerminalSession session(pty.Options(term, "cp437"));
    TerminalKeySource keys(session, screen);
    const std::pair<std::string_view, Key> cases[] = {
        {"\033[6~", Key::Extended(screen::scan::kPgDn)},
        {"\033[5~", Key::Extended(screen::scan::kPgUp)},
        {"\033[U", Key::Extended(screen::scan::kPgDn)},
        {"\033[V", Key::Extended(screen::scan::kPgUp)},
        {"\033[K", Key::Extended(screen::scan::kEnd)},
        {"\033[4~", Key::Extended(screen::scan::kEnd)},
        {"\033[H", Key::Extended(screen::scan::kHome)},
        {"\033[@", Key::Extended(screen::scan::kIns)},
        {"\033[3~", Key::Extended(screen::scan::kDel)},
        {"\033[21~", Key::Extended(screen::scan::kF10)},
        {"\033[A", Key::Extended(screen::scan::kUp)},
    };
    for (const auto& [bytes, key] : cases) {
      pty.Type(bytes);
      EXPECT_EQ(keys.Wait(), key) << term << " " << testing::PrintToString(std::string(bytes));
    }
  }
}

TEST_F(TerminalSessionTest, CharsetSettingOtherThanCp437OrUtf8IsRefused) {
  EXPECT_NE(Refusal(pty_.Options("ansi", "latin1")).find("VELLUMTRACKER_TERMINAL_CHARSET"),
            std::string::npos);
  TerminalOptions idle = pty_.Options();
  idle.idle_limit_s = std::nullopt;
  setenv("VELLUMTRACKER_IDLE_LIMIT", "5min", 1);
  EXPECT_NE(Refusal(idle).find("VELLUMTRACKER_IDLE_LIMIT"), std::string::npos);
  unsetenv("VELLUMTRACKER_IDLE_LIMIT");
}

TEST_F(TerminalSessionTest, HangUpWithoutASignalEndsTheWaitThePollAndTheCheck) {
  // The check is what the waits on unzip ask.
  for (const char* call : {"Wait", "Poll", "ThrowIfHungUp"}) {
    Pty pty(25, 80);
    TerminalSession session(pty.Options());
    TerminalKeySource keys(session, screen_);
    keys.ThrowIfHungUp();  // still there
    pty.HangUp();
    try {
      if (call == std::string_view("Wait")) {
        keys.Wait();
      } else if (call == std::string_view("Poll")) {
        keys.Poll();
      } else {
        keys.ThrowIfHungUp();
      }
      ADD_FAILURE() << call << " returned";
    } catch (const platform::StopSignalReceived& stop) {
      EXPECT_EQ(stop.signal_no, SIGHUP);
    }
  }
}

TEST_F(TerminalSessionTest, OutputThatFailsEndsTheWait) {
  // The screen goes to a terminal of its own whose other side then closes,
  // while the keys' terminal stays: every write fails with EIO, which
  // ncurses drops without a word.
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  std::FILE* output = fdopen(slave, "w");
  TerminalOptions options = pty_.Options();
  options.output = output;
  {
    TerminalSession session(options);
    TerminalKeySource keys(session, screen_);
    close(master);
    try {
      keys.Wait();
      ADD_FAILURE() << "Wait returned";
    } catch (const platform::StopSignalReceived& stop) {
      EXPECT_EQ(stop.signal_no, SIGHUP);
    }
  }
  std::fclose(output);
}

TEST_F(TerminalSessionTest, WaitLongerThanTheIdleLimitEndsTheSession) {
  TerminalOptions options = pty_.Options();
  options.idle_limit_s = 1;
  TerminalSession session(options);
  TerminalKeySource keys(session, screen_);
  pty_.Type("x");
  EXPECT_EQ(keys.Wait(), Key::Char('x'));  // a key restarts the clock
  EXPECT_EQ(keys.Poll(), std::nullopt);    // a poll never waits
  const auto start = std::chrono::steady_clock::now();
  try {
    keys.Wait();
    ADD_FAILURE() << "Wait returned";
  } catch (const screen::IdleLimitReached& idle) {
    EXPECT_EQ(idle.limit_s, 1);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
}

TEST_F(TerminalSessionTest, DoorSessionsReadSignalAndFlowControlCharactersAsKeys) {
  for (const bool door : {false, true}) {
    Pty pty(25, 80);
    TerminalOptions options = pty.Options("ansi", "cp437");
    options.door = door;
    TerminalSession session(options);
    termios modes{};
    ASSERT_EQ(tcgetattr(pty.slave(), &modes), 0);
    // Local use keeps Ctrl-C and Ctrl-S as the terminal's own.
    EXPECT_EQ((modes.c_lflag & ISIG) != 0, !door) << door;
    EXPECT_EQ((modes.c_iflag & IXON) != 0, !door) << door;
  }
}

TEST_F(TerminalSessionTest, StrayTelnetCommandsFromABoardAreDroppedNotKeys) {
  using namespace std::string_view_literals;
  // In UTF-8 too: an IAC starts no character there, and must not hold up the
  // keys after it.
  for (const auto& [term, charset] :
       {std::pair{"pcansi-25", "cp437"}, std::pair{"xterm-256color", "utf-8"}}) {
    Pty pty(25, 80);
    TerminalSession session(pty.Options(term, charset));
    TerminalKeySource keys(session, screen_);
    const std::pair<std::string_view, Key> cases[] = {
        {"\xff\xfd\x03"
         "a"sv,
         Key::Char('a')},  // DO SGA: not Ctrl-C
        {"\xff\xfb\x20"
         "b"sv,
         Key::Char('b')},  // WILL 0x20: not Space
        {"\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"
         "c"sv,
         Key::Char('c')},                                        // a window size report
        {"\xff\xf1\033[A"sv, Key::Extended(screen::scan::kUp)},  // NOP, then a key
    };
    for (const auto& [bytes, key] : cases) {
      pty.Type(bytes);
      EXPECT_EQ(keys.Wait(), key) << charset << " " << testing::PrintToString(std::string(bytes));
    }
    // NOP, then é as this terminal sends it.
    pty.Type(std::string("\xff\xf1") +
             (std::string_view(charset) == "utf-8" ? "\xc3\xa9" : "\x82"));
    EXPECT_EQ(keys.Wait(), Key::Char(0x82)) << charset;
  }
}

TEST_F(TerminalSessionTest, DoorSessionWaitsLongerForTheRestOfASequence) {
  TerminalOptions options = pty_.Options("ansi", "cp437");
  options.door = true;
  TerminalSession session(options);
  TerminalKeySource keys(session, screen_);
  EXPECT_EQ(session.escape_delay_ms(), platform::kDoorEscDelayMs);
  std::thread split([this] {
    pty_.Type("\033[");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    pty_.Type("B");
  });
  EXPECT_EQ(keys.Wait(), Key::Extended(screen::scan::kDown));
  split.join();
}

TEST_F(TerminalSessionTest, CallersTimeEndsTheSessionAfterANoticeAndStopsAPrintJob) {
  TerminalOptions options = pty_.Options();
  options.time_left_s = 1;
  TerminalSession session(options);
  TerminalKeySource keys(session, screen_);
  EXPECT_THROW(keys.Wait(), screen::SessionTimeUp);
  EXPECT_NE(pty_.Output().find("nearly up"), std::string::npos);
  EXPECT_EQ(keys.Poll(), Key::Char(screen::ch::kEsc));  // a job's next line stops it
}

TEST_F(TerminalSessionTest, CallerWithFewerLinesIsToldTheSizeToSetUntilTheTerminalReportsOne) {
  TerminalOptions options = pty_.Options();
  options.door = true;
  options.caller_rows = 23;
  TerminalSession session(options);
  TerminalKeySource keys(session, screen_);
  screen_.Write("Catalogue");
  session.Present(screen_);
  const std::string notice = pty_.Output();
  EXPECT_NE(notice.find("Please set your terminal to 80 x 24 (it has 80 x 23)"), std::string::npos);
  EXPECT_EQ(notice.find("Ctrl-C"), std::string::npos);  // a key at a board, not a way out
  raise(SIGWINCH);
  EXPECT_EQ(keys.Poll(), std::nullopt);
  EXPECT_NE(pty_.Output().find("Catalogue"), std::string::npos);
}

TEST_F(TerminalSessionTest, IdleLimitsUpToTheLargestWorkAsWrittenAndLargerAreRefused) {
  TerminalOptions options = pty_.Options();
  options.idle_limit_s = std::nullopt;
  const std::pair<const char*, long long> cases[] = {
      {"2147484", 2147484000LL},    // past what an int of milliseconds holds
      {"4294968", 4294968000LL},    // once ended after 0.7 s
      {"31622400", 31622400000LL},  // 366 days, the largest
      {"31622401", 0},              // refused
      {"99999999999999999999", 0},
  };
  for (const auto& [value, limit_ms] : cases) {
    setenv("VELLUMTRACKER_IDLE_LIMIT", value, 1);
    if (limit_ms == 0) {
      EXPECT_NE(Refusal(options).find("up to 31622400"), std::string::npos) << value;
      continue;
    }
    TerminalSession session(options);
    EXPECT_EQ(session.idle_limit_ms(), limit_ms) << value;
  }
  // A wait under a limit of 49.7 days lasts until the key.
  setenv("VELLUMTRACKER_IDLE_LIMIT", "4294968", 1);
  TerminalSession session(options);
  unsetenv("VELLUMTRACKER_IDLE_LIMIT");
  TerminalKeySource keys(session, screen_);
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    pty_.Type("k");
  });
  EXPECT_EQ(keys.Wait(), Key::Char('k'));
  typist.join();
}

// The line's own flow control (IXON): a door session switches it off, as its
// Ctrl-S is a key; the line stands for a caller's program that stopped reading.
void SetFlowControl(Pty& pty, bool on) {
  termios modes{};
  ASSERT_EQ(tcgetattr(pty.slave(), &modes), 0);
  if (on)
    modes.c_iflag |= IXON;
  else
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &modes), 0);
}

// A terminal that takes no output (Ctrl-S, a caller whose program stopped
// reading) holds the session up only until a stop signal, a hang-up, the
// idle limit, or, at a board, keys waiting while nothing is taken for the
// stalled-output limit; then the screen is given up, never sent later, and
// the terminal's modes of the start are back once the session ends. Without
// keys, or locally, the output waits, and goes out once the terminal takes it
// again.
TEST_F(TerminalSessionTest, TerminalThatTakesNoOutputHoldsTheSessionUpOnlyForAWhile) {
  const pthread_t waiting = pthread_self();
  struct Case {
    const char* what;
    int idle_limit_s;
    std::function<void(Pty&)> meanwhile;
    int signal_no;  // 0: the idle limit; -1: the output goes out
    bool door = false;
  } cases[] = {
      {"SIGTERM", 0, [waiting](Pty&) { pthread_kill(waiting, SIGTERM); }, SIGTERM},
      {"SIGINT", 0, [waiting](Pty&) { pthread_kill(waiting, SIGINT); }, SIGINT},
      {"hang-up", 0, [](Pty& pty) { pty.HangUp(); }, SIGHUP},
      {"keys waiting at a board", 0, [](Pty& pty) { pty.Type("q"); }, SIGHUP, true},
      {"idle limit", 1, [](Pty&) {}, 0},
      {"Ctrl-Q after the limit", 0,
       [](Pty& pty) {
         std::this_thread::sleep_for(std::chrono::milliseconds(600));
         pty.Type("\x11");
       },
       -1},
      {"keys waiting locally, then Ctrl-Q", 0,
       [](Pty& pty) {
         pty.Type("q");
         std::this_thread::sleep_for(std::chrono::milliseconds(600));
         pty.Type("\x11");
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty(25, 80);
    TerminalOptions options = pty.Options();
    options.idle_limit_s = c.idle_limit_s;
    options.stalled_output_limit = std::chrono::milliseconds(300);
    // At a board Ctrl-S is a key: the line's flow control stops the output.
    if (c.door) options.door = true;
    screen::Screen screen;
    std::optional<std::string> outcome;
    termios at_start{};
    ASSERT_EQ(tcgetattr(pty.slave(), &at_start), 0);
    {
      TerminalSession session(options);
      TerminalKeySource keys(session, screen);
      if (c.door) SetFlowControl(pty, true);
      pty.Type("\x13");  // Ctrl-S: the line takes no output
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      screen.Write("Given up?");
      // Should the session not end, Ctrl-Q after a while lets it go on.
      std::promise<void> ended;
      std::thread other_side([&pty, &c, done = ended.get_future()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.meanwhile(pty);
        if (done.wait_for(std::chrono::seconds(3)) == std::future_status::timeout) pty.Type("\x11");
      });
      try {
        if (c.signal_no < 0) {
          session.Present(screen);
          outcome = "presented";
        } else {
          keys.Wait();
          outcome = "Wait returned";
        }
      } catch (const platform::StopSignalReceived& stop) {
        outcome = "signal " + std::to_string(stop.signal_no);
      } catch (const screen::IdleLimitReached&) {
        outcome = "signal 0";
      }
      ended.set_value();
      other_side.join();
      platform::ClearPendingStopSignal();
    }
    termios at_end{};
    if (tcgetattr(pty.slave(), &at_end) == 0) {  // a line hung up has none
      EXPECT_EQ(at_end.c_lflag, at_start.c_lflag);
      EXPECT_EQ(at_end.c_iflag, at_start.c_iflag);
    }
    const bool sent = pty.Output().find("Given up?") != std::string::npos;
    if (c.signal_no < 0) {
      EXPECT_EQ(outcome, "presented");
      EXPECT_TRUE(sent);
    } else {
      EXPECT_EQ(outcome, "signal " + std::to_string(c.signal_no));
      EXPECT_FALSE(sent) << "the session went on only once the output flowed again";
    }
  }
}

// Locales of 8-bit sets, made for the test with localedef in a folder of its
// own, which LOCPATH points the C library at.
class EightBitLocaleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string folder =
        (std::filesystem::temp_directory_path() / "vellum-locales-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    locales_ = folder;
    for (const char* made : {"en_US ISO-8859-1 en_US.ISO-8859-1", "ru_RU KOI8-R ru_RU.KOI8-R",
                             "en_US IBM437 en_US.IBM437"}) {
      std::istringstream words(made);
      std::string source, charmap, name;
      words >> source >> charmap >> name;
      const std::string command = "localedef -i " + source + " -f " + charmap + " " + locales_ +
                                  "/" + name + " >/dev/null 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(locales_); }
  void SetUp() override { setenv("LOCPATH", locales_.c_str(), 1); }
  void TearDown() override {
    unsetenv("LOCPATH");
    unsetenv("LC_ALL");
    std::setlocale(LC_ALL, "");
  }

  static inline std::string locales_;
};

TEST_F(EightBitLocaleTest, DrawsInTheLocalesSetWithLookAlikesAndNoC1Byte) {
  struct Case {
    const char* locale;
    const char* charset;
    std::string frame, shading, accented;
    bool c1_allowed;  // CP437 has letters at 0x80-0x9F
  };
  const Case cases[] = {
      {"en_US.ISO-8859-1", "ISO-8859-1", "+========+", "####",
       "Caf\xE9 Gr\xFC\xDF"
       "e \xA2\xC5",
       false},
      // KOI8-R has frames, but its shading and single lines are at 0x80-0x9F.
      {"ru_RU.KOI8-R", "KOI8-R", "\xA5\xA0\xA0\xA0\xA0\xA0\xA0\xA0\xA0\xA8", "####",
       "Cafe GruBe cA", false},
      {"en_US.IBM437", "CP437", "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", "\xB0\xB1\xB2\xDB",
       "Caf\x82 Gr\x81\xE1"
       "e \x9B\x8F",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    setenv("LC_ALL", c.locale, 1);
    Pty pty(25, 80);
    screen::Screen screen;
    DrawCp437Sample(screen);
    TerminalSession session(pty.Options("ansi"));
    EXPECT_EQ(session.charset_name(), c.charset);
    session.Present(screen);
    const std::string out = pty.Output();
    const std::string text = WithoutEscapeSequences(out);
    EXPECT_NE(text.find(c.frame), std::string::npos);
    EXPECT_NE(text.find(c.shading), std::string::npos);
    EXPECT_NE(text.find(c.accented), std::string::npos);
    if (!c.c1_allowed) {
      for (char byte : out)
        EXPECT_FALSE(static_cast<unsigned char>(byte) >= 0x80 &&
                     static_cast<unsigned char>(byte) <= 0x9F)
            << "C1 byte " << int{static_cast<unsigned char>(byte)};
    }
  }
}

TEST_F(EightBitLocaleTest, KeysTypedInTheLocalesSetBecomeTheirCp437Byte) {
  setenv("LC_ALL", "en_US.ISO-8859-1", 1);
  Pty pty(25, 80);
  screen::Screen screen;
  TerminalSession session(pty.Options("ansi"));
  TerminalKeySource keys(session, screen);
  pty.Type("\xE9");  // é in ISO-8859-1
  EXPECT_EQ(keys.Wait(), Key::Char(0x82));
  pty.Type("\xA4q");  // ¤ has no CP437 form: dropped
  EXPECT_EQ(keys.Wait(), Key::Char('q'));
}

TEST(TerminalSessionStartTest, UnknownOrUnusableTerminalTypeIsRefusedWithAMessage) {
  Pty pty(25, 80);
  TerminalOptions options = pty.Options();
  options.term_type = "no-such-terminal";
  EXPECT_NE(Refusal(options).find("unknown terminal type \"no-such-terminal\""), std::string::npos);
  options.term_type = "dumb";
  try {
    TerminalSession session(options);
    ADD_FAILURE() << "a terminal without cursor addressing was accepted";
  } catch (const TerminalUnavailable& refused) {
    EXPECT_NE(std::string(refused.what()).find("\"dumb\" cannot move the cursor"),
              std::string::npos);
  }
}

TEST(TerminalSessionStartTest, InputThatIsNotATerminalIsRefused) {
  // /dev/null reads as "ready" for ever: without the check every wait for a
  // key would spin.
  Pty pty(25, 80);
  TerminalOptions options = pty.Options();
  std::FILE* null_input = std::fopen("/dev/null", "r");
  ASSERT_NE(null_input, nullptr);
  options.input = null_input;
  EXPECT_NE(Refusal(options).find("standard input is not a terminal"), std::string::npos);
  std::fclose(null_input);
}

TEST(TerminalSessionStartTest, OutputThatIsNotATerminalIsRefusedNamingFindForPipes) {
  // The screen's escape sequences would go into the file unseen.
  Pty pty(25, 80);
  TerminalOptions options = pty.Options();
  std::FILE* file_output = std::tmpfile();
  ASSERT_NE(file_output, nullptr);
  options.output = file_output;
  const std::string refusal = Refusal(options);
  EXPECT_NE(refusal.find("standard output is not a terminal"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("vellumtracker find TEXT"), std::string::npos) << refusal;
  EXPECT_EQ(std::ftell(file_output), 0L) << "nothing was drawn into the file";
  std::fclose(file_output);
}

}  // namespace
}  // namespace vellum::terminal

namespace vellum::terminal {
namespace {

// A terminal program on the pty's other side that answers the probe for the
// character set as told: `reply` after `delay` (nothing when empty), with
// `typed` before it; it keeps the pty's output drained meanwhile.
class ProbeResponder {
 public:
  ProbeResponder(Pty& pty, std::string reply, std::chrono::milliseconds delay,
                 std::string typed = "")
      : thread_([&pty, this, reply = std::move(reply), delay, typed = std::move(typed)] {
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!stop_ && std::chrono::steady_clock::now() < give_up) {
            {
              std::lock_guard lock(mutex_);
              output_ += pty.Output();
              if (!asked_ && output_.find("\033[6n") != std::string::npos) asked_ = true;
            }
            if (asked_ && !answered_) {
              answered_ = true;
              pty.Type(typed);
              std::this_thread::sleep_for(delay);
              if (!reply.empty()) pty.Type(reply);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~ProbeResponder() {
    stop_ = true;
    thread_.join();
  }
  // What the terminal has been sent, once it holds `awaited` (or after a
  // while: the other thread reads it in its own time).
  std::string output(std::string_view awaited) {
    for (int tries = 0; tries < 500; ++tries) {
      {
        std::lock_guard lock(mutex_);
        if (output_.find(awaited) != std::string::npos) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::lock_guard lock(mutex_);
    return output_;
  }
  bool asked() const { return asked_; }

 private:
  std::mutex mutex_;
  std::string output_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> asked_{false};
  bool answered_ = false;
  std::thread thread_;
};

TEST(CallerCharsetTest, TerminalTypesThatNameTheirSet) {
  const std::pair<std::string_view, std::optional<text::CharsetName>> cases[] = {
      {"ansi-bbs", text::CharsetName::kCp437},
      {"SyncTERM", text::CharsetName::kCp437},
      {"pcansi-25", text::CharsetName::kCp437},
      {"pcansi", text::CharsetName::kCp437},
      {"xterm-256color", text::CharsetName::kUtf8},
      {"PuTTY", text::CharsetName::kUtf8},
      {"putty-256color", text::CharsetName::kUtf8},
      {"tmux-256color", text::CharsetName::kUtf8},
      {"screen.xterm", text::CharsetName::kUtf8},
      {"ansi", std::nullopt},
      {"vt100", std::nullopt},
      {"", std::nullopt},
      {"linux", std::nullopt},
  };
  for (const auto& [term, charset] : cases) EXPECT_EQ(CharsetOfTerminalType(term), charset) << term;
}

TEST(CallerCharsetTest, AnswersReadFromWhatTheTerminalSent) {
  const struct {
    std::string_view bytes;
    std::optional<text::CharsetName> charset;
    bool answered;
    std::string_view typed;
  } cases[] = {
      {"\033[12;2R", text::CharsetName::kUtf8, true, ""},
      {"\033[1;3R", text::CharsetName::kCp437, true, ""},
      {"y\033[24;3Rq", text::CharsetName::kCp437, true, "yq"},
      {"\033[5;4R", std::nullopt, true, ""},  // neither: the caller's set is the fallback's
      {"\033[5;R", std::nullopt, false, "\033[5;R"},
      {"\033[B", std::nullopt, false, "\033[B"},
      {"", std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    const ProbeAnswer answer = ReadProbeAnswer(c.bytes);
    EXPECT_EQ(answer.charset, c.charset) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(answer.answered, c.answered) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(answer.typed, c.typed) << testing::PrintToString(std::string(c.bytes));
  }
}

// auto: the terminal type where it names a set, else the probe's answer, else
// CP437; the probe erased once answered or given up; keys typed meanwhile kept,
// a late answer never a key.
TEST(CallerCharsetTest, AutoFindsEachCallersSetBeforeTheFirstScreen) {
  using namespace std::chrono_literals;
  const struct {
    const char* what;
    const char* term;
    const char* reply;
    std::chrono::milliseconds delay;
    const char* charset;
    bool probed;
  } cases[] = {
      {"CP437 responder", "ansi", "\033[7;3R", 20ms, "CP437", true},
      {"UTF-8 responder", "ansi", "\033[7;2R", 20ms, "UTF-8", true},
      {"answers nothing", "vt100", "", 0ms, "CP437", true},
      {"answers late", "ansi", "\033[1;2R", 600ms, "CP437", true},
      {"UTF-8 by its type", "xterm-256color", "\033[7;3R", 0ms, "UTF-8", false},
      {"CP437 by a type unknown here", "syncterm", "\033[7;2R", 0ms, "CP437", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty(25, 80);
    ProbeResponder responder(pty, c.reply, c.delay, "y");
    screen::Screen screen;
    TerminalSession session(pty.Options(c.term, "auto"));
    EXPECT_EQ(session.charset_name(), c.charset);
    EXPECT_EQ(responder.asked(), c.probed);
    TerminalKeySource keys(session, screen);
    if (c.probed) {
      EXPECT_EQ(keys.Wait(), Key::Char('y'));  // typed while the probe waited
      const std::string out = responder.output(kCharsetProbeErase);
      const std::size_t probe = out.find(kCharsetProbe);
      ASSERT_NE(probe, std::string::npos);
      EXPECT_EQ(out.find(kCharsetProbeErase, probe), probe + kCharsetProbe.size());
    }
    std::this_thread::sleep_for(c.delay);  // a late answer has come by now
    pty.Type("q");
    EXPECT_EQ(keys.Wait(), Key::Char('q'));
  }
}

TEST(CallerCharsetTest, Cp437AndUtf8StillForce) {
  for (const char* forced : {"cp437", "utf-8"}) {
    Pty pty(25, 80);
    ProbeResponder responder(pty, "\033[7;3R", std::chrono::milliseconds(0));
    TerminalSession session(pty.Options("ansi", forced));
    EXPECT_EQ(session.charset_name(), std::string_view(forced) == "cp437" ? "CP437" : "UTF-8");
    EXPECT_FALSE(responder.asked());
  }
}

}  // namespace
}  // namespace vellum::terminal
