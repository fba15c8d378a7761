/*
 * Shared plumbing for command-line tools that read the disc archives. RunCatalogueTool wraps a
 * tool's work and turns fatal errors into a message and a status. The work can call
 * ArchivesPresent to learn which archives to open, and StopIfSignalled to leave early. ToolStop is
 * not caught here, so it passes through RunCatalogueTool to the caller.
 */
#include "app/catalogue_tool.hpp"

#include <filesystem>
#include <iostream>
#include <new>
#include <system_error>

#include "format/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "platform/signals.hpp"

namespace vellum::app {

void StopIfSignalled() {
  if (const int signal_no = platform::PendingStopSignal(); signal_no != 0) {
    // Follows the shell's convention: signal 2 (SIGINT) gives status 130.
    throw ToolStop{128 + signal_no};
  }
}

bool HoldsACatalogue(std::string_view archive_dir) {
  for (const auto disc : format::kDiscs) {
    if (platform::FindArchive(archive_dir, format::ArchiveName(disc))) return true;
  }
  return false;
}

std::string NoCatalogueLine(std::string_view program, std::string_view archive_dir) {
  std::error_code error;
  // An empty path would name nothing, so it stands for the current folder.
  const std::filesystem::path looked_in(archive_dir.empty() ? "." : archive_dir);
  auto shown = std::filesystem::absolute(looked_in, error).lexically_normal().string();
  if (error) shown = looked_in.string();
  // Normalising "/home/u/." leaves "/home/u/", whose slash is dropped here; the size test keeps
  // the root "/" whole.
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return std::string(program) + "no catalogue in " + shown + " (neither " + format::ArchiveName(1) +
         " nor " + format::ArchiveName(2) +
         "): name its folder with --catalogue DIR or VELLUMTRACKER_CATALOGUE, or make one "
         "with vellumtracker-mkcat\n";
}

DiscArchives ArchivesPresent(std::string_view archive_dir,
                             const std::function<bool(std::int16_t disc)>& wanted,
                             std::string_view program, std::ostream& err) {
  // One archive is enough to pass, even an unwanted one, so the result can still be empty below.
  if (!HoldsACatalogue(archive_dir)) {
    err << NoCatalogueLine(program, archive_dir);
    return {};
  }
  DiscArchives present;
  for (const auto disc : format::kDiscs) {
    if (!wanted(disc)) continue;
    const auto archive = format::ArchiveName(disc);
    if (auto path = platform::FindArchive(archive_dir, archive)) {
      present.emplace_back(disc, *path);
    } else {
      err << program << archive << " not found\n";
    }
  }
  return present;
}

int RunCatalogueTool(std::string_view program,
                     const std::function<int(platform::UnzipRunner&)>& work) {
  try {
    platform::InstallSignalHandlers();
    // Built inside the try, so that a FatalError or bad_alloc from its constructor is reported
    // too.
    platform::UnzipRunner reader;
    return work(reader);
  } catch (const platform::FatalError& e) {
    std::cerr << program << e.message() << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << program << platform::msg::kOutOfMemory << "\n";
  }
  return kToolTrouble;
}

}  // namespace vellum::app
