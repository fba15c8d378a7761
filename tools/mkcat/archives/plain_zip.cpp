#include "archives/plain_zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/letter_case.hpp"

namespace vellum::mkcat {
namespace {

using Outcome = ArchiveDescription::Outcome;

// The records' fields, little-endian (drawn in zip_reduce.cpp): the local
// header's offsets, the central header's, the end record's.
constexpr std::string_view kLocalSignature{"PK\x03\x04", 4};
constexpr std::string_view kCentralSignature{"PK\x01\x02", 4};
constexpr std::string_view kEndSignature{"PK\x05\x06", 4};
constexpr std::string_view kZip64LocatorSignature{"PK\x06\x07", 4};
constexpr std::size_t kLocalBytes = 30, kCentralBytes = 46, kEndBytes = 22;
constexpr std::size_t kLongestComment = 65535;

// A file this small is read at once; a larger one record by record.
constexpr std::uint64_t kReadWhole = 256 * 1024;

// Flags a plain member may carry: deflate's speed (bits 1 and 2) and UTF-8
// names (bit 11). Encryption and data descriptors are libarchive's.
constexpr unsigned kPlainFlags = 0x0806;
constexpr unsigned kStored = 0, kDeflated = 8;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;

std::uint32_t Le(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i)
    value |= std::uint32_t{static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)])}
             << (8 * i);
  return value;
}

// The file's bytes: all of a small file, else read where asked.
class ZipBytes {
 public:
  explicit ZipBytes(FileReader& file) : file_(file), size_(file.Size()) {
    if (size_ <= kReadWhole && Read(0, static_cast<std::size_t>(size_), whole_)) have_whole_ = true;
  }

  std::uint64_t size() const { return size_; }

  // `count` bytes at `offset`, valid until the next call; nullopt past the
  // end or when they cannot be read.
  std::optional<std::string_view> At(std::uint64_t offset, std::size_t count) {
    if (offset > size_ || count > size_ - offset) return std::nullopt;
    if (have_whole_)
      return std::string_view(whole_).substr(static_cast<std::size_t>(offset), count);
    if (!Read(offset, count, scratch_)) return std::nullopt;
    return std::string_view(scratch_);
  }

 private:
  bool Read(std::uint64_t offset, std::size_t count, std::string& into) {
    into.resize(count);
    std::size_t got = 0;
    while (got < count) {
      const auto n = file_.ReadAt(into.data() + got, count - got, offset + got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  FileReader& file_;
  std::uint64_t size_ = 0;
  bool have_whole_ = false;
  std::string whole_;
  std::string scratch_;
};

struct Member {
  std::string name;
  unsigned flags = 0, method = 0;
  std::uint32_t crc = 0, packed_size = 0, size = 0, local_at = 0;
  bool link = false;  // a Unix symbolic link, whose data is its target
};

// Whether `extra` is a well-formed run of (id, size, data) fields without a
// zip64 one or a Unicode path (which libarchive takes for the name).
bool PlainExtra(std::string_view extra) {
  constexpr unsigned kZip64 = 0x0001, kUnicodePath = 0x7075;
  while (!extra.empty()) {
    if (extra.size() < 4) return false;
    const auto id = Le(extra, 0, 2);
    const std::size_t size = Le(extra, 2, 2);
    if (id == kZip64 || id == kUnicodePath || extra.size() < 4 + size) return false;
    extra.remove_prefix(4 + size);
  }
  return true;
}

// Whether `name` reads the same to libarchive as its bytes: printable
// ASCII, no backslash (which libarchive may take for a slash).
bool PlainName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '\\';
  });
}

struct Directory {
  std::vector<Member> members;  // in the order of their local headers
  std::uint64_t at = 0;         // where it starts, past the last member
};

