// An ISO 9660 file system read from its sectors, without libiso9660: the
// volume descriptors, and one directory at a time by its extent, with the
// Rock Ridge entries that real images carry (NM names continued in
// continuation areas, PX modes, TF times, SL links, the RE/CL relocation of
// deep folders, ZF zisofs sizes) or else the Joliet names. A folder is
// always read from its directory record's extent, never looked up by a
// path made of names, so no name can lead the reader anywhere but where the
// record points. Damaged records are kept as entries that say so, never
// skipped in silence.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellum::mkcat::iso9660 {

inline constexpr std::uint32_t kSectorBytes = 2048;

// Reads `count` sectors of 2048 bytes of data from sector `first` on;
// false where the image cannot be read there (past its end, an I/O error).
using SectorReader = std::function<bool(std::uint32_t first, std::uint32_t count, char* out)>;

// Where a file's bytes lie: a run of sectors and how many bytes of it.
struct Extent {
  std::uint32_t sector = 0;
  std::uint64_t bytes = 0;
};

// What a zisofs file (ZF) holds: its real size and its block size.
struct Zisofs {
  std::uint64_t real_size = 0;
  unsigned header_words = 0;
  unsigned block_log2 = 0;
};

enum class RecordKind { kFile, kFolder, kSymbolicLink, kOther };

struct Record {
  std::string name;  // UTF-8 for Joliet; the disc's bytes otherwise
  RecordKind kind = RecordKind::kFile;
  std::vector<Extent> extents;   // a folder: one, its directory
  std::uint64_t size_bytes = 0;  // of all extents, or a zisofs file's real size
  std::time_t modified = 0;      // Rock Ridge's TF where it has one, else the record's
  std::optional<Zisofs> zisofs;
  // Why the record cannot be listed as it stands ("its directory record is
  // damaged"), or empty.
  std::string damage;
};

// Which names the volume is read with.
enum class Names { kIso, kRockRidge, kJoliet };

struct Volume {
  Names names = Names::kIso;
  Extent root;                // the root directory of the tree read
  std::uint32_t sectors = 0;  // the volume's size as its descriptor says
  unsigned susp_skip = 0;     // SUSP's SP: bytes to skip in each system use area
};

// The volume an image holds: Rock Ridge's where its root has Rock Ridge
// entries, else Joliet's where there is a Joliet descriptor, else the ISO
// names. Nothing when no primary volume descriptor can be read.
std::optional<Volume> ReadVolume(const SectorReader& read);

// The records of the directory at `directory`, "." and ".." left out, in
// the directory's order; several records of one multi-extent file are one
// record. A directory moved away by Rock Ridge relocation (RE) is left out
// where it stands; its child link (CL) stands for it as a folder. Returns
// nothing when the directory's sectors cannot be read.
std::optional<std::vector<Record>> ReadDirectory(const SectorReader& read, const Volume& volume,
                                                 const Extent& directory);

// The seconds since 1970 of the 7 bytes of a directory record's date (years
// since 1900, month, day, hour, minute, second, offset from UTC in quarter
// hours), read without a time zone of this machine's.
std::time_t RecordTime(const unsigned char* bytes);

}  // namespace vellum::mkcat::iso9660
