// Where the site's files go: each file's path in the site and its content.
// The export writes them into its staged folder; tests keep them in memory.
#pragma once

#include <functional>
#include <string_view>

namespace vellum::web {

using SiteWriter = std::function<void(std::string_view path, std::string_view content)>;

}  // namespace vellum::web
