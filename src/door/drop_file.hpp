// The drop file a board writes for a door: who the caller is, how they are
// connected, how long they may stay and what their terminal can show. Three
// layouts are read, told apart by the file's name (letter case aside):
//
//   DOOR32.SYS    11 lines: comm type (0 local, 1 serial, 2 telnet), comm or
//                 socket handle, baud, board software, user number, real name,
//                 alias, security level, minutes left, emulation (0 ASCII,
//                 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics), node.
//   DOOR.SYS      the 52-line form (older boards stop after line 31 or
//                 fewer): line 1 the port ("COM0:" local), 4 the node, 10 the
//                 caller's name, 18 seconds and 19 minutes left, 20 the
//                 graphics (GR ANSI, NG or 7E plain text, RIP), 21 the screen
//                 length.
//   DORINFOn.DEF  13 lines (the last may be missing): the board's name, the
//                 sysop's first and last names, the port ("COM0" local), the
//                 baud, networked, the caller's first and last names, city,
//                 graphics (0 ASCII, 1 ANSI, 2 Avatar, 3 ANSI), security
//                 level, minutes left, FOSSIL. n is the node (1-9, then A-Z
//                 for 10-35).
//
// Lines end in CR LF, LF or CR, as boards write them; a DOS end-of-file mark
// (0x1A) ends the file; blanks around a value are not part of it. Names are
// kept as the CP437 bytes the board wrote; nothing here shows them. Each
// value is checked in its own field: a number out of its range, a line longer
// than any board writes, a file of fewer lines than its layout needs is a
// damaged drop file, never a value guessed at.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellum::door {

// The drop file is missing, cannot be read or is damaged. what() is one line
// for the sysop, naming the file and, for damage, the line.
class DropFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class DropFileKind { kDoor32, kDoorSys, kDorinfo };
enum class CommType { kLocal, kSerial, kTelnet };

struct DropFile {
  DropFileKind kind = DropFileKind::kDoor32;
  CommType comm = CommType::kLocal;
  // The connected socket of a telnet caller (DOOR32.SYS comm type 2); -1
  // otherwise. Only a number: the caller checks that it is a socket.
  int socket_handle = -1;
  std::string caller_name;  // CP437 bytes as written; may be empty
  int node = 0;             // 0: the file names none
  std::optional<int> seconds_left;
  std::optional<int> screen_lines;
  bool ansi = true;  // false: the caller's terminal shows plain text only
};

// Reads the drop file of `kind` from `bytes`. `file_name` is for messages
// and, for DORINFOn.DEF, the node. Throws DropFileError.
DropFile ParseDropFile(DropFileKind kind, std::string_view bytes, std::string_view file_name);

// The layout that a drop file's name says, or nullopt for any other name.
std::optional<DropFileKind> DropFileKindOf(std::string_view path);

// Reads and parses the drop file at `path`: a regular file of at most 64 KiB.
// Throws DropFileError.
DropFile ReadDropFile(const std::string& path);

}  // namespace vellum::door
