#include "app/door_session.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "door/drop_file.hpp"
#include "door/telnet_front.hpp"
#include "platform/session_log.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_charset.hpp"
#include "text/cp437.hpp"

namespace vellum::app {
namespace {

// The caller's name for a log line or the banner: CP437 as the board wrote
// it, control bytes as their glyphs.
std::string CallerName(const door::DropFile& drop) {
  return drop.caller_name.empty() ? "(no name)" : text::Cp437ToUtf8(drop.caller_name);
}

void LogSession(const platform::SessionLog& log, const door::DropFile& drop,
                std::string_view what) {
  log.Line("node " + std::to_string(drop.node) + ": " + CallerName(drop) + ": " +
           std::string(what));
}

// A line to the caller before any screen, on the connection or the terminal.
void TellCaller(int fd, std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

DoorSettings SettingsFromDropFile(const std::optional<door::DropFile>& drop) {
  DoorSettings settings;
  settings.door = true;
  if (!drop) return settings;
  settings.caller_rows = drop->screen_lines.value_or(0);
  settings.time_left_s = drop->seconds_left;
  std::string credit = CallerName(*drop);
  if (drop->node > 0) credit += ", node " + std::to_string(drop->node);
  settings.caller_credit = credit;
  return settings;
}

// The sysop's one terminal type for every caller, when there is one.
std::optional<std::string> SysopTerm() {
  auto sysop = platform::Setting(platform::kDoorTermVariable);
  if (sysop && sysop->empty()) sysop.reset();
  return sysop;
}

// Whether each caller's character set is found out (auto), in which case a
// caller's terminal type that this system does not know is for the viewer to
// settle by the caller's answer.
bool FindingOutCallersCharset() {
  const auto setting = platform::Setting(platform::kTerminalCharsetVariable);
  return setting && *setting == "auto";
}

// The type chosen as the log tells it: one terminfo lacks is the viewer's to
// replace with one that draws in the set the type (or else the caller's
// answer) says.
std::string LoggedTerm(const std::string& chosen) {
  if (chosen.empty()) return "(by the caller's answer)";
  if (!terminal::TerminalTypeUsable(chosen)) return "(one of the set " + chosen + " speaks)";
  return chosen;
}

// The terminal type for a telnet caller: the sysop's one type for everybody;
// else the type the caller's client reported, where this system's terminfo
// knows it (a TERM this process inherited is the sysop's shell's, not the
// caller's); else, where each caller's set is found out, the type as
// reported (none, or one terminfo lacks): the viewer asks the caller's
// program and takes a type that draws in what it speaks; else the PC ANSI
// type that callers' terminal programs draw cleanly.
std::string TermForCaller(const platform::SessionLog& log, const std::string& caller_type) {
  std::string chosen;
  if (const auto sysop = SysopTerm())
    chosen = *sysop;
  else if (!caller_type.empty() && terminal::TerminalTypeUsable(caller_type))
    chosen = caller_type;
  else if (FindingOutCallersCharset())
    chosen = caller_type;
  else
    chosen = terminal::TerminalTypeUsable("pcansi-25") ? "pcansi-25" : "ansi";
  log.Line("caller's terminal type: " + (caller_type.empty() ? "(none)" : caller_type) +
           "; TERM=" + LoggedTerm(chosen));
  return chosen;
}

// Whether the terminal on `fd` says how large it is: a board's
// pseudo-terminal may say 0 x 0.
bool TerminalReportsSize(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
}

// Unless the sysop names the callers' character set, each caller's is found
// out (auto), where this build's terminal can do that.
void FindOutEachCallersCharset() {
  const auto sysop = platform::Setting(platform::kTerminalCharsetVariable);
  if (sysop && !sysop->empty()) return;
  if (terminal::ParseCharsetSetting("auto"))
    platform::ChangeSetting(platform::kTerminalCharsetVariable, "auto");
}

int RunTelnet(const platform::SessionLog& log, door::TelnetFront& front, DoorSettings settings,
              const std::function<int(const DoorSettings&)>& viewer) {
  settings.term_type = TermForCaller(log, front.caller_type());
  // The board's screen length is a hint for a client that reports no size.
  if (front.window_reported()) settings.caller_rows = 0;
  try {
    return front.Run([&] {
      // The caller's terminal is TERM for the viewer and what it starts.
      platform::ChangeSetting(platform::kTermVariable, settings.term_type);
      return viewer(settings);
    });
  } catch (const door::TelnetFrontError& e) {
    log.Line(e.what());
    return 1;
  }
}

// The viewer on the terminal the door was started on.
int RunOnTerminal(DoorSettings settings, const std::function<int(const DoorSettings&)>& viewer) {
  if (const auto sysop = SysopTerm()) settings.term_type = *sysop;
  // The board's screen length is a hint for a terminal that reports no size.
  if (TerminalReportsSize(STDIN_FILENO)) settings.caller_rows = 0;
  return viewer(settings);
}

// The caller's connection to speak telnet on (-1: none), checked before
// anything is written to it, whoever the caller is: a handle the board got
// wrong may be any file it holds open. nullopt, after one line on standard
// error, for a handle that is not a connected socket.
std::optional<int> CallerSocket(const DoorArguments& args,
                                const std::optional<door::DropFile>& drop) {
  int socket_fd = -1;
  if (drop && drop->comm == door::CommType::kTelnet)
    socket_fd = drop->socket_handle;
  else if (args.telnet)
    socket_fd = door::TelnetSocketFromEnvironment();
  if (socket_fd < 0) return socket_fd;
  try {
    door::RequireConnectedSocket(socket_fd);
  } catch (const door::TelnetFrontError& e) {
    std::fprintf(stderr, "vellumtracker: %s\n", e.what());
    return std::nullopt;
  }
  return socket_fd;
}

}  // namespace

DoorArguments ParseDoorArguments(int argc, char** argv) {
  DoorArguments args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--telnet") == 0 && !args.telnet) {
      args.telnet = true;
    } else if (std::strcmp(argv[i], "--dropfile") == 0 && i + 1 < argc && !args.drop_file) {
      args.drop_file = argv[++i];
    } else {
      args.valid = false;
    }
  }
  if (!args.drop_file) {
    const auto setting = platform::Setting(platform::kDropFileVariable);
    if (setting && !setting->empty()) args.drop_file = *setting;
  }
  return args;
}

