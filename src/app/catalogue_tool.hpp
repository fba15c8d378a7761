// What the commands that read the catalogue outside the screen (find,
// export-html) share around their work: the stop signals handled, the one
// unzip runner, and a failure that the design makes fatal reported on
// standard error after the command's name, with status 2, as grep does.
#pragma once

#include <functional>
#include <string_view>

#include "platform/unzip_runner.hpp"

namespace vellum::app {

inline constexpr int kToolTrouble = 2;

// Ends a tool's work early with the exit status it should give.
struct ToolStop {
  int status;
};

// Throws ToolStop with 128 + the signal when a stop signal has come.
void StopIfSignalled();

// `program` is the prefix of every message ("vellumtracker find: ").
int RunCatalogueTool(std::string_view program,
                     const std::function<int(platform::UnzipRunner&)>& work);

}  // namespace vellum::app
