// `vellumtracker find TEXT`: the one command that runs without the screen.
// It prints every entry of both discs' listings whose shown text holds TEXT,
// letter case aside (catalogue/listing_search.hpp says what an entry is and
// how it matches), as UTF-8 text for a terminal or a pipe: the entry's first
// record after the disc, the directory number and the directory's name, its
// continuations under it, indented by as much:
//
//   CD-ROM-1 07 Communications: TELIX35.ZIP   312482 03-14-93 Telix, for all
//                                                             sorts of services
//
// Records are printed in their display form (the 78 columns the viewer
// shows), without trailing blanks, in the character set of the viewer's
// rule (--charset, else VELLUMTRACKER_TERMINAL_CHARSET, else the locale's
// set, with ASCII look-alikes for what it lacks); catalogue bytes below 0x20
// and 0x7F come out as glyphs or look-alikes, never as control codes, and no
// byte 0x80-0x9F goes out in an 8-bit set but CP437. TEXT is read in the
// same set. -l prints one line per matching file instead (disc, directory,
// name and the file name); headings, rules and banners name no file and are
// left out. -c prints the number of entries that would be printed. --json
// prints each as a line of JSON (find_printers.hpp). --disc N searches disc
// N only. The search (find_search.hpp) and these printers are apart.
//
// The archives are read in process (platform/zip_archive.hpp) where they
// can be, else through a pipe from unzip (no disk); the listings of both
// discs are searched on all cores and written in the order of a search of
// disc 1 and then disc 2, each as soon as it and those before it are done,
// in bounded memory. Exit status as
// grep's: 0 when an entry matched, 1 when none did, 2 on trouble (what could
// not be read is named on stderr, and the rest is still searched), 128 + the
// signal when a stop signal ended the run.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unzip_runner.hpp"
#include "text/charset.hpp"

namespace vellum::app {

inline constexpr int kFindMatched = 0;
inline constexpr int kFindNoMatch = 1;
inline constexpr int kFindTrouble = 2;

// The command line form, for the usage and help texts.
inline constexpr std::string_view kFindUsage =
    "vellumtracker find [-l | --files] [-c | --count] [--json] [--disc N]\n"
    "                          [--charset cp437|utf-8|locale] [--] TEXT";

struct FindOptions {
  std::string text;                                         // UTF-8, as typed
  bool files_only = false;                                  // -l: one line per matching file
  bool count_only = false;                                  // -c: the number of matching entries
  bool json = false;                                        // --json: one line of JSON per entry
  std::int16_t only_disc = 0;                               // --disc N; 0 for both
  std::optional<text::CharsetName> charset = std::nullopt;  // --charset
};

// What the search reads and where it writes.
struct FindContext {
  platform::ArchiveReader& reader;
  std::string archive_dir;                      // holds ROM1.DTA and ROM2.DTA
  std::ostream& out;                            // the results
  std::ostream& err;                            // warnings and errors, one line each
  text::Charset charset = text::Utf8Charset();  // what TEXT and the results are in
};

// Searches disc 1, then disc 2 (or the one disc asked for). An archive that
// is not there is named in a warning and skipped; no archive to search is
// trouble. A text with a character that CP437 lacks matches nothing, an
// empty one every entry; malformed UTF-8 is trouble. Returns the exit status.
int FindCommand(const FindOptions& options, const FindContext& context);

// `vellumtracker find ...`, given the words after "find": checks them, then
// runs FindCommand over the catalogue in `catalogue_dir` with stdout and
// stderr. Bad words print the usage and give 2.
int RunFindCommand(const std::vector<std::string_view>& args, const std::string& catalogue_dir);

}  // namespace vellum::app
