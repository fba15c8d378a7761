// A listing's entries as the site needs them: where each starts and ends,
// the file it names, and the text the search matches, all by the catalogue's
// own listing search, so that the site's search finds what `find` finds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/file_names.hpp"

namespace vellum::web {

// One entry of a listing: a file's first record and its continuations, or a
// record that stands alone (a sub-folder heading, a banner).
struct SiteEntry {
  std::int32_t first_record = 0;  // counted from 0
  std::int32_t records = 1;
  std::string file_name;  // CP437, the whole name; empty when the entry names no file
  // How many bytes from column 1 the first record shows the name in: the
  // whole name's, or its short form's where the catalogue's table of names
  // has the whole one.
  std::size_t shown_name_size = 0;
  std::string shown_text;  // CP437: the text the search matches, records joined
  // CP437: the file name (blanks as "_"), made unique within the listing by "-2", "-3" ...;
  // "line-N" (N its first record, counted from 1) for an entry without one.
  std::string anchor;
  // A file's: its size as the listing shows it and its date (yyyymmdd; 0
  // when the date column holds none).
  std::string size;
  std::int32_t date = 0;
  // A sub-folder heading's record: the piece of the folder's path from the
  // disc's root that it shows (a long path takes several records).
  std::string heading_path;
};

// The entries of a listing file's bytes, in order, covering every record;
// files named by their whole names where `names` has them for directory
// `directory_no`.
std::vector<SiteEntry> SiteEntries(std::string_view listing_bytes,
                                   const format::FileNameTable& names = {},
                                   std::int16_t directory_no = 0);

// A file entry's description, its lines joined (CP437); empty for others.
std::string_view EntryDescription(const SiteEntry& entry);

// The catalogue search's case fold, byte for byte.
const std::array<std::uint8_t, 256>& SearchFoldTable();

}  // namespace vellum::web
