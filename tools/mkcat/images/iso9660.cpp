#include "images/iso9660.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vellum::mkcat::iso9660 {
namespace {

constexpr std::uint32_t kFirstDescriptor = 16;
constexpr std::uint32_t kMaxDescriptors = 64;
constexpr std::size_t kRecordHeader = 33;
// No real disc's directory comes near this; a damaged length must not take
// the memory.
constexpr std::uint64_t kMaxDirectoryBytes = 64ull * 1024 * 1024;
// Continuation areas one record may chain, and their bytes in all.
constexpr int kMaxContinuations = 64;
constexpr std::size_t kMaxSystemUseBytes = 64 * 1024;

constexpr unsigned char kFlagFolder = 0x02;
constexpr unsigned char kFlagMoreExtents = 0x80;

using Bytes = std::string_view;

unsigned Byte(Bytes b, std::size_t at) { return static_cast<unsigned char>(b[at]); }

std::uint32_t Le32(Bytes b, std::size_t at) {
  return Byte(b, at) | Byte(b, at + 1) << 8 | Byte(b, at + 2) << 16 |
         static_cast<std::uint32_t>(Byte(b, at + 3)) << 24;
}

// Days from 1970-01-01 to a day of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::time_t UtcTime(std::int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                    unsigned second, int quarter_hours) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const auto seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<std::time_t>(seconds - quarter_hours * 15 * 60);
}

// "YYYYMMDDHHMMSScc" and the offset byte: the long form of a date.
std::time_t LongTime(Bytes b) {
  auto number = [&](std::size_t at, std::size_t digits) {
    unsigned value = 0;
    for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (Byte(b, at + i) - '0') % 10;
    return value;
  };
  return UtcTime(number(0, 4), number(4, 2), number(6, 2), number(8, 2), number(10, 2),
                 number(12, 2), static_cast<signed char>(b[16]));
}

bool IsJoliet(Bytes descriptor) {
  const auto escape = descriptor.substr(88, 3);
  return escape == "%/@" || escape == "%/C" || escape == "%/E";
}

