// Writing the catalogue archive. The members are written into a staging
// folder inside the output folder, zip packs them there, and the finished
// archive is renamed into place: a reader sees the old archive or the new
// one, never a part. The staging folder is removed on every way out.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vellum::mkcat {

// The format's names (format::ArchiveName, format::ListingFileName) for the
// tool's plain numbers: "ROM1.DTA"; 1 gives "01.CDR", 99 "99.CDR".
std::string ArchiveName(int disc_number);
std::string ListingMemberName(std::size_t directory_number);

struct Member {
  std::string name;  // as stored in the archive, e.g. "INDEX.CDR"
  std::string bytes;
};

// An archive being made: each member goes to the staging folder as soon as
// it is added, so a build holds one listing at a time, not the whole disc.
// Nothing replaces the old archive until Finish; destroying it unfinished
// removes the staging folder and leaves the old archive as it was.
class ArchiveStaging {
 public:
  // Throws BuildError when the output folder cannot be written.
  ArchiveStaging(const std::filesystem::path& output_dir, const std::string& archive_name);
  ~ArchiveStaging();
  ArchiveStaging(const ArchiveStaging&) = delete;
  ArchiveStaging& operator=(const ArchiveStaging&) = delete;

  // Writes one member. Members go into the archive in the order of Add,
  // except that a member named `first` in Finish goes first.
  void Add(const Member& member);

  // Packs the members with zip, and, unless `stop_requested` says so (then
  // Interrupted is thrown), renames the archive into place.
  void Finish(const std::function<bool()>& stop_requested, const std::string& first = "");

 private:
  std::filesystem::path output_dir_;
  std::string archive_name_;
  std::filesystem::path staging_;
  std::vector<std::string> names_;
};

// Writes `output_dir`/`archive_name` holding `members` in their order.
// `stop_requested` is asked before the archive replaces an old one; when it
// says yes, nothing is replaced and Interrupted is thrown. Throws BuildError
// for a folder that cannot be written, or when zip fails.
void WriteArchive(const std::filesystem::path& output_dir, const std::string& archive_name,
                  const std::vector<Member>& members, const std::function<bool()>& stop_requested);

}  // namespace vellum::mkcat
