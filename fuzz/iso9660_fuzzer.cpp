// The catalogue builder's ISO 9660 reader on arbitrary directories, as a
// damaged or hostile image holds them: a primary volume descriptor whose
// root directory is the input (from sector 18 on; any sector a record
// names past the input's end cannot be read). Folders are followed a few
// levels deep. Reading ends, and every record has a name or says why not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "fuzz_check.hpp"
#include "images/iso9660.hpp"

namespace {

using namespace vellum::mkcat::iso9660;

constexpr std::uint32_t kRootSector = 18;

void PutBoth32(std::string& sector, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    sector[at + i] = static_cast<char>(value >> (8 * i));
    sector[at + 7 - i] = static_cast<char>(value >> (8 * i));
  }
}

std::string Descriptor(unsigned type, std::uint32_t root_bytes) {
  std::string sector(kSectorBytes, '\0');
  sector[0] = static_cast<char>(type);
  std::memcpy(sector.data() + 1, "CD001\x01", 6);
  if (type == 1) {
    PutBoth32(sector, 80, 1u << 20);
    sector[156] = 34;
    PutBoth32(sector, 158, kRootSector);
    PutBoth32(sector, 166, root_bytes);
    sector[181] = 2;
    sector[188] = 1;
  }
  return sector;
}

void Walk(const SectorReader& read, const Volume& volume, const Extent& directory, int depth,
          std::set<std::uint32_t>& seen) {
  if (depth > 6 || !seen.insert(directory.sector).second || seen.size() > 64) return;
  const auto records = ReadDirectory(read, volume, directory);
  if (!records) return;
  for (const auto& record : *records) {
    FUZZ_CHECK(!record.name.empty() || !record.damage.empty());
    FUZZ_CHECK(record.name.find('\0') == std::string::npos);
    if (record.kind == RecordKind::kFolder && record.damage.empty() && !record.extents.empty()) {
      Walk(read, volume, record.extents.front(), depth + 1, seen);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto root_bytes = static_cast<std::uint32_t>(std::max<std::size_t>(size, 1));
  const std::string primary = Descriptor(1, root_bytes);
  const std::string end = Descriptor(255, 0);
  const SectorReader read = [&](std::uint32_t first, std::uint32_t count, char* out) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t n = std::uint64_t{first} + i;
      char* sector = out + std::size_t{i} * kSectorBytes;
      std::memset(sector, 0, kSectorBytes);
      if (n == 16) {
        std::memcpy(sector, primary.data(), kSectorBytes);
      } else if (n == 17) {
        std::memcpy(sector, end.data(), kSectorBytes);
      } else if (n >= kRootSector) {
        const auto at = (n - kRootSector) * kSectorBytes;
        if (at >= input.size()) return false;
        std::memcpy(sector, input.data() + at,
                    std::min<std::size_t>(kSectorBytes, input.size() - at));
      }
    }
    return true;
  };
  const auto volume = ReadVolume(read);
  FUZZ_CHECK(volume.has_value());
  std::set<std::uint32_t> seen;
  Walk(read, *volume, volume->root, 0, seen);
  return 0;
}
