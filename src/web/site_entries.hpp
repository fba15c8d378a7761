// A listing's entries as the site needs them: where each starts and ends,
// the file it names, and the text the search matches, all by the catalogue's
// own listing search, so that the site's search finds what `find` finds.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "format/file_names.hpp"
#include "web/site_pages.hpp"

namespace vellum::web {

// The entries of a listing file's bytes, in order, covering every record;
// files named by their whole names where `names` has them for directory
// `directory_no`.
std::vector<SiteEntry> SiteEntries(std::string_view listing_bytes,
                                   const format::FileNameTable& names = {},
                                   std::int16_t directory_no = 0);

// A file entry's description, its lines joined (CP437); empty for others.
std::string_view EntryDescription(const SiteEntry& entry);

// The catalogue search's case fold, byte for byte.
const std::array<std::uint8_t, 256>& SearchFoldTable();

}  // namespace vellum::web