// UCS-2 big-endian (Joliet) as UTF-8; surrogate pairs as one character.
std::string Utf8FromUcs2(Bytes b) {
  std::string out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    std::uint32_t c = Byte(b, i) << 8 | Byte(b, i + 1);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < b.size()) {
      const std::uint32_t low = Byte(b, i + 2) << 8 | Byte(b, i + 3);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// An ISO or Joliet name without its version, taken off once: "A.TXT;1" is
// A.TXT, "README.;1" is README, "FOO;1.;1" is FOO;1.
std::string WithoutVersion(std::string name) {
  const auto semicolon = name.rfind(';');
  if (semicolon != std::string::npos && semicolon > 0 &&
      name.find_first_not_of("0123456789", semicolon + 1) == std::string::npos &&
      semicolon + 1 < name.size()) {
    name.resize(semicolon);
    if (name.size() > 1 && name.back() == '.') name.pop_back();
  }
  return name;
}

bool Readable(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

// The Rock Ridge entries of one record that the catalogue uses.
struct RockRidge {
  bool any = false;
  std::string name;
  bool name_seen = false;
  std::optional<mode_t> mode;
  std::optional<std::time_t> modified;
  bool link = false;
  bool relocated = false;                   // RE: listed where its child link is
  std::optional<std::uint32_t> child_link;  // CL: the folder this entry stands for
  std::optional<Zisofs> zisofs;
  unsigned sp_skip = 0;
  bool sp_seen = false;
};

void ReadTimes(Bytes entry, RockRidge& rr) {
  const unsigned flags = Byte(entry, 4);
  const std::size_t size = flags & 0x80 ? 17 : 7;
  std::size_t at = 5;
  // Creation comes before modification; only that one is wanted.
  if (flags & 0x01) at += size;
  if (!(flags & 0x02) || at + size > entry.size()) return;
  rr.modified = size == 17 ? LongTime(entry.substr(at, 17))
                           : RecordTime(reinterpret_cast<const unsigned char*>(entry.data() + at));
}

// One system use area's entries; a continuation area (CE) it names is
// handed back to be read next.
std::optional<Extent> ReadEntries(Bytes area, RockRidge& rr, std::uint32_t& ce_offset) {
  std::optional<Extent> next;
  ce_offset = 0;
  for (std::size_t at = 0; at + 4 <= area.size();) {
    const auto signature = area.substr(at, 2);
    const std::size_t length = Byte(area, at + 2);
    if (length < 4 || at + length > area.size()) break;
    const auto entry = area.substr(at, length);
    at += length;
    if (signature == "ST") break;
    if (signature == "SP" && length >= 7) {
      rr.sp_seen = Byte(entry, 4) == 0xBE && Byte(entry, 5) == 0xEF;
      rr.sp_skip = Byte(entry, 6);
    } else if (signature == "CE" && length >= 28) {
      next = Extent{Le32(entry, 4), Le32(entry, 20)};
      ce_offset = Le32(entry, 12);
    } else if (signature == "NM" && length >= 5) {
      rr.any = true;
      const unsigned flags = Byte(entry, 4);
      if (!(flags & 0x06)) {
        rr.name.append(entry.substr(5));
        rr.name_seen = true;
      }
    } else if (signature == "PX" && length >= 12) {
      rr.any = true;
      rr.mode = static_cast<mode_t>(Le32(entry, 4));
    } else if (signature == "TF" && length >= 5) {
      rr.any = true;
      ReadTimes(entry, rr);
    } else if (signature == "SL") {
      rr.any = true;
      rr.link = true;
    } else if (signature == "RE") {
      rr.any = true;
      rr.relocated = true;
    } else if (signature == "CL" && length >= 12) {
      rr.any = true;
      rr.child_link = Le32(entry, 4);
    } else if (signature == "ZF" && length >= 16 && entry.substr(4, 2) == "pz") {
      rr.zisofs = Zisofs{Le32(entry, 8), Byte(entry, 6), Byte(entry, 7)};
    } else if (signature == "RR" || signature == "PN" || signature == "PL") {
      rr.any = true;
    }
  }
  return next;
}

// A record's Rock Ridge entries: its system use area and the continuation
// areas it chains.
RockRidge ReadRockRidge(const SectorReader& read, Bytes record, unsigned skip) {
  RockRidge rr;
  const std::size_t name_length = Byte(record, 32);
  std::size_t start = kRecordHeader + name_length + (name_length % 2 == 0 ? 1 : 0) + skip;
  if (start >= record.size()) return rr;
  std::uint32_t ce_offset = 0;
  auto next = ReadEntries(record.substr(start), rr, ce_offset);
  std::string area;
  std::size_t total = 0;
  for (int hops = 0; next && hops < kMaxContinuations; ++hops) {
    const auto bytes = static_cast<std::size_t>(next->bytes);
    if (ce_offset >= kSectorBytes || bytes == 0 || ce_offset + bytes > 2 * kSectorBytes) break;
    total += bytes;
    if (total > kMaxSystemUseBytes) break;
    area.assign(2 * kSectorBytes, '\0');
    if (!read(next->sector, ce_offset + bytes > kSectorBytes ? 2 : 1, area.data())) break;
    next = ReadEntries(Bytes(area).substr(ce_offset, bytes), rr, ce_offset);
  }
  return rr;
}

RecordKind KindOf(bool folder, const RockRidge& rr) {
  if (rr.link) return RecordKind::kSymbolicLink;
  if (folder || rr.child_link) return RecordKind::kFolder;
  if (!rr.mode || *rr.mode == 0) return RecordKind::kFile;
  if (S_ISLNK(*rr.mode)) return RecordKind::kSymbolicLink;
  if (S_ISREG(*rr.mode)) return RecordKind::kFile;
  if (S_ISDIR(*rr.mode)) return RecordKind::kFolder;
  return RecordKind::kOther;
}

// The name of a record as the volume gives it, or empty when it gives none
// that can be used.
std::string NameOf(Bytes record, const Volume& volume, const RockRidge& rr) {
  const auto raw = record.substr(kRecordHeader, Byte(record, 32));
  if (volume.names == Names::kJoliet) {
    auto name = WithoutVersion(Utf8FromUcs2(raw));
    return Readable(name) ? name : std::string();
  }
  if (volume.names == Names::kRockRidge && rr.name_seen && Readable(rr.name)) return rr.name;
  // The ISO name where Rock Ridge gives none, an empty one or one that
  // stops at a NUL.
  auto name = WithoutVersion(std::string(raw));
  return Readable(name) ? name : std::string();
}

bool IsSelfOrParent(Bytes record) {
  return Byte(record, 32) == 1 &&
         (Byte(record, kRecordHeader) == 0 || Byte(record, kRecordHeader) == 1);
}

Record Damaged(std::string why) {
  Record record;
  record.damage = std::move(why);
  return record;
}

// The directory's own size, from its "." record, for a folder known only by
// where it starts (a Rock Ridge child link).
std::optional<std::uint64_t> SizeFromSelf(const SectorReader& read, std::uint32_t sector) {
  std::string first(kSectorBytes, '\0');
  if (!read(sector, 1, first.data())) return std::nullopt;
  if (Byte(first, 0) < 34) return std::nullopt;
  return Le32(first, 10);
}

class DirectoryParser {
 public:
  DirectoryParser(const SectorReader& read, const Volume& volume) : read_(read), volume_(volume) {}

  void Add(Bytes record) {
    if (IsSelfOrParent(record)) return;
    const auto rr = volume_.names == Names::kRockRidge
                        ? ReadRockRidge(read_, record, volume_.susp_skip)
                        : RockRidge{};
    if (rr.relocated) return;  // listed where its child link stands
    const unsigned flags = Byte(record, 25);
    const bool folder = flags & kFlagFolder;
    Extent extent{Le32(record, 2), Le32(record, 10)};
    auto name = NameOf(record, volume_, rr);
    // A later part of a multi-extent file.
    if (pending_ && !folder && name == pending_->name) {
      pending_->extents.push_back(extent);
      pending_->size_bytes += extent.bytes;
      if (!(flags & kFlagMoreExtents)) Flush();
      return;
    }
    Flush();
    Record entry;
    entry.name = std::move(name);
    if (entry.name.empty()) entry.damage = "its directory record gives it no name";
    entry.kind = KindOf(folder, rr);
    if (rr.child_link) extent = {*rr.child_link, 0};
    entry.extents.push_back(extent);
    entry.size_bytes = extent.bytes;
    entry.modified = rr.modified.value_or(RecordTime(Raw(record, 18)));
    entry.zisofs = rr.zisofs;
    if (entry.kind == RecordKind::kFolder) entry.size_bytes = 0;
    pending_ = std::move(entry);
    if (!(flags & kFlagMoreExtents) || folder) Flush();
  }

  void AddDamaged(std::string why) {
    Flush();
    records_.push_back(Damaged(std::move(why)));
  }

  std::vector<Record> Finish() {
    Flush();
    return std::move(records_);
  }

 private:
  static const unsigned char* Raw(Bytes b, std::size_t at) {
    return reinterpret_cast<const unsigned char*>(b.data() + at);
  }

  void Flush() {
    if (!pending_) return;
    if (pending_->zisofs) pending_->size_bytes = pending_->zisofs->real_size;
    records_.push_back(std::move(*pending_));
    pending_.reset();
  }

  const SectorReader& read_;
  const Volume& volume_;
  std::optional<Record> pending_;
  std::vector<Record> records_;
};

// Whether the root's records carry Rock Ridge entries (after SUSP's SP in
// its "." record), and how many bytes SP says to skip.
bool HasRockRidge(const SectorReader& read, Volume& volume) {
  std::string first(kSectorBytes, '\0');
  if (!read(volume.root.sector, 1, first.data())) return false;
  const Bytes sector(first);
  const std::size_t length = Byte(sector, 0);
  if (length < 34) return false;
  const auto self = ReadRockRidge(read, sector.substr(0, length), 0);
  if (!self.sp_seen) return false;
  volume.susp_skip = self.sp_skip;
  if (self.any) return true;
  // Some tools put their Rock Ridge entries only on the root's files.
  for (std::size_t at = length; at < sector.size();) {
    const std::size_t size = Byte(sector, at);
    if (size < 34 || at + size > sector.size()) break;
    if (ReadRockRidge(read, sector.substr(at, size), volume.susp_skip).any) return true;
    at += size;
  }
  return false;
}

}  // namespace

std::time_t RecordTime(const unsigned char* b) {
  return UtcTime(1900 + b[0], b[1], b[2], b[3], b[4], b[5], static_cast<signed char>(b[6]));
}

std::optional<Volume> ReadVolume(const SectorReader& read) {
  std::optional<Volume> primary;
  std::optional<Volume> joliet;
  std::string descriptor(kSectorBytes, '\0');
  for (std::uint32_t n = 0; n < kMaxDescriptors; ++n) {
    if (!read(kFirstDescriptor + n, 1, descriptor.data())) break;
    const Bytes d(descriptor);
    if (d.substr(1, 5) != "CD001") break;
    const unsigned type = Byte(d, 0);
    if (type == 255) break;
    Volume volume;
    volume.sectors = Le32(d, 80);
    volume.root = {Le32(d, 156 + 2), Le32(d, 156 + 10)};
    if (type == 1 && !primary) primary = volume;
    if (type == 2 && IsJoliet(d) && !joliet) {
      volume.names = Names::kJoliet;
      joliet = volume;
    }
  }
  if (!primary) return std::nullopt;
  if (HasRockRidge(read, *primary)) {
    primary->names = Names::kRockRidge;
    return primary;
  }
  if (joliet) return joliet;
  return primary;
}

std::optional<std::vector<Record>> ReadDirectory(const SectorReader& read, const Volume& volume,
                                                 const Extent& directory) {
  auto bytes = directory.bytes;
  if (bytes == 0) {
    const auto size = SizeFromSelf(read, directory.sector);
    if (!size) return std::nullopt;
    bytes = *size;
  }
  DirectoryParser parser(read, volume);
  if (bytes > kMaxDirectoryBytes) {
    parser.AddDamaged("its directory's length is damaged");
    return parser.Finish();
  }
  const auto sectors = static_cast<std::uint32_t>((bytes + kSectorBytes - 1) / kSectorBytes);
  std::string data(static_cast<std::size_t>(sectors) * kSectorBytes, '\0');
  if (sectors > 0 && !read(directory.sector, sectors, data.data())) return std::nullopt;
  const Bytes all(data);
  for (std::size_t sector = 0; sector < sectors; ++sector) {
    const auto block = all.substr(sector * kSectorBytes, kSectorBytes);
    for (std::size_t at = 0; at < block.size();) {
      const std::size_t length = Byte(block, at);
      if (length == 0) break;  // the rest of the sector is padding
      // A record never crosses a sector's end and holds at least its header
      // and its name.
      if (length < kRecordHeader + 1 || at + length > block.size() ||
          kRecordHeader + Byte(block, at + 32) > length) {
        parser.AddDamaged("its directory record is damaged");
        break;
      }
      parser.Add(block.substr(at, length));
      at += length;
    }
  }
  return parser.Finish();
}

}  // namespace vellum::mkcat::iso9660
