/*
 * Finds a zip's description member through the central directory at the end of the archive and
 * undoes PKZIP's Reduce compression on it. ReadReducedDescription picks the entry, UnpackEntry
 * reads its packed bytes by way of the local header, and Unreduce turns them into text. Unreduce
 * works in two stages run in step: BitReader and the follower sets yield one byte at a time, and
 * Expander turns those bytes into output until the wanted size is reached. File access goes
 * through ReadAt with explicit offsets, so the descriptor's own position is neither used nor
 * moved.
 */
#include "archives/zip_reduce.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "text/letter_case.hpp"

namespace vellum::mkcat {
namespace {

// Bits least significant first, as every PKZIP method packs them.
class BitReader {
 public:
  // Keeps a view, so the packed bytes must outlive the reader.
  explicit BitReader(std::string_view bytes) : bytes_(bytes) {}
  // The first bit read becomes bit 0 of the result, and a value may straddle two bytes. From the
  // byte 0x4B (binary 01001011), Take(3) gives 3 and a following Take(5) gives 9. When the input
  // ends midway the result is nullopt, and the bits already passed stay consumed.
  std::optional<unsigned> Take(int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_ >= bytes_.size() * 8) return std::nullopt;
      const auto byte = static_cast<unsigned char>(bytes_[at_ / 8]);
      value |= ((byte >> (at_ % 8)) & 1u) << i;
      ++at_;
    }
    return value;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The bits that index a follower set of `n` entries.
int IndexBits(std::size_t n) {
  // At least one bit, even for a set of one. Sets of 2, 3 and 33 entries take 1, 2 and 6 bits.
  int bits = 1;
  while ((std::size_t{1} << bits) < n) ++bits;
  return bits;
}

constexpr unsigned char kDle = 0x90;

// Reduce's last stage: DLE starts a copy of earlier output ("probabilistic
// expansion"), DLE 0 stands for DLE itself.
class Expander {
 public:
  Expander(int factor, std::size_t size) : factor_(factor), size_(size) {}
  // True from the start when the wanted size is 0.
  bool Full() const { return out_.size() >= size_; }
  // Moves the output away, so it is the last call on an Expander.
  std::string Take() { return std::move(out_); }

  // A state machine fed one byte per call: 0 expects plain data, 1 the byte after a DLE, 2 an
  // extra length byte, 3 the low byte of the distance. A copy is written when its distance byte
  // arrives, so a DLE by itself adds nothing to the output.
  void Put(unsigned char c) {
    // The low 8 - factor bits of the byte after DLE hold the length, the top `factor` bits the
    // high part of the distance: factor 1 gives the mask 0x7F, factor 4 gives 0x0F.
    const unsigned length_mask = 0xFFu >> factor_;
    switch (state_) {
      case 0:
        if (c == kDle)
          state_ = 1;
        else
          Out(c);
        break;
      case 1:
        if (c == 0) {
          Out(kDle);
          state_ = 0;
        } else {
          v_ = c;
          length_ = c & length_mask;
          // A length field with all its bits set means that one more byte is to be added to it.
          // With factor 4, 0x2F followed by 10 makes a length of 25, which copies 28 bytes.
          state_ = length_ == length_mask ? 2 : 3;
        }
        break;
      case 2:
        length_ += c;
        state_ = 3;
        break;
      default: {
        // With factor 1, v_ = 0x85 and c = 9, the distance is 256 + 9 + 1 = 266 and the length 5,
        // so 8 bytes are copied. The + 1 makes the smallest distance the byte just written.
        const std::size_t distance = ((std::size_t{v_} >> (8 - factor_)) << 8) + c + 1;
        // The source is worked out anew from the growing output, so a copy may overlap itself:
        // distance 1 repeats the last byte. A distance reaching before the start of the output
        // yields zero bytes, which also keeps the index in range.
        for (unsigned i = 0; i < length_ + 3 && !Full(); ++i)
          Out(distance > out_.size() ? '\0' : out_[out_.size() - distance]);
        state_ = 0;
      }
    }
  }

 private:
  void Out(char c) {
    if (!Full()) out_.push_back(c);
  }
  void Out(unsigned char c) { Out(static_cast<char>(c)); }

