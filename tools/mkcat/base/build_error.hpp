// The one error the catalogue builder reports: what went wrong, in a sentence
// that names the folder, file or directory concerned. main prints it and
// exits with status 1 (2 for an output refused as an input).
#pragma once

#include <stdexcept>
#include <string>

namespace vellum::mkcat {

class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The build stopped because a stop signal arrived.
class Interrupted : public BuildError {
 public:
  Interrupted() : BuildError("interrupted") {}
};

}  // namespace vellum::mkcat
