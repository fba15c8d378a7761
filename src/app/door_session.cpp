/*
 * Parses the door's command line and runs one caller's session from it. In RunDoor the drop file,
 * where there is one, feeds the choice of connection, the log lines and the viewer's settings. The
 * session then goes one of three ways: a refusal line, the viewer behind a telnet front, or the
 * viewer run directly. The front's run can return in two processes, so the process id taken before
 * it decides which one finishes the session.
 */
#include "app/door_session.hpp"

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
  // write may take only part of the bytes, so each pass goes on from the first unsent one; an
  // error gives up on the rest.
  while (sent < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

DoorSettings SettingsFromDropFile(const std::optional<door::DropFile>& drop) {
  DoorSettings settings;
  settings.door = true;
  // With no drop file only the door flag is set: the rows stay 0, and the time left and the credit
  // stay empty.
  if (!drop) return settings;
  settings.caller_rows = drop->screen_lines.value_or(0);
  settings.time_left_s = drop->seconds_left;
  std::string credit = CallerName(*drop);
  if (drop->node > 0) credit += ", node " + std::to_string(drop->node);
  settings.caller_credit = credit;
  return settings;
}

// The terminal type for a telnet caller: the sysop's TERM; else the type the
// caller's client reported, where this system's terminfo knows it; else the
// PC ANSI type that callers' terminal programs draw cleanly.
std::string TermForCaller(const platform::SessionLog& log, const std::string& caller_type) {
  const auto sysop = platform::Setting(platform::kTermVariable);
  std::string chosen;
  // An empty setting counts as unset. The sysop's own choice is used without asking terminfo,
  // unlike the caller's type.
  if (sysop && !sysop->empty())
    chosen = *sysop;
  else if (!caller_type.empty() && terminal::TerminalTypeUsable(caller_type))
    chosen = caller_type;
  else
    chosen = terminal::TerminalTypeUsable("pcansi-25") ? "pcansi-25" : "ansi";
  log.Line("caller's terminal type: " + (caller_type.empty() ? "(none)" : caller_type) +
           "; TERM=" + chosen);
  return chosen;
}

int RunTelnet(const platform::SessionLog& log, door::TelnetFront& front, DoorSettings settings,
              const std::function<int(const DoorSettings&)>& viewer) {
  settings.term_type = TermForCaller(log, front.caller_type());
  bool in_child = false;
  try {
    return front.Run([&] { return viewer(settings); }, in_child);
  } catch (const door::TelnetFrontError& e) {
    // A front that fails while running gives status 1; one that cannot be set up makes RunDoor
    // return 2.
    log.Line(e.what());
    return 1;
  }
}

}  // namespace

DoorArguments ParseDoorArguments(int argc, char** argv) {
  DoorArguments args;
  for (int i = 1; i < argc; ++i) {
    // A repeated option fails its test here and falls through to the last branch, as does
    // --dropfile with no word after it. The word after --dropfile is taken as it stands, so
    // "--dropfile --telnet" names a file called "--telnet".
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
  // Stays -1 when there is no connection to speak telnet on, and the viewer then runs without a
  // front. A telnet drop file's handle wins over --telnet.
  int socket_fd = -1;
  if (drop && drop->comm == door::CommType::kTelnet)
    socket_fd = drop->socket_handle;
  else if (args.telnet)
    socket_fd = door::TelnetSocketFromEnvironment();
  // Without a drop file the caller is taken to have ANSI.
  const bool ascii_caller = drop && !drop->ansi;
  // Chosen before the front may take standard error off the connection.
  const platform::SessionLog log(socket_fd);
  std::optional<door::TelnetFront> front;
  if (socket_fd >= 0 && !ascii_caller) {
    try {
      front.emplace(socket_fd);
    } catch (const door::TelnetFrontError& e) {
      std::fprintf(stderr, "vellumtracker: %s\n", e.what());
      return 2;
    }
  }
  if (drop) LogSession(log, *drop, "the session starts");
  int status = 0;
  if (ascii_caller) {
    TellCaller(socket_fd >= 0 ? socket_fd : STDOUT_FILENO,
               "This door needs an ANSI terminal: set your terminal program to ANSI and call "
               "again.");
  } else if (front) {
    const pid_t front_pid = getpid();
    status = RunTelnet(log, *front, SettingsFromDropFile(drop), viewer);
    // The child leaves here, so the end of the session is logged once, by the process that started
    // it.
    if (getpid() != front_pid) return status;  // the viewer's process
  } else {
    status = viewer(SettingsFromDropFile(drop));
  }
  if (drop) LogSession(log, *drop, "the session ends, status " + std::to_string(status));
  return status;
}

}  // namespace vellum::app
