// `vellumtracker export-html DIR [--title TEXT]`: the catalogue of both discs
// as a static web site in DIR, for any web server or to open from disk (see
// web/site_builder.hpp for its files). The site is written whole into a new
// folder beside DIR that then takes DIR's place, so a failed or stopped run
// leaves the old site as it was; a DIR that holds anything but an earlier
// export is refused.
//
// Each archive is read as find reads it: in process where it can be, through
// a pipe from unzip otherwise; nothing is unpacked to disk, and the user's
// folder is only read. What could not be
// read is named, and then nothing is written.
// Exit status: 0 when the site was written, 2 on trouble, 128 + the signal
// when a stop signal ended the run.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unzip_runner.hpp"

namespace vellum::app {

inline constexpr int kExportDone = 0;
inline constexpr int kExportTrouble = 2;

inline constexpr std::string_view kExportUsage =
    "vellumtracker export-html DIR [--title TEXT] [--base-url URL] [--files-url URL]";
inline constexpr std::string_view kDefaultSiteTitle = "Quilmarsh BBS";

struct ExportContext {
  platform::UnzipRunner& reader;
  std::string archive_dir;  // holds ROM1.DTA and ROM2.DTA
  std::ostream& err;        // warnings and errors, one line each
};

struct ExportArguments {
  std::string_view site_dir;
  std::string_view title = kDefaultSiteTitle;
  // The board's name on the listings' header lines, as the viewer has it
  // (VELLUMTRACKER_BOARD, also the title where --title gives none); empty:
  // the program's own line.
  std::string_view board_name;
  std::string_view base_url;   // --base-url: where the site is served
  std::string_view files_url;  // --files-url: where the discs' files are served
};

// Writes the site of the discs found in `archive_dir` to `site_dir`. A
// missing archive is named in a warning and left out; both missing is
// trouble. Returns the exit status.
int ExportHtmlCommand(const std::string& site_dir, const ExportArguments& arguments,
                      const ExportContext& context);

// `vellumtracker export-html ...`, given the words after "export-html", over
// the catalogue in `catalogue_dir`.
int RunExportHtmlCommand(const std::vector<std::string_view>& args,
                         const std::string& catalogue_dir);

}  // namespace vellum::app
