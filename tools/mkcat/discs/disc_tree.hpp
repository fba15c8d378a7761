// What the tool reads from the disc's folder tree: which folders become the
// catalogue's directories, and what one folder holds. Entries whose names
// begin with "." are hidden on Linux and never part of a disc's collection;
// symbolic links are never followed (a link may point out of the disc, to
// itself, or nowhere). Names are compared as DOS does, ASCII letters without
// regard to case, and sorted that way (then by their bytes). A disc mounted
// without ISO 9660 name translation (mount -o map=off) shows names as the
// disc holds them, "XWING.ZIP;1" and "README.;1": the catalogue shows and
// matches them as DOS does, "XWING.ZIP" and "README" (ListedName).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/build_error.hpp"
#include "base/build_report.hpp"
#include "discs/disc_source.hpp"
#include "format/member_names.hpp"

namespace vellum::mkcat {

inline constexpr auto kMaxDirectories = static_cast<std::size_t>(format::kDirectories);

// A name as DOS shows it: without an ISO 9660 version (";" and 1 to 5
// digits at the end) and without the "." that ends a name with no extension
// ("README.;1" and "DOCS." are README and DOCS). Other names are as they are.
std::string ListedName(const std::string& disc_name);

// ListedName of each part of a path from the disc's root ("GAMES/DOCS.").
std::string ListedPath(const std::string& relative);

// One directory of the catalogue: its folder's path from the disc's root
// ("" for the root, "CPM/UTILS"), the name its
// index line shows (the disc's bytes, not yet CP437), whether it lists only
// the folder's own files or its whole tree, and whether the folder's own
// files stand under a heading too (when the shown name is not the path).
// A directory of several top-level folders (--group) names them in
// `members`, each listed under its heading, and has no folder of its own.
struct DirectorySlot {
  std::string relative;
  std::string display_name;
  bool top_only = false;
  bool heading_first = false;
  std::vector<std::string> members;
};

// The top-level folders of the disc in name order; each shows its own name.
std::vector<DirectorySlot> TopLevelFolders(DiscSource& disc);

// The folders named by an area list, in its order, one a line:
//   FOLDER<TAB>NAME          any folder name, blanks included
//   FOLDER   NAME            a path without blanks, blanks, the name
//   FOLDER                   shown by its path
// FOLDER is a path from the disc's root in DOS or Unix form ("\cpm\utils",
// "CPM/UTILS"; "\" alone is the root), found without regard to letter case.
// Empty lines are skipped. Throws BuildError for a folder that is missing,
// not a folder, outside the disc (".."), or listed twice.
std::vector<DirectorySlot> FoldersFromList(DiscSource& disc,
                                           const std::filesystem::path& list_file);

// A folder opened from the disc's root, held open while it is used: the
// root itself is the source's.
struct OpenedFolder {
  std::unique_ptr<DiscFolder> owned;
  DiscFolder* folder = nullptr;
};

// The folder at `relative` from the disc's root ("" for the root), opened
// folder by folder from the root. Throws UnreadableFolder.
OpenedFolder OpenRelative(DiscSource& disc, const std::string& relative);

// At most 99 slots: more is an error that says why there are too many
// (`too_many`, which the caller words), unless `first_99` allows keeping
// the first 99.
void LimitToIndex(std::vector<DirectorySlot>& slots, bool first_99, const std::string& too_many);

struct DiscFile {
  std::string name;       // the disc's bytes as listed: ListedName
  std::string disc_name;  // the disc's bytes as the folder holds them
  std::uint64_t size_bytes = 0;
  std::time_t modified = 0;
};

struct LeftOutEntry {
  std::string name;  // the disc's bytes
  LeftOutReason reason;
  std::string detail;  // kDamaged: what is damaged
};

struct FolderContents {
  // In name order, FILES.BBS and DESCRIPT.ION left out; of the versions of
  // one name only the highest.
  std::vector<DiscFile> files;
  std::vector<std::string> sub_folders;  // in name order, hidden ones left out
  std::vector<std::string> hidden_folders;
  std::vector<LeftOutEntry> left_out;  // hidden files, links, special files, older versions
  // Names (as the folder holds them) of its description lists.
  std::optional<std::string> files_bbs;
  std::optional<std::string> descript_ion;
  std::optional<std::string> index_file;  // 00-INDEX.TXT and kin; also in `files`
};

// What `folder` itself holds, found without regard to case for the
// description files; sub-folders are named, not entered. Throws
// UnreadableFolder when the folder cannot be read.
FolderContents ScanFolder(DiscFolder& folder);

}  // namespace vellum::mkcat
