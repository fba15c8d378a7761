// The record count of a listing file, as the viewer takes it: the format's
// count, with a listing past the record limit a fatal "Overflow"; and the
// message for an index past its cap.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/listing_record.hpp"

namespace vellum::catalogue {

// format::CountRecords, throwing FatalError("Overflow") past kMaxRecords
// (a file of 2,686,935 bytes and more).
std::int16_t RecordCount(std::uint64_t length_bytes);

// The message for an index beyond platform::kMaxIndexBytes.
inline constexpr std::string_view kIndexTooLarge = "Index too large";

}  // namespace vellum::catalogue
