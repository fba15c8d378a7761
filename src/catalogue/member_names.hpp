// The names of the catalogue's files: the archive of a disc, the listing file
// of a directory, the index, the tagged-lines file, and the two arguments
// unzip is given to get a member out of an archive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellum::catalogue {

inline constexpr std::string_view kIndexMember = "index.cdr";  // as named to unzip
inline constexpr std::string_view kIndexFileName = "INDEX.CDR";
inline constexpr std::string_view kUserListName = "User.lst";
// The message for an index beyond platform::kMaxIndexBytes.
inline constexpr std::string_view kIndexTooLarge = "Index too large";

// The last character of the number's decimal text: '1' for disc 1.
char DiscDigit(std::int16_t disc);

// "ROM" + disc digit + ".DTA": "ROM1.DTA".
std::string ArchiveName(std::int16_t disc);

// Two digits and ".CDR": 1 -> "01.CDR", 10 -> "10.CDR", 99 -> "99.CDR".
std::string ListingFileName(std::int16_t directory_no);

struct UnzipArguments {
  std::string archive;
  std::string member;
  bool operator==(const UnzipArguments&) const = default;
};

// {"ROM1.DTA", "index.cdr"} for disc 1.
UnzipArguments IndexUnzipArguments(std::int16_t disc);
// {"ROM2.DTA", "07.CDR"} for disc 2, directory 7.
UnzipArguments ListingUnzipArguments(std::int16_t disc, std::int16_t directory_no);

}  // namespace vellum::catalogue
