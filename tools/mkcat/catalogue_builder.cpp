#include "mkcat/catalogue_builder.hpp"

#include <optional>

#include "format/index_reader.hpp"
#include "format/member_names.hpp"
#include "mkcat/build_error.hpp"
#include "mkcat/text.hpp"
#include "mkcat/tree_listing.hpp"

namespace vellum::mkcat {
namespace {

// The disc's root as a directory of its own, first, when it holds files of
// its own (beyond description files); the top-level folders are then
// directories themselves, so it lists only the root's own files.
std::optional<DirectorySlot> RootSlot(const BuildOptions& options,
                                      const std::optional<DiscIndex>& disc_index) {
  for (const auto& file : ScanFolder(options.disc_root).files) {
    if (!disc_index || file.path != disc_index->file) {
      return DirectorySlot{options.disc_root, "", kRootName, true, false};
    }
  }
  return std::nullopt;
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
      " (name them with --dirs, or keep the first " + limit + " directories with --first-99)";
  if (root_slot) {
    return "the files at the disc's root take directory 1 \"" + std::string(kRootName) +
           "\", which leaves " + std::to_string(kMaxDirectories - 1) + " of the index's " + limit +
           " directories for the disc's " + folders + " top-level folders" + advice;
  }
  return folders + " top-level folders, but a disc's index holds at most " + limit +
         " directories" + advice;
}

std::vector<DirectorySlot> ChooseDirectories(const BuildOptions& options,
                                             const std::optional<DiscIndex>& disc_index,
                                             std::vector<DirectorySlot>& dropped) {
  std::vector<DirectorySlot> slots;
  bool root_slot = false;
  if (options.dirs_file) {
    slots = FoldersFromList(options.disc_root, *options.dirs_file);
  } else {
    if (auto root = RootSlot(options, disc_index)) {
      slots.push_back(std::move(*root));
      root_slot = true;
    }
    for (auto& slot : TopLevelFolders(options.disc_root)) slots.push_back(std::move(slot));
  }
  for (auto& slot : slots) slot.top_only = slot.top_only || options.top_only;
  if (slots.size() > kMaxDirectories && options.first_99) {
    dropped.assign(slots.begin() + kMaxDirectories, slots.end());
  }
  LimitToIndex(slots, options.first_99, TooManyDirectories(options, slots, root_slot));
  return slots;
}

}  // namespace

BuildReport BuildCatalogue(const BuildOptions& options) {
  BuildReport report;
  auto disc_index = FindDiscIndex(options.disc_root, options.charset, report);
  std::vector<DirectorySlot> dropped;
  const auto slots = ChooseDirectories(options, disc_index, dropped);
  LeftOutLog log(report, options.report_file);
  DiscContext context{options, log, {}, {}, std::move(disc_index)};
  for (const auto& slot : slots) context.slots.emplace(slot.relative, &slot);
  for (const auto& slot : dropped) context.dropped.emplace(slot.relative, true);

  const auto archive_name = format::ArchiveName(static_cast<std::int16_t>(options.disc_number));
  ArchiveStaging staging(options.output_dir, archive_name);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    names.push_back(ToCp437(slots[i].display_name,
                            ChooseEncoding(slots[i].display_name, options.charset),
                            &report.replaced_characters));
    staging.Add({format::ListingFileName(static_cast<std::int16_t>(i + 1)),
                 BuildTreeListing(slots[i], context)});
  }
  NoteUnlistedFiles(context);
  const std::string index_name(format::kIndexFileName);
  staging.Add({index_name, format::IndexFileBytes(names)});
  log.Close();
  report.directories = slots.size();
  report.archive = options.output_dir / archive_name;
  staging.Finish(options.stop_requested, index_name);
  log.Commit();
  return report;
}

}  // namespace vellum::mkcat
