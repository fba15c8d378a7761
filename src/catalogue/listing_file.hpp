// One open listing (a directory's listing file or "User.lst"), read as
// 82-byte records. Closed by its destructor if not before.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "catalogue/listing_record.hpp"
#include "platform/record_file.hpp"

namespace vellum::catalogue {

class ListingFile {
 public:
  ListingFile() = default;  // not open
  explicit ListingFile(platform::RecordFile file) : file_(std::move(file)) {}

  bool is_open() const { return file_.is_open(); }

  // From the file's length alone (no read). Throws FatalError("Overflow") for
  // a file of 2,686,935 bytes or more.
  std::int16_t RecordCount() const;

  // Record `record_no`, counted from 1; past the end it is NUL-filled.
  // Throws FatalError("Bad record number") below 1.
  format::ListingRecord ReadRecord(std::int32_t record_no) const;

  // `count` records from `first_record_no` on, read at once (one system
  // call), each as ReadRecord would give it.
  std::vector<format::ListingRecord> ReadRecords(std::int32_t first_record_no, int count) const;

  // Closing a listing that is not open does nothing.
  void Close() { file_.Close(); }

 private:
  platform::RecordFile file_;
};

}  // namespace vellum::catalogue
