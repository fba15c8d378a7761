// A tiny main that fails the way the program does: a step throws FatalError,
// main catches it, writes the report and returns 1.
#include "platform/fatal_error.hpp"
#include "platform/fatal_report.hpp"

int main() {
  try {
    throw vellum::platform::FatalError(vellum::platform::msg::kFileNotFound);
  } catch (const vellum::platform::FatalError& error) {
    vellum::platform::WriteFatalReport(error);
    return 1;
  }
}
