// What presenting the screen costs: terminal bytes and CPU for a full redraw
// (as after a resize), a page turn (every listing row new), a one-row change
// (the bar moving) and an unchanged screen, which must write nothing. The
// terminal is a pseudo-terminal of 80 x 25 typed as xterm-256color; a thread
// reads and counts what the presenter writes.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "screen/screen.hpp"
#include "terminal/terminal.hpp"

namespace vellum::terminal {
namespace {

using screen::Cell;
using screen::Screen;

class CountingPty {
 public:
  CountingPty() {
    winsize size{};
    size.ws_row = Screen::kHeight;
    size.ws_col = Screen::kWidth;
    openpty(&master_, &slave_, nullptr, nullptr, &size);
    output_ = fdopen(dup(slave_), "w");
    input_ = fdopen(dup(slave_), "r");
    reader_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) return;
        bytes_ += static_cast<std::uint64_t>(got);
      }
    });
  }
  ~CountingPty() {
    std::fclose(output_);
    std::fclose(input_);
    close(slave_);  // the reader's read fails once every slave end is closed
    reader_.join();
    close(master_);
  }

  TerminalOptions Options() const {
    TerminalOptions options;
    options.output = output_;
    options.input = input_;
    options.term_type = "xterm-256color";
    options.charset = "";
    options.idle_limit_s = 0;
    return options;
  }

  // Everything written so far, once the reader has caught up.
  std::uint64_t Bytes() {
    for (;;) {
      int pending = 0;
      ioctl(master_, FIONREAD, &pending);
      const std::uint64_t before = bytes_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (pending == 0 && bytes_ == before) return before;
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::FILE* output_ = nullptr;
  std::FILE* input_ = nullptr;
  std::atomic<std::uint64_t> bytes_{0};
  std::thread reader_;
};

// A listing as the browser shows it: a header window, sixteen lines of a
// listing, a status line, in the program's colours.
void DrawListing(Screen& screen, int page_no) {
  auto put = [&](int row, const std::string& text, std::uint8_t attr) {
    for (int col = 0; col < Screen::kWidth; ++col) {
      const auto ch = col < static_cast<int>(text.size()) ? text[col] : ' ';
      screen.Set(row, col, Cell{static_cast<std::uint8_t>(ch), attr});
    }
  };
  for (int row = 0; row < 5; ++row) put(row, "  Vellum BBS  Disc 1  Directory 07 Utilities", 0x1F);
  for (int row = 5; row < 24; ++row) {
    const int line_no = page_no * 19 + row;
    put(row,
        "UTIL" + std::to_string(line_no) + ".ZIP    123456  01-02-93  A useful program, line " +
            std::to_string(line_no),
        row == 8 ? 0x70 : 0x17);
  }
  put(24, " PgUp PgDn Home End move  Space tags  Esc leaves", 0x30);
}

void ReportBytes(benchmark::State& state, CountingPty& pty, std::uint64_t before) {
  state.counters["bytes_per_present"] = benchmark::Counter(
      static_cast<double>(pty.Bytes() - before), benchmark::Counter::kAvgIterations);
}

void BM_FullRedraw(benchmark::State& state) {
  CountingPty pty;
  TerminalSession session(pty.Options());
  Screen screen;
  DrawListing(screen, 0);
  session.Present(screen);
  const std::uint64_t before = pty.Bytes();
  for (auto _ : state) {
    session.RedrawAll();
    session.Present(screen);
  }
  ReportBytes(state, pty, before);
}
BENCHMARK(BM_FullRedraw);

void BM_PageTurn(benchmark::State& state) {
  CountingPty pty;
  TerminalSession session(pty.Options());
  Screen screen;
  DrawListing(screen, 0);
  session.Present(screen);
  const std::uint64_t before = pty.Bytes();
  int page_no = 0;
  for (auto _ : state) {
    DrawListing(screen, ++page_no % 2);
    session.Present(screen);
  }
  ReportBytes(state, pty, before);
}
BENCHMARK(BM_PageTurn);

void BM_OneRowChange(benchmark::State& state) {
  CountingPty pty;
  TerminalSession session(pty.Options());
  Screen screen;
  DrawListing(screen, 0);
  session.Present(screen);
  const std::uint64_t before = pty.Bytes();
  bool highlighted = false;
  for (auto _ : state) {
    highlighted = !highlighted;
    for (int col = 0; col < Screen::kWidth; ++col) {
      Cell cell = screen.At(12, col);
      cell.attr = highlighted ? 0x70 : 0x17;
      screen.Set(12, col, cell);
    }
    session.Present(screen);
  }
  ReportBytes(state, pty, before);
}
BENCHMARK(BM_OneRowChange);

void BM_UnchangedScreen(benchmark::State& state) {
  CountingPty pty;
  TerminalSession session(pty.Options());
  Screen screen;
  DrawListing(screen, 0);
  session.Present(screen);
  const std::uint64_t before = pty.Bytes();
  for (auto _ : state) session.Present(screen);
  ReportBytes(state, pty, before);
}
BENCHMARK(BM_UnchangedScreen);

}  // namespace
}  // namespace vellum::terminal

BENCHMARK_MAIN();
