// The command line of vellumtracker-mkcat.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mkcat/catalogue_builder.hpp"

namespace vellum::mkcat {

struct CommandLine {
  enum class Action { kBuild, kHelp, kVersion };
  Action action = Action::kBuild;
  BuildOptions build;
};

// Bad usage; main prints it with the usage line and exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments after the program's name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

std::string UsageLine();
std::string HelpText();
std::string VersionText();

}  // namespace vellum::mkcat
