// Building a disc's catalogue archive from the disc's folder tree: choosing
// the directories, making each one's listing and the disc's index, and
// writing them as ROMn.DTA.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mkcat/archive_writer.hpp"
#include "mkcat/disc_tree.hpp"

namespace vellum::mkcat {

// The most records a listing may have: the viewer counts them in 16 bits.
inline constexpr std::size_t kMaxListingRecords = 32767;

struct BuildOptions {
  std::filesystem::path disc_root;
  int disc_number = 1;  // 1..9: the digit of ROMn.DTA
  std::filesystem::path output_dir = ".";
  std::optional<std::filesystem::path> dirs_file;  // --dirs
  bool first_99 = false;                           // --first-99
  // Asked between files and before the archive is put in place; true stops
  // the build with Interrupted, leaving nothing behind.
  std::function<bool()> stop_requested;
};

struct BuildReport {
  std::filesystem::path archive;
  std::size_t directories = 0;
  std::size_t files = 0;
  std::size_t replaced_characters = 0;  // characters that became "?"
  std::size_t shortened_names = 0;      // names cut to fit their column
};

// "ROM" + the disc digit + ".DTA".
std::string ArchiveName(int disc_number);

// Two digits and ".CDR": 1 gives "01.CDR", 99 "99.CDR".
std::string ListingMemberName(std::size_t directory_number);

// INDEX.CDR: 99 lines, CR LF each; line i is `names[i - 1]`, or empty.
std::string BuildIndex(const std::vector<std::string>& names);

// Builds the archive. Throws BuildError (Interrupted when stopped); on any
// error no archive is written or replaced and no staging file is left.
BuildReport BuildCatalogue(const BuildOptions& options);

}  // namespace vellum::mkcat
