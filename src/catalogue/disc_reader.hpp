// Reading a whole disc's catalogue for a search: the index and the 99
// listings, through the archive reader's pipe (nothing is written to disk),
// each listing handed over as soon as it has come, while unzip goes on. What
// could not be read is named, member by member, so that a search over the
// rest can say what it missed.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "format/file_names.hpp"
#include "platform/unzip_runner.hpp"

namespace vellum::catalogue {

// Where ReadDiscCatalogue hands a disc's catalogue over.
class DiscVisitor {
 public:
  virtual ~DiscVisitor() = default;
  // The index, read with its 99 lines: slots 1 to 99. Comes before any
  // listing; without it no listing comes.
  virtual void Index(const std::array<std::string, 100>& DirectoryTable) = 0;
  // The disc's table of whole file names, after the index and before any
  // listing, when the archive holds one (a catalogue made before it has
  // none: then files are named by their records).
  virtual void FileNames(const format::FileNameTable&) {}
  // The listing of directory `directory_no` (1 to 99), in any order; a
  // listing that the archive lacks comes as an empty one, as in the viewer.
  // Each comes once, and only bytes checked as that listing's own.
  virtual void Listing(std::int16_t directory_no, std::string_view bytes) = 0;
};

// Reads the catalogue of the archive at `archive_path` (a full path) into
// `visitor`, and returns what could not be read, one line each ("05.CDR:
// Overflow (more than 32767 records)"). The index may be as long as
// platform::kMaxIndexBytes; a listing of 2,686,935 bytes or more is not read.
// A stop signal ends it early (platform::PendingStopSignal tells).
std::vector<std::string> ReadDiscCatalogue(platform::ArchiveReader& reader,
                                           std::string_view archive_path, DiscVisitor& visitor);

}  // namespace vellum::catalogue
