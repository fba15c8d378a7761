#include "catalogue/file_names.hpp"

#include <optional>

#include "text/letter_case.hpp"

namespace vellum::catalogue {
namespace {

class KeepMember final : public platform::ArchiveReader::MemberSink {
 public:
  void Take(std::size_t, platform::MemberContents contents) override {
    bytes = std::move(contents.bytes);
  }
  std::optional<std::string> bytes;
};

}  // namespace

format::FileNameTable ReadDiscFileNames(platform::ArchiveReader& reader,
                                        std::string_view archive_path) {
  const auto listing = reader.ListMembers(archive_path);
  for (const auto& member : listing.members) {
    if (!text::SameIgnoringCase(member.name, format::kFileNamesFileName)) continue;
    KeepMember kept;
    reader.ReadMembers(archive_path, {{member, platform::kMaxMemberBytes}}, kept);
    if (!kept.bytes) return {};
    return format::ReadFileNames(*kept.bytes);
  }
  return {};
}

std::string_view EntryFileName(const format::FileNameTable& names, std::int16_t directory_no,
                               std::span<const std::string_view> record_texts,
                               const ListingEntry& entry) {
  if (!entry.is_file()) return {};
  const auto record_number = static_cast<std::int32_t>(entry.first_record + 1);
  if (const auto whole = names.Find(directory_no, record_number)) return *whole;
  return FileName(record_texts[entry.first_record]);
}

}  // namespace vellum::catalogue
