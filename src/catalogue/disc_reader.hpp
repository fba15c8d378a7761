// Reading a whole disc's catalogue into memory for a search: the index and
// the 99 listings, through the archive reader's pipe (nothing is written to
// disk). What could not be read is named, member by member, so that a search
// over the rest can say what it missed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unzip_runner.hpp"

namespace vellum::catalogue {

struct DiscCatalogue {
  // Whether the index was read (with its 99 lines): without it nothing else
  // is, and `problems` says why.
  bool has_index = false;
  std::array<std::string, 100> DirectoryTable;  // slots 1 to 99
  // The listing of each directory (slots 1 to 99): its bytes, or nullopt
  // when it could not be read. A listing the archive lacks is empty, as in
  // the viewer.
  std::array<std::optional<std::string>, 100> listings;
  // What could not be read, one line each: "05.CDR: Overflow".
  std::vector<std::string> problems;
};

// Reads the catalogue of the archive at `archive_path` (a full path). The
// index may be as long as platform::kMaxIndexBytes; a listing of 2,686,935
// bytes or more is not read ("Overflow"). A stop signal ends it early
// (platform::PendingStopSignal tells).
DiscCatalogue ReadDiscCatalogue(platform::ArchiveReader& reader, std::string_view archive_path);

}  // namespace vellum::catalogue
