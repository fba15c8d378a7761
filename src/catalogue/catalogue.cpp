/*
 * Moves catalogue data between a disc's archive and the scratch directory. Both extract calls turn
 * their numbers into an archive and member name, then share one unzip step. An index has to be
 * extracted before its table can be loaded, and a successful load removes the file, so loading
 * again needs another extract.
 */
#include "catalogue/catalogue.hpp"

#include <utility>

#include "catalogue/listing_record.hpp"
#include "format/index_reader.hpp"
#include "format/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "platform/record_file.hpp"

namespace vellum::catalogue {

Catalogue::Catalogue(platform::ScratchDir& scratch, platform::Unzipper& unzipper,
                     std::function<void()> after_unpack, std::string archive_dir)
    : scratch_(scratch),
      unzipper_(unzipper),
      after_unpack_(std::move(after_unpack)),
      archive_dir_(std::move(archive_dir)) {}

void Catalogue::RunUnzip(std::string_view archive, std::string_view member) {
  const auto status = unzipper_.Unzip(archive_dir_, archive, member, scratch_);
  // Runs ahead of the checks below, since either throw would skip it.
  if (after_unpack_) after_unpack_();
  // A member that did not come out shows when it is opened; one that came
  // out cut short would pass for a whole one.
  if (status.failed_to_write()) throw platform::FatalError(platform::msg::kDiskFull);
  if (status.cut_at_limit && member == format::kIndexMember)
    throw platform::FatalError(kIndexTooLarge);
}

void Catalogue::ExtractIndex(std::int16_t disc) {
  const auto args = format::IndexUnzipArguments(disc);
  RunUnzip(args.archive, args.member);
}

void Catalogue::LoadDirectoryTable(std::array<std::string, 100>& DirectoryTable) {
  const auto bytes = platform::ReadWholeFile(scratch_.fd(), format::kIndexFileName);
  if (!bytes) throw platform::FatalError(platform::msg::kFileNotFound);
  // Lines go into a local array first, so a short index throws before the caller's table has
  // changed.
  std::array<std::string, 100> lines;
  if (format::ReadIndexLines(*bytes, lines) < format::kIndexLines) {
    throw platform::FatalError(platform::msg::kInputPastEnd);
  }
  for (std::size_t i = 1; i <= format::kIndexLines; ++i) DirectoryTable[i] = std::move(lines[i]);
  platform::RemoveFile(scratch_.fd(), format::kIndexFileName);
}

void Catalogue::ExtractListing(std::int16_t disc, std::int16_t directory_no) {
  const auto args = format::ListingUnzipArguments(disc, directory_no);
  RunUnzip(args.archive, args.member);
}

ListingFile Catalogue::OpenListing(std::string_view name) {
  return ListingFile(platform::RecordFile::Open(scratch_.fd(), name, format::kRecordSize));
}

void Catalogue::DeleteMember(std::string_view name) { platform::RemoveFile(scratch_.fd(), name); }

void Catalogue::WriteUserList(const std::array<std::string, 101>& TaggedList) {
  std::string bytes;
  // Slot 0 is skipped and the first gap ends the list: with slots 1, 2 and 4 filled, only 1 and 2
  // are written.
  for (std::size_t slot = 1; slot < TaggedList.size() && !TaggedList[slot].empty(); ++slot) {
    // No separator is added, so each slot must already hold a full record for OpenListing to split
    // the file correctly.
    bytes += TaggedList[slot];
  }
  platform::ReplaceFile(scratch_.fd(), format::kUserListName, bytes);
}

}  // namespace vellum::catalogue
