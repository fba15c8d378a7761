#include "catalogue/listing_file.hpp"

namespace vellum::catalogue {

std::int16_t ListingFile::RecordCount() const { return catalogue::RecordCount(file_.Length()); }

ListingRecord ListingFile::ReadRecord(std::int32_t record_no) const {
  const auto bytes = file_.ReadRecord(record_no);
  return ListingRecord::FromBytes({bytes.data(), bytes.size()});
}

}  // namespace vellum::catalogue