  int factor_;
  std::size_t size_;
  std::string out_;
  int state_ = 0;
  unsigned v_ = 0;
  unsigned length_ = 0;
};

// The three zip records read here, their fields little-endian, at these
// offsets (APPNOTE.TXT 4.3.7, 4.3.12, 4.3.16):
//
//   local file header           central directory header    end of central directory
//   +----+------------------+   +----+------------------+   +----+------------------+
//   |  0 | "PK\3\4"         |   |  0 | "PK\1\2"         |   |  0 | "PK\5\6"         |
//   |  4 | version needed   |   |  4 | version made by  |   |  4 | this disk        |
//   |  6 | flags            |   |  6 | version needed   |   |  6 | directory's disk |
//   |  8 | method           |   |  8 | flags            |   |  8 | entries here     |
//   | 10 | time             |   | 10 | method           |   | 10 | entries in all   |
//   | 12 | date             |   | 12 | time             |   | 12 | directory size   |
//   | 14 | CRC-32           |   | 14 | date             |   | 16 | directory offset |
//   | 18 | packed size      |   | 16 | CRC-32           |   | 20 | comment size     |
//   | 22 | size             |   | 20 | packed size      |   | 22 | comment ...      |
//   | 26 | name size        |   | 24 | size             |   +----+------------------+
//   | 28 | extra size       |   | 28 | name size        |
//   | 30 | name, extra, ... |   | 30 | extra size       |
//   +----+------------------+   | 32 | comment size     |
//                               | 34 | disk             |
//                               | 36 | attributes       |
//                               | 42 | local header at  |
//                               | 46 | name, extra,     |
//                               |    | comment          |
//                               +----+------------------+
struct LocalHeader {
  static constexpr std::string_view kSignature{"PK\x03\x04", 4};
  static constexpr std::size_t kNameSize = 26, kExtraSize = 28, kBytes = 30;
};
struct CentralHeader {
  static constexpr std::string_view kSignature{"PK\x01\x02", 4};
  static constexpr std::size_t kMethod = 10, kCrc = 16, kPackedSize = 20, kSize = 24,
                               kNameSize = 28, kExtraSize = 30, kCommentSize = 32,
                               kLocalHeaderAt = 42, kBytes = 46;
};
struct EndRecord {
  static constexpr std::string_view kSignature{"PK\x05\x06", 4};
  static constexpr std::size_t kDirectorySize = 12, kDirectoryAt = 16, kBytes = 22;
};

// Does no bounds check: the caller makes sure that `width` bytes, at most 4, lie at `at`.
std::uint32_t Le(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i)
    value |= std::uint32_t{static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)])}
             << (8 * i);
  return value;
}

// All `size` bytes or nothing: pread may return fewer than asked, so the loop goes on from what it
// has, and reaching the end of the file first gives nullopt.
std::optional<std::string> ReadAt(int fd, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const auto n = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

// What the central directory says of one member. Sizes and CRC-32 are taken from here, not from
// the local header.
struct Entry {
  std::string name;
  unsigned method = 0;
  std::uint32_t crc = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t size = 0;
  std::uint32_t local_offset = 0;
};

// The central directory's entries, or nothing when no end record is found.
std::vector<Entry> CentralDirectory(int fd) {
  constexpr std::size_t kLongestComment = 65535;
  constexpr std::size_t kLargestDirectory = 4 * 1024 * 1024;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < EndRecord::kBytes) {
    return {};
  }
  const auto file_size = static_cast<std::uint64_t>(info.st_size);
  // The end record is followed by a comment of up to 65535 bytes, so its start lies within the
  // last 22 + 65535 = 65557 bytes, or anywhere in a smaller file.
  const auto tail_size = static_cast<std::size_t>(
      std::min<std::uint64_t>(file_size, EndRecord::kBytes + kLongestComment));
  const auto tail = ReadAt(fd, file_size - tail_size, tail_size);
  if (!tail) return {};
  // Searched from the back, so the last signature in the tail is the one used.
  const auto end = tail->rfind(EndRecord::kSignature);
  if (end == std::string::npos || end + EndRecord::kBytes > tail->size()) return {};
  const std::uint32_t directory_size = Le(*tail, end + EndRecord::kDirectorySize, 4);
  const std::uint32_t directory_at = Le(*tail, end + EndRecord::kDirectoryAt, 4);
  // The cap bounds the allocation that the archive's own field asks for. The sum is made in 64
  // bits, as two 32-bit values could wrap round and pass the test.
  if (directory_size > kLargestDirectory ||
      directory_at + std::uint64_t{directory_size} > file_size)
    return {};
  const auto directory = ReadAt(fd, directory_at, directory_size);
  if (!directory) return {};
  std::vector<Entry> entries;
  // The condition guarantees a whole fixed-size header at `at`, which the reads through `field`
  // rely on.
  for (std::size_t at = 0; at + CentralHeader::kBytes <= directory->size();) {
    const auto field = [&](std::size_t offset, int width) {
      return Le(*directory, at + offset, width);
    };
    // A wrong signature ends the walk, but the entries gathered before it are kept.
    if (directory->compare(at, 4, CentralHeader::kSignature) != 0) break;
    const std::size_t name_size = field(CentralHeader::kNameSize, 2);
    const std::size_t rest =
        name_size + field(CentralHeader::kExtraSize, 2) + field(CentralHeader::kCommentSize, 2);
    // substr would quietly shorten a name that runs past the directory, so such an entry is
    // dropped and the walk ends.
    if (at + CentralHeader::kBytes + name_size > directory->size()) break;
    entries.push_back({directory->substr(at + CentralHeader::kBytes, name_size),
                       field(CentralHeader::kMethod, 2), field(CentralHeader::kCrc, 4),
                       field(CentralHeader::kPackedSize, 4), field(CentralHeader::kSize, 4),
                       field(CentralHeader::kLocalHeaderAt, 4)});
    at += CentralHeader::kBytes + rest;
  }
  return entries;
}

