#include "catalogue/disc_reader.hpp"

#include <cstdint>
#include <optional>

#include "catalogue/listing_record.hpp"
#include "format/index_reader.hpp"
#include "format/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "text/letter_case.hpp"

namespace vellum::catalogue {
namespace {

using platform::ArchiveMember;
using platform::MemberContents;
using platform::MemberToRead;

// The members a disc's search needs: the index (slot 0), the listings, then
// the table of whole file names (kNamesSlot), which not every archive has.
struct Wanted {
  std::string file_name;  // as the catalogue names it
  std::uint64_t max_bytes;
  std::optional<ArchiveMember> found;  // as the archive lists it
};

constexpr std::size_t kNamesSlot = format::kIndexLines + 1;

std::vector<Wanted> WantedMembers() {
  std::vector<Wanted> wanted{{std::string(format::kIndexFileName), platform::kMaxIndexBytes, {}}};
  for (std::int16_t n = 1; n <= format::kIndexLines; ++n) {
    wanted.push_back({format::ListingFileName(n), platform::kMaxMemberBytes - 1, {}});
  }
  wanted.push_back({std::string(format::kFileNamesFileName), platform::kMaxMemberBytes, {}});
  return wanted;
}

// The archive's own name for each wanted member: the first member at the
// archive's top level with that name in any letter case.
void FindInListing(const std::vector<ArchiveMember>& listed, std::vector<Wanted>& wanted) {
  for (const auto& member : listed) {
    for (auto& w : wanted) {
      if (!w.found && text::SameIgnoringCase(member.name, w.file_name)) w.found = member;
    }
  }
}

std::string TooLarge(const Wanted& w) {
  return w.file_name + ": " +
         (w.file_name == format::kIndexFileName
              ? std::string(kIndexTooLarge)
              : std::string(platform::msg::kOverflow) + " (more than " +
                    std::to_string(format::kMaxRecords) + " records)");
}

// Hands members over to the visitor as they come: the index and the table of
// names first, so listings that come before them wait for them.
class Delivery final : public platform::ArchiveReader::MemberSink {
 public:
  Delivery(const std::vector<Wanted>& wanted, std::vector<std::size_t> slot_of,
           DiscVisitor& visitor)
      : wanted_(wanted),
        slot_of_(std::move(slot_of)),
        visitor_(visitor),
        names_due_(wanted[kNamesSlot].found.has_value()) {}

  void Take(std::size_t index, MemberContents contents) override {
    const std::size_t slot = slot_of_[index];
    if (contents.too_large) {
      Problem(slot, TooLarge(wanted_[slot]));
    } else if (!contents.bytes) {
      Problem(slot, wanted_[slot].file_name + ": " + contents.problem);
    } else if (slot == 0) {
      LoadIndex(*contents.bytes);
    } else if (slot == kNamesSlot) {
      names_ = format::ReadFileNames(*contents.bytes);
    } else if (Ready()) {
      visitor_.Listing(static_cast<std::int16_t>(slot), *contents.bytes);
    } else {
      waiting_.emplace_back(slot, std::move(*contents.bytes));
    }
    if (slot == kNamesSlot) {
      // Without its table (it could not be read), files go by their records.
      names_due_ = false;
      if (has_index_) HandOverWaiting();
    }
  }

  void Finish(std::vector<std::string>& problems) {
    if (has_index_ && names_due_) {
      names_due_ = false;
      HandOverWaiting();
    }
    if (has_index_) {
      for (std::size_t n = 1; n <= format::kIndexLines; ++n) {
        if (!wanted_[n].found) visitor_.Listing(static_cast<std::int16_t>(n), {});
      }
    }
    problems.insert(problems.end(), problems_.begin(), problems_.end());
  }

 private:
  // Without the index no listing is searched, so only its own fault counts.
  void Problem(std::size_t slot, std::string problem) {
    if (slot == 0 || has_index_) {
      problems_.push_back(std::move(problem));
    } else {
      waiting_problems_.push_back(std::move(problem));
    }
  }

  void LoadIndex(const std::string& bytes) {
    std::array<std::string, 100> table;
    if (format::ReadIndexLines(bytes, table) < format::kIndexLines) {
      problems_.push_back(std::string(format::kIndexFileName) + ": " +
                          std::string(platform::msg::kInputPastEnd));
      return;
    }
    has_index_ = true;
    visitor_.Index(table);
    problems_.insert(problems_.end(), waiting_problems_.begin(), waiting_problems_.end());
    waiting_problems_.clear();
    if (!names_due_) HandOverWaiting();
  }

  bool Ready() const { return has_index_ && !names_due_; }

  // The listings that came before the index and the table, once both are in.
  void HandOverWaiting() {
    if (!names_.empty()) visitor_.FileNames(names_);
    for (const auto& [slot, listing] : waiting_) {
      visitor_.Listing(static_cast<std::int16_t>(slot), listing);
    }
    waiting_.clear();
  }

  const std::vector<Wanted>& wanted_;
  const std::vector<std::size_t> slot_of_;
  DiscVisitor& visitor_;
  bool has_index_ = false;
  bool names_due_;  // the archive lists the table, which has not come yet
  format::FileNameTable names_;
  std::vector<std::pair<std::size_t, std::string>> waiting_;  // listings before the index
  std::vector<std::string> waiting_problems_;                 // and their faults
  std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> ReadDiscCatalogue(platform::ArchiveReader& reader,
                                           std::string_view archive_path, DiscVisitor& visitor) {
  std::vector<std::string> problems;
  const auto listing = reader.ListMembers(archive_path);
  if (!listing.problem.empty()) return {listing.problem};
  auto wanted = WantedMembers();
  FindInListing(listing.members, wanted);
  if (!wanted.front().found) return {"no " + std::string(format::kIndexMember) + " in the archive"};

  // Members in the archive's order, as one run of unzip gives them. (One
  // that the archive lists as larger than it may be is read on its own,
  // which stops at its limit: sizes can lie either way.)
  std::vector<MemberToRead> to_read;
  std::vector<std::size_t> slot_of;  // the wanted slot of each member read
  std::vector<bool> taken(wanted.size(), false);
  for (const auto& member : listing.members) {
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
      // A name the archive holds twice is read once (unzip then gives both
      // copies, which the sizes show).
      if (taken[slot] || !wanted[slot].found || wanted[slot].found->name != member.name) continue;
      taken[slot] = true;
      to_read.push_back({member, wanted[slot].max_bytes});
      slot_of.push_back(slot);
      break;
    }
  }
  Delivery delivery(wanted, std::move(slot_of), visitor);
  reader.ReadMembers(archive_path, to_read, delivery);
  delivery.Finish(problems);
  return problems;
}

}  // namespace vellum::catalogue
