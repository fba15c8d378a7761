// The whole names of a disc's files, for the readers that name files (find's
// file names and JSON, the web site's anchors and links): the disc's
// NAMES.CDR where the archive holds one, else each file's name as its record
// shows it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/listing_search.hpp"
#include "format/file_names.hpp"
#include "platform/unzip_runner.hpp"

namespace vellum::catalogue {

// The table of the archive at `archive_path`; empty when the archive has no
// such member or it cannot be read (then every file is named by its record,
// as in a catalogue made before the member was).
format::FileNameTable ReadDiscFileNames(platform::ArchiveReader& reader,
                                        std::string_view archive_path);

// The name of the file entry `entry` of directory `directory_no`: the
// table's, else FileName of its first record. Empty for an entry that is no
// file's.
std::string_view EntryFileName(const format::FileNameTable& names, std::int16_t directory_no,
                               std::span<const std::string_view> record_texts,
                               const ListingEntry& entry);

}  // namespace vellum::catalogue
