/*
 * Reads and changes the process environment through getenv, setenv and unsetenv.
 */
#include "platform/settings.hpp"

#include <cstdlib>

namespace vellum::platform {

std::optional<std::string> Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copies the text, since a later setenv may invalidate getenv's pointer.
  return value;
}

void ChangeSetting(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace vellum::platform
