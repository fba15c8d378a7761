// One directory's listing made from its folder's tree, and the walk over the
// parts of the disc that no directory lists. A directory lists its folder's
// own files, then each sub-folder depth first in name order under a heading
// (FormatHeading), except the sub-folders that are directories of their own.
// Every file met is either listed or noted, with its reason, in the report.
// Only one folder's files are held at a time.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archives/archive_descriptions.hpp"
#include "archives/description_prefetch.hpp"
#include "base/build_options.hpp"
#include "base/build_report.hpp"
#include "base/unique_fd.hpp"
#include "discs/disc_source.hpp"
#include "discs/disc_tree.hpp"
#include "format/file_names.hpp"
#include "lists/descriptions.hpp"

namespace vellum::mkcat {

// The counters of the build and the --report file, which gets one line for
// each name left out and each folder that could not be read: its path from
// the disc's root (as the disc spells it), a TAB and the reason.
// The report is written under a temporary name beside it and takes its own
// name only with Commit, once the archive is in place: a build that fails or
// is stopped leaves no report, and no old report half replaced.
class LeftOutLog {
 public:
  LeftOutLog(BuildReport& report, const std::optional<std::filesystem::path>& report_file);
  ~LeftOutLog();
  LeftOutLog(const LeftOutLog&) = delete;
  LeftOutLog& operator=(const LeftOutLog&) = delete;

  // `detail`: what is damaged, for kDamaged; the reason's own words otherwise.
  void LeaveOut(const std::string& path, LeftOutReason reason, const std::string& detail = {});
  void DescribedButMissing(const std::string& path);
  // A folder that could not be read, and why (strerror's words).
  void CannotRead(const std::string& path, const std::string& reason);
  // A description list that could not be read; its files go on without it.
  void CannotReadList(const std::string& path, const std::string& reason);
  // Throws BuildError when the report cannot be written.
  void Close();
  // Gives the closed report its name. Throws BuildError when it cannot.
  void Commit();

  BuildReport& report() { return report_; }

 private:
  void WriteLine(const std::string& path, const std::string& why);

  BuildReport& report_;
  std::optional<std::filesystem::path> report_file_;
  std::string temporary_;  // the report's name while it is written
  std::FILE* file_ = nullptr;
};

// A whole disc's index (an index file at the root with "path:" lines).
struct DiscIndex {
  std::string name;  // at the disc's root
  UniqueFd fd;       // held open: each folder's table is read from it
  ListSections sections;
};

// What every listing of one build shares.
struct DiscContext {
  const BuildOptions& options;
  DiscSource& disc;
  LeftOutLog& log;
  // Folders (paths from the root) that are directories, and those that
  // were left out past the 99th.
  std::unordered_map<std::string, const DirectorySlot*> slots;
  std::unordered_map<std::string, bool> dropped;
  std::optional<DiscIndex> disc_index;
  // Where archives' own descriptions are read; none with
  // --no-archive-descriptions.
  ArchiveDescriptionReader* archives = nullptr;
  // The threads that read them ahead of the listing; none: each is read
  // when its turn comes.
  DescriptionPool* pool = nullptr;
  // The whole names of the files that the listings show in a short form.
  format::FileNameTable file_names{};
  // The descriptions that each parent folder's lists give its sub-folders,
  // by the parent's path and the sub-folder's disc name: read once a parent,
  // where each directory's folder looks its own up.
  std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>>
      sub_folder_descriptions{};
};

// The disc's index when the root holds one with "path:" lines.
std::optional<DiscIndex> FindDiscIndex(DiscSource& disc, Charset charset, BuildReport& report);

// The listing of `slot`, directory `directory_no`, as the bytes of its
// records. Files that would make it pass kMaxListingRecords are left out,
// each noted. The whole names of files it shows in a short form go to
// `context.file_names`.
std::string BuildTreeListing(const DirectorySlot& slot, std::int16_t directory_no,
                             DiscContext& context);

// Notes every file of the disc that no directory lists.
void NoteUnlistedFiles(DiscContext& context);

}  // namespace vellum::mkcat
