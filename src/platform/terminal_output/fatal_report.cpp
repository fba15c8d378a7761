#include "platform/fatal_report.hpp"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/escape_delay.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"
#include "platform/terminal_output.hpp"

namespace vellum::platform {
namespace {

constexpr std::string_view kHitAnyKey = "\r\nHit any key to return to system";
constexpr long kPauseNs = 500'000'000;

// A terminal that takes nothing (a caller who stopped reading, or pressed
// Ctrl-S) gets this long for each part of the report; what does not go is
// dropped, so the program still ends. A slow line takes a report in well
// under it.
constexpr auto kPartLimit = std::chrono::seconds(2);

// Best effort: there is no one left to tell about a failed write.
bool WriteAll(int fd, std::string_view bytes) { return WriteWithin(fd, bytes, kPartLimit); }

// Keeps a key pressed in the moment of the failure from answering at once.
void ShortPause() {
  timespec pause{0, kPauseNs};
  nanosleep(&pause, nullptr);
}

// An arrow or function key is several bytes (ESC [ A); what follows the
// first within the escape delay belongs to it, and would otherwise be left
// on the shell's command line.
void DropRestOfKey(int fd) {
  char rest[64];
  pollfd input{fd, POLLIN, 0};
  const int escape_delay_ms = EscapeDelayMs(Setting(kEscDelayVariable), false);
  while (poll(&input, 1, escape_delay_ms) > 0 && (input.revents & POLLIN) != 0) {
    if (read(fd, rest, sizeof rest) <= 0) return;
  }
}

// Pauses, throws away what was typed meanwhile, and waits for one key. The
// terminal is raw and silent for all of it, so a key typed during the pause
// is not echoed after the message either.
void PauseAndWaitForOneKey(int fd) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  ShortPause();
  tcflush(fd, TCIFLUSH);
  char key = 0;
  while (read(fd, &key, 1) < 0 && errno == EINTR && PendingStopSignal() == 0) {
  }
  DropRestOfKey(fd);
  tcsetattr(fd, TCSANOW, &saved);
}

}  // namespace

void WriteFatalReport(const FatalError& error) {
  const std::string report = FormatFatalReport(error);
  const bool reported = WriteAll(STDERR_FILENO, report);
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  // A terminal that took nothing would never show the question either.
  if (!reported && isatty(STDERR_FILENO)) return;
  // The user at the console is asked for a key: show them why, also when
  // the error stream goes to a file.
  if (!isatty(STDERR_FILENO) && !WriteAll(STDOUT_FILENO, report)) return;
  if (!WriteAll(STDOUT_FILENO, kHitAnyKey)) return;
  PauseAndWaitForOneKey(STDIN_FILENO);
  WriteAll(STDOUT_FILENO, "\r\n");
}

}  // namespace vellum::platform
