#include "app/export_html_command.hpp"

#include <array>
#include <cstdint>
#include <iostream>
#include <new>
#include <optional>
#include <utility>

#include "catalogue/catalogue.hpp"
#include "catalogue/index_reader.hpp"
#include "catalogue/listing_record.hpp"
#include "catalogue/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "platform/record_file.hpp"
#include "platform/signals.hpp"
#include "platform/site_folder.hpp"
#include "web/html_text.hpp"
#include "web/site_entries.hpp"
#include "web/site_pages.hpp"

namespace vellum::app {
namespace {

constexpr std::string_view kProgram = "vellumtracker export-html: ";
constexpr std::int16_t kDiscs[] = {1, 2};

// Ends an export early with the exit status it should give.
struct StopExport {
  int status;
};

void StopIfSignalled() {
  if (const int signal_no = platform::PendingStopSignal(); signal_no != 0) {
    throw StopExport{128 + signal_no};
  }
}

// Deletes whatever came out of one archive once its disc is read, also on
// the way out after a failure.
class UnpackedDisc {
 public:
  explicit UnpackedDisc(const platform::ScratchDir& scratch) : scratch_(scratch) {
    names_.emplace_back(catalogue::kIndexMember);
    for (std::int16_t n = 1; n <= catalogue::kIndexLines; ++n) {
      names_.push_back(catalogue::ListingFileName(n));
    }
  }
  ~UnpackedDisc() {
    for (const auto& name : names_) {
      try {
        platform::RemoveFile(scratch_.fd(), name);
      } catch (const platform::FatalError&) {
        // Not unpacked, or left for the scratch directory's own removal.
      }
    }
  }
  UnpackedDisc(const UnpackedDisc&) = delete;
  UnpackedDisc& operator=(const UnpackedDisc&) = delete;

  const std::vector<std::string>& names() const { return names_; }

 private:
  const platform::ScratchDir& scratch_;
  std::vector<std::string> names_;
};

// Unpacks the whole catalogue of `disc` in one run of unzip and reads its
// index and the listings of its named directories.
web::SiteDisc ReadDisc(std::int16_t disc, const ExportContext& context) {
  const auto archive = catalogue::ArchiveName(disc);
  const UnpackedDisc unpacked(context.scratch);
  context.unzipper.UnzipMembers(context.archive_dir, archive, unpacked.names(), context.scratch);
  StopIfSignalled();
  if (!platform::FindEntryIgnoringCase(context.scratch.fd(), catalogue::kIndexFileName)) {
    context.err << kProgram << archive << ": cannot unpack " << catalogue::kIndexMember
                << " (is unzip installed?)\n";
    throw StopExport{kExportTrouble};
  }
  web::SiteDisc site_disc;
  site_disc.disc = disc;
  catalogue::Catalogue store(context.scratch, context.unzipper, context.archive_dir);
  store.LoadDirectoryTable(site_disc.directory_table);
  for (std::int16_t n = 1; n <= catalogue::kIndexLines; ++n) {
    StopIfSignalled();
    const auto& name = site_disc.directory_table[static_cast<std::size_t>(n)];
    if (!web::IsListedDirectory(name)) continue;
    web::SiteListing listing;
    listing.directory_no = n;
    listing.name = name;
    // A listing that is not in the archive is an empty one, as in the viewer.
    auto bytes = platform::ReadWholeFile(context.scratch.fd(), catalogue::ListingFileName(n));
    if (bytes) listing.bytes = std::move(*bytes);
    listing.entries = web::SiteEntries(listing.bytes);
    site_disc.listings.push_back(std::move(listing));
  }
  return site_disc;
}

std::vector<std::int16_t> DiscsPresent(const ExportContext& context) {
  std::vector<std::int16_t> present;
  for (const auto disc : kDiscs) {
    const auto archive = catalogue::ArchiveName(disc);
    if (platform::FindArchive(context.archive_dir, archive)) {
      present.push_back(disc);
    } else {
      context.err << kProgram << archive << " not found\n";
    }
  }
  return present;
}

int Export(const std::string& site_dir, const web::SiteOptions& options,
           const ExportContext& context) {
  const auto present = DiscsPresent(context);
  if (present.empty()) {
    context.err << kProgram << "no catalogue to export: run it in the folder that holds "
                << catalogue::ArchiveName(1) << " and " << catalogue::ArchiveName(2) << "\n";
    return kExportTrouble;
  }
  std::vector<web::SiteDisc> discs;
  for (const auto disc : present) {
    try {
      discs.push_back(ReadDisc(disc, context));
    } catch (const platform::FatalError& e) {
      context.err << kProgram << catalogue::ArchiveName(disc) << ": " << e.message() << "\n";
      return kExportTrouble;
    }
  }
  try {
    platform::StagedFolder folder(site_dir);
    web::WriteSite(options, discs, web::SearchFoldTable(),
                   [&](std::string_view path, std::string_view content) {
                     StopIfSignalled();
                     folder.WriteFile(path, content);
                   });
    StopIfSignalled();
    folder.Commit();
  } catch (const platform::SiteFolderError& e) {
    context.err << kProgram << e.what() << "\n";
    return kExportTrouble;
  }
  return kExportDone;
}

struct ExportArguments {
  std::string_view site_dir;
  std::string_view title = kDefaultSiteTitle;
};

// DIR, and --title TEXT before or after it.
std::optional<ExportArguments> ParseArguments(const std::vector<std::string_view>& args) {
  ExportArguments parsed;
  bool have_dir = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--title" && i + 1 < args.size()) {
      parsed.title = args[++i];
    } else if (!args[i].starts_with('-') && !args[i].empty() && !have_dir) {
      parsed.site_dir = args[i];
      have_dir = true;
    } else {
      return std::nullopt;
    }
  }
  if (!have_dir) return std::nullopt;
  return parsed;
}

}  // namespace

int ExportHtmlCommand(const std::string& site_dir, std::string_view title,
                      const ExportContext& context) {
  if (!web::IsUtf8(title)) {
    context.err << kProgram << "the title is not valid UTF-8\n";
    return kExportTrouble;
  }
  try {
    return Export(site_dir, web::SiteOptions{std::string(title)}, context);
  } catch (const StopExport& stop) {
    return stop.status;
  }
}

int RunExportHtmlCommand(const std::vector<std::string_view>& args) {
  const auto parsed = ParseArguments(args);
  if (!parsed) {
    std::cerr << "Usage: " << kExportUsage << "\n";
    return kExportTrouble;
  }
  try {
    platform::InstallSignalHandlers();
    platform::ScratchDir scratch;
    platform::UnzipRunner unzipper;
    return ExportHtmlCommand(std::string(parsed->site_dir), parsed->title,
                             {scratch, unzipper, ".", std::cerr});
  } catch (const platform::FatalError& e) {
    std::cerr << kProgram << e.message() << "\n";
    return kExportTrouble;
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << platform::msg::kOutOfMemory << "\n";
    return kExportTrouble;
  }
}

}  // namespace vellum::app
