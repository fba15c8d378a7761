// The catalogue builder's in-process reading of archives (libarchive) on
// arbitrary bytes, as a disc of unknown origin may hold them: the first byte
// picks the format the name claims, the rest is the archive. No tool is on
// the search path, so only the in-process reader runs:
//  - reading ends, with a description no longer than kMaxMemberBytes;
//  - an outcome that is not kFound carries no text.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archives/archive_descriptions.hpp"
#include "base/unique_fd.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellum::mkcat;
  if (size == 0) return 0;
  constexpr auto kNames =
      std::to_array<std::string_view>({"A.ZIP", "A.LZH", "A.RAR", "A.7Z", "A.CAB", "A.LHA"});
  const auto name = kNames[data[0] % kNames.size()];
  UniqueFd fd(::memfd_create("archive", MFD_CLOEXEC));
  FUZZ_CHECK(fd.valid());
  const auto* bytes = reinterpret_cast<const char*>(data + 1);
  FUZZ_CHECK(::write(fd.get(), bytes, size - 1) == static_cast<ssize_t>(size - 1));
  ArchiveDescriptionReader reader("");
  const auto read = reader.Read(fd.get(), name);
  FUZZ_CHECK(read.text.size() <= kMaxMemberBytes);
  FUZZ_CHECK(read.outcome == ArchiveDescription::Outcome::kFound || read.text.empty());
  return 0;
}