bool IsReduced(unsigned method) { return method >= 2 && method <= 5; }

// Gives at most `cap` bytes of the member. The entry's method must be 2 to 5, which the caller has
// checked with IsReduced.
std::optional<std::string> UnpackEntry(int fd, const Entry& entry, std::size_t cap) {
  constexpr std::size_t kLargestPacked = 1024 * 1024;
  const auto header = ReadAt(fd, entry.local_offset, LocalHeader::kBytes);
  if (!header || header->compare(0, 4, LocalHeader::kSignature) != 0) return std::nullopt;
  // The data starts after the local header's own name and extra field. Their sizes are read from
  // that header because its extra field may differ in length from the central directory's.
  const std::uint64_t data_at = std::uint64_t{entry.local_offset} + LocalHeader::kBytes +
                                Le(*header, LocalHeader::kNameSize, 2) +
                                Le(*header, LocalHeader::kExtraSize, 2);
  // A member packed to more than 1 MiB is read in part. That is enough if those bytes yield the
  // wanted size; otherwise Unreduce runs out of bits and the member counts as damaged.
  const auto packed = ReadAt(fd, data_at, std::min<std::size_t>(entry.packed_size, kLargestPacked));
  if (!packed) return std::nullopt;
  // Methods 2 to 5 are compression factors 1 to 4.
  const int factor = static_cast<int>(entry.method) - 1;
  const std::size_t wanted = std::min<std::size_t>(entry.size, cap);
  auto text = Unreduce(*packed, factor, wanted);
  if (!text) return std::nullopt;
  // The CRC-32 covers the whole member; a member cut at the cap is taken
  // as it is.
  if (wanted == entry.size && crc32(0, reinterpret_cast<const Bytef*>(text->data()),
                                    static_cast<uInt>(text->size())) != entry.crc)
    return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> Unreduce(std::string_view packed, int factor, std::size_t size) {
  BitReader bits(packed);
  std::array<std::vector<unsigned char>, 256> followers;
  // The sets are stored from byte 255 down to byte 0, each as a 6-bit count (0 to 63) and that
  // many 8-bit followers.
  for (int set = 255; set >= 0; --set) {
    const auto count = bits.Take(6);
    if (!count) return std::nullopt;
    for (unsigned i = 0; i < *count; ++i) {
      const auto follower = bits.Take(8);
      if (!follower) return std::nullopt;
      followers[static_cast<std::size_t>(set)].push_back(static_cast<unsigned char>(*follower));
    }
  }
  Expander expander(factor, size);
  // The set is chosen by the previous byte of this stage, before expansion, and not by the last
  // byte of the output. Decoding starts as if a 0 had come before.
  unsigned char last = 0;
  while (!expander.Full()) {
    const auto& set = followers[last];
    std::optional<unsigned> c;
    // A byte without followers is succeeded by a plain 8-bit value, with no flag bit in front.
    if (set.empty()) {
      c = bits.Take(8);
    } else if (const auto literal = bits.Take(1); !literal) {
      return std::nullopt;
    } else if (*literal != 0) {
      c = bits.Take(8);
    } else if (const auto index = bits.Take(IndexBits(set.size())); index && *index < set.size()) {
      c = set[*index];
    }
    if (!c) return std::nullopt;
    last = static_cast<unsigned char>(*c);
    expander.Put(last);
  }
  return expander.Take();
}

std::optional<ReducedMember> ReadReducedDescription(int fd, std::size_t cap) {
  const auto entries = CentralDirectory(fd);
  for (const char* member : {"FILE_ID.DIZ", "DESC.SDI"}) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
      return text::SameIgnoringCase(entry.name, member);
    });
    if (found == entries.end()) continue;
    // The first name found decides: a FILE_ID.DIZ packed by another method ends the search, even
    // when a reduced DESC.SDI is there.
    if (!IsReduced(found->method)) return std::nullopt;
    // A member that fails to unpack still gives a ReducedMember, with an empty `text`, so the
    // caller can tell damage from absence.
    return ReducedMember{std::string_view(member) == "DESC.SDI", UnpackEntry(fd, *found, cap)};
  }
  return std::nullopt;
}

}  // namespace vellum::mkcat
