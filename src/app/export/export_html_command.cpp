#include "app/export_html_command.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <exception>
#include <iostream>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/catalogue_tool.hpp"
#include "catalogue/disc_reader.hpp"
#include "format/index_reader.hpp"
#include "format/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "platform/memory_use.hpp"
#include "platform/settings.hpp"
#include "platform/site_folder.hpp"
#include "web/base/html_text.hpp"
#include "web/entries/site_entries.hpp"
#include "web/site_builder.hpp"

namespace vellum::app {
namespace {

constexpr std::string_view kProgram = "vellumtracker export-html: ";

// The catalogue builder's record of each directory's folder on the disc:
// line N the path of directory N from the disc's root.
constexpr std::string_view kFolderPathsMember = format::kFolderPathsFileName;

class KeepMember final : public platform::ArchiveReader::MemberSink {
 public:
  void Take(std::size_t, platform::MemberContents contents) override {
    bytes = std::move(contents.bytes);
  }
  std::optional<std::string> bytes;
};

bool SameNameAnyCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The folder paths of the disc's directories, or nullopt when the archive
// holds no such record (or it cannot be read: the links are left out).
std::optional<std::array<std::string, 100>> FolderPathsOf(platform::ArchiveReader& reader,
                                                          const std::string& archive_path) {
  const auto listing = reader.ListMembers(archive_path);
  for (const auto& member : listing.members) {
    if (!SameNameAnyCase(member.name, kFolderPathsMember)) continue;
    KeepMember kept;
    reader.ReadMembers(archive_path, {{member, platform::kMaxMemberBytes}}, kept);
    StopIfSignalled();
    if (!kept.bytes) return std::nullopt;
    return format::ReadFolderPaths(*kept.bytes);
  }
  return std::nullopt;
}

// A listing's bytes, gathered whole for the site.
class WholeListing final : public catalogue::DiscListings::ListingBytes {
 public:
  void Take(std::string_view bytes) override { bytes_.append(bytes); }
  void Restart() override { bytes_.clear(); }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Listings read at once, each on a thread of its own; the site's page
// threads hold back a reader whose listing they have no room for yet, so
// only a few listings are held at a time.
constexpr std::size_t kReadingThreads = 2;

// Reads the listings of `listings` on kReadingThreads threads into the site,
// and returns what could not be read, in the archive's order after
// `problems` (those of the members read with the index). What a thread
// threw (a stop signal, a fault of the site) is thrown here once all have
// ended.
std::vector<std::string> ReadListings(const catalogue::DiscListings& listings,
                                      std::vector<std::pair<std::size_t, std::string>> problems,
                                      web::SiteBuilder& site) {
  std::mutex lock;  // over the site, the problems, the failure and next
  std::int16_t next = 1;
  std::exception_ptr failure;
  auto read = [&] {
    for (;;) {
      std::int16_t directory_no = 0;
      {
        const std::lock_guard hold(lock);
        if (failure || next >= 100) return;
        directory_no = next++;
      }
      try {
        WholeListing whole;
        // Its listed size, so that it is not held twice over while it grows.
        whole.bytes().reserve(
            std::min<std::uint64_t>(listings.ListedSize(directory_no), platform::kMaxMemberBytes));
        auto scanned = listings.Scan(directory_no, whole);
        StopIfSignalled();
        const std::lock_guard hold(lock);
        if (scanned.problem) {
          problems.emplace_back(scanned.archive_order, std::move(*scanned.problem));
        } else {
          site.AddListing(directory_no, std::move(whole.bytes()));
        }
      } catch (...) {
        const std::lock_guard hold(lock);
        if (!failure) failure = std::current_exception();
        return;
      }
    }
  };
  {
    std::vector<std::jthread> readers;
    for (std::size_t t = 1; t < kReadingThreads; ++t) readers.emplace_back(read);
    read();
  }
  if (failure) std::rethrow_exception(failure);
  std::stable_sort(problems.begin(), problems.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> named;
  for (auto& [order, problem] : problems) named.push_back(std::move(problem));
  return named;
}

// Reads the whole catalogue of `disc` (in process where the zip reader takes
// it, through unzip otherwise) into the site. What could not be read is
// named, and then the site is not put in place: it must not leave out
// listings without a word.
// Returns whether the disc had its folder paths, where they were wanted.
bool ReadDisc(std::int16_t disc, const std::string& archive_path, web::SiteBuilder& site,
              bool want_folder_paths, const ExportContext& context) {
  std::optional<std::array<std::string, 100>> folder_paths;
  if (want_folder_paths) folder_paths = FolderPathsOf(context.reader, archive_path);
  const catalogue::DiscListings listings(context.reader, archive_path);
  StopIfSignalled();
  auto problems = listings.problems();
  if (listings.has_index()) {
    site.BeginDisc(disc, listings.directory_table());
    if (folder_paths) site.SetFolderPaths(*folder_paths);
    if (!listings.file_names().empty()) site.SetFileNames(listings.file_names());
    problems = ReadListings(listings, listings.member_problems(), site);
  }
  for (const auto& problem : problems) {
    context.err << kProgram << format::ArchiveName(disc) << ": " << problem << "\n";
  }
  if (!problems.empty()) {
    context.err << kProgram << "nothing written\n";
    throw ToolStop{kExportTrouble};
  }
  return !want_folder_paths || folder_paths.has_value();
}

// The archives there, with their full paths; the missing ones are named.
DiscArchives DiscsPresent(const ExportContext& context) {
  return ArchivesPresent(
      context.archive_dir, [](std::int16_t) { return true; }, kProgram, context.err);
}

int Export(const std::string& site_dir, const web::SiteOptions& options,
           const ExportContext& context) {
  // Each listing passes through buffers of a megabyte or more (its bytes,
  // its entries, its page), made and freed on the site's threads.
  platform::GiveLargeBlocksBack();
  const auto present = DiscsPresent(context);
  if (present.empty()) return kExportTrouble;  // named by DiscsPresent
  try {
    platform::StagedFolder folder(site_dir);
    web::SiteBuilder site(options, web::SearchFoldTable(),
                          [&](std::string_view path, std::string_view content) {
                            const std::shared_lock writing(context.reader.child_start_lock());
                            folder.WriteFile(path, content);
                          });
    std::string without_paths;
    for (const auto& [disc, path] : present) {
      try {
        if (!ReadDisc(disc, path, site, !options.files_url.empty(), context)) {
          without_paths += (without_paths.empty() ? "" : " and ") + format::ArchiveName(disc);
        }
      } catch (const platform::FatalError& e) {
        context.err << kProgram << format::ArchiveName(disc) << ": " << e.message() << "\n";
        return kExportTrouble;
      }
    }
    if (!without_paths.empty()) {
      context.err << kProgram << "no " << kFolderPathsMember << " in " << without_paths
                  << " (vellumtracker-mkcat writes it): no download links for its files\n";
    }
    site.Finish();
    StopIfSignalled();
    folder.Commit();
  } catch (const platform::SiteFolderError& e) {
    context.err << kProgram << e.what() << "\n";
    return kExportTrouble;
  } catch (const platform::FatalError& e) {  // a listing the pages could not take
    context.err << kProgram << e.message() << "; nothing written\n";
    return kExportTrouble;
  }
  return kExportDone;
}

// DIR, and the options before or after it; the title is `default_title`
// where --title gives none.
std::optional<ExportArguments> ParseArguments(const std::vector<std::string_view>& args,
                                              std::string_view default_title) {
  ExportArguments parsed;
  parsed.title = default_title;
  bool have_dir = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--title" && i + 1 < args.size()) {
      parsed.title = args[++i];
    } else if (args[i] == "--base-url" && i + 1 < args.size()) {
      parsed.base_url = args[++i];
    } else if (args[i] == "--files-url" && i + 1 < args.size()) {
      parsed.files_url = args[++i];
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

namespace {

// An address the pages may link to: http or https, or for the files a path
// on the same server; nothing that a browser would run or that would end
// the attribute it stands in.
bool IsUsableAddress(std::string_view url, bool path_allowed) {
  if (url.empty() || !web::IsUtf8(url)) return false;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\') return false;
  }
  return url.starts_with("https://") || url.starts_with("http://") ||
         (path_allowed &&
          (url.starts_with('/') || url.starts_with("./") || url.starts_with("../")));
}

}  // namespace

int ExportHtmlCommand(const std::string& site_dir, const ExportArguments& arguments,
                      const ExportContext& context) {
  if (!web::IsUtf8(arguments.title)) {
    context.err << kProgram << "the title is not valid UTF-8\n";
    return kExportTrouble;
  }
  if (!arguments.base_url.empty() && !IsUsableAddress(arguments.base_url, false)) {
    context.err << kProgram << "--base-url takes an http:// or https:// address\n";
    return kExportTrouble;
  }
  if (!arguments.files_url.empty() && !IsUsableAddress(arguments.files_url, true)) {
    context.err << kProgram
                << "--files-url takes an http:// or https:// address, or a path from /\n";
    return kExportTrouble;
  }
  web::SiteOptions options;
  options.title = arguments.title;
  options.board_name = arguments.board_name;
  options.base_url = arguments.base_url;
  options.files_url = arguments.files_url;
  try {
    return Export(site_dir, options, context);
  } catch (const ToolStop& stop) {
    return stop.status;
  }
}

int RunExportHtmlCommand(const std::vector<std::string_view>& args,
                         const std::string& catalogue_dir) {
  // The board's name heads the listings as in the viewer, and is the title
  // unless --title gives one.
  const std::string board = platform::Setting(platform::kBoardVariable).value_or("");
  auto parsed = ParseArguments(args, board.empty() ? kDefaultSiteTitle : board);
  if (!parsed) {
    std::cerr << "Usage: " << kExportUsage << "\n";
    return kExportTrouble;
  }
  parsed->board_name = board;
  return RunCatalogueTool(kProgram, [&](platform::UnzipRunner& reader) {
    return ExportHtmlCommand(std::string(parsed->site_dir), *parsed,
                             {reader, catalogue_dir, std::cerr});
  });
}

}  // namespace vellum::app
