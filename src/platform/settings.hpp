// The program's settings from the environment, for code above the platform
// layer, which reads the environment only through here.
#pragma once

#include <optional>
#include <string>

namespace vellum::platform {

// The value of environment variable `name`; nullopt when it is unset.
std::optional<std::string> Setting(const char* name);

}  // namespace vellum::platform
