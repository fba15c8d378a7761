/*
 * Turns the fixed-size records of an open file into listing records, singly or as a run, and
 * derives their count from the file's length.
 */
#include "catalogue/listing_file.hpp"

namespace vellum::catalogue {

std::int16_t ListingFile::RecordCount() const { return catalogue::RecordCount(file_.Length()); }

format::ListingRecord ListingFile::ReadRecord(std::int32_t record_no) const {
  const auto bytes = file_.ReadRecord(record_no);
  return format::ListingRecord::FromBytes({bytes.data(), bytes.size()});
}

std::vector<format::ListingRecord> ListingFile::ReadRecords(std::int32_t first_record_no,
                                                            int count) const {
  const std::string bytes = file_.ReadRecords(first_record_no, count);
  std::vector<format::ListingRecord> records;
  records.reserve(static_cast<std::size_t>(count));
  // Follows the bytes returned, not `count`: 246 bytes give records at 0, 82 and 164.
  for (std::size_t at = 0; at < bytes.size(); at += format::kRecordSize) {
    records.push_back(
        format::ListingRecord::FromBytes(std::string_view(bytes).substr(at, format::kRecordSize)));
  }
  return records;
}

}  // namespace vellum::catalogue
