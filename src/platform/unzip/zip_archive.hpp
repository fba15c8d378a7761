// Reading a catalogue archive in process, for the search: its central
// directory, and its stored and deflated members (the methods the catalogue
// builder's zip writes) inflated with zlib. Every other case is left to
// Info-ZIP unzip, which reads the older methods (shrink, implode) and names
// what is wrong with an archive in its own words: this reader only says
// "not here" (nullopt) and never guesses.
//
// The archive is untrusted: every offset and length is checked against the
// file and the central directory before it is used, the directory must be
// one piece ending where the end record starts, and no member's data may
// reach into the directory. Zip64 archives and archives with bytes in front
// (self-extractors) are not read here. A member's bytes are handed back only
// when their CRC-32 is the one the directory lists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unzip_runner.hpp"

namespace vellum::platform {

// A member as the central directory describes it.
struct ZipEntry {
  ArchiveMember listed;  // name, uncompressed size, CRC-32
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t local_header_offset = 0;
};

// How a member streamed in process ended.
enum class ZipStream {
  kChecked,   // whole, and its CRC-32 is the listed one
  kTooLarge,  // it grew past its limit, and was stopped there
  kNotHere,   // for unzip (see ZipArchive::Read); what came of it is not its
};

// The zip methods read here.
inline constexpr std::uint16_t kZipStored = 0;
inline constexpr std::uint16_t kZipDeflated = 8;

class ZipArchive {
 public:
  // Opens the archive at `path` and reads its central directory; nullopt
  // when the file cannot be opened, is not a regular file, or is not an
  // archive this reader takes (malformed, cut short, zip64, a directory of
  // more than `max_directory_bytes`). The caller then asks unzip.
  static std::optional<ZipArchive> Open(std::string_view path,
                                        std::size_t max_directory_bytes = kMaxListingBytes);
  // The same over an open descriptor, which the archive then owns.
  static std::optional<ZipArchive> FromFd(int fd, std::size_t max_directory_bytes);

  ZipArchive(ZipArchive&& other) noexcept;
  ZipArchive& operator=(ZipArchive&& other) noexcept;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  // The members, in the directory's order.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // Member `entry` of entries(), read whole: its bytes when their CRC-32 is
  // the listed one, too_large once it holds more than `max_bytes`; nullopt
  // when it is not for this reader (another method, encrypted, a local
  // header that does not fit, data that does not inflate, a CRC-32 that
  // does not hold), so that unzip reads it and says why. Safe to call from
  // several threads at once (it only preads).
  std::optional<MemberContents> Read(const ZipEntry& entry, std::uint64_t max_bytes) const;

  // The same in pieces, as they are inflated, handed to `take` (the last
  // ones with no more than `max_bytes` in all): only kChecked says they were
  // the member's own bytes; after anything else they must be dropped.
  ZipStream Stream(const ZipEntry& entry, std::uint64_t max_bytes,
                   const std::function<void(std::string_view)>& take) const;

 private:
  ZipArchive(int fd, std::uint64_t directory_offset, std::vector<ZipEntry> entries)
      : fd_(fd), directory_offset_(directory_offset), entries_(std::move(entries)) {}

  struct Checking {
    std::uint64_t max_bytes;
    const std::function<void(std::string_view)>& take;
    std::uint64_t made = 0;
    std::uint32_t crc = 0;
    bool Take(std::string_view chunk);
  };

  std::optional<std::uint64_t> DataStart(const ZipEntry& entry) const;
  ZipStream StreamStored(const ZipEntry& entry, std::uint64_t start, Checking& checking) const;
  ZipStream StreamDeflated(std::uint64_t start, Checking& checking) const;

  int fd_ = -1;
  std::uint64_t directory_offset_ = 0;  // members' data ends here
  std::vector<ZipEntry> entries_;
};

}  // namespace vellum::platform