// The central directory, when the end record closes the file exactly and
// every entry is plain; nullopt otherwise.
std::optional<Directory> PlainDirectory(ZipBytes& bytes) {
  const auto size = bytes.size();
  if (size < kEndBytes) return std::nullopt;
  const auto tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndBytes + kLongestComment));
  const auto tail_at = size - tail_size;
  auto tail_view = bytes.At(tail_at, tail_size);
  if (!tail_view) return std::nullopt;
  const std::string tail(*tail_view);
  const auto end = tail.rfind(kEndSignature);
  if (end == std::string::npos || end + kEndBytes > tail.size()) return std::nullopt;
  if (end + kEndBytes + Le(tail, end + 20, 2) != tail.size()) return std::nullopt;
  const auto end_at = tail_at + end;
  const unsigned entries = Le(tail, end + 10, 2);
  const std::uint32_t directory_size = Le(tail, end + 12, 4);
  const std::uint32_t directory_at = Le(tail, end + 16, 4);
  if (Le(tail, end + 4, 2) != 0 || Le(tail, end + 6, 2) != 0 || Le(tail, end + 8, 2) != entries ||
      entries == 0xFFFF || directory_at == kZip64Marker ||
      std::uint64_t{directory_at} + directory_size != end_at) {
    return std::nullopt;
  }
  if (end_at >= 20) {
    const auto locator = bytes.At(end_at - 20, 4);
    if (!locator || *locator == kZip64LocatorSignature) return std::nullopt;
  }
  const auto directory_view = bytes.At(directory_at, directory_size);
  if (!directory_view) return std::nullopt;
  const std::string directory(*directory_view);
  std::vector<Member> members;
  std::size_t at = 0;
  for (unsigned i = 0; i < entries; ++i) {
    if (at + kCentralBytes > directory.size() || directory.compare(at, 4, kCentralSignature) != 0)
      return std::nullopt;
    const auto field = [&](std::size_t offset, int width) {
      return Le(directory, at + offset, width);
    };
    const std::size_t name_size = field(28, 2), extra_size = field(30, 2),
                      comment_size = field(32, 2);
    if (at + kCentralBytes + name_size + extra_size + comment_size > directory.size())
      return std::nullopt;
    Member member{directory.substr(at + kCentralBytes, name_size),
                  field(8, 2),
                  field(10, 2),
                  field(16, 4),
                  field(20, 4),
                  field(24, 4),
                  field(42, 4)};
    const unsigned system = field(4, 2) >> 8;
    member.link = system == 3 && ((field(38, 4) >> 16) & 0170000) == 0120000;
    if ((member.flags & ~kPlainFlags) != 0 ||
        (member.method != kStored && member.method != kDeflated) || field(34, 2) != 0 ||
        member.packed_size == kZip64Marker || member.size == kZip64Marker ||
        member.local_at >= directory_at || !PlainName(member.name) ||
        !PlainExtra(
            std::string_view(directory).substr(at + kCentralBytes + name_size, extra_size))) {
      return std::nullopt;
    }
    members.push_back(std::move(member));
    at += kCentralBytes + name_size + extra_size + comment_size;
  }
  if (at != directory.size()) return std::nullopt;
  std::sort(members.begin(), members.end(),
            [](const Member& a, const Member& b) { return a.local_at < b.local_at; });
  for (std::size_t i = 1; i < members.size(); ++i) {
    if (members[i].local_at == members[i - 1].local_at) return std::nullopt;
  }
  return Directory{std::move(members), directory_at};
}

