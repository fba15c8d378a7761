// A session for a board's caller, as the door's command line asks for it:
// the board's drop file read, the telnet front started where there is a
// caller's connection to speak telnet on, and a log line (platform/session_log) at
// the start and the end of the session. The caller's terminal decides what
// it can: the size it reports wins over the drop file's screen length, and
// through the telnet front its type over an inherited TERM
// (VELLUMTRACKER_TERM is the sysop's one type for every caller); unless the
// sysop sets a character set, each caller's is found out (auto). The viewer itself is the caller's
// (main.cpp); this file says what it is to be told.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vellum::app {

// What a board tells the viewer about its caller; all empty for local use.
struct DoorSettings {
  bool door = false;      // a door session: the caller's keys are keys
  std::string term_type;  // empty: $TERM
  // The screen length the board reported, for a terminal that reports no
  // size of its own; 0: not known, or the terminal's own size holds.
  int caller_rows = 0;
  std::optional<int> time_left_s;
  std::optional<std::string> caller_credit;  // UTF-8, for the banner
};

// The door's command line: --telnet and --dropfile PATH, in any order, each at
// most once; VELLUMTRACKER_DROPFILE where --dropfile is not given. `valid` is
// false for anything else.
struct DoorArguments {
  bool telnet = false;
  std::optional<std::string> drop_file;
  bool valid = true;
};
DoorArguments ParseDoorArguments(int argc, char** argv);

// Runs the caller's session and returns the exit status: 2 for a drop file
// that cannot be read or a handle that is not a connected socket (one line on
// standard error), 0 after telling a caller without ANSI that the door needs
// it, else what `viewer` returns. Behind the telnet front, `viewer` runs in a
// child process, which ends when it returns; only this process returns here.
int RunDoor(const DoorArguments& args, const std::function<int(const DoorSettings&)>& viewer);

}  // namespace vellum::app
