// `vellumtracker find TEXT`: the one command that runs without the screen.
// It prints every listing line of both discs whose text holds TEXT, letter
// case aside, each after the disc, the directory number and the directory's
// name, as UTF-8 text for a terminal or a pipe:
//
//   CD-ROM-1 07 Communications: TELIX35.ZIP   312482 03-14-93 Telix ...
//
// A line is matched and printed in its display form (the 78 columns the
// viewer shows), without its trailing blanks. Catalogue bytes below 0x20 and
// 0x7F come out as their CP437 glyphs, never as control codes.
//
// Each archive is unpacked in one run of unzip into the scratch directory,
// where its members are read and deleted; the user's folder is only read.
// Exit status as grep's: 0 when a line matched, 1 when none did, 2 on
// trouble, 128 + the signal when a stop signal ended the run.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scratch_dir.hpp"
#include "platform/unzip_runner.hpp"

namespace vellum::app {

inline constexpr int kFindMatched = 0;
inline constexpr int kFindNoMatch = 1;
inline constexpr int kFindTrouble = 2;

// The command line form, for the usage and help texts.
inline constexpr std::string_view kFindUsage = "vellumtracker find [--] TEXT";

// What the search reads and where it writes.
struct FindContext {
  platform::ScratchDir& scratch;
  platform::Unzipper& unzipper;
  std::string archive_dir;  // holds ROM1.DTA and ROM2.DTA
  std::ostream& out;        // the matching lines
  std::ostream& err;        // warnings and errors, one line each
};

// Searches disc 1, then disc 2, for `text` (UTF-8, as typed). An archive that
// is not there is named in a warning and skipped; both missing is trouble. A
// text with a character that CP437 lacks matches nothing, an empty one every
// line; malformed UTF-8 is trouble. Returns the exit status. Every member it
// unpacked is deleted again, also when it stops early.
int FindCommand(std::string_view text, const FindContext& context);

// `vellumtracker find ...`, given the words after "find": checks them, then
// runs FindCommand over the current folder with its own scratch directory,
// stdout and stderr. Bad words print the usage and give 2.
int RunFindCommand(const std::vector<std::string_view>& args);

}  // namespace vellum::app