// Where the member's data starts, when its local header agrees with the
// central directory and its data ends before `next` (the next member's
// header, or the directory).
std::optional<std::uint64_t> PlainData(ZipBytes& bytes, const Member& member, std::uint64_t next) {
  const auto header = bytes.At(member.local_at, kLocalBytes);
  if (!header || header->substr(0, 4) != kLocalSignature) return std::nullopt;
  const std::string fixed(*header);
  const std::size_t name_size = Le(fixed, 26, 2), extra_size = Le(fixed, 28, 2);
  if (Le(fixed, 6, 2) != member.flags || Le(fixed, 8, 2) != member.method ||
      Le(fixed, 14, 4) != member.crc || Le(fixed, 18, 4) != member.packed_size ||
      Le(fixed, 22, 4) != member.size || name_size != member.name.size()) {
    return std::nullopt;
  }
  const auto rest = bytes.At(member.local_at + kLocalBytes, name_size + extra_size);
  if (!rest || rest->substr(0, name_size) != member.name || !PlainExtra(rest->substr(name_size)))
    return std::nullopt;
  const std::uint64_t data_at =
      std::uint64_t{member.local_at} + kLocalBytes + name_size + extra_size;
  if (data_at + member.packed_size > next) return std::nullopt;
  return data_at;
}

// Up to kMaxMemberBytes of the member; nullopt when its data is damaged or,
// read whole, is not what its size and CRC-32 say.
std::optional<std::string> Unpack(ZipBytes& bytes, const Member& member, std::uint64_t data_at) {
  const auto packed = bytes.At(data_at, member.packed_size);
  if (!packed) return std::nullopt;
  std::string text;
  if (member.method == kStored) {
    if (member.packed_size != member.size) return std::nullopt;
    text.assign(packed->substr(0, std::min<std::size_t>(packed->size(), kMaxMemberBytes)));
  } else {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    text.resize(std::min<std::size_t>(member.size, kMaxMemberBytes));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed->data()));
    stream.avail_in = static_cast<uInt>(packed->size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = static_cast<uInt>(text.size());
    int status = Z_OK;
    while (status == Z_OK && stream.avail_out > 0) status = inflate(&stream, Z_NO_FLUSH);
    const bool ended = status == Z_STREAM_END;
    inflateEnd(&stream);
    if (status != Z_OK && !ended) return std::nullopt;
    if (stream.avail_out != 0) return std::nullopt;  // shorter than its size
    // A member read whole ends its stream there.
    if (text.size() == member.size && !ended) return std::nullopt;
  }
  if (text.size() == member.size && crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                          static_cast<uInt>(text.size())) != member.crc) {
    return std::nullopt;
  }
  return text;
}

enum class Wanted { kOther, kDiz, kSdi };

Wanted WantedOf(std::string_view name) {
  if (name.starts_with("./")) name.remove_prefix(2);
  if (text::SameIgnoringCase(name, "FILE_ID.DIZ")) return Wanted::kDiz;
  if (text::SameIgnoringCase(name, "DESC.SDI")) return Wanted::kSdi;
  return Wanted::kOther;
}

}  // namespace

std::optional<ArchiveDescription> ReadPlainZip(FileReader& file) {
  ZipBytes bytes(file);
  const auto directory = PlainDirectory(bytes);
  if (!directory || directory->members.size() > kMaxMembersLooked) return std::nullopt;
  const auto& members = directory->members;
  // Member by member as libarchive goes, in the order of their headers: a
  // FILE_ID.DIZ ends the search, a DESC.SDI is kept until one comes.
  ArchiveDescription found;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto& member = members[i];
    const std::uint64_t next = i + 1 < members.size() ? members[i + 1].local_at : directory->at;
    const auto data_at = PlainData(bytes, member, next);
    if (!data_at) return std::nullopt;
    const auto wanted = WantedOf(member.name);
    if (wanted == Wanted::kOther || (wanted == Wanted::kSdi && found.outcome == Outcome::kFound))
      continue;
    if (member.link) return std::nullopt;
    auto text = Unpack(bytes, member, *data_at);
    if (!text) return std::nullopt;
    ArchiveDescription read{Outcome::kFound, wanted == Wanted::kSdi, std::move(*text), {}};
    if (wanted == Wanted::kDiz) return read;
    found = std::move(read);
  }
  return found;
}

}  // namespace vellum::mkcat
