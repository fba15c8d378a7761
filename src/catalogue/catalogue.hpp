// The catalogue store as the rest of the program sees it: getting the index
// and the listings out of a disc's archive, loading the index into the
// directory table, opening listings, writing "User.lst" and deleting what was
// unpacked. Every file it makes lives in the scratch directory; the archive
// directory (the user's folder) is only read. Knows nothing of the screen:
// what happens on screen after an unpack is the after_unpack hook's business.
//
// Failures are fatal, with the design's texts: they throw FatalError.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalogue/listing_file.hpp"
#include "platform/scratch_dir.hpp"
#include "platform/unzip_runner.hpp"

namespace vellum::catalogue {

class Catalogue {
 public:
  // One per program. `archive_dir` holds ROM1.DTA and ROM2.DTA.
  Catalogue(platform::ScratchDir& scratch, platform::Unzipper& unzipper,
            std::string archive_dir = ".");

  // Called after every unpack, whatever its outcome. The app sets it to
  // screen text colour 7 on 0 and a cleared screen.
  std::function<void()> after_unpack;

  // Unpacks `member` of `archive` into the scratch directory, then calls
  // after_unpack. A member that did not come out shows when it is opened. A
  // member that could not be written whole (a full disk, a failed write, a
  // file-size limit) throws "Disk full"; an index cut at its far cap throws
  // kIndexTooLarge (a listing cut at its cap is an "Overflow" when opened).
  void RunUnzip(std::string_view archive, std::string_view member);

  // Unpacks the index of `disc` (ROM<digit>.DTA, member "index.cdr").
  void ExtractIndex(std::int16_t disc);

  // Reads INDEX.CDR into slots 1 to 99 of `DirectoryTable`, then deletes it.
  // Throws "File not found" when there is no index, "Input past end of file"
  // when it has fewer than 99 lines (the table is then left as it was, and so
  // is the index file), "Path/File access error" when it cannot be deleted.
  void LoadDirectoryTable(std::array<std::string, 100>& DirectoryTable);

  // Unpacks directory `directory_no`'s listing (ListingFileName) of `disc`.
  void ExtractListing(std::int16_t disc, std::int16_t directory_no);

  // Opens a listing or "User.lst" by name, any letter case. A missing one is
  // created empty (no records).
  [[nodiscard]] ListingFile OpenListing(std::string_view name);

  // Deletes an unpacked member or "User.lst". Throws "File not found" when it
  // is not there, "Path/File access error" when it cannot be deleted.
  void DeleteMember(std::string_view name);

  // Writes "User.lst" (created or replaced) from slots 1 to 100 of
  // `TaggedList` up to the first empty slot, each record as it stands.
  void WriteUserList(const std::array<std::string, 101>& TaggedList);

  const platform::ScratchDir& scratch() const { return scratch_; }

 private:
  platform::ScratchDir& scratch_;
  platform::Unzipper& unzipper_;
  std::string archive_dir_;
};

}  // namespace vellum::catalogue
