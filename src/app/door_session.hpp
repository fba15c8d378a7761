// A session for a board's caller, as the door's command line asks for it:
// the board's drop file read, the telnet front started where there is a
// caller's connection to speak telnet on, and a log line (platform/session_log) at
// the start and the end of the session. The viewer itself is the caller's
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
  int caller_rows = 0;    // the screen length the board reported; 0: not known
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
// child process, which returns from here too with the viewer's status.
int RunDoor(const DoorArguments& args, const std::function<int(const DoorSettings&)>& viewer);

}  // namespace vellum::app
