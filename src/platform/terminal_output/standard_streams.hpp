// The three standard descriptors. A program started with one of them closed
// would hand that number to the next file it opens (the scratch directory,
// an archive), and a child's set-up, which puts /dev/null on 0 to 2, would
// then replace that file under it.
#pragma once

namespace vellum::platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (standard
// output read-only, so that writing to it fails). Call it first, before
// anything opens a file.
void OpenMissingStandardStreams();

}  // namespace vellum::platform
