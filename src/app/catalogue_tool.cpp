/*
 * Runs a command's work so that a fatal error or a lack of memory ends as one message and an exit
 * status. The signal handlers go in before the unzip runner is made; the work can then poll for a
 * stop signal and look up the archives it needs.
 */
#include "app/catalogue_tool.hpp"

#include <iostream>
#include <new>

#include "format/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "platform/signals.hpp"

namespace vellum::app {

void StopIfSignalled() {
  if (const int signal_no = platform::PendingStopSignal(); signal_no != 0) {
    // Signal 2, an interrupt, gives status 130, as shells report it.
    throw ToolStop{128 + signal_no};
  }
}

DiscArchives ArchivesPresent(std::string_view archive_dir,
                             const std::function<bool(std::int16_t disc)>& wanted,
                             std::string_view program, std::ostream& err) {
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
    platform::UnzipRunner reader;
    // ToolStop is not caught here: the work must turn it into a status itself.
    return work(reader);
  } catch (const platform::FatalError& e) {
    std::cerr << program << e.message() << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << program << platform::msg::kOutOfMemory << "\n";
  }
  return kToolTrouble;
}

}  // namespace vellum::app
