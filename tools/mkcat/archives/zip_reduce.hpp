// The Reduce methods (2 to 5) of PKZIP 0.9 (1989), which no packer has
// written since and which neither unzip, 7-Zip nor libarchive reads: a zip
// member packed so is found by the archive's central directory and unpacked
// here, within the same cap as every description.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellum::mkcat {

// Unpacks `packed` (Reduce with compression factor 1 to 4) to at most
// `size` bytes. nullopt when the bits run out before it.
std::optional<std::string> Unreduce(std::string_view packed, int factor, std::size_t size);

struct ReducedMember {
  bool one_line = false;            // it is a DESC.SDI
  std::optional<std::string> text;  // nullopt: damaged (bits or CRC-32 wrong)
};

// The archive's FILE_ID.DIZ, else its DESC.SDI (names without regard to
// case, at the top level), when that member is reduced: at most `cap` bytes
// of it. nullopt when the archive has no such member packed so, or is no zip
// that can be read.
std::optional<ReducedMember> ReadReducedDescription(int fd, std::size_t cap);

}  // namespace vellum::mkcat
