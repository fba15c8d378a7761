#include "discs/disc_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "base/build_error.hpp"
#include "base/text.hpp"
#include "base/unique_fd.hpp"
#include "discs/list_file.hpp"
#include "text/letter_case.hpp"

namespace fs = std::filesystem;

namespace vellum::mkcat {
namespace {

// By the names' capitals (compared as unsigned bytes, as std::string's
// order is), then by the names themselves. Compared in place: a folder's
// sort makes n log n comparisons, which must not each copy two names.
bool NameBefore(const std::string& a, const std::string& b) {
  const auto upper_byte = [](char c) { return static_cast<unsigned char>(text::UpperCase(c)); };
  const auto common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto ua = upper_byte(a[i]);
    const auto ub = upper_byte(b[i]);
    if (ua != ub) return ua < ub;
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

bool IsHidden(const std::string& name) { return name.starts_with('.'); }

// The area list is the sysop's own file, so a symbolic link to it is
// followed; it is read with the description lists' cap all the same, so a
// wrong file given as the list cannot take the memory.
std::string ReadAreaList(const fs::path& list_file) {
  UniqueFd fd(::open(list_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) throw UnreadableFile(list_file.string(), "cannot open", errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw UnreadableFile(list_file.string(), "cannot read", errno);
  if (!S_ISREG(info.st_mode)) throw UnreadableFile(list_file.string(), "cannot read", EINVAL);
  auto list = ReadListFile(fd.get(), list_file);
  if (list.too_large) {
    throw BuildError("the area list " + list_file.string() + " is too large to read (over " +
                     std::to_string(kMaxListBytes >> 20) + " MiB)");
  }
  return std::move(list.bytes);
}

// An area list as a DOS program reads it: up to a Ctrl-Z, without a UTF-8
// byte-order mark.
std::string AreaListText(const fs::path& list_file) {
  auto text = ReadAreaList(list_file);
  text.resize(std::min(text.size(), text.find('\x1A')));
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// Puts one entry of a folder where it belongs.
void Sort(FolderContents& contents, DiscEntry entry) {
  auto& name = entry.name;
  if (entry.kind == EntryKind::kSymbolicLink) {
    contents.left_out.push_back({std::move(name), LeftOutReason::kSymbolicLink, {}});
  } else if (entry.kind == EntryKind::kFolder) {
    (IsHidden(name) ? contents.hidden_folders : contents.sub_folders).push_back(std::move(name));
  } else if (entry.kind != EntryKind::kFile) {
    contents.left_out.push_back({std::move(name), LeftOutReason::kNotRegular, {}});
  } else if (IsHidden(name)) {
    contents.left_out.push_back({std::move(name), LeftOutReason::kHidden, {}});
  } else if (!entry.damage.empty()) {
    contents.left_out.push_back({std::move(name), LeftOutReason::kDamaged, entry.damage});
  } else {
    auto listed = entry.versioned_name ? ListedName(name) : name;
    contents.files.push_back({std::move(listed), name, entry.size_bytes, entry.modified});
  }
}

// Where the digits of an ISO 9660 version at the end of `name` (";1")
// begin; npos when there are none.
std::size_t VersionStart(std::string_view name) {
  const auto semicolon = name.rfind(';');
  if (semicolon == std::string_view::npos || semicolon == 0) return std::string_view::npos;
  const auto digits = name.size() - semicolon - 1;
  if (digits == 0 || digits > 5) return std::string_view::npos;
  for (char c : name.substr(semicolon + 1)) {
    if (c < '0' || c > '9') return std::string_view::npos;
  }
  return semicolon + 1;
}

unsigned long Version(std::string_view disc_name) {
  const auto start = VersionStart(disc_name);
  return start == std::string_view::npos ? 0 : std::stoul(std::string(disc_name.substr(start)));
}

// Sorts the files by name, the highest version of a name first, and leaves
// the other versions out.
void KeepHighestVersions(FolderContents& contents) {
  auto& files = contents.files;
  std::sort(files.begin(), files.end(), [](const DiscFile& a, const DiscFile& b) {
    if (a.name != b.name) return NameBefore(a.name, b.name);
    return Version(a.disc_name) > Version(b.disc_name);
  });
  std::vector<DiscFile> kept;
  for (auto& file : files) {
    if (!kept.empty() && kept.back().name == file.name) {
      contents.left_out.push_back({file.disc_name, LeftOutReason::kOlderVersion, {}});
    } else {
      kept.push_back(std::move(file));
    }
  }
  files = std::move(kept);
}

// The index files discs and FTP mirrors carry (matched in any case:
// 00Index, 00index.txt, Index), in the order one is read where a folder
// holds several. An index file is read as a list only where it describes a
// file of its folder (DIRS.TXT is as often a list of something else).
constexpr auto kIndexFileNames =
    std::to_array<std::string_view>({"00-INDEX.TXT", "00_INDEX.TXT", "00INDEX.TXT", "00-INDEX",
                                     "00_INDEX", "00INDEX", "INDEX.TXT", "INDEX", "DIRS.TXT"});

bool IsNamed(const DiscFile& file, std::string_view upper_name) {
  return std::equal(file.name.begin(), file.name.end(), upper_name.begin(), upper_name.end(),
                    [](char c, char upper) { return text::UpperCase(c) == upper; });
}

// Takes the description list named `upper_name` out of `files` (in name
// order). Where letter case tells two apart (FILES.BBS and files.bbs), the
// first is read and the other stays a file like any other.
std::optional<std::string> TakeList(std::vector<DiscFile>& files, std::string_view upper_name) {
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const DiscFile& file) { return IsNamed(file, upper_name); });
  if (it == files.end()) return std::nullopt;
  auto name = it->disc_name;
  files.erase(it);
  return name;
}

// The index file read where a folder holds several: the first by
// kIndexFileNames, then by name.
std::optional<std::string> ChooseIndexFile(const std::vector<DiscFile>& files) {
  for (const auto upper_name : kIndexFileNames) {
    for (const auto& file : files) {
      if (IsNamed(file, upper_name)) return file.disc_name;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> PathParts(const std::string& written);
std::optional<std::string> FindFolder(DiscSource& disc, const std::vector<std::string>& parts);

// An area-list line as the path written and the name to show (may be empty).
std::pair<std::string, std::string> SplitAreaLine(DiscSource& disc, const std::string& line) {
  const auto tab = line.find('\t');
  if (tab != std::string::npos) {
    return {std::string(TrimBlanks(line.substr(0, tab))), line.substr(tab + 1)};
  }
  const std::string whole(TrimBlanks(line));
  // A folder whose name has blanks, written without a name to show.
  const auto parts = PathParts(whole);
  try {
    if (parts && FindFolder(disc, *parts)) return {whole, ""};
  } catch (const UnreadableFolder&) {
    // Then it is read as a path and a name; the path's own lookup names why.
  }
  const auto blank = whole.find(' ');
  if (blank == std::string::npos) return {whole, ""};
  return {whole.substr(0, blank), std::string(TrimBlanks(whole.substr(blank)))};
}

// The folder names of a written path: "\\cpm\\utils", "/cpm/utils/" and
// "CPM/UTILS" all give {cpm, utils}; "\\" alone gives none (the root).
// Nothing for a path that steps out with "..".
std::optional<std::vector<std::string>> PathParts(const std::string& written) {
  std::string path = written;
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::vector<std::string> parts;
  std::istringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    parts.push_back(part);
  }
  return parts;
}

// The folder of the disc named by `parts`, each found without regard to
// case (an exact match first), as a path from the root; nothing when one is
// missing. Symbolic links are not followed.
std::optional<std::string> FindFolder(DiscSource& disc, const std::vector<std::string>& parts) {
  std::string relative;
  std::unique_ptr<DiscFolder> opened;
  DiscFolder* folder = &disc.Root();
  for (const auto& part : parts) {
    const auto names = ScanFolder(*folder).sub_folders;
    auto found = std::find(names.begin(), names.end(), part);
    if (found == names.end()) {
      found = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
        return text::UpperCase(name) == text::UpperCase(part) ||
               text::UpperCase(ListedName(name)) == text::UpperCase(ListedName(part));
      });
    }
    if (found == names.end()) return std::nullopt;
    relative += (relative.empty() ? "" : "/") + *found;
    opened = folder->OpenFolder(*found);
    folder = opened.get();
  }
  return relative;
}

}  // namespace

std::string ListedName(const std::string& disc_name) {
  std::string name = disc_name;
  const auto version = VersionStart(name);
  if (version != std::string::npos) name.erase(version - 1);
  if (name.size() > 1 && name.back() == '.' && name.find_first_not_of('.') != std::string::npos) {
    name.pop_back();
  }
  return name;
}

std::string ListedPath(const std::string& relative) {
  std::string path;
  std::istringstream in(relative);
  for (std::string part; std::getline(in, part, '/');) {
    if (!path.empty()) path += '/';
    path += ListedName(part);
  }
  return path;
}

std::vector<DirectorySlot> TopLevelFolders(DiscSource& disc) {
  std::vector<DirectorySlot> slots;
  for (const auto& name : ScanFolder(disc.Root()).sub_folders) {
    slots.push_back({name, ListedName(name), false, false, {}});
  }
  return slots;
}

OpenedFolder OpenRelative(DiscSource& disc, const std::string& relative) {
  OpenedFolder opened{nullptr, &disc.Root()};
  std::istringstream in(relative);
  for (std::string part; std::getline(in, part, '/');) {
    opened.owned = opened.folder->OpenFolder(part);
    opened.folder = opened.owned.get();
  }
  return opened;
}

std::vector<DirectorySlot> FoldersFromList(DiscSource& disc, const fs::path& list_file) {
  std::vector<DirectorySlot> slots;
  int line_no = 0;
  for (const auto& line : Lines(AreaListText(list_file))) {
    ++line_no;
    if (TrimBlanks(line).empty()) continue;
    const std::string where = list_file.string() + " line " + std::to_string(line_no) + ": ";
    const auto [written, shown] = SplitAreaLine(disc, line);
    const auto parts = PathParts(written);
    if (!parts) throw BuildError(where + "\"" + written + "\" is not a folder inside the disc");
    std::optional<std::string> relative;
    try {
      relative = FindFolder(disc, *parts);
    } catch (const UnreadableFolder& e) {
      throw BuildError(where + e.what());
    }
    if (!relative) {
      throw BuildError(where + "no folder \"" + written + "\" on the disc");
    }
    // A folder listed twice would have its files in two listings.
    for (const auto& slot : slots) {
      if (slot.relative == *relative) {
        throw BuildError(where + "\"" + written + "\" is listed before");
      }
    }
    // The root's listing needs no heading to say where its files are.
    const bool heading_first = !shown.empty() && !relative->empty();
    slots.push_back({*relative, shown.empty() ? written : shown, false, heading_first, {}});
  }
  return slots;
}

void LimitToIndex(std::vector<DirectorySlot>& slots, bool first_99, const std::string& too_many) {
  if (slots.size() <= kMaxDirectories) return;
  if (!first_99) throw BuildError(too_many);
  slots.resize(kMaxDirectories);
}

FolderContents ScanFolder(DiscFolder& folder) {
  FolderContents contents;
  for (auto& entry : folder.Entries()) Sort(contents, std::move(entry));
  KeepHighestVersions(contents);
  contents.files_bbs = TakeList(contents.files, "FILES.BBS");
  contents.descript_ion = TakeList(contents.files, "DESCRIPT.ION");
  contents.index_file = ChooseIndexFile(contents.files);
  std::sort(contents.sub_folders.begin(), contents.sub_folders.end(), NameBefore);
  std::sort(contents.hidden_folders.begin(), contents.hidden_folders.end(), NameBefore);
  return contents;
}

}  // namespace vellum::mkcat
