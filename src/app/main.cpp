// The program's entry: the command line, the real terminal, files, unzip and
// printer wired to the program, and the one place where it ends on a failure.
// A board's door session (door_session.hpp) runs the same viewer.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue_tool.hpp"
#include "app/door_session.hpp"
#include "app/export_html_command.hpp"
#include "app/find_command.hpp"
#include "app/program.hpp"
#include "browser/after_unpack.hpp"
#include "browser/open_directory.hpp"
#include "catalogue/catalogue.hpp"
#include "platform/fatal_error.hpp"
#include "platform/fatal_report.hpp"
#include "platform/printer.hpp"
#include "platform/scratch_dir.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"
#include "platform/standard_streams.hpp"
#include "platform/terminal_output.hpp"
#include "platform/unzip_runner.hpp"
#include "printing/print_command.hpp"
#include "screen/window_kit.hpp"
#include "state/program_state.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_key_source.hpp"
#include "terminal/terminal_printer.hpp"

namespace {

using namespace vellum;

// The usage lines, from each command's own form.
std::string Usage() {
  return "Usage: vellumtracker [--help | --version]\n"
         "       vellumtracker [--catalogue DIR] [--telnet] [--dropfile PATH]\n       " +
         std::string(app::kFindUsage) + "\n       " + std::string(app::kExportUsage) + "\n";
}

// What --help prints after the usage lines.
constexpr std::string_view kHelp =
    "\n"
    "Browse and print the file listings of the board's two CD-ROM discs.\n"
    "Run it in the folder that holds ROM1.DTA and ROM2.DTA, or name that folder\n"
    "with --catalogue DIR (for find and export-html too, before or after the\n"
    "command's name) or VELLUMTRACKER_CATALOGUE.\n"
    "\n"
    "Keys: arrows, Home, End, PgUp, PgDn move; Enter chooses; Esc goes back;\n"
    "Space tags a line in a listing. Tagged lines print from\n"
    "\"Print a Directory\" -> \"Cancel\".\n"
    "\n"
    "find TEXT prints every listing entry of both discs (a file's line and the\n"
    "description lines under it) that holds TEXT, letter case aside and\n"
    "wherever the listing broke its lines, after its disc, directory number\n"
    "and name, as in\n"
    "  CD-ROM-1 13 Communications - Terminals: TELIX35.ZIP ...\n"
    "-l (--files) prints only the file names, -c (--count) how many entries\n"
    "match, --json one line of JSON each, --disc N (or --disc=N) searches disc\n"
    "N (1 or 2) only, --charset the character set to write (default: as the\n"
    "viewer's terminal).\n"
    "Exit status: 0 found, 1 not found, 2 trouble (as grep).\n"
    "\n"
    "As a board's door: --telnet speaks telnet on the connection on standard\n"
    "input (or the socket systemd hands over); --dropfile PATH reads the\n"
    "board's DOOR32.SYS, DOOR.SYS or DORINFOn.DEF (DOOR32.SYS comm type 2: the\n"
    "telnet socket it names).\n"
    "\n"
    "export-html DIR writes both discs as a static web site into DIR (replaced\n"
    "whole), with a search page that works offline; --title names the board.\n"
    "\n"
    "Settings (environment):\n"
    "  VELLUMTRACKER_PRINTER          a path to append printouts to, |command\n"
    "                                 to pipe each print job to, terminal (the\n"
    "                                 caller's own printer) or off (default: |lp;\n"
    "                                 at a board: terminal where it can print, or off)\n"
    "  VELLUMTRACKER_PRINTER_CHARSET  cp437 or utf-8 (default: cp437 for a path,\n"
    "                                 utf-8 for a command)\n"
    "  VELLUMTRACKER_TERMINAL_CHARSET cp437 for a terminal that speaks the PC\n"
    "                                 character set (default: as the locale says)\n"
    "  VELLUMTRACKER_CATALOGUE        the folder of ROM1.DTA and ROM2.DTA, as --catalogue\n"
    "  VELLUMTRACKER_BOARD            the board's name, on the banner, listings,\n"
    "                                 printouts and the web pages\n"
    "  VELLUMTRACKER_BANNER           the board's banner lines: LINE|LINE|LINE\n"
    "  VELLUMTRACKER_IDLE_LIMIT       seconds without a key that end the session\n"
    "  VELLUMTRACKER_DROPFILE         the board's drop file, as --dropfile\n"
    "  VELLUMTRACKER_LOG              a file for a door session's log lines\n"
    "                                 (default: stderr, or syslog where stderr\n"
    "                                 is the caller's)\n"
    "  VELLUMTRACKER_TERM             at a board: every caller's terminal type\n"
    "  ESCDELAY                       ms to wait for the rest of an escape sequence\n"
    "  TMPDIR                         where the private scratch folder is made\n";

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Where print jobs go. A door session never prints on the board's machine
// unless the sysop names the printer: unset, it is the caller's own printer
// where the terminal can print, and none otherwise.
std::unique_ptr<platform::Printer> MakePrinter(terminal::TerminalSession& session, bool door) {
  const std::optional<std::string> setting = platform::Setting(platform::kPrinterVariable);
  const platform::PrinterSettings parsed = platform::PrinterSettingsFromEnvironment();
  const bool unset = !setting || setting->empty();
  const std::string chosen =
      unset && door ? (session.can_print() ? "terminal" : "off") : setting.value_or("");
  // The caller's printer takes the bytes as a printer on a port would: CP437
  // unless the sysop says otherwise.
  const auto charset_setting = platform::Setting(platform::kPrinterCharsetVariable);
  const auto charset =
      platform::ParsePrinterSettings("terminal",
                                     charset_setting ? charset_setting->c_str() : nullptr, nullptr)
          .charset;
  if (chosen == "terminal") return std::make_unique<terminal::TerminalPrinter>(session, charset);
  if (chosen == "off") return std::make_unique<terminal::NoPrinter>();
  return std::make_unique<platform::PrinterDestination>(parsed);
}

// The whole interactive run. Everything it takes is released on the way out,
// also when a failure or a stop signal unwinds through it: the terminal is
// restored and the scratch directory removed before main reports anything.
int RunViewer(const app::DoorSettings& door, const std::string& catalogue_dir) {
  platform::InstallSignalHandlers();
  platform::ScratchDir scratch;
  screen::Screen screen;
  terminal::TerminalOptions options;
  options.door = door.door;
  options.term_type = door.term_type;
  options.caller_rows = door.caller_rows;
  options.time_left_s = door.time_left_s;
  terminal::TerminalSession session(options);
  const std::unique_ptr<platform::Printer> printer = MakePrinter(session, door.door);
  terminal::TerminalKeySource keys(session, screen);
  // A caller who hangs up while a member unpacks ends the session at once,
  // as at a key wait, not only once unzip is done.
  platform::UnzipRunner unzipper("unzip", [&keys] {
    keys.ThrowIfHungUp();
    return false;
  });
  catalogue::Catalogue catalogue(
      scratch, unzipper, [&screen] { browser::ClearScreenAfterUnpack(screen); }, catalogue_dir);
  screen::WindowKit kit(screen, keys);
  auto state = std::make_unique<ProgramState>();
  state->board_name = platform::Setting(platform::kBoardVariable).value_or("");
  state->board_banner = platform::Setting(platform::kBannerVariable);
  state->caller_credit = door.caller_credit;

  app::Commands commands;
  commands.open_directory = [&] { browser::OpenDirectoryCommand(*state, kit, keys, catalogue); };
  commands.print_directory = [&] {
    printing::PrintCommand(*state, kit, keys, catalogue, *printer);
  };
  app::Program program(*state, kit, keys, catalogue, std::move(commands));
  int status = 0;
  try {
    status = program.Run();
  } catch (const screen::IdleLimitReached&) {
    session.Present(screen);  // the shut-down's cleared screen, as after Quit
    throw;
  } catch (const screen::SessionTimeUp&) {
    session.Present(screen);
    throw;
  }
  // The cleared screen of the shut-down must reach terminals that have no
  // alternate screen to hide the program's last one.
  session.Present(screen);
  return status;
}

// A session's last line on stderr, which may be the caller's terminal: one
// that takes nothing must not hold up the way out.
void SayAtTheEnd(const std::string& text) {
  constexpr auto kMessageLimit = std::chrono::milliseconds(250);
  (void)platform::WriteWithin(STDERR_FILENO, "vellumtracker: " + text + "\n", kMessageLimit);
}

int RunAndReport(const app::DoorSettings& door, const std::string& catalogue_dir) {
  try {
    return RunViewer(door, catalogue_dir);
  } catch (const terminal::TerminalUnavailable& e) {
    std::fprintf(stderr, "vellumtracker: %s\n", e.what());
    return 1;
  } catch (const platform::FatalError& e) {
    platform::WriteFatalReport(e);
    return 1;
  } catch (const screen::IdleLimitReached& idle) {
    SayAtTheEnd("no key for " + std::to_string(idle.limit_s) + " s: the session has ended");
    return 0;
  } catch (const screen::SessionTimeUp&) {
    SayAtTheEnd("the caller's time is up: the session has ended");
    return 0;
  } catch (const platform::StopSignalReceived& stop) {
    return 128 + stop.signal_no;
  } catch (const std::bad_alloc&) {
    platform::WriteFatalReport(platform::FatalError(platform::msg::kOutOfMemory));
    return 1;
  } catch (const std::exception&) {
    // A failure without a text of its own.
    platform::WriteFatalReport(platform::FatalError(platform::msg::kUnprintableError));
    return 1;
  }
}

// The command line with --catalogue DIR (or --catalogue=DIR) taken out of
// it, wherever it stands before a "--"; without it, VELLUMTRACKER_CATALOGUE,
// else the current folder.
struct CommandLine {
  std::vector<char*> words;  // argv[0] and the words left
  std::string catalogue_dir = ".";
  bool valid = true;
};

CommandLine TakeCatalogueOption(int argc, char** argv) {
  constexpr std::string_view kOption = "--catalogue";
  CommandLine line;
  std::optional<std::string> named;
  bool options_ended = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (i == 0 || options_ended) {
      line.words.push_back(argv[i]);
      continue;
    }
    options_ended = word == "--";
    std::optional<std::string> value;
    if (word == kOption && i + 1 < argc) {
      value = argv[++i];
    } else if (word == kOption) {
      line.valid = false;
    } else if (word.starts_with(std::string(kOption) + "=")) {
      value = std::string(word.substr(kOption.size() + 1));
    } else {
      line.words.push_back(argv[i]);
    }
    if (value && (named || value->empty())) line.valid = false;
    if (value) named = value;
  }
  const auto setting = platform::Setting(platform::kCatalogueVariable);
  if (named) {
    line.catalogue_dir = *named;
  } else if (setting && !setting->empty()) {
    line.catalogue_dir = *setting;
  }
  return line;
}

