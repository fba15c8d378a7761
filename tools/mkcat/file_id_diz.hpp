// The FILE_ID.DIZ of a zip archive on the disc, read with Info-ZIP unzip,
// which also knows the shrink and implode methods of early archives.
#pragma once

#include <filesystem>
#include <string>

namespace vellum::mkcat {

// Whether `name` ends in ".zip", in any case.
bool LooksLikeZip(const std::string& name);

// The first line with text of the FILE_ID.DIZ (its name matched without
// regard to case, at the archive's top level) of the archive open on
// `archive_fd` (read-only, seekable), as the archive's bytes; empty when the
// archive has none or unzip cannot read it. Throws BuildError only when
// unzip cannot be run at all.
std::string ReadFileIdDiz(int archive_fd);

}  // namespace vellum::mkcat
