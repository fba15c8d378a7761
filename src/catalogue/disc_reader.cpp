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

DiscListings::DiscListings(platform::ArchiveReader& reader, std::string archive_path)
    : reader_(reader),
      archive_path_(std::move(archive_path)),
      zip_(platform::ZipArchive::Open(archive_path_)) {
  if (zip_) {
    for (const auto& entry : zip_->entries()) members_.push_back(entry.listed);
  } else {
    auto listing = reader_.ListMembers(archive_path_);
    if (!listing.problem.empty()) {
      problems_.push_back(std::move(listing.problem));
      return;
    }
    members_ = std::move(listing.members);
  }
  // As FindInListing: the first member of each name, in any letter case.
  for (auto& wanted : WantedMembers()) {
    slots_.push_back({std::move(wanted.file_name), wanted.max_bytes, std::nullopt});
  }
  for (std::size_t at = 0; at < members_.size(); ++at) {
    for (auto& slot : slots_) {
      if (!slot.member && text::SameIgnoringCase(members_[at].name, slot.file_name)) {
        slot.member = at;
      }
    }
  }
  const auto& index = slots_.front();
  if (!index.member) {
    problems_.push_back("no " + std::string(format::kIndexMember) + " in the archive");
    return;
  }
  const auto read = ReadMember(index);
  if (auto problem = Problem(index, read)) {
    problems_.push_back(std::move(*problem));
  } else if (format::ReadIndexLines(*read.bytes, directory_table_) < format::kIndexLines) {
    problems_.push_back(std::string(format::kIndexFileName) + ": " +
                        std::string(platform::msg::kInputPastEnd));
  } else {
    has_index_ = true;
    ReadFileNames();
  }
}

// Without its table (it could not be read), files go by their records.
void DiscListings::ReadFileNames() {
  const auto& slot = slots_[kNamesSlot];
  if (!slot.member) return;
  const auto read = ReadMember(slot);
  if (auto problem = Problem(slot, read)) {
    member_problems_.emplace_back(*slot.member, std::move(*problem));
  } else {
    file_names_ = format::ReadFileNames(*read.bytes);
  }
}

DiscListings::Scanned DiscListings::Scan(std::int16_t directory_no, ListingBytes& bytes) const {
  const auto& slot = slots_.at(static_cast<std::size_t>(directory_no));
  if (!slot.member) return {};
  const std::size_t order = *slot.member;
  if (zip_) {
    const auto outcome = zip_->Stream(zip_->entries()[order], slot.max_bytes,
                                      [&bytes](std::string_view chunk) { bytes.Take(chunk); });
    if (outcome == platform::ZipStream::kChecked) return {std::nullopt, order};
    bytes.Restart();
    if (outcome == platform::ZipStream::kTooLarge) {
      return {TooLarge({slot.file_name, slot.max_bytes, {}}), order};
    }
  }
  const auto read = ReadWithUnzip(slot);
  if (auto problem = Problem(slot, read)) return {std::move(problem), order};
  bytes.Take(*read.bytes);
  return {std::nullopt, order};
}

std::uint64_t DiscListings::ListedSize(std::int16_t directory_no) const {
  const auto& slot = slots_.at(static_cast<std::size_t>(directory_no));
  return slot.member ? members_[*slot.member].size_bytes : 0;
}

platform::MemberContents DiscListings::ReadMember(const Slot& slot) const {
  if (zip_) {
    if (auto read = zip_->Read(zip_->entries()[*slot.member], slot.max_bytes)) {
      return std::move(*read);
    }
  }
  return ReadWithUnzip(slot);
}

// unzip's own run for this member: it reads what the zip reader does not,
// and says what is wrong with the rest.
platform::MemberContents DiscListings::ReadWithUnzip(const Slot& slot) const {
  struct Keep final : platform::ArchiveReader::MemberSink {
    void Take(std::size_t, MemberContents got) override { contents = std::move(got); }
    MemberContents contents;
  } keep;
  keep.contents.name = slot.file_name;
  keep.contents.problem = "not read";
  reader_.ReadMembers(archive_path_, {{members_[*slot.member], slot.max_bytes}}, keep);
  return std::move(keep.contents);
}

std::optional<std::string> DiscListings::Problem(const Slot& slot,
                                                 const platform::MemberContents& read) const {
  if (read.too_large) return TooLarge({slot.file_name, slot.max_bytes, {}});
  if (!read.bytes) return slot.file_name + ": " + read.problem;
  return std::nullopt;
}

}  // namespace vellum::catalogue
