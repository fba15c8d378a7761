// The in-process zip reader on arbitrary bytes, as a catalogue archive of
// unknown origin may hold them. The seeds (corpus/zip_archive_fuzzer/) are
// archives made with Python's zipfile: two listings deflated, the same
// stored, and one with a comment. Whatever the bytes:
//  - opening and reading end, and never read past the file;
//  - a member handed back is no longer than its limit and its CRC-32 is
//    the listed one;
//  - a member too large carries no bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/zip_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellum::platform;
  const int fd = ::memfd_create("archive", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
  constexpr std::size_t kMaxDirectory = 1 << 20;
  const auto archive = ZipArchive::FromFd(fd, kMaxDirectory);  // owns fd
  if (!archive) return 0;
  constexpr std::uint64_t kMaxMember = 1 << 20;
  constexpr std::size_t kMaxReads = 16;
  std::size_t reads = 0;
  for (const auto& entry : archive->entries()) {
    if (++reads > kMaxReads) break;
    const auto read = archive->Read(entry, kMaxMember);
    if (!read) continue;
    if (read->too_large) {
      FUZZ_CHECK(!read->bytes);
      continue;
    }
    FUZZ_CHECK(read->bytes && read->bytes->size() <= kMaxMember);
    FUZZ_CHECK(Crc32(*read->bytes) == entry.listed.crc32);
  }
  return 0;
}
