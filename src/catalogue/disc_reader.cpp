#include "catalogue/disc_reader.hpp"

#include <cstdint>

#include "catalogue/index_reader.hpp"
#include "catalogue/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "screen/letter_case.hpp"

namespace vellum::catalogue {
namespace {

// The members a disc's search needs: the index first, then the listings.
struct Wanted {
  std::string file_name;  // as the catalogue names it
  std::uint64_t max_bytes;
  std::optional<platform::ArchiveMember> found;  // as the archive lists it
};

std::vector<Wanted> WantedMembers() {
  std::vector<Wanted> wanted{{std::string(kIndexFileName), platform::kMaxIndexBytes, {}}};
  for (std::int16_t n = 1; n <= kIndexLines; ++n) {
    wanted.push_back({ListingFileName(n), platform::kMaxMemberBytes - 1, {}});
  }
  return wanted;
}

// The archive's own name for each wanted member: the first member at the
// archive's top level with that name in any letter case.
void FindInListing(const std::vector<platform::ArchiveMember>& listed,
                   std::vector<Wanted>& wanted) {
  for (const auto& member : listed) {
    for (auto& w : wanted) {
      if (!w.found && screen::SameIgnoringCase(member.name, w.file_name)) w.found = member;
    }
  }
}

std::string TooLarge(const Wanted& w) {
  return w.file_name + ": " +
         (w.file_name == kIndexFileName
              ? std::string(kIndexTooLarge)
              : std::string(platform::msg::kOverflow) + " (more than 32767 records)");
}

void LoadIndex(const platform::MemberContents& index, DiscCatalogue& disc) {
  if (!index.bytes) {
    disc.problems.push_back(std::string(kIndexFileName) + ": " + index.problem);
    return;
  }
  if (ReadIndexLines(*index.bytes, disc.DirectoryTable) < kIndexLines) {
    disc.problems.push_back(std::string(kIndexFileName) + ": " +
                            std::string(platform::msg::kInputPastEnd));
    return;
  }
  disc.has_index = true;
}

}  // namespace

DiscCatalogue ReadDiscCatalogue(platform::ArchiveReader& reader, std::string_view archive_path) {
  DiscCatalogue disc;
  const auto listing = reader.ListMembers(archive_path);
  if (!listing.status.ok()) {
    disc.problems.push_back(platform::DescribeUnzipStatus(listing.status));
    return disc;
  }
  auto wanted = WantedMembers();
  FindInListing(listing.members, wanted);
  if (!wanted.front().found) {
    disc.problems.push_back("no " + std::string(kIndexMember) + " in the archive");
    return disc;
  }

  // Members in the archive's order, as one run of unzip gives them; the
  // ones too large to be read are named instead.
  std::vector<platform::ArchiveMember> to_read;
  std::vector<std::size_t> slot_of;  // the wanted slot of each member read
  for (const auto& member : listing.members) {
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
      if (!wanted[slot].found || wanted[slot].found->name != member.name) continue;
      if (member.size_bytes > wanted[slot].max_bytes) {
        disc.problems.push_back(TooLarge(wanted[slot]));
        if (slot == 0) return disc;
      } else {
        to_read.push_back(member);
        slot_of.push_back(slot);
      }
      break;
    }
  }
  const auto contents = reader.ReadMembers(archive_path, to_read);

  for (std::size_t i = 0; i < contents.size(); ++i) {
    if (slot_of[i] == 0) LoadIndex(contents[i], disc);
  }
  if (!disc.has_index) return disc;
  for (std::size_t n = 1; n <= kIndexLines; ++n) {
    if (!wanted[n].found) disc.listings[n] = std::string();  // not in the archive: empty
  }
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::size_t n = slot_of[i];
    if (n == 0) continue;
    if (contents[i].bytes) {
      disc.listings[n] = contents[i].bytes;
    } else {
      disc.problems.push_back(wanted[n].file_name + ": " + contents[i].problem);
    }
  }
  return disc;
}

}  // namespace vellum::catalogue
