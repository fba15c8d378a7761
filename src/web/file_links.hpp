// Each file's download link, where the board serves its discs' files: the
// file's path on the disc, from its directory's folder (PATHS.CDR) and the
// sub-folder headings of its listing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/pages/site_model.hpp"

namespace vellum::web {

// The address of a file: `files_url`, "/cd1", then each part of `folder`
// (CP437, "/"-separated from the disc's root) and the name, as UTF-8
// percent-escaped but for letters, digits and "-._~".
std::string FileAddress(std::string_view files_url, std::int16_t disc, std::string_view folder,
                        std::string_view file_name);

// Each entry's file address (empty for an entry that names no file), or
// none at all without options.files_url or the disc's folder paths.
std::vector<std::string> Downloads(const SiteOptions& options, const SiteDisc& disc,
                                   const SiteListing& listing);

}  // namespace vellum::web