// The viewer, as a door or on this terminal, once there is a catalogue to
// show: a folder without one is a line on standard error before anything
// else, and status 2.
int RunViewerCommand(CommandLine& line) {
  const app::DoorArguments door =
      app::ParseDoorArguments(static_cast<int>(line.words.size()), line.words.data());
  if (!door.valid) {
    Print(stderr, Usage());
    return 2;
  }
  if (!app::HoldsACatalogue(line.catalogue_dir)) {
    Print(stderr, app::NoCatalogueLine("vellumtracker: ", line.catalogue_dir));
    return 2;
  }
  const auto viewer = [&line](const app::DoorSettings& settings) {
    return RunAndReport(settings, line.catalogue_dir);
  };
  if (door.telnet || door.drop_file) return app::RunDoor(door, viewer);
  return viewer(app::DoorSettings{});
}

}  // namespace

int main(int raw_argc, char** raw_argv) {
  vellum::platform::OpenMissingStandardStreams();
  CommandLine line = TakeCatalogueOption(raw_argc, raw_argv);
  if (!line.valid) {
    Print(stderr, Usage());
    return 2;
  }
  const int argc = static_cast<int>(line.words.size());
  char* const* argv = line.words.data();
  if (argc >= 2 && std::strcmp(argv[1], "find") == 0) {
    return vellum::app::RunFindCommand({argv + 2, argv + argc}, line.catalogue_dir);
  }
  if (argc >= 2 && std::strcmp(argv[1], "export-html") == 0) {
    return vellum::app::RunExportHtmlCommand({argv + 2, argv + argc}, line.catalogue_dir);
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    Print(stdout, Usage());
    Print(stdout, kHelp);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("vellumtracker %s\n", VELLUM_VERSION);
    return 0;
  }
  return RunViewerCommand(line);
}
