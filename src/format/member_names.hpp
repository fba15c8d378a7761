// The discs and the names of the catalogue's files: the archive of a disc,
// the index of its 99 directories, the listing file of a directory, the
// tagged-lines file, and the two arguments unzip is given to get a member out
// of an archive.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellum::format {

inline constexpr std::string_view kIndexMember = "index.cdr";  // as named to unzip
inline constexpr std::string_view kIndexFileName = "INDEX.CDR";
// The catalogue builder's record of each directory's folder path from the
// disc's root, in the index's form (IndexFileBytes); only the web site's
// links to files read it, never the viewer.
inline constexpr std::string_view kFolderPathsFileName = "PATHS.CDR";
inline constexpr std::string_view kUserListName = "User.lst";

// The discs of the collection, and the directories of each (the index's
// lines, the listings 01.CDR to 99.CDR).
inline constexpr std::array<std::int16_t, 2> kDiscs = {1, 2};
inline constexpr int kDirectories = 99;

// The last character of the number's decimal text: '1' for disc 1.
char DiscDigit(std::int16_t disc);

// "CD-ROM-" + disc digit: "CD-ROM-1".
std::string DiscName(std::int16_t disc);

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

}  // namespace vellum::format
