#include "app/export_html_command.hpp"

#include <array>
#include <cstdint>
#include <iostream>
#include <new>
#include <optional>
#include <utility>

#include "app/catalogue_tool.hpp"
#include "catalogue/disc_reader.hpp"
#include "format/index_reader.hpp"
#include "format/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "platform/site_folder.hpp"
#include "web/html_text.hpp"
#include "web/site_entries.hpp"
#include "web/site_pages.hpp"

namespace vellum::app {
namespace {

constexpr std::string_view kProgram = "vellumtracker export-html: ";

// Hands what the catalogue reader gives of one disc to the site as it
// comes: the index first, then the listings in any order.
class DiscToSite final : public catalogue::DiscVisitor {
 public:
  DiscToSite(std::int16_t disc, web::SiteBuilder& site) : disc_(disc), site_(site) {}

  void Index(const std::array<std::string, 100>& DirectoryTable) override {
    site_.BeginDisc(disc_, DirectoryTable);
  }
  void Listing(std::int16_t directory_no, std::string_view bytes) override {
    StopIfSignalled();
    site_.AddListing(directory_no, bytes);
  }

 private:
  std::int16_t disc_;
  web::SiteBuilder& site_;
};

// Reads the whole catalogue of `disc` through the archive reader into the
// site. What could not be read is named, and then the site is not put in
// place: it must not leave out listings without a word.
void ReadDisc(std::int16_t disc, const std::string& archive_path, web::SiteBuilder& site,
              const ExportContext& context) {
  DiscToSite visitor(disc, site);
  const auto problems = catalogue::ReadDiscCatalogue(context.reader, archive_path, visitor);
  StopIfSignalled();
  for (const auto& problem : problems) {
    context.err << kProgram << format::ArchiveName(disc) << ": " << problem << "\n";
  }
  if (!problems.empty()) {
    context.err << kProgram << "nothing written\n";
    throw ToolStop{kExportTrouble};
  }
}

// The archives there, with their full paths; the missing ones are named.
DiscArchives DiscsPresent(const ExportContext& context) {
  return ArchivesPresent(
      context.archive_dir, [](std::int16_t) { return true; }, kProgram, context.err);
}

int Export(const std::string& site_dir, const web::SiteOptions& options,
           const ExportContext& context) {
  const auto present = DiscsPresent(context);
  if (present.empty()) {
    context.err << kProgram << "no catalogue to export: run it in the folder that holds "
                << format::ArchiveName(1) << " and " << format::ArchiveName(2) << "\n";
    return kExportTrouble;
  }
  try {
    platform::StagedFolder folder(site_dir);
    web::SiteBuilder site(
        options, web::SearchFoldTable(),
        [&](std::string_view path, std::string_view content) { folder.WriteFile(path, content); });
    for (const auto& [disc, path] : present) {
      try {
        ReadDisc(disc, path, site, context);
      } catch (const platform::FatalError& e) {
        context.err << kProgram << format::ArchiveName(disc) << ": " << e.message() << "\n";
        return kExportTrouble;
      }
    }
    site.Finish();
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
  } catch (const ToolStop& stop) {
    return stop.status;
  }
}

int RunExportHtmlCommand(const std::vector<std::string_view>& args) {
  const auto parsed = ParseArguments(args);
  if (!parsed) {
    std::cerr << "Usage: " << kExportUsage << "\n";
    return kExportTrouble;
  }
  return RunCatalogueTool(kProgram, [&](platform::UnzipRunner& reader) {
    return ExportHtmlCommand(std::string(parsed->site_dir), parsed->title,
                             {reader, ".", std::cerr});
  });
}

}  // namespace vellum::app
