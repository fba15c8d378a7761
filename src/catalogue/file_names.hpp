// The whole names of a disc's files, for the readers that name files (find's
// file names and JSON, the web site's anchors and links): from the disc's
// table of names (DiscVisitor::FileNames) where it has one, else each file's
// name as its record shows it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/listing_search.hpp"
#include "format/file_names.hpp"

namespace vellum::catalogue {

// The name of the file entry `entry` of directory `directory_no`: the
// table's, else FileName of its first record. Empty for an entry that is no
// file's. `record_texts` may be a run of the listing (ListingRuns) that
// starts after `records_before` of its records.
std::string_view EntryFileName(const format::FileNameTable& names, std::int16_t directory_no,
                               std::span<const std::string_view> record_texts,
                               const ListingEntry& entry, std::size_t records_before = 0);

}  // namespace vellum::catalogue
