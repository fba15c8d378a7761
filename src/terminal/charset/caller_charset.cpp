/*
 * Settles whether a terminal draws in CP437 or UTF-8, either by looking its type up in a prefix
 * table or by writing a probe and reading the cursor report that comes back. ProbeTerminalCharset
 * collects input until its deadline and hands everything read so far to ReadProbeAnswer, which
 * uses ReportAt to separate the report from the keys typed around it. Those keys go back to the
 * caller in order, and the erase sequence is sent whether or not an answer came.
 */
#include "terminal/caller_charset.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "platform/terminal_output.hpp"

namespace vellum::terminal {
namespace {

using text::CharsetName;

// Prefixes must be lower case, since they are compared with a lowered type; the first match wins.
struct TypeFamily {
  std::string_view prefix;
  CharsetName charset;
};

// Terminal types by what their programs speak: the PC's own set for the
// BBS clients and PC ANSI types, UTF-8 for today's terminal windows.
constexpr TypeFamily kTypeFamilies[] = {
    {"ansi-bbs", CharsetName::kCp437},  {"ansibbs", CharsetName::kCp437},
    {"ansi.sys", CharsetName::kCp437},  {"ansisys", CharsetName::kCp437},
    {"syncterm", CharsetName::kCp437},  {"pcansi", CharsetName::kCp437},
    {"netrunner", CharsetName::kCp437}, {"qodem", CharsetName::kCp437},
    {"xterm", CharsetName::kUtf8},      {"putty", CharsetName::kUtf8},
    {"tmux", CharsetName::kUtf8},       {"screen", CharsetName::kUtf8},
    {"rxvt", CharsetName::kUtf8},       {"gnome", CharsetName::kUtf8},
    {"konsole", CharsetName::kUtf8},    {"alacritty", CharsetName::kUtf8},
    {"kitty", CharsetName::kUtf8},      {"foot", CharsetName::kUtf8},
    {"vte", CharsetName::kUtf8},        {"wezterm", CharsetName::kUtf8},
    {"iterm", CharsetName::kUtf8},      {"mintty", CharsetName::kUtf8},
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Where a whole report ESC [ row ; column R starts in `bytes` at `at`, and
// its length and column; nullopt when none starts there.
struct Report {
  std::size_t length;
  long column;
};
// For example, ESC [12;2R at `at` gives length 7 and column 2. `at` must not exceed the size of
// `bytes`, or compare throws.
std::optional<Report> ReportAt(std::string_view bytes, std::size_t at) {
  if (bytes.compare(at, 2, "\033[") != 0) return std::nullopt;
  std::size_t i = at + 2;
  long fields[2] = {-1, -1};
  for (long& field : fields) {
    const std::size_t start = i;
    long value = 0;
    // Five digits at most keep the value from overflowing; a sixth fails the terminator check
    // below.
    while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])) && i - start < 5)
      value = value * 10 + (bytes[i++] - '0');
    if (i == start) return std::nullopt;
    field = value;
    const char end = &field == &fields[0] ? ';' : 'R';
    if (i >= bytes.size() || bytes[i] != end) return std::nullopt;
    ++i;
  }
  return Report{i - at, fields[1]};
}

}  // namespace

std::optional<CharsetName> CharsetOfTerminalType(std::string_view term) {
  const std::string lower = Lower(term);
  for (const TypeFamily& family : kTypeFamilies)
    if (lower.starts_with(family.prefix)) return family.charset;
  return std::nullopt;
}

ProbeAnswer ReadProbeAnswer(std::string_view bytes) {
  ProbeAnswer answer;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only the first report is taken out; a later one stays among the typed bytes.
    if (!answer.answered) {
      if (const auto report = ReportAt(bytes, i)) {
        answer.answered = true;
        // The probe starts in column 1, so one cell drawn leaves the cursor in column 2 and two
        // cells in column 3. Any other column counts as answered but leaves the charset unset.
        if (report->column == 2) answer.charset = CharsetName::kUtf8;
        if (report->column == 3) answer.charset = CharsetName::kCp437;
        // One less than the length, because the loop adds one itself.
        i += report->length - 1;
        continue;
      }
    }
    answer.typed.push_back(bytes[i]);
  }
  return answer;
}

ProbeAnswer ProbeTerminalCharset(int input_fd, int output_fd, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  // Taken before the write, so a slow write shortens the wait for the answer.
  const auto deadline = Clock::now() + limit;
  std::string got;
  ProbeAnswer answer;
  if (platform::WriteWithin(output_fd, kCharsetProbe, limit)) {
    for (;;) {
      // Parsed again from the start each time, as a report may arrive split over several reads.
      answer = ReadProbeAnswer(got);
      // Rounded up, so 0.4 ms left still waits 1 ms instead of giving up early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (answer.answered || left.count() <= 0) break;
      pollfd in{input_fd, POLLIN, 0};
      const int ready = poll(&in, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || !(in.revents & POLLIN)) break;
      std::array<char, 256> buffer;
      const ssize_t n = read(input_fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  // The start of an answer cut off by the limit is no key either.
  if (!answer.answered) {
    // With "a", ESC, "[24;" only "a" is kept; ESC [A stays whole, since "A" cannot belong to a
    // report's numbers.
    const std::size_t report_start = answer.typed.rfind("\033[");
    if (report_start != std::string::npos &&
        answer.typed.find_first_not_of("0123456789;", report_start + 2) == std::string::npos)
      answer.typed.resize(report_start);
  }
  (void)platform::WriteWithin(output_fd, kCharsetProbeErase, limit);
  return answer;
}

}  // namespace vellum::terminal
