// Building a disc's catalogue archive from the disc's folder tree: choosing
// the directories, making each one's listing and the disc's index, and
// writing them as ROMn.DTA.
#pragma once

#include "base/build_options.hpp"
#include "base/build_report.hpp"

namespace vellum::mkcat {

// The index line of the directory that lists the files at the disc's root.
inline constexpr const char* kRootName = "(root folder)";

// Builds the archive. Throws BuildError (Interrupted when stopped); on any
// error no archive is written or replaced and no staging file is left.
BuildReport BuildCatalogue(const BuildOptions& options);

}  // namespace vellum::mkcat
