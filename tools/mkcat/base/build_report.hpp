// What one build found and did, counted as it goes by every room that reads
// the disc, for the summary and the --report file.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vellum::mkcat {

// Why an entry of the disc is in no listing.
enum class LeftOutReason {
  kDescriptionFile,  // FILES.BBS, DESCRIPT.ION, an index file that was read
  kHidden,           // a name beginning with ".", or inside such a folder
  kSymbolicLink,
  kNotRegular,    // a device, FIFO or socket
  kOlderVersion,  // "A.TXT;1" beside "A.TXT;2": the highest version is listed
  kListingFull,   // its listing would pass the format's record limit
  kTopOnly,       // below a folder listed with --top-only
  kNotListed,     // in no folder that the area list names
  kPast99,        // in a folder past the index's 99 directories
  kDamaged,       // a damaged image lost it: its data lies past the end, its record is damaged
  kCount
};

// A folder of the disc that could not be read: its path from the root and
// the system's words for why. Its files are in no listing and no count.
struct UnreadableFolderNote {
  std::string path;
  std::string reason;
};

struct BuildReport {
  std::filesystem::path archive;
  bool made_output_dir = false;  // the output folder (and its parents) did not exist
  std::size_t directories = 0;
  std::size_t files = 0;          // files listed
  std::size_t folders = 0;        // folders of the disc below its root, hidden ones aside
  std::size_t files_on_disc = 0;  // regular files and links: listed + left out
  std::array<std::size_t, static_cast<std::size_t>(LeftOutReason::kCount)> left_out{};
  std::size_t duplicates = 0;           // list entries of a name listed before
  std::size_t described_missing = 0;    // list entries of files the disc lacks
  std::vector<std::string> utf8_files;  // description files read as UTF-8, from the root
  // The columns taken off each list's entries: "FILES.BBS in GAMES: size, date (D Mon YY)".
  std::vector<std::string> list_columns;
  std::vector<UnreadableFolderNote> unreadable_folders;
  std::vector<UnreadableFolderNote> unreadable_lists;  // description lists, read as none
  std::size_t replaced_characters = 0;                 // characters that became "?"
  std::size_t shortened_names = 0;                     // names cut to fit their column
  std::size_t archive_descriptions = 0;  // files described by their FILE_ID.DIZ or DESC.SDI
  std::size_t folder_descriptions = 0;   // headings given the description a list has
  std::size_t cut_descriptions = 0;      // descriptions cut at their longest
  std::vector<UnreadableFolderNote> unreadable_archives;  // archives looked into in vain
  // A format whose program is not installed: its archives are listed
  // without descriptions.
  struct MissingTool {
    std::string format;   // "ARJ"
    std::string package;  // the Debian package to install
    std::size_t archives = 0;
  };
  std::vector<MissingTool> missing_tools;
  std::vector<std::string> lists_too_large;  // description lists past the cap, read as none

  std::size_t LeftOut(LeftOutReason reason) const {
    return left_out[static_cast<std::size_t>(reason)];
  }
  // Whether something of the disc could not be read: a folder, a list (also
  // one too large to read), a file a damaged image has lost. A damaged
  // archive is not: it is listed whole, and its damage is its own.
  bool Partial() const {
    return !unreadable_folders.empty() || !unreadable_lists.empty() || !lists_too_large.empty() ||
           LeftOut(LeftOutReason::kDamaged) > 0;
  }
};

}  // namespace vellum::mkcat
