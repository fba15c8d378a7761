// A tiny main that fails the way the program does: a step throws FatalError,
// main catches it, writes the report and returns 1. With --left-over it then
// prints how many bytes typed at the terminal were left unread, as the
// shell would find them. With --output-stopped the terminal takes no output
// (as after a caller's Ctrl-S) from before the report.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/fatal_error.hpp"
#include "platform/fatal_report.hpp"

namespace {

void PrintLeftOver() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_lflag &= static_cast<tcflag_t>(~ICANON);
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  char left[64];
  const ssize_t got = read(STDIN_FILENO, left, sizeof left);
  std::printf("left over: %zd\n", got < 0 ? 0 : got);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--output-stopped") == 0) tcflow(STDOUT_FILENO, TCOOFF);
  try {
    throw vellum::platform::FatalError(vellum::platform::msg::kFileNotFound);
  } catch (const vellum::platform::FatalError& error) {
    vellum::platform::WriteFatalReport(error);
    if (argc == 2 && std::strcmp(argv[1], "--left-over") == 0) PrintLeftOver();
    return 1;
  }
}
