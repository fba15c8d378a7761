/*
 * Finds a disc's folders and files on the file system and puts them in a stable order. The
 * directories come either from the top level, sorted by name, or from a list file, in that file's
 * order; LimitToIndex holds such a choice to what the index can take. ScanFolder reads one folder
 * without going into its subfolders and sets the description files apart from the rest.
 */
#include "mkcat/disc_tree.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "mkcat/build_error.hpp"
#include "mkcat/text.hpp"
#include "screen/letter_case.hpp"

namespace fs = std::filesystem;

namespace vellum::mkcat {
namespace {

// Case is ignored first; names equal but for case fall back to their bytes, so "README" comes
// before "readme" whatever order the file system returns them in.
bool NameBefore(const std::string& a, const std::string& b) {
  const auto ua = screen::UpperCase(a);
  const auto ub = screen::UpperCase(b);
  return ua != ub ? ua < ub : a < b;
}

bool IsHidden(const std::string& name) { return name.starts_with('.'); }

[[noreturn]] void FailOn(const std::string& what, const fs::path& path, const std::error_code& ec) {
  throw BuildError(what + " " + path.string() + ": " + ec.message());
}

// A path inside the disc: relative, and never stepping up out of it.
bool StaysInside(const fs::path& relative) {
  // An absolute path must go, since joining it to the disc's root would drop the root. Parts are
  // compared whole: "A/../B" is refused, "A..B" is not.
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return false;
  return std::none_of(relative.begin(), relative.end(),
                      [](const fs::path& part) { return part == ".."; });
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline splits at LF only; the CR of a CR LF line would otherwise end up in the folder or
    // the shown name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::vector<DirectorySlot> TopLevelFolders(const fs::path& disc_root) {
  std::error_code ec;
  fs::directory_iterator it(disc_root, ec);
  if (ec) FailOn("cannot read the disc folder", disc_root, ec);
  std::vector<std::string> names;
  for (const auto& entry : it) {
    const auto name = entry.path().filename().string();
    if (!IsHidden(name) && entry.is_directory(ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NameBefore);
  std::vector<DirectorySlot> slots;
  for (const auto& name : names) slots.push_back({disc_root / name, name});
  return slots;
}

std::vector<DirectorySlot> FoldersFromList(const fs::path& disc_root, const fs::path& list_file) {
  std::vector<DirectorySlot> slots;
  int line_no = 0;
  for (const auto& line : Lines(ReadWholeFile(list_file))) {
    // Counted before blank lines are skipped, so a message gives the line's number in the file.
    ++line_no;
    if (line.empty()) continue;
    const auto tab = line.find('\t');
    const std::string folder = line.substr(0, tab);
    // GAMES, a tab and "Old games" give the folder GAMES shown as "Old games"; without a tab the
    // folder is its own title. A line that starts with a tab has an empty folder, which
    // StaysInside refuses.
    const std::string shown = tab == std::string::npos ? folder : line.substr(tab + 1);
    const std::string where = list_file.string() + " line " + std::to_string(line_no) + ": ";
    if (!StaysInside(folder)) {
      throw BuildError(where + "\"" + folder + "\" is not a folder inside the disc");
    }
    std::error_code ec;
    if (!fs::is_directory(disc_root / folder, ec)) {
      throw BuildError(where + "no folder \"" + folder + "\" in " + disc_root.string());
    }
    slots.push_back({disc_root / folder, shown});
  }
  return slots;
}

// Exactly kMaxDirectories slots pass untouched. With `first_99` the surplus goes from the end, so
// the order of `slots` decides which stay.
void LimitToIndex(std::vector<DirectorySlot>& slots, bool first_99) {
  if (slots.size() <= kMaxDirectories) return;
  if (!first_99) {
    throw BuildError(std::to_string(slots.size()) + " folders, but a disc's index holds at most " +
                     std::to_string(kMaxDirectories) +
                     " directories (name them with --dirs, or keep the first 99 with --first-99)");
  }
  slots.resize(kMaxDirectories);
}

FolderContents ScanFolder(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) FailOn("cannot read the folder", folder, ec);
  FolderContents contents;
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    if (IsHidden(name)) continue;
    struct stat st {};
    // stat follows links, so a link to a regular file is listed under the link's name with the
    // target's size and time.
    if (::stat(entry.path().c_str(), &st) != 0) {
      if (errno == ENOENT) continue;  // a dangling link, or gone since the scan
      FailOn("cannot read", entry.path(), std::error_code(errno, std::generic_category()));
    }
    if (!S_ISREG(st.st_mode)) continue;
    const auto upper = screen::UpperCase(name);
    if (upper == "FILES.BBS") {
      contents.files_bbs = entry.path();
    } else if (upper == "DESCRIPT.ION") {
      contents.descript_ion = entry.path();
    } else {
      contents.files.push_back(
          {std::move(name), entry.path(), static_cast<std::uint64_t>(st.st_size), st.st_mtime});
    }
  }
  std::sort(contents.files.begin(), contents.files.end(),
            [](const DiscFile& a, const DiscFile& b) { return NameBefore(a.name, b.name); });
  return contents;
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot open " + path.string() + ": " + std::strerror(errno));
  std::ostringstream bytes;
  // An empty file sets the fail bit on `bytes`, not on `in`, so it comes back as an empty string
  // and not as an error.
  bytes << in.rdbuf();
  if (in.bad()) throw BuildError("cannot read " + path.string());
  return bytes.str();
}

}  // namespace vellum::mkcat
