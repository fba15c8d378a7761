#include "platform/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <utility>

namespace vellum::platform {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
// Flag bits: an encrypted member (traditional, or strong encryption).
constexpr std::uint16_t kEncryptedFlags = 0x0001 | 0x0040;
// What a zip64 archive puts in a field too small for its value.
constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64Marker16 = 0xFFFF;

// How much is read, and inflated, at a time; and how much room a member
// read whole gets before its true length is known.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint64_t kMaxFirstReservation = 4 * 1024 * 1024;

std::uint16_t Get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::uint32_t Get32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Get16(bytes, at)) |
         static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16;
}

// Reads exactly `size` bytes at `offset` into `out`, or fails.
bool ReadAt(int fd, std::uint64_t offset, char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

std::optional<std::string> ReadBytes(int fd, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  if (!ReadAt(fd, offset, bytes.data(), size)) return std::nullopt;
  return bytes;
}

// Where the end record is: the last signature whose comment runs exactly to
// the end of the file.
struct EndRecord {
  std::uint64_t offset = 0;
  std::uint16_t entries = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
};

std::optional<EndRecord> FindEndRecord(int fd, std::uint64_t file_size) {
  if (file_size < kEndSize) return std::nullopt;
  const auto tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndSize + kMaxCommentSize));
  const std::uint64_t tail_offset = file_size - tail_size;
  const auto tail = ReadBytes(fd, tail_offset, tail_size);
  if (!tail) return std::nullopt;
  for (std::size_t at = tail_size - kEndSize + 1; at-- > 0;) {
    if (Get32(*tail, at) != kEndSignature) continue;
    if (at + kEndSize + Get16(*tail, at + 20) != tail_size) continue;
    // One disc of a spanned archive, or zip64 fields: not read here.
    const std::string_view end = std::string_view(*tail).substr(at, kEndSize);
    if (Get16(end, 4) != 0 || Get16(end, 6) != 0 || Get16(end, 8) != Get16(end, 10)) {
      return std::nullopt;
    }
    EndRecord record{tail_offset + at, Get16(end, 10), Get32(end, 12), Get32(end, 16)};
    if (record.entries == kZip64Marker16 || record.directory_size == kZip64Marker32 ||
        record.directory_offset == kZip64Marker32) {
      return std::nullopt;
    }
    return record;
  }
  return std::nullopt;
}

bool HasZip64Locator(int fd, std::uint64_t end_offset) {
  if (end_offset < kZip64LocatorSize) return false;
  std::array<char, 4> signature{};
  return ReadAt(fd, end_offset - kZip64LocatorSize, signature.data(), signature.size()) &&
         Get32(std::string_view(signature.data(), signature.size()), 0) == kZip64LocatorSignature;
}

// The directory's entries, each checked to lie inside it and to point
// before it; nullopt at the first that does not.
std::optional<std::vector<ZipEntry>> ParseDirectory(std::string_view directory,
                                                    std::size_t expected_entries) {
  std::vector<ZipEntry> entries;
  entries.reserve(expected_entries);
  std::size_t at = 0;
  while (entries.size() < expected_entries) {
    if (directory.size() - at < kDirectoryEntrySize) return std::nullopt;
    const auto head = directory.substr(at, kDirectoryEntrySize);
    if (Get32(head, 0) != kDirectorySignature) return std::nullopt;
    const std::size_t name_size = Get16(head, 28);
    const std::size_t rest = name_size + Get16(head, 30) + Get16(head, 32);
    if (directory.size() - at - kDirectoryEntrySize < rest) return std::nullopt;
    ZipEntry entry;
    entry.flags = Get16(head, 8);
    entry.method = Get16(head, 10);
    entry.listed.crc32 = Get32(head, 16);
    entry.compressed_size = Get32(head, 20);
    entry.listed.size_bytes = Get32(head, 24);
    entry.local_header_offset = Get32(head, 42);
    if (entry.compressed_size == kZip64Marker32 || entry.listed.size_bytes == kZip64Marker32 ||
        entry.local_header_offset == kZip64Marker32 || Get16(head, 34) != 0) {
      return std::nullopt;
    }
    entry.listed.name = std::string(directory.substr(at + kDirectoryEntrySize, name_size));
    entries.push_back(std::move(entry));
    at += kDirectoryEntrySize + rest;
  }
  if (at != directory.size()) return std::nullopt;
  return entries;
}

struct InflateStream {
  z_stream stream{};
  bool started = false;
  ~InflateStream() {
    if (started) inflateEnd(&stream);
  }
};

}  // namespace

std::optional<ZipArchive> ZipArchive::Open(std::string_view path, std::size_t max_directory_bytes) {
  // Without blocking: an archive swapped for a FIFO must not hang the search.
  const int fd = open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return FromFd(fd, max_directory_bytes);
}

