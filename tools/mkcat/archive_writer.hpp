// Writing the catalogue archive. The members are written into a staging
// folder inside the output folder, zip packs them there, and the finished
// archive is renamed into place: a reader sees the old archive or the new
// one, never a part. The staging folder is removed on every way out.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vellum::mkcat {

struct Member {
  std::string name;  // as stored in the archive, e.g. "INDEX.CDR"
  std::string bytes;
};

// Writes `output_dir`/`archive_name` holding `members` in their order.
// `stop_requested` is asked before the archive replaces an old one; when it
// says yes, nothing is replaced and Interrupted is thrown. Throws BuildError
// for a folder that cannot be written, or when zip fails.
void WriteArchive(const std::filesystem::path& output_dir, const std::string& archive_name,
                  const std::vector<Member>& members, const std::function<bool()>& stop_requested);

}  // namespace vellum::mkcat
