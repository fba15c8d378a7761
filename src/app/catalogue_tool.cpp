#include "app/catalogue_tool.hpp"

#include <iostream>
#include <new>

#include "platform/fatal_error.hpp"
#include "platform/signals.hpp"

namespace vellum::app {

void StopIfSignalled() {
  if (const int signal_no = platform::PendingStopSignal(); signal_no != 0) {
    throw ToolStop{128 + signal_no};
  }
}

int RunCatalogueTool(std::string_view program,
                     const std::function<int(platform::UnzipRunner&)>& work) {
  try {
    platform::InstallSignalHandlers();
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
