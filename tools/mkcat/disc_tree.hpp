// What the tool reads from the disc's folder tree: which folders become the
// catalogue's directories, and the files of one folder. Entries whose names
// begin with "." are hidden on Linux and never part of a disc's collection;
// they are skipped. Names are compared as DOS does, ASCII letters without
// regard to case, and sorted that way (then by their bytes).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellum::mkcat {

inline constexpr std::size_t kMaxDirectories = 99;

// One directory of the catalogue: the folder its listing is made from and
// the name its index line shows (the disc's bytes, not yet CP437).
struct DirectorySlot {
  std::filesystem::path folder;
  std::string display_name;
};

// The top-level folders of `disc_root` in name order; each shows its own name.
std::vector<DirectorySlot> TopLevelFolders(const std::filesystem::path& disc_root);

// The folders named by a list file, in its order: one folder (relative to
// `disc_root`) per line, optionally followed by a TAB and the name to show.
// Empty lines are skipped. Throws BuildError for a folder that is missing,
// not a folder, or outside the disc (an absolute path or "..").
std::vector<DirectorySlot> FoldersFromList(const std::filesystem::path& disc_root,
                                           const std::filesystem::path& list_file);

// At most 99 slots: more is an error naming how many, unless `first_99`
// allows keeping the first 99.
void LimitToIndex(std::vector<DirectorySlot>& slots, bool first_99);

struct DiscFile {
  std::string name;  // the disc's bytes
  std::filesystem::path path;
  std::uint64_t size_bytes = 0;
  std::time_t modified = 0;
};

struct FolderContents {
  std::vector<DiscFile> files;  // in name order, description files left out
  std::optional<std::filesystem::path> files_bbs;
  std::optional<std::filesystem::path> descript_ion;
};

// The regular files of `folder` itself (subfolders are not entered), with the
// folder's FILES.BBS and DESCRIPT.ION found without regard to case. Throws
// BuildError when the folder cannot be read.
FolderContents ScanFolder(const std::filesystem::path& folder);

// Reads a whole file. Throws BuildError naming it when it cannot.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace vellum::mkcat
