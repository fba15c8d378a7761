// Building a disc's catalogue archive from the disc's folder tree: choosing
// the directories, making each one's listing and the disc's index, and
// writing them as ROMn.DTA.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/listing_record.hpp"
#include "mkcat/archive_writer.hpp"
#include "mkcat/disc_tree.hpp"
#include "mkcat/text.hpp"

namespace vellum::mkcat {

// The most records a listing may have (the format's limit).
inline constexpr auto kMaxListingRecords = static_cast<std::size_t>(format::kMaxRecords);

struct BuildOptions {
  std::filesystem::path disc_root;
  int disc_number = 1;  // 1..9: the digit of ROMn.DTA
  std::filesystem::path output_dir = ".";
  std::optional<std::filesystem::path> dirs_file;    // --dirs
  bool first_99 = false;                             // --first-99
  bool top_only = false;                             // --top-only
  bool group = false;                                // --group
  Charset charset = Charset::kAuto;                  // --charset
  std::optional<std::filesystem::path> report_file;  // --report
  bool archive_descriptions = true;                  // off with --no-archive-descriptions
  std::string tool_search_path = "/usr/local/bin:/usr/bin:/bin";  // where arj, unzip ... are
  // Asked between files and before the archive is put in place; true stops
  // the build with Interrupted, leaving nothing behind.
  std::function<bool()> stop_requested;
};

// A folder of the disc that could not be read: its path from the root and
// the system's words for why. Its files are in no listing and no count.
struct UnreadableFolderNote {
  std::string path;
  std::string reason;
};

struct BuildReport {
  std::filesystem::path archive;
  std::size_t directories = 0;
  std::size_t files = 0;          // files listed
  std::size_t folders = 0;        // folders of the disc below its root, hidden ones aside
  std::size_t files_on_disc = 0;  // regular files and links: listed + left out
  std::array<std::size_t, static_cast<std::size_t>(LeftOutReason::kCount)> left_out{};
  std::size_t duplicates = 0;           // list entries of a name listed before
  std::size_t described_missing = 0;    // list entries of files the disc lacks
  std::vector<std::string> utf8_files;  // description files read as UTF-8, from the root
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

// The index line of the directory that lists the files at the disc's root.
inline constexpr const char* kRootName = "(root folder)";

// The format's names (format::ArchiveName, format::ListingFileName) for the
// tool's plain numbers: "ROM1.DTA"; 1 gives "01.CDR", 99 "99.CDR".
std::string ArchiveName(int disc_number);
std::string ListingMemberName(std::size_t directory_number);

// Builds the archive. Throws BuildError (Interrupted when stopped); on any
// error no archive is written or replaced and no staging file is left.
BuildReport BuildCatalogue(const BuildOptions& options);

}  // namespace vellum::mkcat
