/*
 * Turns an entry's place in its run into a listing-wide record number, the key for the name
 * lookup.
 */
#include "catalogue/file_names.hpp"

namespace vellum::catalogue {
std::string_view EntryFileName(const format::FileNameTable& names, std::int16_t directory_no,
                               std::span<const std::string_view> record_texts,
                               const ListingEntry& entry, std::size_t records_before) {
  if (!entry.is_file()) return {};
  // first_record counts from 0 within the run, the table from 1: 64 records before and
  // first_record 2 give 67.
  const auto record_number = static_cast<std::int32_t>(records_before + entry.first_record + 1);
  if (const auto whole = names.Find(directory_no, record_number)) return *whole;
  return FileName(record_texts[entry.first_record]);
}

}  // namespace vellum::catalogue
