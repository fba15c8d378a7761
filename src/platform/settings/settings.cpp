#include "platform/settings.hpp"

#include <cstdlib>

namespace vellum::platform {

std::optional<std::string> Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return value;
}

}  // namespace vellum::platform
