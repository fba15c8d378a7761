/*
 * Turns a missing count into a fatal overflow, so callers get a plain number.
 */
#include "catalogue/listing_record.hpp"

#include "platform/fatal_error.hpp"

namespace vellum::catalogue {

std::int16_t RecordCount(std::uint64_t length_bytes) {
  const auto count = format::CountRecords(length_bytes);
  if (!count) throw platform::FatalError(platform::msg::kOverflow);
  return *count;
}

}  // namespace vellum::catalogue