int RunDoor(const DoorArguments& args, const std::function<int(const DoorSettings&)>& viewer) {
  platform::InstallSignalHandlers();
  std::optional<door::DropFile> drop;
  if (args.drop_file) {
    try {
      drop = door::ReadDropFile(*args.drop_file);
    } catch (const door::DropFileError& e) {
      std::fprintf(stderr, "vellumtracker: %s\n", e.what());
      return 2;
    }
  }
  const std::optional<int> socket_fd = CallerSocket(args, drop);
  if (!socket_fd) return 2;
  const bool ascii_caller = drop && !drop->ansi;
  // Chosen before the front may take standard error off the connection.
  const platform::SessionLog log(*socket_fd);
  std::optional<door::TelnetFront> front;
  if (*socket_fd >= 0 && !ascii_caller) {
    try {
      front.emplace(*socket_fd);
    } catch (const door::TelnetFrontError& e) {
      std::fprintf(stderr, "vellumtracker: %s\n", e.what());
      return 2;
    }
  }
  if (drop) LogSession(log, *drop, "the session starts");
  FindOutEachCallersCharset();
  int status = 0;
  if (ascii_caller) {
    TellCaller(*socket_fd >= 0 ? *socket_fd : STDOUT_FILENO,
               "This door needs an ANSI terminal: set your terminal program to ANSI and call "
               "again.");
  } else if (front) {
    status = RunTelnet(log, *front, SettingsFromDropFile(drop), viewer);
  } else {
    status = RunOnTerminal(SettingsFromDropFile(drop), viewer);
  }
  if (drop) LogSession(log, *drop, "the session ends, status " + std::to_string(status));
  return status;
}

}  // namespace vellum::app
