// What the commands that read the catalogue outside the screen (find,
// export-html) share around their work: the stop signals handled, the one
// unzip runner, and a failure that the design makes fatal reported on
// standard error after the command's name, with status 2, as grep does.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unzip_runner.hpp"

namespace vellum::app {

inline constexpr int kToolTrouble = 2;

// Ends a tool's work early with the exit status it should give.
struct ToolStop {
  int status;
};

// Throws ToolStop with 128 + the signal when a stop signal has come.
void StopIfSignalled();

// The archives of the discs for which `wanted(disc)` is true, each with its
// full path, found in `archive_dir` (letter case aside); each missing one is
// named on `err` after `program`, as "ROM2.DTA not found"; a folder that
// holds neither gets the NoCatalogueLine instead.
using DiscArchives = std::vector<std::pair<std::int16_t, std::string>>;
DiscArchives ArchivesPresent(std::string_view archive_dir,
                             const std::function<bool(std::int16_t disc)>& wanted,
                             std::string_view program, std::ostream& err);

// Whether `archive_dir` holds the archive of either disc.
bool HoldsACatalogue(std::string_view archive_dir);

// The one line for a folder that holds neither archive, after `program`:
// where the program looked, and how to name a catalogue's folder or make one.
std::string NoCatalogueLine(std::string_view program, std::string_view archive_dir);

// `program` is the prefix of every message ("vellumtracker find: ").
int RunCatalogueTool(std::string_view program,
                     const std::function<int(platform::UnzipRunner&)>& work);

}  // namespace vellum::app
