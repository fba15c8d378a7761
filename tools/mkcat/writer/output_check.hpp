// What the tool writes must not be what it reads: a --report or archive
// that is the disc's own list, the --dirs list or the image (the same file:
// device and inode), an output inside the disc's tree, or a report that
// would replace the archive just written. Checked before anything is
// written.
#pragma once

#include "base/build_error.hpp"
#include "base/build_options.hpp"

namespace vellum::mkcat {

// An output refused because it is an input; main exits with status 2.
class OutputIsInput : public BuildError {
 public:
  using BuildError::BuildError;
};

// Throws OutputIsInput naming the output and the input it would overwrite.
void CheckOutputsAreNotInputs(const BuildOptions& options);

}  // namespace vellum::mkcat