std::optional<ZipArchive> ZipArchive::FromFd(int fd, std::size_t max_directory_bytes) {
  ZipArchive archive(fd, 0, {});  // closes fd on every way out
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(info.st_size);
  const auto end = FindEndRecord(fd, file_size);
  if (!end || HasZip64Locator(fd, end->offset)) return std::nullopt;
  // The directory is one piece that ends where the end record starts.
  if (std::uint64_t{end->directory_offset} + end->directory_size != end->offset ||
      end->directory_size > max_directory_bytes) {
    return std::nullopt;
  }
  const auto directory = ReadBytes(fd, end->directory_offset, end->directory_size);
  if (!directory) return std::nullopt;
  auto entries = ParseDirectory(*directory, end->entries);
  if (!entries) return std::nullopt;
  for (const auto& entry : *entries) {
    if (entry.local_header_offset >= end->directory_offset) return std::nullopt;
  }
  archive.directory_offset_ = end->directory_offset;
  archive.entries_ = std::move(*entries);
  return archive;
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      directory_offset_(other.directory_offset_),
      entries_(std::move(other.entries_)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    directory_offset_ = other.directory_offset_;
    entries_ = std::move(other.entries_);
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (fd_ >= 0) close(fd_);
}

// Where the member's data starts, after a local header that names the same
// member by the same method and ends before the directory.
std::optional<std::uint64_t> ZipArchive::DataStart(const ZipEntry& entry) const {
  if (directory_offset_ - entry.local_header_offset < kLocalHeaderSize) return std::nullopt;
  std::array<char, kLocalHeaderSize> header_bytes{};
  if (!ReadAt(fd_, entry.local_header_offset, header_bytes.data(), header_bytes.size())) {
    return std::nullopt;
  }
  const std::string_view header(header_bytes.data(), header_bytes.size());
  if (Get32(header, 0) != kLocalSignature || Get16(header, 8) != entry.method) return std::nullopt;
  const std::size_t name_size = Get16(header, 26);
  const std::uint64_t name_at = entry.local_header_offset + kLocalHeaderSize;
  const std::uint64_t start = name_at + name_size + Get16(header, 28);
  if (start > directory_offset_ || name_size != entry.listed.name.size()) return std::nullopt;
  const auto name = ReadBytes(fd_, name_at, name_size);
  if (!name || *name != entry.listed.name) return std::nullopt;
  return start;
}

std::optional<MemberContents> ZipArchive::Read(const ZipEntry& entry,
                                               std::uint64_t max_bytes) const {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(
      std::min({std::uint64_t{entry.listed.size_bytes}, max_bytes, kMaxFirstReservation})));
  switch (Stream(entry, max_bytes, [&](std::string_view chunk) { bytes.append(chunk); })) {
    case ZipStream::kChecked:
      return MemberContents{entry.listed.name, std::move(bytes), {}, false};
    case ZipStream::kTooLarge:
      return MemberContents{entry.listed.name, std::nullopt,
                            "larger than " + std::to_string(max_bytes) + " bytes", true};
    case ZipStream::kNotHere:
      break;
  }
  return std::nullopt;
}

ZipStream ZipArchive::Stream(const ZipEntry& entry, std::uint64_t max_bytes,
                             const std::function<void(std::string_view)>& take) const {
  if ((entry.flags & kEncryptedFlags) != 0) return ZipStream::kNotHere;
  if (entry.method != kZipStored && entry.method != kZipDeflated) return ZipStream::kNotHere;
  const auto start = DataStart(entry);
  if (!start) return ZipStream::kNotHere;
  Checking checking{max_bytes, take};
  const auto outcome = entry.method == kZipStored ? StreamStored(entry, *start, checking)
                                                  : StreamDeflated(*start, checking);
  if (outcome != ZipStream::kChecked) return outcome;
  return checking.crc == entry.listed.crc32 ? ZipStream::kChecked : ZipStream::kNotHere;
}

// Hands a chunk on with its CRC-32 counted; false once the member has
// grown past its limit.
bool ZipArchive::Checking::Take(std::string_view chunk) {
  made += chunk.size();
  if (made > max_bytes) return false;
  crc = Crc32(chunk, crc);
  take(chunk);
  return true;
}

// A stored member's length is its listed one; a member that does not fit
// that, or its limit, is unzip's to judge.
ZipStream ZipArchive::StreamStored(const ZipEntry& entry, std::uint64_t start,
                                   Checking& checking) const {
  const std::uint64_t size = entry.listed.size_bytes;
  if (entry.compressed_size != size || size > checking.max_bytes ||
      directory_offset_ - start < size) {
    return ZipStream::kNotHere;
  }
  const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  for (std::uint64_t done = 0; done < size;) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - done));
    if (!ReadAt(fd_, start + done, buffer.get(), chunk)) return ZipStream::kNotHere;
    checking.Take(std::string_view(buffer.get(), chunk));
    done += chunk;
  }
  return ZipStream::kChecked;
}

// A deflated member is inflated until its stream ends, whatever length the
// directory gives it (lengths can lie; the CRC-32 decides), reading no
// further than the directory.
ZipStream ZipArchive::StreamDeflated(std::uint64_t start, Checking& checking) const {
  InflateStream inflater;
  if (inflateInit2(&inflater.stream, -MAX_WBITS) != Z_OK) return ZipStream::kNotHere;
  inflater.started = true;
  z_stream& z = inflater.stream;
  const auto input = std::make_unique_for_overwrite<char[]>(kChunk);
  const auto output = std::make_unique_for_overwrite<char[]>(kChunk);
  std::uint64_t offset = start;
  for (;;) {
    if (z.avail_in == 0) {
      const auto chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, directory_offset_ - offset));
      if (chunk == 0 || !ReadAt(fd_, offset, input.get(), chunk)) return ZipStream::kNotHere;
      offset += chunk;
      z.next_in = reinterpret_cast<Bytef*>(input.get());
      z.avail_in = static_cast<uInt>(chunk);
    }
    z.next_out = reinterpret_cast<Bytef*>(output.get());
    z.avail_out = static_cast<uInt>(kChunk);
    const int status = inflate(&z, Z_NO_FLUSH);
    if (!checking.Take(std::string_view(output.get(), kChunk - z.avail_out))) {
      return ZipStream::kTooLarge;
    }
    if (status == Z_STREAM_END) return ZipStream::kChecked;
    if (status != Z_OK && status != Z_BUF_ERROR) return ZipStream::kNotHere;
  }
}

}  // namespace vellum::platform
