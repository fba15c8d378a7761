#include "mkcat/catalogue_builder.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/build_error.hpp"
#include "base/text.hpp"
#include "format/index_reader.hpp"
#include "format/member_names.hpp"
#include "images/disc_image.hpp"
#include "listing/tree_listing.hpp"
#include "writer/archive_writer.hpp"
#include "writer/output_check.hpp"

namespace vellum::mkcat {
namespace {

namespace fs = std::filesystem;

// The disc's root as a directory of its own, first, when it holds files of
// its own (beyond description files); the top-level folders are then
// directories themselves, so it lists only the root's own files.
std::optional<DirectorySlot> RootSlot(DiscSource& disc,
                                      const std::optional<DiscIndex>& disc_index) {
  for (const auto& file : ScanFolder(disc.Root()).files) {
    if (!disc_index || file.disc_name != disc_index->name) {
      return DirectorySlot{"", kRootName, true, false, {}};
    }
  }
  return std::nullopt;
}

// --group: the top-level folders, in name order, in `count` runs of nearly
// equal length (the first ones one folder longer), each run one directory
// named by its first and last folder, each folder under its heading.
std::vector<DirectorySlot> GroupFolders(const std::vector<DirectorySlot>& folders,
                                        std::size_t count) {
  std::vector<DirectorySlot> groups;
  const auto shorter = folders.size() / count;
  const auto longer = folders.size() % count;
  for (std::size_t group = 0, next = 0; group < count && next < folders.size(); ++group) {
    const auto size = shorter + (group < longer ? 1 : 0);
    DirectorySlot slot;
    slot.display_name = folders[next].display_name + " - " + folders[next + size - 1].display_name;
    slot.heading_first = true;
    for (std::size_t i = next; i < next + size; ++i) slot.members.push_back(folders[i].relative);
    groups.push_back(std::move(slot));
    next += size;
  }
  return groups;
}

// Why `slots` (more than 99) do not fit the index, and what to do about it.
std::string TooManyDirectories(const BuildOptions& options, const std::vector<DirectorySlot>& slots,
                               bool root_slot) {
  const auto limit = std::to_string(kMaxDirectories);
  if (options.dirs_file) {
    return "the area list names " + std::to_string(slots.size()) +
           " folders, but a disc's index holds at most " + limit + " directories (keep the first " +
           limit + " with --first-99)";
  }
  const auto folders = std::to_string(slots.size() - (root_slot ? 1 : 0));
  const std::string advice =
      " (name them with --dirs, group them with --group, or keep the first " + limit +
      " directories with --first-99)";
  if (root_slot) {
    return "the files at the disc's root take directory 1 \"" + std::string(kRootName) +
           "\", which leaves " + std::to_string(kMaxDirectories - 1) + " of the index's " + limit +
           " directories for the disc's " + folders + " top-level folders" + advice;
  }
  return folders + " top-level folders, but a disc's index holds at most " + limit +
         " directories" + advice;
}

std::vector<DirectorySlot> ChooseDirectories(const BuildOptions& options, DiscSource& disc,
                                             const std::optional<DiscIndex>& disc_index,
                                             std::vector<DirectorySlot>& dropped) {
  std::vector<DirectorySlot> slots;
  bool root_slot = false;
  if (options.dirs_file) {
    slots = FoldersFromList(disc, *options.dirs_file);
  } else {
    if (auto root = RootSlot(disc, disc_index)) {
      slots.push_back(std::move(*root));
      root_slot = true;
    }
    auto folders = TopLevelFolders(disc);
    const auto room = kMaxDirectories - slots.size();
    if (options.group && folders.size() > room) folders = GroupFolders(folders, room);
    for (auto& slot : folders) slots.push_back(std::move(slot));
  }
  for (auto& slot : slots) slot.top_only = slot.top_only || options.top_only;
  if (slots.size() > kMaxDirectories && options.first_99) {
    dropped.assign(slots.begin() + kMaxDirectories, slots.end());
  }
  LimitToIndex(slots, options.first_99, TooManyDirectories(options, slots, root_slot));
  return slots;
}

// Makes the output folder and its parents where they are missing, as
// mkdir -p does; whether it had to.
bool MakeOutputFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return false;
  if (fs::create_directories(folder, ec)) return true;
  if (ec)
    throw BuildError("cannot make the output folder " + folder.string() + ": " + ec.message());
  return false;
}

}  // namespace

BuildReport BuildCatalogue(const BuildOptions& options) {
  CheckOutputsAreNotInputs(options);
  BuildReport report;
  const auto disc = OpenDisc(options.disc_root);
  auto disc_index = FindDiscIndex(*disc, options.charset, report);
  std::vector<DirectorySlot> dropped;
  const auto slots = ChooseDirectories(options, *disc, disc_index, dropped);
  LeftOutLog log(report, options.report_file);
  DiscContext context{options, *disc, log, {}, {}, std::move(disc_index)};
  ArchiveDescriptionReader archives(options.tool_search_path, options.tool_seconds,
                                    options.stop_requested);
  std::optional<DescriptionPool> pool;
  if (options.archive_descriptions) {
    context.archives = &archives;
    // At most one worker a processor: more would only take turns.
    const auto cores = AvailableCores();
    pool.emplace(archives, options.jobs > 0 ? std::min(options.jobs, cores) : cores,
                 options.stop_requested);
    context.pool = &*pool;
  }
  for (const auto& slot : slots) {
    if (slot.members.empty()) context.slots.emplace(slot.relative, &slot);
    for (const auto& member : slot.members) context.slots.emplace(member, &slot);
  }
  for (const auto& slot : dropped) context.dropped.emplace(slot.relative, true);

  const auto archive_name = ArchiveName(options.disc_number);
  // Made once the disc has been opened, so that a wrong disc leaves no folder behind.
  report.made_output_dir = MakeOutputFolder(options.output_dir);
  ArchiveStaging staging(options.output_dir, archive_name);
  std::vector<std::string> names, folder_paths;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    names.push_back(ToCp437(slots[i].display_name,
                            ChooseEncoding(slots[i].display_name, options.charset),
                            &report.replaced_characters));
    // Its characters without a CP437 form are counted among the names'.
    // Built by append: gcc 12 warns of an overlap in "/" + a temporary.
    std::string path = "/";
    path += ListedPath(slots[i].relative);
    folder_paths.push_back(ToCp437(path, ChooseEncoding(path, options.charset)));
    const auto directory_no = static_cast<std::int16_t>(i + 1);
    staging.Add({ListingMemberName(i + 1), BuildTreeListing(slots[i], directory_no, context)});
  }
  NoteUnlistedFiles(context);
  const std::string index_name(format::kIndexFileName);
  staging.Add({index_name, format::IndexFileBytes(names)});
  // Where each directory's folder is on the disc, for a web site that links
  // to the files; the viewer does not read it.
  staging.Add({std::string(format::kFolderPathsFileName), format::IndexFileBytes(folder_paths)});
  // The whole names of files the listings show in a short form, for the
  // readers that name files; only where there are any.
  if (!context.file_names.empty()) {
    staging.Add({std::string(format::kFileNamesFileName), context.file_names.FileBytes()});
  }
  log.Close();
  report.directories = slots.size();
  report.archive = options.output_dir / archive_name;
  staging.Finish(options.stop_requested, index_name);
  log.Commit();
  return report;
}

}  // namespace vellum::mkcat
