// Reading a whole disc's catalogue for a search: the index and the 99
// listings, through the archive reader's pipe (nothing is written to disk),
// each listing handed over as soon as it has come, while unzip goes on. What
// could not be read is named, member by member, so that a search over the
// rest can say what it missed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/file_names.hpp"
#include "platform/unzip_runner.hpp"
#include "platform/zip_archive.hpp"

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

// A disc's catalogue opened for a search that reads its listings one at a
// time, in any order and on any thread. The archive is read in process
// where the zip reader takes it (platform/zip_archive.hpp), member by
// member, and through `reader` (unzip) otherwise: an archive that reader
// refuses is listed by unzip, and a member it refuses is read by unzip, so
// what could not be read is named as ReadDiscCatalogue names it, and only
// bytes whose CRC-32 checks are ever handed over. Opening reads the index
// and the table of whole file names.
class DiscListings {
 public:
  DiscListings(platform::ArchiveReader& reader, std::string archive_path);

  // Whether the index was read: without it no listing is searched.
  bool has_index() const { return has_index_; }
  // What kept the disc from being searched ("no index.cdr in the
  // archive"), as ReadDiscCatalogue gives it; empty when has_index().
  const std::vector<std::string>& problems() const { return problems_; }
  // Slots 1 to 99; only when has_index().
  const std::array<std::string, 100>& directory_table() const { return directory_table_; }
  // The disc's table of whole file names (DiscVisitor::FileNames); empty
  // when the archive has none, or it could not be read.
  const format::FileNameTable& file_names() const { return file_names_; }
  // What could not be read of the members read with the index (the table of
  // names), each with its place among the archive's members.
  const std::vector<std::pair<std::size_t, std::string>>& member_problems() const {
    return member_problems_;
  }

  // Where Scan hands a listing's bytes.
  class ListingBytes {
   public:
    virtual ~ListingBytes() = default;
    virtual void Take(std::string_view bytes) = 0;
    // Forgets what was taken: it was not the listing's (the archive's
    // CRC-32 did not hold), and the listing starts again from unzip.
    virtual void Restart() = 0;
  };
  struct Scanned {
    std::optional<std::string> problem;  // why it could not be read ("05.CDR: ...")
    std::size_t archive_order = 0;       // its place among the archive's members
  };
  // Reads the listing of directory `directory_no` (1 to 99) into `bytes`,
  // in pieces as it is inflated; a listing the archive lacks is no bytes.
  // Only when no problem comes back are the bytes taken since the last
  // Restart the listing's. Thread-safe.
  Scanned Scan(std::int16_t directory_no, ListingBytes& bytes) const;
  // Its size as the archive lists it (0 when it lacks it), for planning.
  std::uint64_t ListedSize(std::int16_t directory_no) const;

 private:
  struct Slot {
    std::string file_name;  // as the catalogue names it
    std::uint64_t max_bytes = 0;
    std::optional<std::size_t> member;  // into members_
  };
  void ReadFileNames();
  platform::MemberContents ReadMember(const Slot& slot) const;
  platform::MemberContents ReadWithUnzip(const Slot& slot) const;
  std::optional<std::string> Problem(const Slot& slot, const platform::MemberContents& read) const;

  platform::ArchiveReader& reader_;
  std::string archive_path_;
  std::optional<platform::ZipArchive> zip_;  // when the archive is read in process
  std::vector<platform::ArchiveMember> members_;
  std::vector<Slot> slots_;  // the index, listings 1 to 99, the table of names
  bool has_index_ = false;
  std::vector<std::string> problems_;
  std::array<std::string, 100> directory_table_{};
  format::FileNameTable file_names_;
  std::vector<std::pair<std::size_t, std::string>> member_problems_;
};

}  // namespace vellum::catalogue
